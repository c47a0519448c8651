#include "EngineError.h"
#include "TableImpl.h"

#include <algorithm>

// Reading rows for the cursor and for grids. A read of the store costs more than a row (each
// store says why), and several rows cost about one (TableStore::readRows), so while the reads
// go on through the rows (Next after Next, a grid painting its rows) a row is read together
// with the ones that follow it in that direction, more at each read up to the store's
// largest (TableStore::readAheadAfter), and those are kept for the rest of the user action
// (RowCache). A read elsewhere (a master move, a search) reads its one row. The store holds nothing between
// calls: another program may write at any time.
// Values read are kept while the table's data version stays, which every commit through
// another connection changes. Asking for it costs about a row read, so it is asked once per
// cursor move, user action and commit made in this program, not at every field read; where
// it asks a server (TableStore::dataVersionAsksAServer), once per user action and commit.

namespace engine {

void Table::Impl::forgetRowsChangedElsewhere() const
{
    const VersionCheck now = versionNow();
    if (versionChecked == now)
        return;
    qint64 version = -1;
    try {
        version = store->dataVersion();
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
        readAheadRows = store->readAheadAfter(readAheadRows);
    }
    std::vector<qint64> ids;
    int at = position;
    for (; at >= 0 && at < rows.size() && int(ids.size()) < readAheadRows; at += readStep)
        ids.push_back(rows.at(at));
    nextReadPosition = at;
    if (ids.size() == 1)
        return gridRows.put(rowId, store->readRow(rowId));
    const QVariantList* wanted = nullptr;
    for (auto& [id, values] : store->readRows(ids)) {
        const QVariantList& kept = gridRows.put(id, std::move(values));
        if (id == rowId)
            wanted = &kept;
    }
    // Left out: gone or damaged, which its own read reports.
    return wanted ? *wanted : gridRows.put(rowId, store->readRow(rowId));
}

void Table::readVisibleRows(const std::vector<int>& fieldIndexes, const VisibleRow& row) const
{
    requireOpen();
    takeInChangesElsewhere(Notify::Later);
    for (const int field : fieldIndexes) {
        if (field < 0 || field >= fieldCount())
            fail(QStringLiteral("Field index %1 out of range").arg(field));
    }
    const int count = d_->rows.size();
    if (count == 0)
        return;
    std::vector<std::pair<qint64, int>> byRowId(static_cast<size_t>(count));  // row id, position
    for (int position = 0; position < count; ++position)
        byRowId[size_t(position)] = {d_->rows.at(position), position};
    std::sort(byRowId.begin(), byRowId.end());
    const int edited = state_ == DataSetState::Edit ? d_->placeCursor() : -1;
    QVariantList shown(qsizetype(fieldIndexes.size()));
    auto next = byRowId.cbegin();
    // Rows arrive in row id order, as the list sorted above runs; a row missing from the
    // store is passed over.
    const auto arrived = [&](qint64 rowId, const auto& valueOf) {
        while (next != byRowId.cend() && next->first < rowId)
            ++next;
        if (next == byRowId.cend() || next->first != rowId)
            return;
        const int position = (next++)->second;
        for (size_t i = 0; i < fieldIndexes.size(); ++i)
            shown[qsizetype(i)] = position == edited ? currentValue(fieldIndexes[i]) : valueOf(i);
        row(position, shown);
    };
    // A pass reads the rows between the first and the last as well; when few of those are
    // visible, reads by row id cost less.
    const qint64 firstId = byRowId.front().first, lastId = byRowId.back().first;
    if (qint64(count) * 4 >= lastId - firstId + 1) {
        d_->store->scanRows(fieldIndexes, firstId, lastId, [&](qint64 rowId, const QVariantList* values) {
            if (values)
                arrived(rowId, [&](size_t i) { return values->at(qsizetype(i)); });
        });
        return;
    }
    std::vector<qint64> ids;
    const size_t perRead = size_t(d_->store->mostRowsPerRead());
    for (size_t at = 0; at < byRowId.size(); at += perRead) {
        ids.clear();
        for (size_t i = at; i < std::min(byRowId.size(), at + perRead); ++i)
            ids.push_back(byRowId[i].first);
        auto rows = d_->store->readRows(ids);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& read : rows) {
            const QVariantList& values = read.second;  // named: clang 14 lambdas cannot capture a binding
            arrived(read.first, [&](size_t i) { return values.at(fieldIndexes[i]); });
        }
    }
}

}  // namespace engine
