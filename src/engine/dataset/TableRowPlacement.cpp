#include "Table.h"

#include "EngineError.h"
#include "TableImpl.h"

// Placing a saved row in the visible rows without re-reading them: before the row that
// follows it, where the store tells that one in the same read as whether the row is
// selected (a server: one statement), else a binary search over the row list comparing
// order keys read from the store, so a Post costs some twenty key reads at a million rows
// instead of an ordered pass over them all.

namespace engine {

namespace {

// SQLite's order of the values a key column holds: null first, then numbers, then text
// (sort keys, whose binary order is the text order).
int compareValues(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
        if (a.typeId() != b.typeId())
            return a.typeId() == QMetaType::QString ? 1 : -1;
        const int order = a.toString().compare(b.toString());
        return (order > 0) - (order < 0);
    }
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return (a.toDouble() > b.toDouble()) - (a.toDouble() < b.toDouble());
    return (a.toLongLong() > b.toLongLong()) - (a.toLongLong() < b.toLongLong());
}

// Negative when row a comes before row b: the key in the query's direction, then the row id
// ascending, as RowQuerySql orders them.
int compareRows(const QVariantList& keyA, qint64 idA, const QVariantList& keyB, qint64 idB, bool descending)
{
    for (int i = 0; i < keyA.size() && i < keyB.size(); ++i) {
        if (const int order = compareValues(keyA[i], keyB[i]))
            return descending ? -order : order;
    }
    return (idA > idB) - (idA < idB);
}

}  // namespace

// Where a row of the given order key (as TableStore::orderKey gives it) goes among the visible
// rows: the position of the first row after it. Throws when a row's key cannot be read.
int Table::placeOf(const QVariantList& key, qint64 rowId) const
{
    const TableStore::RowQuery query = d_->rowQuery(filtered_);
    const bool byRowId = query.orderFields.empty();
    int low = 0, high = d_->rows.size();
    // Where each key read is a round trip to a server, the keys of many rows spread over the
    // part still open are read at once: three or four reads at a million rows, not twenty.
    if (!byRowId && d_->store->dataVersionAsksAServer()) {
        while (high - low > TableStore::rowsPerRead) {
            std::vector<int> positions;
            std::vector<qint64> ids;
            const int step = (high - low) / TableStore::rowsPerRead + 1;
            for (int position = low; position < high; position += step) {
                positions.push_back(position);
                ids.push_back(d_->rows.at(position));
            }
            const std::vector<QVariantList> keys = d_->store->orderKeys(query, ids);
            // The first probe at or after the saved row bounds it above; the one before, below.
            size_t after = 0;
            while (after < keys.size() && compareRows(keys[after], ids[after], key, rowId, query.descending) < 0)
                ++after;
            const int newLow = after == 0 ? low : positions[after - 1] + 1;
            high = after == keys.size() ? high : positions[after];
            low = newLow;
        }
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const qint64 middleId = d_->rows.at(middle);
        const QVariantList middleKey = byRowId ? QVariantList() : d_->store->orderKey(query, middleId);
        if (compareRows(middleKey, middleId, key, rowId, query.descending) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Takes the row out of its old place (an edit) and, when it still lies in the range and
// passes the filter, puts it where its order key belongs. Returns its new position. A row of
// the list that another program deleted meanwhile makes the search fail: then the rows are
// re-read, as they were before a Post kept them. The change is committed already, so no
// engine error leaves here: when the rows cannot be read either (the file locked, the
// server's connection lost just after the commit), the row stays at `unreadPlace`, where the
// user saw it, until the next refresh.
std::optional<int> Table::placeSavedRow(qint64 rowId, std::optional<int> oldPosition, int unreadPlace)
{
    d_->forgetRowValues();
    if (oldPosition)
        d_->rows.erase(*oldPosition);
    try {
        const TableStore::RowQuery query = d_->rowQuery(filtered_);
        if (d_->range.kind == LinkRange::Kind::None)
            return std::nullopt;
        if (const auto placement = d_->store->placementOf(query, rowId)) {
            if (!placement->selected)
                return std::nullopt;
            // Just before the row that follows it, when the list holds that one.
            std::optional<int> place = placement->following ? d_->rows.positionOf(*placement->following)
                                                            : std::optional<int>(d_->rows.size());
            if (!place)
                place = placeOf(placement->key, rowId);
            d_->rows.insert(*place, rowId);
            return *place;
        }
        if (!d_->store->rowSelected(query, rowId))
            return std::nullopt;
        const QVariantList key = query.orderFields.empty() ? QVariantList() : d_->store->orderKey(query, rowId);
        const int place = placeOf(key, rowId);
        d_->rows.insert(place, rowId);
        return place;
    } catch (const EngineError&) {
        // the search could not read a key: re-read the rows instead
    }
    try {
        requery();
        return d_->rows.positionOf(rowId);
    } catch (const EngineError&) {
        d_->forgetRowValues();  // requery() fails before it replaces the list
        if (unreadPlace < 0 || unreadPlace > d_->rows.size())
            return std::nullopt;
        d_->rows.insert(unreadPlace, rowId);
        return unreadPlace;
    }
}

}  // namespace engine
