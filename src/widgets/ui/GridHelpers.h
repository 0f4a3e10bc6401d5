#pragma once

#include "widgets/ui/StringGrid.h"

// Helpers every window uses on its string grids.

// Empties every cell of rows 1..rowCount()-1; the row count and the title row stay.
void ClearGridRows(StringGrid &grid);
// rowCount := recordCount + 1, or 2 when there are no records; then the rows below the title are
// emptied.
void SizeGridToQuery(int recordCount, StringGrid &grid);
// The last row among 1..rowCount()-1 whose cell in column col reads as an integer above 0 (a cell
// that is no integer counts as 0); 0 when there is none.
int LastPositiveRow(const StringGrid &grid, int col);

// The names the windows use for the second grid class: the same grid.
inline void ClearGridExRows(StringGrid &grid)
{
    ClearGridRows(grid);
}
inline void SizeGridExToQuery(int recordCount, StringGrid &grid)
{
    SizeGridToQuery(recordCount, grid);
}
