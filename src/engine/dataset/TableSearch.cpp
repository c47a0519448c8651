#include "Table.h"

#include "EngineError.h"
#include "FieldValue.h"
#include "IndexChoice.h"
#include "TableImpl.h"

// Searches (FindKey, Locate), bookmarks and the filter. A search asks the store for
// the first matching row among the visible ones and finds its position through the row
// list's reverse lookup, so neither costs work proportional to the table.

namespace engine {

// --- Searches -------------------------------------------------------------------------

bool Table::findKey(const QVariantList& keyValues)
{
    checkBrowseMode();
    if (!d_->index)
        fail(QStringLiteral("No index is active"));
    if (keyValues.size() > int(d_->keyFields.size()))
        fail(QStringLiteral("Too many key values for index '%1'").arg(d_->index->name));
    if (keyValues.isEmpty())
        return false;

    std::vector<TableStore::Condition> key;
    for (int i = 0; i < keyValues.size(); ++i) {
        const int field = d_->keyFields[size_t(i)];
        const FieldDef& def = fieldDefs()[field];
        const FieldValue::Converted converted = FieldValue::convert(def, keyValues[i]);
        if (!converted.value)
            return false;  // unreadable: no key can equal it
        // A value the key field cannot hold is refused with the field's error.
        key.push_back({field, FieldValue::fit(def, *converted.value), d_->indexIsCaseInsensitive()});
    }
    if (d_->range.kind == LinkRange::Kind::None)
        return false;
    // A lookup that fails (a lost connection, a damaged file) throws: "not found" is an answer.
    return moveToFound(d_->store->selectFirst(d_->rowQuery(filtered_), key));
}

bool Table::locate(const QString& fieldName, const QVariant& value)
{
    checkBrowseMode();
    const int field = d_->store->fieldIndex(fieldName);
    if (field < 0)
        fail(EngineError::Kind::NotFound, QStringLiteral("Field '%1' not found").arg(fieldName));
    if (d_->range.kind == LinkRange::Kind::None)
        return false;
    const FieldDef& def = fieldDefs()[field];
    const FieldValue::Converted converted = FieldValue::convert(def, value);
    if (!converted.value)
        return false;
    QVariant wanted;
    try {
        wanted = FieldValue::fit(def, *converted.value);
    } catch (const EngineError&) {
        return false;  // no row holds a value its field cannot hold
    }

    // The first match in the order of an ascending index on the field, else in the current order.
    TableStore::RowQuery query = d_->rowQuery(filtered_);
    if (const std::optional<IndexDef> index = IndexChoice::forFields(d_->store->readIndexDefs(), def.name)) {
        query.orderFields.clear();
        for (const QString& name : IndexChoice::splitFields(index->fields))
            query.orderFields.push_back(d_->store->fieldIndex(name));
        query.descending = false;
        query.caseInsensitive = index->options.testFlag(IndexOption::CaseInsensitive);
    }
    return moveToFound(d_->store->selectFirst(query, {{field, wanted, false}}));
}

// A row the store found among the visible ones. Once the list has been read, a row missing
// from it (added by another program since) is not found.
bool Table::moveToFound(std::optional<qint64> rowId)
{
    if (!rowId)
        return false;
    if (!d_->rows.isRead()) {
        moveToRow(*rowId, false);
        return true;
    }
    const std::optional<int> position = d_->rows.positionOf(*rowId);
    if (position)
        moveTo(*position, false, false);
    return position.has_value();
}

// --- Bookmarks ------------------------------------------------------------------------

Bookmark Table::getBookmark() const
{
    if (!isActive() || state_ == DataSetState::Insert || d_->cursorRowId() < 0)
        return {};
    return Bookmark{d_->cursorRowId()};
}

bool Table::bookmarkValid(const Bookmark& bookmark) const
{
    return isActive() && !bookmark.isEmpty() && d_->rows.positionOf(bookmark.rowId).has_value();
}

void Table::gotoBookmark(const Bookmark& bookmark)
{
    if (bookmark.isEmpty())
        return;
    checkBrowseMode();
    const std::optional<int> position = d_->rows.positionOf(bookmark.rowId);
    if (!position)
        fail(EngineError::Kind::NotFound, QStringLiteral("Record not found"));
    moveTo(*position, false, false);
}

// --- Filter ---------------------------------------------------------------------------

// On an open table: ends a pending edit, re-reads the rows when the filter in force changed,
// and shows the first row. A filter the store rejects (an unknown field) throws and
// the previous one stays.
void Table::applyFilter(const FilterExpression& filter, bool filtered)
{
    checkBrowseMode();
    const bool wasOn = filtered_ && !d_->filter.isEmpty();
    const bool willBeOn = filtered && !filter.isEmpty();
    const bool changed = wasOn != willBeOn || (willBeOn && filter.text() != d_->filter.text());
    const FilterExpression oldFilter = d_->filter;
    const bool oldFiltered = filtered_;
    d_->filter = filter;
    filtered_ = filtered;
    if (changed) {
        try {
            requery();
        } catch (...) {
            d_->filter = oldFilter;
            filtered_ = oldFiltered;
            throw;
        }
    }
    showFirstRow();
}

void Table::setFilter(const QString& text)
{
    FilterExpression filter = FilterExpression::parse(text);  // bad text throws here
    if (isActive())
        applyFilter(filter, filtered_);
    else
        d_->filter = std::move(filter);
    filterText_ = text;
}

void Table::setFiltered(bool filtered)
{
    if (isActive())
        applyFilter(d_->filter, filtered);
    else
        filtered_ = filtered;
}

}  // namespace engine
