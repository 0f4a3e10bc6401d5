/*
 * Clears, sizes and searches a grid's rows from row 1 down, leaving the contents of row 0 alone.
 */
#include "widgets/ui/GridHelpers.h"

#include "common/Conversions.h"

void ClearGridRows(StringGrid &grid)
{
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.clearRow(r);
}

void SizeGridToQuery(int recordCount, StringGrid &grid)
{
    // Five records give 6 rows; none still leaves one blank row under the title.
    grid.setRowCount(recordCount > 0 ? recordCount + 1 : 2);
    ClearGridRows(grid);
}

int LastPositiveRow(const StringGrid &grid, int col)
{
    for (int r = grid.rowCount() - 1; r >= 1; --r) {
        const std::optional<qint64> v = ParseInteger(grid.cellText(r, col));
        if (v && *v > 0)
            return r;
    }
    return 0;
}
