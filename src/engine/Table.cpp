#include "Table.h"

#include "Database.h"
#include "EngineError.h"
#include "Session.h"
#include "TableImpl.h"

#include <QDir>

// The table's lifecycle, layout and cursor. Editing, indexes, the master link, searches and
// the table file operations live in the other Table*.cpp files.

namespace engine {

Table::Table(Session& session, QObject* parent)
    : QObject(parent), session_(session), d_(std::make_unique<Impl>())
{
    session_.registerTable(this);
}

Table::~Table()
{
    // No AfterClose here: whoever set the handlers may be gone already.
    d_->file.reset();
    session_.unregisterTable(this);
}

// --- Small helpers --------------------------------------------------------------------

void Table::fail(const QString& message) const
{
    throw EngineError(name().isEmpty() ? message : name() + QStringLiteral(": ") + message);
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

std::unique_ptr<TableFile> Table::openFile(bool exclusive)
{
    if (tableName_.isEmpty())
        fail(QStringLiteral("Missing table name"));
    auto file = TableFile::open(filePath(), exclusive ? TableFile::LockMode::Exclusive : TableFile::LockMode::Shared);
    session_.checkAccess(*file, tableName_);
    return file;
}

void Table::resetContents()
{
    d_->file.reset();
    d_->index.reset();
    d_->keyFields.clear();
    d_->range = LinkRange{};
    d_->rangeMasterRow = -1;
    d_->rows.clear();
    d_->position = -1;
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

QString Table::filePath()
{
    Database& database = database_ ? *database_ : session_.openDatabase(databaseName_);
    return QDir(database.directory()).filePath(tableName_);
}

// --- Open and close -------------------------------------------------------------------

void Table::open()
{
    if (isActive())
        return;
    try {
        Database& database = session_.openDatabase(databaseName_);
        d_->file = openFile(exclusive_);
        database_ = &database;

        // Every opening leaves the list out of date; one that selects an index re-reads it
        // first, so the list is current even when the index then turns out to be missing.
        const IndexDefList fileIndexes = d_->file->readIndexDefs();
        indexDefsOutOfDate_ = true;
        if (!indexName_.isEmpty() || !indexFieldNames_.isEmpty()) {
            indexDefs_ = fileIndexes;
            indexDefsOutOfDate_ = false;
        }
        installIndex(chooseIndex(fileIndexes, indexName_, indexFieldNames_));
        d_->range = currentLinkRange();
        d_->rangeMasterRow = masterRowId();
        requery();
    } catch (...) {
        resetContents();
        throw;
    }
    state_ = DataSetState::Browse;
    d_->position = d_->rows.empty() ? -1 : 0;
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
    return d_->file ? d_->file->fields() : fieldDefs_;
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
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

Field Table::field(int index)
{
    if (index < 0 || index >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(*this, index);
}

// --- Rows and cursor ------------------------------------------------------------------

// Re-reads the visible rows: one ordered pass over the rows within the range.
void Table::requery()
{
    d_->forgetRowValues();
    if (d_->range.kind == LinkRange::Kind::None)
        d_->rows.clear();
    else
        d_->rows.assign(d_->file->selectRowIds(d_->rowQuery(filtered_)));
}

void Table::showFirstRow()
{
    d_->position = d_->rows.empty() ? -1 : 0;
    bof_ = true;
    eof_ = d_->rows.empty();
    emit dataChanged();
    emit currentChanged();
}

void Table::moveTo(int position, bool bof, bool eof)
{
    const bool changed = position != d_->position || bof != bof_ || eof != eof_;
    ++d_->moves;  // also one that stays: a move asks whether the rows changed elsewhere
    d_->position = position;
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
    d_->position = count == 0 ? -1 : position.value_or(qBound(0, fallback, count - 1));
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
    const qint64 rowId = d_->rows.at(d_->position);
    if (d_->currentRowId != rowId) {
        d_->currentValues = d_->rowValuesAt(d_->position);
        d_->currentRowId = rowId;
    }
    return d_->currentValues;
}

void Table::first()
{
    checkBrowseMode();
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
    const int count = d_->rows.size();
    if (count == 0)
        return;
    if (d_->position >= count - 1)
        moveTo(count - 1, false, true);
    else
        moveTo(d_->position + 1, false, false);
}

void Table::prior()
{
    checkBrowseMode();
    if (d_->rows.empty())
        return;
    if (d_->position <= 0)
        moveTo(0, true, false);
    else
        moveTo(d_->position - 1, false, false);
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
    return d_->rows.size();
}

int Table::recNo() const
{
    if (!isActive() || state_ == DataSetState::Insert)
        return 0;
    return d_->position + 1;
}

// The current number, or one outside the rows, leaves everything as it is, a pending edit
// included; only a real move ends the edit first.
void Table::setRecNo(int recNo)
{
    requireOpen();
    if (recNo < 1 || recNo > d_->rows.size() || recNo == this->recNo())
        return;
    checkBrowseMode();
    if (recNo > d_->rows.size())
        return;  // saving the edit took rows away
    moveTo(recNo - 1, false, false);
}

void Table::checkBrowseMode()
{
    requireOpen();
    endDetailEdits();
    if (!isEditing())
        return;
    if (modified_)
        post();
    else
        cancel();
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
    if (d_->position < 0)
        return {};
    return currentRow().at(fieldIndex);
}

QVariant Table::valueAt(int position, int fieldIndex) const
{
    if (!isActive() || position < 0 || position >= d_->rows.size() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    if (position == d_->position && state_ == DataSetState::Edit)
        return currentValue(fieldIndex);
    const qint64 rowId = d_->rows.at(position);
    d_->forgetRowsChangedElsewhere();
    if (rowId == d_->currentRowId)
        return d_->currentValues.at(fieldIndex);
    try {
        return d_->rowValuesAt(position).at(fieldIndex);
    } catch (const EngineError&) {
        return {};  // the row went away under us; the next refresh drops it
    }
}

int Table::currentPosition() const
{
    return isActive() ? d_->position : -1;
}

int Table::insertPosition() const
{
    return state_ == DataSetState::Insert ? d_->insertPosition : -1;
}

}  // namespace engine
