#include "Table.h"

#include "EngineError.h"
#include "IndexChoice.h"
#include "TableImpl.h"

// The index list (IndexDefs, Update, AddIndex, DeleteIndex) and the active index.

namespace engine {

// --- The index list -------------------------------------------------------------------

void Table::setIndexDefs(const IndexDefList& defs)
{
    indexDefs_ = defs;
}

void Table::updateIndexDefs()
{
    if (!indexDefsOutOfDate_)
        return;
    if (d_->store)
        indexDefs_ = d_->store->readIndexDefs();
    else
        indexDefs_ = openStore(false)->readIndexDefs();
    indexDefsOutOfDate_ = false;
}

void Table::addIndex(const QString& name, const QString& fields, IndexOptions options)
{
    const IndexDef index{name, fields, options};
    changeIndexes([&](TableStore& store) { store.addIndex(index); });
}

void Table::deleteIndex(const QString& name)
{
    changeIndexes([&](TableStore& store) { store.deleteIndex(name); });
}

// An index change needs the table to ourselves: an open table must be exclusive, a closed
// one is opened exclusively for the change.
void Table::changeIndexes(const std::function<void(TableStore&)>& change)
{
    if (isActive()) {
        if (d_->store->lockMode() != TableStore::LockMode::Exclusive)
            fail(QStringLiteral("Table is not open exclusively"));
        checkBrowseMode();
        change(*d_->store);
    } else {
        change(*openStore(true));
    }
    indexDefsOutOfDate_ = true;
}

// --- The active index -----------------------------------------------------------------

std::optional<IndexDef> Table::chooseIndex(const IndexDefList& indexes, const QString& name,
                                           const QString& fieldNames) const
{
    if (!name.isEmpty()) {
        std::optional<IndexDef> index = IndexChoice::byName(indexes, name);
        if (!index)
            fail(EngineError::Kind::NotFound, QStringLiteral("Index '%1' does not exist").arg(name));
        return index;
    }
    if (!fieldNames.isEmpty()) {
        std::optional<IndexDef> index = IndexChoice::forFields(indexes, fieldNames);
        if (!index)
            fail(EngineError::Kind::NotFound, QStringLiteral("No index for fields '%1'").arg(fieldNames));
        return index;
    }
    return IndexChoice::primary(indexes);  // none: row id order
}

void Table::installIndex(const std::optional<IndexDef>& index)
{
    std::vector<int> keyFields;
    if (index) {
        for (const QString& name : IndexChoice::splitFields(index->fields)) {
            const int field = d_->store->fieldIndex(name);
            if (field < 0)
                fail(EngineError::Kind::NotFound, QStringLiteral("Field '%1' not found").arg(name));
            keyFields.push_back(field);
        }
    }
    d_->index = index;
    d_->keyFields = std::move(keyFields);
}

// Switches an open table to another index: re-applies the master link to the new key
// fields and keeps the cursor on its row when the row is still visible, else shows the first
// row. The index already in force changes nothing. On failure the old index stays.
void Table::switchIndex(const std::optional<IndexDef>& index)
{
    if (index == d_->index)
        return;
    const std::optional<IndexDef> oldIndex = d_->index;
    const std::vector<int> oldKeyFields = d_->keyFields;
    const LinkRange oldRange = d_->range;
    const qint64 current = d_->cursorRowId();
    try {
        installIndex(index);
        d_->range = currentLinkRange();
        requery(Reading::WhenUsed);
    } catch (...) {
        d_->index = oldIndex;
        d_->keyFields = oldKeyFields;
        d_->range = oldRange;  // the rows were not touched
        throw;
    }
    d_->rangeMasterRow = masterRowId();
    if (!stillShows(current)) {
        showFirstRow();
        return;
    }
    bof_ = eof_ = false;
    emit dataChanged();
    emit currentChanged();
}

// Puts the cursor on the row when it is among the visible rows, asking the store when their
// list has not been read.
bool Table::stillShows(qint64 rowId)
{
    if (rowId < 0)
        return false;
    if (d_->rows.isRead()) {
        const std::optional<int> position = d_->rows.positionOf(rowId);
        if (position)
            d_->setCursor(*position);
        return position.has_value();
    }
    bool shows = false;
    try {
        shows = d_->store->rowSelected(d_->rowQuery(filtered_), rowId);
    } catch (const EngineError&) {
        // cannot tell: the first row, as when the row is gone
    }
    if (shows)
        d_->setCursorRow(rowId);
    return shows;
}

void Table::setIndexName(const QString& name)
{
    if (!isActive()) {
        indexName_ = name;
        indexFieldNames_.clear();
        return;
    }
    checkBrowseMode();
    indexDefs_ = d_->store->readIndexDefs();
    indexDefsOutOfDate_ = false;
    switchIndex(chooseIndex(indexDefs_, name, QString()));
    indexName_ = name;
    indexFieldNames_.clear();
}

void Table::setIndexFieldNames(const QString& fields)
{
    if (!isActive()) {
        indexFieldNames_ = fields;
        indexName_.clear();
        return;
    }
    checkBrowseMode();
    // Chosen from the stored indexes; the index list itself is not re-read here.
    switchIndex(chooseIndex(d_->store->readIndexDefs(), QString(), fields));
    indexFieldNames_ = fields;
    indexName_.clear();
}

std::optional<IndexDef> Table::activeIndex() const
{
    return isActive() ? d_->index : std::nullopt;
}

}  // namespace engine
