#pragma once

#include "Bookmark.h"
#include "DataSource.h"
#include "EngineError.h"
#include "Field.h"
#include "FieldType.h"
#include "IndexDef.h"
#include "TableStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class DataSource;
class Database;
class FilterExpression;
class Session;
struct LinkRange;
class TableStore;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A dataset over one table file: state, cursor, fields, active index, index list, master
// link, filter, bookmarks and events.
//
// Cursor rules
// - The visible rows are those within the master link's range and passing the filter, in
//   the active index's order (the primary key when no index is named, row id order when
//   the table has none). The table keeps their row ids in an ordered list; record numbers
//   are positions in it, counted from 1, so no move costs work proportional to the table.
//   After an opening or an index switch (without a filter on) the list is read when first
//   needed: lookups, field reads, Edit and a Post that moves no row go without it, so an
//   opening that only looks a key up reads one row and makes no pass over the others.
// - After opening, and after any change of link or filter, the cursor stands on the first
//   visible row. A switch to another index keeps it on its row while that row is still
//   visible (the link re-applied to the new index), else puts it on the first row; the index
//   already in force changes nothing. On an empty result Bof and Eof are both true.
// - First sets Bof, Last sets Eof. Next on the last row stays there and sets Eof; Prior on
//   the first row stays there and sets Bof. A failed FindKey or Locate leaves the cursor
//   where it was.
// - Moves (First, Prior, Next, Last, RecNo, FindKey, Locate, GotoBookmark, Refresh), a
//   change of index, link or filter, and the master's moves first end a pending edit or
//   insertion: saved if a field was changed, abandoned otherwise. Nothing else saves one:
//   closing the table, its master (or any table it follows through a chain of links), its
//   database or its session abandons the pending edits of the table and of its details.
// - A store that fails (the connection lost, a lock or statement timeout, a damaged file)
//   is an error at the operation that needed it: FindKey and Locate throw rather than answer
//   not found, a count or a move that needs the row list throws rather than see no rows. A
//   failed move leaves the cursor, Bof, Eof and the row list as they were (a list not read
//   yet stays so and is read at its next use), and no position outside the rows is ever
//   used. On a server the rows are asked about once per user action, so the failure shows
//   at the next action that needs the server.
// - After Post the cursor stays on the saved row (or the nearest position when the row no
//   longer lies in the visible rows); after Delete it moves to the following row, or to
//   the previous one when the last row was deleted.
//
// Rows other connections change (another workstation, another program, another component)
// - A change another connection commits shows at this table's next user action: changed
//   values at the next read of the row, and rows it inserted or deleted (or moved into or out
//   of the range, the filter or their place in the order) at the next move, search, count,
//   record number or refresh: First, Prior, Next, Last, RecNo, FindKey, Locate, GotoBookmark,
//   RecordCount, a grid's reading of its rows. Field reads, Edit, Post and Delete never move
//   the cursor for them, and while an edit or insertion is pending the rows stay as they are.
// - They are taken in from the store's change log (TableStore::changesSince), at the cost of
//   the rows changed: each is dropped from the visible rows and, when it still lies within the
//   range and passes the filter, put at its place in the order. A table whose store keeps no
//   log, a log that no longer reaches back, or more changes than are worth placing one by
//   one, re-reads the visible rows instead (one ordered pass).
// - The cursor stays on its row; on a row that went, it moves as after Delete: to the row
//   that followed it, or to the one before when it was the last. Bof and Eof stay, unless no
//   row is left (both true). A table that takes in changes signals rowsChangedElsewhere (and
//   currentChanged when the cursor moved): at once from a move or a search, after the current
//   event from a count or a record number (they may run inside a grid's painting).
//
// Errors are EngineError, with the component name in front for dataset errors
// ("tabUsers: Dataset not in edit or insert mode"). An event handler cancels the operation
// it precedes by throwing Abort; the operation then does nothing and Abort reaches the caller.
class Table : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Table&)>;

    explicit Table(Session& session, QObject* parent = nullptr);
    ~Table() override;

    // --- Component name (the prefix of dataset errors) ----------------------------------
    QString name() const { return objectName(); }
    void setName(const QString& name) { setObjectName(name); }

    // --- Where the table lives (changeable only while closed) -------------------------
    Session& session() const { return session_; }
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);
    QString tableName() const { return tableName_; }
    void setTableName(const QString& name);
    // The database used while open (nullptr while closed).
    Database* database() const { return database_; }
    // Where the table is, as its store names it (a file's path); opens the session and the
    // database on demand.
    QString tableLocation();

    // --- Open and close -----------------------------------------------------------------
    // Opening an open table or closing a closed one does nothing. A failed opening leaves
    // the table closed, runs no AfterOpen and throws. Closing drops the unsaved edit of the
    // table and of every detail that follows it, directly or through other details.
    void open();
    void close();
    bool isActive() const { return state_ != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    DataSetState state() const { return state_; }

    // Throws "Cannot perform this operation on an open dataset" while open.
    bool isExclusive() const { return exclusive_; }
    void setExclusive(bool exclusive);

    // --- Layout -------------------------------------------------------------------------
    // Field definitions: those given here are used by CreateTable; while open the table
    // file's own are in force.
    const QList<FieldDef>& fieldDefs() const;
    void setFieldDefs(const QList<FieldDef>& defs);
    int fieldCount() const { return fieldDefs().size(); }
    // Throws EngineError("tabX: Field 'Name' not found"); names match ignoring case.
    Field fieldByName(const QString& name);
    std::optional<Field> findField(const QString& name);
    Field field(int index);

    // The index list. Not kept current by itself: it is re-read from the table file while
    // opening with an index selected by name or field list, when an index name is set on
    // an open table, and by updateIndexDefs() while out of date. Every opening, AddIndex
    // and DeleteIndex mark it out of date. Reading it never re-reads it.
    const IndexDefList& indexDefs() const { return indexDefs_; }
    void setIndexDefs(const IndexDefList& defs);
    bool indexDefsOutOfDate() const { return indexDefsOutOfDate_; }
    void updateIndexDefs();
    // Need the table open exclusively (a closed table is opened exclusively for the change).
    void addIndex(const QString& name, const QString& fields, IndexOptions options);
    void deleteIndex(const QString& name);

    // --- Active index -------------------------------------------------------------------
    // Empty name = the primary key. On an open table: ends a pending edit, re-reads the index
    // list, switches at once and re-applies the master link (the name of the index in force
    // does no more than that); an unknown name throws and the previous index stays. On a
    // closed table it only records the name.
    QString indexName() const { return indexName_; }
    void setIndexName(const QString& name);
    // Selects the first index, not descending, whose field list equals the given one
    // (letter case ignored), else the first whose leading fields are the given ones; with
    // none the opening fails. Setting one of IndexName / IndexFieldNames clears the other.
    QString indexFieldNames() const { return indexFieldNames_; }
    void setIndexFieldNames(const QString& fields);
    // The index in force while open.
    std::optional<IndexDef> activeIndex() const;

    // --- Master link --------------------------------------------------------------------
    // While both are set and the master is open, only rows whose leading active-index
    // fields equal the master's named fields (";"-separated) in its current row are visible,
    // following the master as it moves; while the master is closed all rows are visible.
    // Without link fields or a data source there is no link: whatever the master does, the
    // table neither re-reads nor moves, and its pending edit is neither saved nor dropped.
    DataSource* masterSource() const { return masterSource_; }
    void setMasterSource(DataSource* source);
    QString masterFields() const { return masterFields_; }
    void setMasterFields(const QString& fields);

    // --- Filter -------------------------------------------------------------------------
    // The text is parsed when set; bad text throws and the previous filter stays in force.
    QString filter() const { return filterText_; }
    void setFilter(const QString& text);
    bool isFiltered() const { return filtered_; }
    void setFiltered(bool filtered);

    // --- Cursor -------------------------------------------------------------------------
    void first();
    void prior();
    void next();
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const;
    int recordCount() const;  // the visible rows; refused on a closed table
    // 1-based; 0 on an empty or closed table and during an insertion. Setting the current
    // number or one outside the rows does nothing at all (a pending edit stays pending);
    // another number ends a pending edit like any move, then moves there.
    int recNo() const;
    void setRecNo(int recNo);

    // --- Editing ------------------------------------------------------------------------
    void insert();  // a new row before the current one
    void edit();    // nothing while editing; on an empty table begins an insertion
    void post();
    void cancel();
    void deleteRecord();
    void insertRecord(const QVariantList& values);  // Insert, assign in field order, Post
    void refresh();
    bool isModified() const { return modified_; }
    // Ends a pending edit or insertion: Post if a field was changed, else Cancel.
    void checkBrowseMode();

    // --- Saving what a window showed ----------------------------------------------------
    // For a window that shows a row's values and writes them later (boxes filled from the
    // row, a question that showed a value), so that a change someone else saved in between
    // is never overwritten or deleted unseen.
    // The current row's values in field order, as its fields read them.
    QVariantList recordValues() const;
    // Whether the row a bookmark names is still stored, shown or not: false once someone
    // deleted it. Asks the table file (or server) itself.
    bool bookmarkedRowExists(const Bookmark& bookmark) const;
    // During an edit: each field of `seen` counts as having held the given value when the
    // edit began, in place of what the edit read. Post then saves a changed field only while
    // it still holds what the window showed, and is otherwise refused as for any change
    // made by another user ("Record was changed by another user", the edit kept pending).
    // Does nothing during an insertion; refused in browse mode.
    void setSeenValues(const std::vector<std::pair<int, QVariant>>& seen);
    // Deletes the current row as deleteRecord() does, but only while it still holds `seen`
    // (its values in field order as a window showed them) in every field. Otherwise nothing
    // is deleted, the rows are read again as by refresh() (a row gone meanwhile leaves them)
    // and it throws "Record was changed by another user".
    void deleteRecordAsSeen(const QVariantList& seen);

    // --- Searches -----------------------------------------------------------------------
    // Exact key on the active index within the visible rows. A value that does not fit a
    // key field throws the field's range error; a lookup the store cannot make throws its
    // error (never "not found"), the cursor where it was.
    bool findKey(const QVariantList& keyValues);
    // Field equals value exactly (case counts): first match in the order of an index on
    // that field (not descending) when there is one, else in the current order. Without such
    // an index it costs at most about one scan of the table, wherever the match lies.
    bool locate(const QString& fieldName, const QVariant& value);

    // --- Bookmarks ----------------------------------------------------------------------
    Bookmark getBookmark() const;  // empty when closed, empty or not on a row
    bool bookmarkValid(const Bookmark& bookmark) const;  // false while closed
    void gotoBookmark(const Bookmark& bookmark);         // empty: nothing
    void freeBookmark(Bookmark& bookmark) { bookmark = Bookmark{}; }

    // --- The table file -----------------------------------------------------------------
    bool exists();        // true for an open table, else whether its file exists
    void createTable();   // from fieldDefs() and indexDefs(); needs the table closed
    void deleteTable();   // removes all of its files; needs the table closed
    enum class BatchMode { Append };
    // Appends every visible row of `source`, fields matched by position. Stops at the first
    // row that cannot be stored (rows before it stay) and throws.
    void batchMove(Table& source, BatchMode mode);

    // --- Reading rows for grids (does not move the cursor) ------------------------------
    // Row `position` (0-based) of the visible rows; during an insertion the new row is
    // not among them (see insertPosition()). Throws when the row cannot be read (gone, the
    // file damaged, the server lost): an unread value is never passed off as an empty one.
    QVariant valueAt(int position, int fieldIndex) const;
    int currentPosition() const;  // 0-based; -1 when empty or closed
    // --- Reading every visible row at once (does not move the cursor) --------------------
    // Calls `row` once for each visible row that can be read, with its position (0-based)
    // and the values of the fields `fieldIndexes` names, in that order. The rows come in
    // the order they are stored in the file, not in the visible order: with most rows
    // visible that is one pass over the file, where the visible order would fetch them one
    // by one. A row that cannot be read (damaged, or gone meanwhile) is left out; reading it
    // by a move reports why. During an edit the current row shows its pending values.
    using VisibleRow = std::function<void(int position, const QVariantList& values)>;
    void readVisibleRows(const std::vector<int>& fieldIndexes, const VisibleRow& row) const;
    int insertPosition() const;   // where the new row shows during an insertion, else -1

    // --- Events -------------------------------------------------------------------------
    Handler afterOpen, afterClose, beforeEdit, beforePost, beforeDelete;

    // Used by Field.
    QVariant currentValue(int fieldIndex) const;
    void setCurrentValue(int fieldIndex, const QVariant& checkedValue);
    [[noreturn]] void fail(const QString& message) const;  // throws with the name prefix
    [[noreturn]] void fail(EngineError::Kind kind, const QString& message) const;

signals:
    void activeChanged(bool active);
    void stateChanged(engine::DataSetState state);
    void dataChanged();        // the visible rows changed (open, refresh, post, delete, filter, range)
    void currentChanged();     // the cursor moved to another row
    void fieldChanged(int fieldIndex);  // a field of the current row was written
    void rowsChangedElsewhere();  // rows others inserted or deleted were taken in (see above)

private:
    struct Impl;

    // Helpers, defined beside the operations that use them (Table*.cpp).
    void requireOpen() const;
    [[noreturn]] void failRecordChanged() const;  // RecordChanged, with the name prefix
    void requireClosed() const;
    bool isEditing() const;
    void endPendingEdit();  // checkBrowseMode without taking in others' changes
    void runHandler(const Handler& handler);
    void setState(DataSetState state);
    std::unique_ptr<TableStore> openStore(bool exclusive);
    Database& connectedDatabase();
    void changeIndexes(const std::function<void(TableStore&)>& change);
    void resetContents();
    // Rows and cursor.
    enum class Reading { Now, WhenUsed };
    void requery(Reading reading = Reading::Now);
    void showFirstRow();
    void moveTo(int position, bool bof, bool eof);
    void moveToRow(qint64 rowId, bool bof);
    bool nextBeforeTheListIsRead();
    bool moveToFound(std::optional<qint64> rowId);
    void placeAfterChange(std::optional<int> position, int fallback);
    const QVariantList& currentRow() const;
    // Others' changes (TableChangesElsewhere.cpp).
    enum class Notify { Now, Later };
    void takeInChangesElsewhere(Notify notify) const;
    void takeInChangedRows(const TableStore::Changes& changes);
    void takeInChangesBeforeTheList(const QVariantList& cursorValues);
    int placeOfChangedRow(const TableStore::ChangedRow& row) const;
    void rereadKeepingCursor();
    void notifyRowsChanged(bool cursorMoved, Notify notify);
    bool changesAffectOrder() const;
    // Editing.
    void beginInsertion();
    void deleteCurrentRow(const QVariantList* seen);
    void checkRequiredFields();
    std::optional<int> placeSavedRow(qint64 rowId, std::optional<int> oldPosition, int unreadPlace);
    void keepCursorOnUnreadRows(qint64 rowId);
    int placeOf(const QVariantList& key, qint64 rowId) const;
    // Indexes.
    std::optional<IndexDef> chooseIndex(const IndexDefList& indexes, const QString& name,
                                        const QString& fieldNames) const;
    void installIndex(const std::optional<IndexDef>& index);
    void switchIndex(const std::optional<IndexDef>& index);
    bool stillShows(qint64 rowId);
    // Master link.
    Table* masterTable() const;
    LinkRange currentLinkRange() const;
    qint64 masterRowId() const;
    void connectMaster();
    void masterChanged(bool force);
    void changeLink(DataSource* source, const QString& fields);
    void endDetailEdits();
    void dropDetailEdits();
    // Filter.
    void applyFilter(const FilterExpression& filter, bool filtered);
    // Batch move.
    void appendRowsOf(Table& source);

    Session& session_;
    Database* database_ = nullptr;
    QString databaseName_, tableName_;
    bool exclusive_ = false;
    QString indexName_, indexFieldNames_;
    QPointer<DataSource> masterSource_;
    QString masterFields_;
    QString filterText_;
    bool filtered_ = false;
    DataSetState state_ = DataSetState::Inactive;
    bool bof_ = true, eof_ = true;
    bool modified_ = false;
    IndexDefList indexDefs_;
    bool indexDefsOutOfDate_ = true;
    QList<FieldDef> fieldDefs_;
    std::unique_ptr<Impl> d_;
};

}  // namespace engine
