#include "Table.h"

#include "EngineError.h"
#include "TableImpl.h"

#include <algorithm>

// Editing: Edit, Insert, Post, Cancel, Delete, InsertRecord, Refresh and field writes.
// An edit writes only the fields it changed, and only while nobody else changed them since
// the edit read the row (see post()).
// Post of an insertion, and of a change to a field the order or the filter depends on,
// puts the saved row at its place in the row list (TableRowPlacement.cpp); Delete takes it
// out; neither re-reads the visible rows.

namespace engine {

void Table::edit()
{
    requireOpen();
    if (isEditing())
        return;
    if (d_->rows.empty()) {
        beginInsertion();  // an empty table begins a new row, without BeforeEdit
        return;
    }
    endDetailEdits();
    runHandler(beforeEdit);
    // The row is read afresh, and the buffer keeps it as read: Post saves a changed field
    // only while its stored value is still the one this edit began from.
    d_->forgetRowValues();
    d_->buffer.beginEdit(currentRow());
    modified_ = false;
    setState(DataSetState::Edit);
}

void Table::insert()
{
    checkBrowseMode();
    beginInsertion();
}

// The new row starts empty except for the link fields, which take the master's values
// without counting as a change: a new row nobody wrote to is abandoned on a move.
void Table::beginInsertion()
{
    QVariantList initial(fieldCount());
    if (d_->range.kind == LinkRange::Kind::Match) {
        for (const TableStore::Condition& condition : d_->range.conditions)
            initial[condition.field] = condition.value;
    }
    d_->buffer.beginInsert(std::move(initial));
    modified_ = false;
    d_->insertPosition = d_->rows.isRead() ? std::max(d_->placeCursor(), 0) : Impl::kAtCursor;
    setState(DataSetState::Insert);
    emit currentChanged();
}

void Table::checkRequiredFields()
{
    const QList<FieldDef>& defs = fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (defs[i].required && currentValue(i).isNull())
            throw EngineError(QStringLiteral("Field '%1' must have a value").arg(defs[i].name));
    }
}

bool Table::changesAffectOrder() const
{
    if (filtered_ && !d_->filter.isEmpty())
        return true;
    return std::any_of(d_->buffer.changes().begin(), d_->buffer.changes().end(), [this](const auto& change) {
        return std::find(d_->keyFields.begin(), d_->keyFields.end(), change.first) != d_->keyFields.end();
    });
}

void Table::post()
{
    requireOpen();
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    endDetailEdits();
    runHandler(beforePost);
    checkRequiredFields();

    const bool inserting = state_ == DataSetState::Insert;
    qint64 rowId = inserting ? -1 : d_->cursorRowId();
    // A new row, or one that may move, is placed in the list: the list is read first if it
    // has not been. Any other save leaves a list not read yet alone.
    if (inserting || changesAffectOrder())
        d_->rows.readNow();
    const bool unread = !d_->rows.isRead();
    const int oldPosition = unread ? -1 : inserting ? d_->placeInsertion() : d_->placeCursor();
    bool reread = true;
    // Until the saved row has its place, the signals below must not take it in as another's.
    d_->holdChanges = true;
    struct Hold {
        bool& held;
        ~Hold() { held = false; }
    } hold{d_->holdChanges};
    if (inserting) {
        rowId = d_->store->insertRow(d_->buffer.insertValues());
    } else {
        // Only the changed fields are written, so another component's change of another
        // field survives; a changed field that someone else changed since this edit read
        // the row, or a row deleted meanwhile, refuses the save and the edit stays pending.
        if (!d_->store->updateRow(rowId, d_->buffer.changes(), &d_->buffer.asRead()))
            failRecordChanged();
        reread = changesAffectOrder();
    }

    // The change is stored: from here on nothing may fail, or the caller would be told it was
    // not, and the cursor must end on the rows.
    d_->buffer.clear();
    d_->insertPosition = -1;
    modified_ = false;
    setState(DataSetState::Browse);
    if (unread) {
        keepCursorOnUnreadRows(rowId);
    } else if (reread) {
        // The saved row at its place, or the nearest position when it no longer shows.
        // An edited row has no old place in a list read after it was found when the list
        // could not be read or no longer held it (another program changed the row).
        const bool hadPlace = !inserting && oldPosition >= 0 && d_->rows.at(oldPosition) == rowId;
        const std::optional<int> position =
            placeSavedRow(rowId, hadPlace ? std::optional<int>(oldPosition) : std::nullopt, oldPosition);
        placeAfterChange(position, oldPosition);
    } else {
        d_->forgetRowValues();
        placeAfterChange(oldPosition, oldPosition);
    }
}

// Abandoning an edit shows the row as stored now (another program may have changed it
// meanwhile); a row deleted meanwhile leaves the rows, as after a refresh.
void Table::cancel()
{
    if (!isEditing())
        return;
    const bool editing = state_ == DataSetState::Edit;
    const QVariantList asRead = editing ? d_->buffer.asRead() : QVariantList();
    const bool onRow = editing && d_->cursorRowId() >= 0;
    bool gone = false;
    bool unknown = false;
    if (onRow) {
        try {
            gone = !d_->store->rowExists(d_->cursorRowId());
        } catch (const EngineError&) {
            unknown = true;
        }
        d_->forgetRowValues();
        if (unknown) {
            // The store cannot be asked (its server gone): a cancel needs none, so the row shows
            // as the edit read it for the rest of this action; the next one asks again.
            d_->currentValues = asRead;
            d_->currentRowId = d_->cursorRowId();
            d_->versionChecked = d_->versionNow();
        }
    }
    d_->buffer.clear();
    d_->insertPosition = -1;
    modified_ = false;
    setState(DataSetState::Browse);
    if (onRow) {
        if (gone) {
            // The following row: where the row was, in a list read before or after it went.
            const bool wasRead = d_->rows.isRead();
            const qint64 goneRow = d_->cursorRowId();
            int oldPosition = wasRead ? d_->placeCursor() : 0;
            try {
                requery();
                if (!wasRead)
                    oldPosition = placeOf(d_->store->orderKeyOf(d_->rowQuery(filtered_), asRead), goneRow);
            } catch (const EngineError&) {
                d_->rows.clear();
                d_->rowsUnreadable = true;  // read again at the next move, search or count
            }
            placeAfterChange(std::nullopt, oldPosition);
            return;
        }
    }
    emit currentChanged();
}

void Table::deleteRecord()
{
    deleteCurrentRow(nullptr);
}

void Table::deleteRecordAsSeen(const QVariantList& seen)
{
    deleteCurrentRow(&seen);
}

void Table::deleteCurrentRow(const QVariantList* seen)
{
    requireOpen();
    if (state_ == DataSetState::Insert) {
        cancel();  // abandons the new row, without BeforeDelete
        return;
    }
    if (d_->rows.empty())
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The row the user stands on now: taking in others' changes while the handlers run may
    // move the cursor, and then the store reports this row as gone rather than another go.
    const qint64 rowId = d_->cursorRowId();
    endDetailEdits();
    runHandler(beforeDelete);
    const std::optional<int> listed = d_->rows.positionOf(rowId);
    const int position = listed.value_or(d_->placeCursor());
    const bool deleted = d_->store->deleteRow(rowId, seen);

    d_->buffer.clear();
    modified_ = false;
    setState(DataSetState::Browse);
    if (!deleted) {
        refresh();  // the row as stored now, or its neighbour when it went
        failRecordChanged();
    }
    if (listed)
        d_->rows.erase(*listed);
    d_->forgetRowValues();
    // The following row, or the previous one when the last row went.
    placeAfterChange(std::nullopt, position);
}

QVariantList Table::recordValues() const
{
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i)
        values << currentValue(i);
    return values;
}

bool Table::bookmarkedRowExists(const Bookmark& bookmark) const
{
    requireOpen();
    return !bookmark.isEmpty() && d_->store->rowExists(bookmark.rowId);
}

void Table::setSeenValues(const std::vector<std::pair<int, QVariant>>& seen)
{
    requireOpen();
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (state_ != DataSetState::Edit)
        return;  // a new row has nothing anyone else could have changed
    for (const auto& [field, value] : seen)
        d_->buffer.setAsRead(field, value);
}

// All or nothing: a value that does not fit, a refusing BeforePost or a failed save
// abandons the new row before the error goes on.
void Table::insertRecord(const QVariantList& values)
{
    requireOpen();
    if (values.size() > fieldCount())
        fail(QStringLiteral("Too many values: %1 given, the table has %2 fields").arg(values.size()).arg(fieldCount()));
    insert();
    try {
        for (int i = 0; i < values.size(); ++i)
            field(i).setValue(values[i]);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void Table::refresh()
{
    checkBrowseMode();
    const qint64 current = d_->cursorRowId();
    const int oldPosition = d_->rows.isRead() ? d_->placeCursor() : 0;
    requery();
    placeAfterChange(current >= 0 ? d_->rows.positionOf(current) : std::nullopt, oldPosition);
}

// After an edit that moves no row, on rows whose list has not been read: the cursor stays on
// the row, and the list is read when first needed.
void Table::keepCursorOnUnreadRows(qint64 rowId)
{
    d_->forgetRowValues();
    d_->setCursorRow(rowId);
    bof_ = eof_ = false;
    emit dataChanged();
    emit currentChanged();
}

void Table::setCurrentValue(int fieldIndex, const QVariant& checkedValue)
{
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        fail(QStringLiteral("Field index %1 out of range").arg(fieldIndex));
    d_->buffer.set(fieldIndex, checkedValue);
    modified_ = true;
    emit fieldChanged(fieldIndex);
}

}  // namespace engine
