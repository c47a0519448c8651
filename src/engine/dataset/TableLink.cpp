#include "Table.h"

#include "DataSource.h"
#include "EngineError.h"
#include "Session.h"
#include "TableImpl.h"

#include <algorithm>
#include <functional>

// The master link: the detail listens to its master's signals and re-reads only the rows
// of the master's current key (the range is data handed to the store, never SQL text).

namespace engine {

// The table this one follows; none without a data source, without one's table or without
// link fields: such a table never re-reads, moves or ends an edit for another one.
Table* Table::masterTable() const
{
    if (masterFields_.trimmed().isEmpty())
        return nullptr;
    Table* master = masterSource_ ? masterSource_->dataSet() : nullptr;
    return master == this ? nullptr : master;
}

LinkRange Table::currentLinkRange() const
{
    Table* master = masterTable();
    if (!master || !master->isActive())
        return {};
    return MasterLink::rangeFor(*this, *master, masterFields_, fieldDefs(), d_->keyFields,
                                d_->indexIsCaseInsensitive());
}

qint64 Table::masterRowId() const
{
    Table* master = masterTable();
    return master ? master->getBookmark().rowId : -1;
}

void Table::connectMaster()
{
    for (const QMetaObject::Connection& connection : d_->masterConnections)
        disconnect(connection);
    d_->masterConnections.clear();
    DataSource* source = masterSource_;
    if (!source)
        return;
    auto& connections = d_->masterConnections;
    connections.push_back(connect(source, &DataSource::dataSetChanged, this, [this] {
        connectMaster();
        masterChanged(true);
    }));
    connections.push_back(connect(source, &QObject::destroyed, this, [this] {
        connectMaster();
        masterChanged(true);
    }));
    Table* master = masterTable();
    if (!master)
        return;
    // dataChanged covers the master's opening, closing, refresh, post, delete, filter and
    // range; a move or a written field re-applies only when the master row or key changed.
    connections.push_back(connect(master, &Table::dataChanged, this, [this] { masterChanged(true); }));
    connections.push_back(connect(master, &Table::currentChanged, this, [this] { masterChanged(false); }));
    // Rows others changed in the master re-apply the link only when its current row changed.
    connections.push_back(connect(master, &Table::rowsChangedElsewhere, this, [this] { masterChanged(false); }));
    connections.push_back(connect(master, &Table::fieldChanged, this, [this](int) { masterChanged(false); }));
}

// Runs from the master's signals, so nothing may escape: the master's own moves have
// already ended this table's pending edit (endDetailEdits) and its closing has dropped it
// (dropDetailEdits); what is left is abandoned when it cannot be saved, and rows that
// cannot be read show as none until the next move, search or count reads them again (and
// throws while they still cannot be read).
void Table::masterChanged(bool force)
{
    if (!isActive())
        return;
    // Without a link there is nothing to follow, unless the link just went (the data
    // source or its table was destroyed or changed): then all rows show.
    if (!masterTable() && d_->range.kind == LinkRange::Kind::All)
        return;
    LinkRange range;
    try {
        range = currentLinkRange();
    } catch (const std::exception&) {
        range.kind = LinkRange::Kind::None;
    }
    const qint64 masterRow = masterRowId();
    if (!force && range == d_->range && masterRow == d_->rangeMasterRow)
        return;
    if (isEditing()) {
        try {
            checkBrowseMode();
        } catch (...) {
            cancel();
        }
    }
    d_->range = std::move(range);
    d_->rangeMasterRow = masterRow;
    try {
        requery();
    } catch (const std::exception&) {
        d_->rows.clear();
        d_->rowsUnreadable = true;
    }
    showFirstRow();
}

// Sets the link; on an open table ends a pending edit and applies it at once. A link the
// active index cannot carry throws and the previous link stays.
void Table::changeLink(DataSource* source, const QString& fields)
{
    if (!isActive()) {
        masterSource_ = source;
        masterFields_ = fields;
        connectMaster();
        return;
    }
    checkBrowseMode();
    const QPointer<DataSource> oldSource = masterSource_;
    const QString oldFields = masterFields_;
    const LinkRange oldRange = d_->range;
    masterSource_ = source;
    masterFields_ = fields;
    try {
        d_->range = currentLinkRange();
        requery();
    } catch (...) {
        masterSource_ = oldSource;  // the rows were not touched
        masterFields_ = oldFields;
        d_->range = oldRange;
        throw;
    }
    connectMaster();
    d_->rangeMasterRow = masterRowId();
    showFirstRow();
}

void Table::setMasterSource(DataSource* source)
{
    if (source == masterSource_)
        return;
    changeLink(source, masterFields_);
}

void Table::setMasterFields(const QString& fields)
{
    if (fields == masterFields_)
        return;
    changeLink(masterSource_, fields);
}

// A master ends its details' pending edits (and theirs, in turn) before it moves, posts or
// deletes, so that a detail's failed save stops the master's operation.
void Table::endDetailEdits()
{
    for (const QPointer<Table>& table : session_.tableSnapshot()) {
        // Only the edits: a detail takes in others' changes at its own next action, so that
        // a detail whose rows cannot be read does not hold its master where it is.
        if (table && table != this && table->isActive() && table->masterTable() == this)
            table->endPendingEdit();
    }
}

// Abandons the pending edits of every table that follows this one, directly or through
// other details, the deepest first, so that no cancel makes a detail end (and save) the
// edit of a table further down. A chain of links that loops is followed once round.
void Table::dropDetailEdits()
{
    std::vector<Table*> visited{this};
    const std::function<void(Table&)> drop = [&](Table& master) {
        for (const QPointer<Table>& table : session_.tableSnapshot()) {
            if (!table || !table->isActive() || table->masterTable() != &master)
                continue;
            if (std::find(visited.begin(), visited.end(), table.data()) != visited.end())
                continue;
            visited.push_back(table);
            drop(*table);
            if (table)
                table->cancel();
        }
    };
    drop(*this);
}

}  // namespace engine
