#pragma once

#include <optional>
#include <vector>

// Where the Enter key takes the cursor in an entry grid. The setting [Option] CellMovement chooses
// the rule set: 0 no move, 1 to the next required cell, 2 through every input cell. Each window
// gives the grid its own rules for modes 1 and 2 as a list of column ranges.
struct EnterMove {
    int firstCol;          // the rule applies from columns firstCol..lastCol
    int lastCol;
    int toCol;             // the column the cursor goes to
    bool nextRow = false;  // in the next row; nothing moves on the last row
};

struct GridCell {
    int row = 0;
    int col = 0;
    bool operator==(const GridCell &) const = default;
};

// The cell the cursor moves to from (row, col), or nullopt when it stays: no rule covers col, or
// the rule goes to the next row and row is the last one (rowCount - 1).
std::optional<GridCell> ResolveEnterMove(const std::vector<EnterMove> &rules, int row, int col, int rowCount);
