/*
 * Works out how far a move command shifts the selected grid row, with rows counted from 1, and
 * re-anchors a list holder's kept records after rows are removed.
 */
#include "itemlists/RowOps.h"

#include "itemlists/ItemsListFile.h"

namespace itemlists {

qint32 MoveOffset(const QString& key, qint32 selectedRow, qint32 rowCount) {
    // An empty grid or a selection outside 1..rowCount gives no move. An unknown key leaves target
    // equal to selectedRow, so it also gives 0.
    if (rowCount < 1 || selectedRow < 1 || selectedRow > rowCount) return 0;
    qint32 target = selectedRow;
    if (key == QLatin1String("Move Up"))
        target = selectedRow - 1;
    else if (key == QLatin1String("Move Down"))
        target = selectedRow + 1;
    else if (key == QLatin1String("Move To First"))
        target = 1;
    else if (key == QLatin1String("Move To Last"))
        target = rowCount;
    // Move Up on row 1 or Move Down on the last row lands outside the grid and gives 0.
    if (target < 1 || target > rowCount) return 0;
    // The offset is signed: Move To First from row 4 gives 1 - 4 = -3.
    return target - selectedRow;
}

void KeepRecordsAfterRemoval(ItemsListHolder& holder, const QList<qint32>& removedRows) {
    if (removedRows.isEmpty() || holder.KeptCount() == 0) return;
    const QList<KeptRecord> kept = holder.KeptRecords();
    // The holder is reset to its own path and every saved record is re-added, so each anchor is
    // recomputed once from the copy taken above.
    holder.Reset(holder.Path());
    for (const KeptRecord& record : kept) {
        qint32 anchor = record.anchor;
        // Each removed row at or before the anchor moves it up by one. For example, anchor 5 with
        // rows 2 and 5 removed becomes 3, and a result below 0 is clamped to 0.
        for (qint32 row : removedRows)
            if (row <= record.anchor) --anchor;
        holder.Keep(anchor < 0 ? 0 : anchor, record.text, record.reason);
    }
}

} // namespace itemlists
