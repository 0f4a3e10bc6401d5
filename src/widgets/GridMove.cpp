/*
 * Scans the column rules in list order and lets the first one covering the column decide, so
 * overlapping ranges depend on their order.
 */
#include "widgets/GridMove.h"

std::optional<GridCell> ResolveEnterMove(const std::vector<EnterMove> &rules, int row, int col, int rowCount)
{
    for (const EnterMove &m : rules) {
        if (col < m.firstCol || col > m.lastCol)
            continue;
        if (!m.nextRow)
            return GridCell{row, m.toCol};
        if (row + 1 >= rowCount)
            return std::nullopt;
        return GridCell{row + 1, m.toCol};
    }
    return std::nullopt;
}
