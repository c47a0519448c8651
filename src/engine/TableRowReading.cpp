#include "EngineError.h"
#include "SqliteTransaction.h"
#include "TableImpl.h"

#include <algorithm>

// Reading rows for the cursor and for grids. Each statement makes SQLite take and drop its
// read lock, which costs more than reading a row, so while the reads go on through the rows
// (Next after Next, a grid painting its rows) a row is read together with the ones that
// follow it in that direction, twice as many at each read up to TableFile::rowsPerRead, and
// those are kept for the rest of the user action (RowCache). A read elsewhere (a master move,
// a search) reads its one row. No lock is held between calls: another program may write at
// any time.
// Values read are kept while the file's data version stays, which every commit through
// another connection changes. Asking for it takes the read lock as a row read does, so it is
// asked once per cursor move, user action and commit made in this program, not at every
// field read.

namespace engine {

void Table::Impl::forgetRowsChangedElsewhere() const
{
    const VersionCheck now{SqliteTransaction::commits(), moves, RowCache::userAction()};
    if (versionChecked == now)
        return;
    qint64 version = -1;
    try {
        version = file->dataVersion();
    } catch (const EngineError&) {
        // unknown: nothing read before is trusted, and the read that follows reports the error
    }
    if (version < 0 || version != dataVersion)
        forgetRowValues();
    if (version >= 0) {
        dataVersion = version;
        versionChecked = now;
    }
}

const QVariantList& Table::Impl::rowValuesAt(int position) const
{
    const qint64 rowId = rows.at(position);
    if (const QVariantList* cached = gridRows.find(rowId))
        return *cached;
    const bool goingOn = position == nextReadPosition;
    if (!goingOn) {
        readStep = position < nextReadPosition - readStep ? -1 : 1;
        readAheadRows = 1;
    } else {
        readAheadRows = std::min(readAheadRows * 2, TableFile::rowsPerRead);
    }
    std::vector<qint64> ids;
    int at = position;
    for (; at >= 0 && at < rows.size() && int(ids.size()) < readAheadRows; at += readStep)
        ids.push_back(rows.at(at));
    nextReadPosition = at;
    if (ids.size() == 1)
        return gridRows.put(rowId, file->readRow(rowId));
    const QVariantList* wanted = nullptr;
    for (auto& [id, values] : file->readRows(ids)) {
        const QVariantList& kept = gridRows.put(id, std::move(values));
        if (id == rowId)
            wanted = &kept;
    }
    // Left out: gone or damaged, which its own read reports.
    return wanted ? *wanted : gridRows.put(rowId, file->readRow(rowId));
}

}  // namespace engine
