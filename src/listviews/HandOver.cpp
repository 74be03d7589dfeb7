/*
 * Counts and copies the marked rows of grids and adds up their lengths and sizes; a row is marked
 * when the icon of its Inc cell equals ICON_MARKED. Every loop runs over rows 1 to Rows(), because
 * the grid is 1-based. walk is the shared filter behind both totals: it passes each counted row
 * and a running total to a callback, then returns that total.
 */
#include "listviews/HandOver.h"

#include "controls/cGrid.h"
#include "core/mdlFunctions.h"
#include "itemlists/ItemRows.h"

#include <QtNumeric>

namespace listviews {

using namespace itemlists;

namespace {
bool isMarked(cGrid& grid, qint32 row, qint32 incCol) {
    return grid.Cell(row, incCol).IconIndex() == ICON_MARKED;
}
} // namespace

qint32 GetMarkedCount(cGrid& grid) {
    const qint32 inc = grid.ColumnIndex(COL_INC);
    const qint32 rows = grid.Rows();
    qint32 count = 0;
    for (qint32 r = 1; r <= rows; ++r)
        if (isMarked(grid, r, inc)) ++count;
    return count;
}

bool IsAnyItemMarked(cGrid& grid) {
    const qint32 inc = grid.ColumnIndex(COL_INC);
    const qint32 rows = grid.Rows();
    for (qint32 r = 1; r <= rows; ++r)
        if (isMarked(grid, r, inc)) return true;
    return false;
}

void CopyGridRow(cGrid& srcGrid, qint32 srcRow, cGrid& dstGrid, qint32 dstRow) {
    // Columns are matched by position, not by key, from column 2 to the source's last column.
    for (qint32 j = 2; j <= srcGrid.Columns(); ++j) {
        // A picture cell ("Type") keeps its picture, a text cell its text.
        const qint32 icon = srcGrid.Cell(srcRow, j).IconIndex();
        // A negative icon index means the cell holds no picture, so only its text is copied.
        if (icon >= 0)
            dstGrid.CellDetails(dstRow, j, srcGrid.CellText(srcRow, j), cGrid::FormatIcon, icon);
        else
            dstGrid.CellDetails(dstRow, j, srcGrid.CellText(srcRow, j));
    }
    dstGrid.setRowValue(dstRow, srcGrid.RowValue(srcRow)); // the exact length goes along
}

void CopyGridRows(cGrid& srcGrid, cGrid& dstGrid, bool bMarkedOnly) {
    const qint32 rows = srcGrid.Rows();
    if (rows == 0) return;
    const qint32 srcInc = srcGrid.ColumnIndex(COL_INC);
    const qint32 dstInc = dstGrid.ColumnIndex(COL_INC);
    dstGrid.setRedraw(false);
    qint32 n = 0;
    for (qint32 i = 1; i <= rows; ++i) {
        if (bMarkedOnly) {
            // Marked rows are packed together: for example, if source row 7 is the third marked
            // row, it becomes destination row 3.
            if (!isMarked(srcGrid, i, srcInc)) continue;
            ++n;
        } else {
            n = i;
            dstGrid.CellDetails(n, dstInc, QVariant(), cGrid::FormatIcon,
                                srcGrid.Cell(i, srcInc).IconIndex());
        }
        CopyGridRow(srcGrid, i, dstGrid, n);
        // Selecting inside the loop means row 1 is selected as soon as any row has been copied.
        dstGrid.setSelectedRow(1);
    }
    dstGrid.setRedraw(true);
}

namespace {
template <class AddRow> qint64 walk(cGrid& grid, bool bMarkedOnly, AddRow addRow) {
    const qint32 inc = grid.ColumnIndex(COL_INC);
    const qint32 rows = grid.Rows();
    qint64 total = 0;
    for (qint32 r = 1; r <= rows; ++r) {
        if (bMarkedOnly && !isMarked(grid, r, inc)) continue;
        addRow(r, total);
    }
    return total;
}
} // namespace

qint64 TotalSeconds(cGrid& grid, bool bMarkedOnly) {
    const qint32 all = grid.ColumnIndex(COL_RANGE_ALL);
    const qint32 time = grid.ColumnIndex(COL_TIME);
    const qint32 length = grid.ColumnIndex(COL_RANGE_LENGTH_TIME);
    LengthTotal sum;
    // The callback ignores walk's running total, because LengthTotal keeps its own sum and rounds
    // it only once, at the end.
    walk(grid, bMarkedOnly, [&](qint32 r, qint64&) {
        sum.AddItem(grid.CellText(r, all), grid.CellText(r, time), grid.CellText(r, length),
                    grid.RowValue(r));
    });
    return sum.Seconds();
}

qint64 TotalBytes(cGrid& grid, bool bMarkedOnly) {
    const qint32 bytes = grid.ColumnIndex(COL_BYTES_SIZE);
    return walk(grid, bMarkedOnly, [&](qint32 r, qint64& total) {
        const QString text = grid.CellText(r, bytes).trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok); // exact beyond 2^53
        if (ok) {
            qint64 sum = 0;
            // On overflow this row is dropped and the total keeps its earlier value.
            if (!qAddOverflow(total, whole, &sum)) total = sum;
            return;
        }
        double v = 0;
        // Text that is not a whole number is parsed by CellNumber and added with AddToTotal
        // instead.
        if (CellNumber(text, &v)) AddToTotal(total, v);
    });
}

QString GetTotalTime(cGrid& grid, bool bMarkedOnly) {
    return QString::number(TotalSeconds(grid, bMarkedOnly));
}

QString GetTotalSize(cGrid& grid, bool bMarkedOnly) {
    return core::FormatByteSize(TotalBytes(grid, bMarkedOnly));
}

} // namespace listviews
