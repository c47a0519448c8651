#include "Table.h"

#include "Database.h"
#include "EngineError.h"
#include "Session.h"
#include "StoreLocation.h"
#include "TableImpl.h"


// The table's lifecycle, layout and cursor. Editing, indexes, the master link, searches and
// the operations on the table in its store live in the other Table*.cpp files.

namespace engine {

Table::Table(Session& session, QObject* parent)
    : QObject(parent), session_(session), d_(std::make_unique<Impl>())
{
    session_.registerTable(this);
}

Table::~Table()
{
    // No AfterClose here: whoever set the handlers may be gone already.
    d_->store.reset();
    session_.unregisterTable(this);
}

// --- Small helpers --------------------------------------------------------------------

void Table::fail(const QString& message) const
{
    fail(EngineError::Kind::Other, message);
}

void Table::fail(EngineError::Kind kind, const QString& message) const
{
    throw EngineError(kind, name().isEmpty() ? message : name() + QStringLiteral(": ") + message);
}

void Table::failRecordChanged() const
{
    const QString message = QStringLiteral("Record was changed by another user");
    throw RecordChanged(name().isEmpty() ? message : name() + QStringLiteral(": ") + message);
}

void Table::requireOpen() const
{
    if (!isActive())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void Table::requireClosed() const
{
    if (isActive())
        fail(QStringLiteral("Cannot perform this operation on an open dataset"));
}

bool Table::isEditing() const
{
    return state_ == DataSetState::Edit || state_ == DataSetState::Insert;
}

void Table::runHandler(const Handler& handler)
{
    if (handler)
        handler(*this);
}

void Table::setState(DataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}

std::unique_ptr<TableStore> Table::openStore(bool exclusive)
{
    if (tableName_.isEmpty())
        fail(QStringLiteral("Missing table name"));
    auto opened = connectedDatabase().store().open(
        tableName_, exclusive ? TableStore::LockMode::Exclusive : TableStore::LockMode::Shared);
    session_.checkAccess(*opened, tableName_);
    return opened;
}

void Table::resetContents()
{
    d_->store.reset();
    d_->index.reset();
    d_->keyFields.clear();
    d_->range = LinkRange{};
    d_->rangeMasterRow = -1;
    d_->rows.clear();
    d_->rowsUnreadable = false;
    d_->setCursor(-1);
    d_->buffer.clear();
    d_->insertPosition = -1;
    d_->forgetRowValues();
    modified_ = false;
    bof_ = eof_ = true;
    database_ = nullptr;
}

// --- Where the table lives ------------------------------------------------------------

void Table::setDatabaseName(const QString& name)
{
    if (name == databaseName_)
        return;
    requireClosed();
    databaseName_ = name;
}

void Table::setTableName(const QString& name)
{
    if (name == tableName_)
        return;
    requireClosed();
    tableName_ = name;
}

Database& Table::connectedDatabase()
{
    return database_ ? *database_ : session_.openDatabase(databaseName_);
}

QString Table::tableLocation()
{
    return connectedDatabase().store().tableLocation(tableName_);
}

// --- Open and close -------------------------------------------------------------------

void Table::open()
{
    if (isActive())
        return;
    try {
        Database& database = session_.openDatabase(databaseName_);
        d_->store = openStore(exclusive_);
        database_ = &database;

        // Every opening leaves the list out of date; one that selects an index re-reads it
        // first, so the list is current even when the index then turns out to be missing.
        const IndexDefList fileIndexes = d_->store->readIndexDefs();
        indexDefsOutOfDate_ = true;
        if (!indexName_.isEmpty() || !indexFieldNames_.isEmpty()) {
            indexDefs_ = fileIndexes;
            indexDefsOutOfDate_ = false;
        }
        installIndex(chooseIndex(fileIndexes, indexName_, indexFieldNames_));
        d_->range = currentLinkRange();
        d_->rangeMasterRow = masterRowId();
        requery(Reading::WhenUsed);
    } catch (...) {
        resetContents();
        throw;
    }
    state_ = DataSetState::Browse;
    bof_ = true;
    eof_ = d_->rows.empty();
    emit activeChanged(true);
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged();
    runHandler(afterOpen);
}

void Table::close()
{
    if (!isActive())
        return;
    // A closing never saves: the details' pending edits go first (otherwise they would be
    // ended, and saved, when they see their master close), then this table's own.
    dropDetailEdits();
    resetContents();
    state_ = DataSetState::Inactive;
    emit activeChanged(false);
    emit stateChanged(state_);
    emit dataChanged();
    emit currentChanged();
    runHandler(afterClose);
}

void Table::setExclusive(bool exclusive)
{
    if (exclusive == exclusive_)
        return;
    requireClosed();
    exclusive_ = exclusive;
}

// --- Layout ---------------------------------------------------------------------------

const QList<FieldDef>& Table::fieldDefs() const
{
    return d_->store ? d_->store->fields() : fieldDefs_;
}

void Table::setFieldDefs(const QList<FieldDef>& defs)
{
    fieldDefs_ = defs;
}

std::optional<Field> Table::findField(const QString& name)
{
    const QList<FieldDef>& defs = fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return Field(*this, i);
    }
    return std::nullopt;
}

Field Table::fieldByName(const QString& name)
{
    if (std::optional<Field> found = findField(name))
        return *found;
    fail(EngineError::Kind::NotFound, QStringLiteral("Field '%1' not found").arg(name));
}

Field Table::field(int index)
{
    if (index < 0 || index >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(*this, index);
}

// --- Rows and cursor ------------------------------------------------------------------

// Re-reads the visible rows, the cursor on the first: one ordered pass over the rows within
// the range, now or when first needed. Read later, the list costs nothing until then but the
// read of the first row; not under a filter, whose first passing row may lie far down.
void Table::requery(Reading reading)
{
    d_->forgetRowValues();
    if (d_->range.kind == LinkRange::Kind::None) {
        d_->rows.clear();
    } else if (reading == Reading::WhenUsed && !(filtered_ && !d_->filter.isEmpty())) {
        const TableStore::RowQuery query = d_->rowQuery(false);
        const qint64 version = d_->cheapDataVersion();
        const std::optional<qint64> first = d_->store->selectFirst(query, {});
        d_->listVersion = version;
        d_->rows.assignLater([impl = d_.get()] { return impl->readRowList(impl->rowQuery(false)); }, first);
    } else {
        d_->rows.assign(d_->readRowList(d_->rowQuery(filtered_)));
    }
    d_->rowsUnreadable = false;
    d_->cursorToFirst();
}

void Table::showFirstRow()
{
    d_->cursorToFirst();
    bof_ = true;
    eof_ = d_->rows.empty();
    emit dataChanged();
    emit currentChanged();
}

void Table::moveTo(int position, bool bof, bool eof)
{
    const bool changed = position != d_->placeCursor() || bof != bof_ || eof != eof_;
    ++d_->moves;  // also one that stays: a move asks whether the rows changed elsewhere
    d_->setCursor(position);
    bof_ = bof;
    eof_ = eof;
    if (changed)
        emit currentChanged();
}

// After the rows were re-read: the cursor on the given row, else at `fallback` kept
// within the rows.
void Table::placeAfterChange(std::optional<int> position, int fallback)
{
    const int count = d_->rows.size();
    d_->setCursor(count == 0 ? -1 : position.value_or(qBound(0, fallback, count - 1)));
    bof_ = eof_ = count == 0;
    emit dataChanged();
    emit currentChanged();
}

// During an edit, the row as the edit read it: Post's check that nobody changed the edited
// fields meanwhile compares with those values.
const QVariantList& Table::currentRow() const
{
    if (state_ == DataSetState::Edit)
        return d_->buffer.asRead();
    d_->forgetRowsChangedElsewhere();
    const qint64 rowId = d_->cursorRowId();
    if (d_->currentRowId != rowId) {
        // Before the list is read (a lookup after an opening) the one row is read alone.
        d_->currentValues = d_->rows.isRead() ? d_->rowValuesAt(d_->placeCursor()) : d_->store->readRow(rowId);
        d_->currentRowId = rowId;
    }
    return d_->currentValues;
}

// Onto a row known by its id: its position is looked up only when the list has been read.
void Table::moveToRow(qint64 rowId, bool bof)
{
    if (d_->rows.isRead()) {
        if (const std::optional<int> position = d_->rows.positionOf(rowId))
            moveTo(*position, bof, false);
        return;
    }
    const bool changed = rowId != d_->cursorRowId() || bof != bof_ || eof_;
    ++d_->moves;
    d_->setCursorRow(rowId);
    bof_ = bof;
    eof_ = false;
    if (changed)
        emit currentChanged();
}

void Table::first()
{
    checkBrowseMode();
    if (const std::optional<qint64> first = d_->rows.first(); first && !d_->rows.isRead())
        moveToRow(*first, true);
    else
        moveTo(d_->rows.empty() ? -1 : 0, true, d_->rows.empty());
}

void Table::last()
{
    checkBrowseMode();
    moveTo(d_->rows.size() - 1, d_->rows.empty(), true);
}

void Table::next()
{
    checkBrowseMode();
    if (nextBeforeTheListIsRead())
        return;
    const int count = d_->rows.size();
    if (count == 0)
        return;
    const int position = d_->placeCursor();
    if (position >= count - 1)
        moveTo(count - 1, false, true);
    else
        moveTo(position + 1, false, false);
}

// Before the list is read (an opening shows its first row), the first Next on a server looks
// up the row that follows the cursor's in one statement and leaves the list unread: reading
// it is a pass over the table that one step does not need (the next step reads it). Where
// the store cannot tell in one read, at the last row, or when the lookup fails, the list is
// read as for any other move.
bool Table::nextBeforeTheListIsRead()
{
    if (d_->rows.isRead() || !d_->cursorRow || !d_->store->dataVersionAsksAServer() || !d_->rows.stepWithoutReading())
        return false;
    std::optional<TableStore::Placement> placement;
    try {
        placement = d_->store->placementOf(d_->rowQuery(filtered_), *d_->cursorRow);
    } catch (const EngineError&) {
        return false;  // the row gone meanwhile, or the server unreachable: the list's read says
    }
    if (!placement || !placement->selected || !placement->following)
        return false;
    moveToRow(*placement->following, false);
    return true;
}

void Table::prior()
{
    checkBrowseMode();
    if (d_->rows.empty())
        return;
    const int position = d_->placeCursor();
    if (position <= 0)
        moveTo(0, true, false);
    else
        moveTo(position - 1, false, false);
}

bool Table::isEmpty() const
{
    if (!isActive())
        return true;
    return state_ != DataSetState::Insert && d_->rows.empty();
}

// Refused on a closed table, like the field reads: a loop over the rows of a closed
// table reports the closed table rather than running zero times.
int Table::recordCount() const
{
    requireOpen();
    takeInChangesElsewhere(Notify::Later);
    return d_->rows.size();
}

int Table::recNo() const
{
    if (!isActive() || state_ == DataSetState::Insert)
        return 0;
    takeInChangesElsewhere(Notify::Later);
    return d_->placeCursor() + 1;
}

// The current number, or one outside the rows, leaves everything as it is, a pending edit
// included; only a real move ends the edit first.
void Table::setRecNo(int recNo)
{
    requireOpen();
    takeInChangesElsewhere(Notify::Now);  // the number counts the rows as they are now
    if (recNo < 1 || recNo > d_->rows.size() || recNo == this->recNo())
        return;
    checkBrowseMode();
    if (recNo > d_->rows.size())
        return;  // saving the edit took rows away
    moveTo(recNo - 1, false, false);
}

void Table::checkBrowseMode()
{
    endPendingEdit();
    takeInChangesElsewhere(Notify::Now);
}

void Table::endPendingEdit()
{
    requireOpen();
    endDetailEdits();
    if (isEditing()) {
        if (modified_)
            post();
        else
            cancel();
    }
}

// --- Reading rows ---------------------------------------------------------------------

QVariant Table::currentValue(int fieldIndex) const
{
    requireOpen();
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    if (state_ == DataSetState::Insert)
        return d_->buffer.insertValue(fieldIndex);
    if (state_ == DataSetState::Edit) {
        if (const QVariant* value = d_->buffer.changed(fieldIndex))
            return *value;
    }
    // Once the list is read, the cursor's row is placed in it (and may have left it).
    if ((d_->rows.isRead() ? d_->placeCursor() : d_->cursorRowId()) < 0)
        return {};
    return currentRow().at(fieldIndex);
}

QVariant Table::valueAt(int position, int fieldIndex) const
{
    if (!isActive() || position < 0 || position >= d_->rows.size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    if (position == d_->placeCursor() && state_ == DataSetState::Edit)
        return currentValue(fieldIndex);
    const qint64 rowId = d_->rows.at(position);
    d_->forgetRowsChangedElsewhere();
    if (rowId == d_->currentRowId)
        return d_->currentValues.at(fieldIndex);
    return d_->rowValuesAt(position).at(fieldIndex);
}

int Table::currentPosition() const
{
    return isActive() ? d_->placeCursor() : -1;
}

int Table::insertPosition() const
{
    return state_ == DataSetState::Insert ? d_->placeInsertion() : -1;
}

}  // namespace engine
