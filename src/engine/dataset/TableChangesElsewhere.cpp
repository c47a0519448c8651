#include "Table.h"

#include "EngineError.h"
#include "TableImpl.h"

#include <QMetaObject>
#include <unordered_set>

// Taking in the rows other connections inserted, deleted or moved, at the next user action
// (the rules are in Table.h): the store's change log names the rows changed since the list
// was read, each is taken out of the list and put back at its place while the query still
// selects it; the rest of the list stays as it was, so the cost is that of the changes.

namespace engine {

namespace {

// More changed rows than this are not placed one by one: the list is read again.
constexpr int kMostPlacedRows = 256;

}  // namespace

// Asked once per user action on a server (in the round trip that asks the data version), at
// every move on a folder (where the version is a read of the file's header); the log only
// when the version moved. Const, for the counts and record numbers that take changes in: the
// list and the cursor are what the table shows, not what it is.
void Table::takeInChangesElsewhere(Notify notify) const
{
    if (!isActive() || isEditing() || d_->holdChanges)
        return;
    Impl& d = *d_;
    auto* self = const_cast<Table*>(this);  // a table is never a const object
    if (d.rowsUnreadable) {
        self->requery();  // throws while the rows still cannot be read
        self->bof_ = true;
        self->eof_ = d.rows.empty();
        self->notifyRowsChanged(true, notify);
        return;
    }
    const Impl::VersionCheck now = d.versionNow();
    if (d.listChecked == now)
        return;
    // A field read in this action already found the version where the list was current.
    if (d.versionChecked == now && d.listVersion >= 0 && d.dataVersion == d.listVersion) {
        d.listChecked = now;
        return;
    }
    TableStore::Changes changes;
    bool logRead = false;
    if (d.changeMark >= 0 && d.store->dataVersionAsksAServer()) {
        try {
            changes = d.store->changesSince(d.changeMark, d.rowQuery(filtered_), kMostPlacedRows);
            logRead = true;
        } catch (const EngineError&) {
            // the log cannot be read (taken away, say): the version alone, and the rows re-read
            changes = TableStore::Changes();
            logRead = true;
        }
    }
    // A version that cannot be asked (the connection lost, the file damaged) throws: the rows
    // the table shows could not be told current, and it is asked again at the next action.
    if (!logRead || changes.version < 0)
        changes.version = d.store->dataVersion();
    if (changes.version < 0)
        return;
    // The values read before are kept only while the version stays.
    const QVariantList cursorValues = d.currentRowId >= 0 && d.currentRowId == d.cursorRowId() ? d.currentValues
                                                                                               : QVariantList();
    if (changes.version != d.dataVersion)
        d.forgetRowValues();
    d.dataVersion = changes.version;
    d.versionChecked = now;
    d.listChecked = now;
    if (d.listVersion >= 0 && changes.version == d.listVersion)
        return;
    if (!d.rows.isRead()) {
        const qint64 cursorBefore = d.cursorRowId();
        const bool taken = d.listVersion >= 0;  // else the version is first known now: taken as the list's
        if (taken) {
            try {
                self->takeInChangesBeforeTheList(cursorValues);
            } catch (...) {
                d.listChecked.reset();  // the list as it was, taken in at the next use
                throw;
            }
        }
        d.dataVersion = d.listVersion = changes.version;
        d.versionChecked = d.listChecked = d.versionNow();
        if (taken)
            self->notifyRowsChanged(d.cursorRowId() != cursorBefore, notify);
        return;
    }
    if (d.changeMark < 0) {
        // No log: a list read before the version was first asked is taken as current then.
        const bool reread = d.listVersion >= 0;
        const qint64 cursorBefore = d.cursorRowId();
        if (reread)
            self->rereadKeepingCursor();
        d.dataVersion = d.listVersion = changes.version;
        d.versionChecked = d.listChecked = d.versionNow();
        if (reread)
            self->notifyRowsChanged(d.cursorRowId() != cursorBefore, notify);
        return;
    }
    if (!logRead) {
        try {
            // The version just read from the file's header is that of the log read now.
            changes = d.store->changesSince(d.changeMark, d.rowQuery(filtered_), kMostPlacedRows, changes.version);
        } catch (const EngineError&) {
            changes.known = false;
        }
    }
    const qint64 cursorBefore = d.cursorRowId();
    if (!changes.known) {
        self->rereadKeepingCursor();
    } else if (!changes.rows.empty()) {
        try {
            self->takeInChangedRows(changes);
            d.changeMark = changes.mark;
        } catch (const EngineError&) {
            self->rereadKeepingCursor();  // a key could not be read: a row went meanwhile
        }
    } else {
        d.changeMark = changes.mark;
    }
    d.dataVersion = d.listVersion = changes.version;
    d.versionChecked = d.listChecked = d.versionNow();
    if (!changes.known || !changes.rows.empty())
        self->notifyRowsChanged(d.cursorRowId() != cursorBefore, notify);
}

// Each changed row out of the list, then back at its place while the query selects it; the
// cursor on its row, or, when that went, on the unchanged row that followed it (or preceded
// it, when none followed).
void Table::takeInChangedRows(const TableStore::Changes& changes)
{
    Impl& d = *d_;
    std::unordered_set<qint64> changed;
    bool cursorGone = false;
    const qint64 cursorRow = d.cursorRowId();
    for (const TableStore::ChangedRow& row : changes.rows) {
        changed.insert(row.rowId);
        if (row.rowId == cursorRow)
            cursorGone = !row.key || d.range.kind == LinkRange::Kind::None;
    }
    // The unchanged neighbours of a cursor row that goes.
    qint64 follower = -1, preceder = -1;
    if (cursorGone) {
        const int at = d.placeCursor();
        for (int p = at + 1; p < d.rows.size() && follower < 0; ++p) {
            if (!changed.count(d.rows.at(p)))
                follower = d.rows.at(p);
        }
        for (int p = at - 1; p >= 0 && follower < 0 && preceder < 0; --p) {
            if (!changed.count(d.rows.at(p)))
                preceder = d.rows.at(p);
        }
    }
    for (const TableStore::ChangedRow& row : changes.rows) {
        if (const std::optional<int> position = d.rows.positionOf(row.rowId))
            d.rows.erase(*position);
    }
    if (d.range.kind != LinkRange::Kind::None) {
        for (const TableStore::ChangedRow& row : changes.rows) {
            if (row.key)
                d.rows.insert(placeOfChangedRow(row), row.rowId);
        }
    }
    const int count = d.rows.size();
    if (count == 0) {
        d.setCursor(-1);
        bof_ = eof_ = true;
        return;
    }
    if (cursorRow >= 0 && !cursorGone) {
        d.setCursor(d.rows.positionOf(cursorRow).value_or(0));
        return;
    }
    const qint64 standIn = follower >= 0 ? follower : preceder;
    d.setCursor(standIn >= 0 ? d.rows.positionOf(standIn).value_or(0) : 0);
    if (cursorGone || cursorRow < 0)
        bof_ = eof_ = false;
}

// Before the list is read only the first visible row and the cursor's row are known: the
// first is found again, and the list, read when first needed, holds the rest as they are then.
// A cursor row that left the visible rows puts the cursor where its values (as last read)
// belong among them, which needs the list now.
void Table::takeInChangesBeforeTheList(const QVariantList& cursorValues)
{
    Impl& d = *d_;
    const qint64 cursorRow = d.cursorRowId();
    const bool none = d.range.kind == LinkRange::Kind::None;
    if (cursorRow >= 0 && (none || !d.store->rowSelected(d.rowQuery(filtered_), cursorRow))) {
        requery();
        int place = 0;
        if (!cursorValues.isEmpty())
            place = placeOf(d.store->orderKeyOf(d.rowQuery(filtered_), cursorValues), cursorRow);
        d.setCursor(d.rows.empty() ? -1 : std::min(place, d.rows.size() - 1));
        bof_ = eof_ = d.rows.empty();
        return;
    }
    const std::optional<qint64> first = none ? std::nullopt : d.store->selectFirst(d.rowQuery(false), {});
    d.rows.assignLater([impl = d_.get()] { return impl->readRowList(impl->rowQuery(false)); }, first);
    if (cursorRow >= 0) {
        d.setCursorRow(cursorRow);
    } else {
        d.cursorToFirst();
        bof_ = true;
        eof_ = d.rows.empty();
    }
}

// Where a changed row goes in the list, which holds none of the changed rows not yet placed.
// Beside the binary search of placeOf (a key read for each probe; on a server a few round
// trips), a lookup of the row that follows it in the order, which the list's reverse lookup
// turns into a position: one indexed read, where the order's index can start at the row's
// key (no filter, whose next passing row may lie far on; a known first key value; an
// ascending order, or a descending one on a field that holds no nulls).
int Table::placeOfChangedRow(const TableStore::ChangedRow& row) const
{
    const QVariantList& key = *row.key;
    const qint64 rowId = row.rowId;
    if (row.followingKnown) {
        if (!row.following)
            return d_->rows.size();
        if (const std::optional<int> position = d_->rows.positionOf(*row.following))
            return *position;
        return placeOf(key, rowId);  // the row after it is another changed one, not placed yet
    }
    const TableStore::RowQuery query = d_->rowQuery(filtered_);
    const bool seeks = !query.orderFields.empty() && !query.filter && !key.isEmpty() && !key[0].isNull() &&
                       (!query.descending || fieldDefs()[query.orderFields[0]].required);
    if (seeks) {
        TableStore::RowQuery following = query;
        const TableStore::RowQuery::Position after{key, rowId};
        following.after = &after;
        const std::optional<qint64> next = d_->store->selectFirst(following, {});
        if (!next)
            return d_->rows.size();
        if (const std::optional<int> position = d_->rows.positionOf(*next))
            return *position;
        // The row after it is another changed one, not placed yet.
    }
    return placeOf(key, rowId);
}

// As Refresh does, without ending an edit (there is none): the cursor on its row while it is
// visible, else at its position kept within the rows.
void Table::rereadKeepingCursor()
{
    const qint64 current = d_->cursorRowId();
    const int oldPosition = d_->rows.isRead() ? d_->placeCursor() : 0;
    try {
        requery();
    } catch (...) {
        d_->listChecked.reset();  // the list as it was, read again at the next use
        throw;
    }
    const int count = d_->rows.size();
    const std::optional<int> position = current >= 0 ? d_->rows.positionOf(current) : std::nullopt;
    d_->setCursor(count == 0 ? -1 : position.value_or(qBound(0, oldPosition, count - 1)));
    if (count == 0 || !position)
        bof_ = eof_ = count == 0;
}

// From a move, at once, before the move itself; from a const read, once the event that read
// goes back to the loop, since a grid may be painting or reading its shape meanwhile.
void Table::notifyRowsChanged(bool cursorMoved, Notify notify)
{
    const auto tell = [this, cursorMoved] {
        emit rowsChangedElsewhere();
        if (cursorMoved)
            emit currentChanged();
    };
    if (notify == Notify::Now)
        tell();
    else
        QMetaObject::invokeMethod(this, tell, Qt::QueuedConnection);
}

}  // namespace engine
