#pragma once

#include "EditBuffer.h"
#include "EngineError.h"
#include "FilterExpression.h"
#include "MasterLink.h"
#include "RowCache.h"
#include "RowOrder.h"
#include "Table.h"
#include "TableStore.h"
#include "VisibleRows.h"

#include <QMetaObject>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

// What an open table holds beside its public properties.
struct Table::Impl {
    std::unique_ptr<TableStore> store;

    // The active index (none: row id order) and the positions of its fields.
    std::optional<IndexDef> index;
    std::vector<int> keyFields;

    FilterExpression filter;  // parsed from filterText_

    // The master link's range as last applied, and the master row it was read from.
    LinkRange range;
    qint64 rangeMasterRow = -1;
    std::vector<QMetaObject::Connection> masterConnections;

    // The visible rows and the cursor (-1 on an empty table); the cursor's moves, counted.
    // While the list has not been read the cursor stands on a known row (cursorRow), whose
    // position is looked up when first asked for (placeCursor).
    mutable VisibleRows rows;  // changed by const reads that take in others' changes
    // The rows could not be read where nothing may throw (a master's move): they show as none
    // until read again, which the next move, search or count does, and it throws while it fails.
    bool rowsUnreadable = false;
    quint64 moves = 0;
    // The cursor's position. A cursor known only by its row (setCursorRow) is placed at that
    // row's position first, reading the list if it has not been read (the first row when the
    // row is no longer visible).
    int placeCursor()
    {
        if (cursorRow) {
            const std::optional<int> found = rows.positionOf(*cursorRow);
            placedPosition = found ? *found : rows.empty() ? -1 : 0;
            cursorRow.reset();
        }
        return placedPosition;
    }
    void setCursor(int at)
    {
        placedPosition = at;
        cursorRow.reset();
    }
    void setCursorRow(std::optional<qint64> rowId)
    {
        placedPosition = rowId ? 0 : -1;  // a placeholder until placed
        cursorRow = rowId;
    }
    // The cursor's row id, -1 when on no row; never reads the list.
    qint64 cursorRowId() const
    {
        if (cursorRow)
            return *cursorRow;
        return placedPosition < 0 ? -1 : rows.at(placedPosition);
    }
    // The cursor on the first visible row (none when empty), the list read or not.
    void cursorToFirst()
    {
        if (rows.isRead())
            setCursor(rows.empty() ? -1 : 0);
        else
            setCursorRow(rows.first());
    }

    // The pending edit; during an insertion the new row shows at insertPosition, which is
    // kAtCursor when the insertion began before the list was read.
    static constexpr int kAtCursor = -2;
    EditBuffer buffer;
    int insertPosition = -1;
    // Where the new row shows, placed at the cursor first when the insertion began before
    // the list was read.
    int placeInsertion()
    {
        if (insertPosition == kAtCursor)
            insertPosition = std::max(placeCursor(), 0);
        return insertPosition;
    }

    // The current row's values, and those of rows read for grids or ahead of the cursor.
    mutable qint64 currentRowId = -1;
    mutable QVariantList currentValues;
    // Room for the largest read ahead and the rows a grid shows beside it.
    mutable RowCache gridRows{size_t(TableStore::largestRead) + 256};
    mutable int nextReadPosition = -1, readStep = 1, readAheadRows = 1;
    int placedPosition = -1;
    std::optional<qint64> cursorRow;

    // The values of the row at a position; while the reads go on through the rows, with
    // the rows that follow it (TableRowReading.cpp). Throws when the row is gone.
    const QVariantList& rowValuesAt(int position) const;
    // Forgets the values above when another connection changed the table since they were
    // read; call before using them. Never throws.
    void forgetRowsChangedElsewhere() const;
    // The store's data version the values were read at, and when it was last asked.
    struct VersionCheck {
        quint64 commits = 0;  // TableStore::commitsMade()
        quint64 moves = 0;
        quint64 userAction = 0;  // RowCache::userAction()
        bool operator==(const VersionCheck&) const = default;
    };
    mutable qint64 dataVersion = -1;
    mutable std::optional<VersionCheck> versionChecked;
    VersionCheck versionNow() const
    {
        return {TableStore::commitsMade(), store->dataVersionAsksAServer() ? 0 : moves, RowCache::userAction()};
    }
    // The row list against others' changes (TableChangesElsewhere.cpp): the change log's mark
    // it holds every change up to (-1: the table keeps no log), the data version it was last
    // found current at (-1: not known since it was read), and when that was last asked.
    mutable qint64 changeMark = -1;
    bool holdChanges = false;  // while a Post places its own row
    mutable qint64 listVersion = -1;
    mutable std::optional<VersionCheck> listChecked;
    // The list read from the store, taking the log's mark first: a change committed between the
    // two is in both, and taking it in again changes nothing.
    std::vector<qint64> readRowList(const TableStore::RowQuery& query) const
    {
        const qint64 version = cheapDataVersion();
        const qint64 mark = store->changeMark();
        std::vector<qint64> ids = store->selectRowIds(query);
        changeMark = mark;  // only once the list that goes with it was read
        listVersion = version;
        return ids;
    }
    // The data version before a read of rows where asking costs no round trip, so that the
    // next check finds the rows current without reading the log; else -1 (not known).
    qint64 cheapDataVersion() const
    {
        if (store->dataVersionAsksAServer())
            return -1;
        try {
            return store->dataVersion();
        } catch (const EngineError&) {
            return -1;
        }
    }

    bool indexIsDescending() const { return index && index->options.testFlag(IndexOption::Descending); }
    bool indexIsCaseInsensitive() const
    {
        return index && index->options.testFlag(IndexOption::CaseInsensitive);
    }
    // A unique index (the primary key too) over required fields only: unique keys never null.
    bool keyIsUnique() const
    {
        if (!index || !(index->name.isEmpty() || index->options.testFlag(IndexOption::Primary)
                        || index->options.testFlag(IndexOption::Unique)))
            return false;
        const QList<FieldDef>& fields = store->fields();
        return std::all_of(keyFields.begin(), keyFields.end(), [&](int field) { return fields[field].required; });
    }
    // The visible rows: within the range, passing the filter when on, in the index's order.
    TableStore::RowQuery rowQuery(bool filtered) const
    {
        TableStore::RowQuery query;
        if (index) {
            query.orderFields = keyFields;
            query.descending = indexIsDescending();
            query.caseInsensitive = indexIsCaseInsensitive();
            query.keyIsUnique = keyIsUnique();
        }
        if (range.kind == LinkRange::Kind::Match)
            query.range = range.conditions;
        if (filtered && !filter.isEmpty())
            query.filter = &filter;
        return query;
    }
    void forgetRowValues() const
    {
        currentRowId = -1;
        currentValues.clear();
        gridRows.clear();
        dataVersion = -1;
        versionChecked.reset();
        listChecked.reset();
    }
};

}  // namespace engine
