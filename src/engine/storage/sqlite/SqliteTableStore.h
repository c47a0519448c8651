#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"
#include "engine/dataset/TableStore.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

struct sqlite3;

namespace engine {

class FilterExpression;
class FileLock;
class SqliteChangeLog;
struct RowQuerySql;
class SqliteStatement;
class TableSchema;

// One table file: a SQLite database holding the rows, the field definitions, the indexes
// (as real SQLite indexes) and, for a protected table, a salted password verifier, beside
// a lock file (FileLock) that keeps an exclusive opening apart from every other.
// It owns its SQLite connection, which runs without SQLite's mutexes (TableStore: one
// thread at a time).
// What the change log's statement of a folder table depends on (SqliteTableStore keeps one per
// query shape without a filter). Outside the class: an optional of it declared inside the class
// would ask whether it can be made before the class is complete, which clang answers "no".
struct ChangedRowsShape {
    std::vector<int> orderFields;
    bool descending = false, caseInsensitive = false;
    std::vector<std::tuple<int, bool, bool>> range;  // field, case-insensitive, null
    bool operator==(const ChangedRowsShape&) const = default;
};

// What a search's statement depends on (a query without a filter or `after`, and its extra
// conditions): SqliteTableStore keeps the statements of the last few.
struct LookupShape {
    std::vector<int> orderFields;
    bool descending = false, caseInsensitive = false;
    std::vector<std::tuple<int, bool, bool>> conditions;  // range, then extra: field, case-insensitive, null
    bool operator==(const LookupShape&) const = default;
};

class SqliteTableStore final : public TableStore {
public:
    // --- Files of a table -------------------------------------------------------------
    static bool exists(const QString& path);
    // Creates a new table file, replacing any table of that name (all of its files).
    static void create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes);
    // The same with the table's rows and password (none when empty) written in the same
    // transaction: a row that cannot be stored (a key violation) leaves no new table and
    // any old one whole; its position goes to `failedRow` when given.
    static void create(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes,
                       const std::vector<QVariantList>& rows, const QString& password, HashCost cost,
                       std::size_t* failedRow = nullptr);
    // The same protected by `verifier` (none when empty).
    static void createWithVerifier(const QString& path, const QList<FieldDef>& fields, const IndexDefList& indexes,
                                   const std::vector<QVariantList>& rows, const QByteArray& verifier,
                                   std::size_t* failedRow = nullptr);
    // Removes every file that belongs to the table. Throws if the table does not exist.
    static void remove(const QString& path);
    // Puts tables made by create() at other paths of the same file system in the place of
    // others, as one step for whoever opens them: every target's exclusive lock is taken
    // first (a target in use throws the locked error naming it, and nothing moves), then
    // `beforeMoving` runs (it may move the built tables to where `built` names them), then
    // each built table is renamed over its target, whose files go.
    struct Replacement {
        QString built;
        QString target;
    };
    static void replaceAll(const std::vector<Replacement>& replacements,
                           const std::function<void()>& beforeMoving = {});
    // Opens an existing table, through its real file when `path` is a symbolic link (the lock
    // is that file's). Links are followed, here as by create and remove, only as the system's
    // protected_symlinks rule would (see resolveLinks), and a journal beside the table is
    // refused unless it is its owner's or ours (see journalRefusal), at the opening as at
    // every later read and write. Throws EngineError naming `path`: no such file; no
    // permission (the system's reason); not a table file of this program; made by a newer
    // version of the program; damaged (cut short, malformed, a layout that does not match
    // its data, a password verifier no password could match); an interrupted change that
    // cannot be recovered because the folder or file is read-only; locked by another process
    // (Shared fails while someone holds it exclusively, Exclusive fails while anyone else has
    // it open: TableLockedError, naming the holders the lock file's records show, FileLock.h).
    // A file that is not ours or is damaged is never written, and nothing is created beside it.
    // In a folder it may not write to, the table is opened read-only, and a Shared opening
    // goes without a lock when no lock file is there yet.
    static std::unique_ptr<SqliteTableStore> open(const QString& path, LockMode mode);
    // How long a connection opened afterwards waits for another one's lock, in milliseconds;
    // tests of a locked file shorten it.
    static inline int busyTimeout = 5000;

    ~SqliteTableStore() override;

    const QString& location() const override { return path_; }
    LockMode lockMode() const override { return lockMode_; }

    // --- Layout ----------------------------------------------------------------------
    const QList<FieldDef>& fields() const override { return fields_; }
    // Read again only after the file's schema changed, through any connection.
    IndexDefList readIndexDefs() const override;
    void addIndex(const IndexDef& index) override;
    void deleteIndex(const QString& name) override;

    // --- Protection: a salted Argon2id verifier in the file ------------------------------
    bool isProtected() const override;
    bool checkPassword(const QString& password) const override;
    void setPassword(const QString& password, HashCost cost = HashCost::Interactive) override;
    void setPasswordVerifier(const QByteArray& verifier) override;
    QByteArray passwordVerifier() const override;

    // --- Rows ------------------------------------------------------------------------
    // One ordered pass, by the cheaper plan.
    std::vector<qint64> selectRowIds(const RowQuery& query) const override;
    // How the rows are found: by walking the order's index, fetching every row it passes in
    // key order, or by reading the table as stored (or through an index its conditions can
    // use) and sorting the rows that pass. The walk is chosen unless a filter over the whole
    // table leaves the choice open; then a sample of the first rows in key order tells how
    // far apart in the file consecutive rows lie and what share passes.
    enum class RowPlan { WalkIndex, ScanAndSort };
    RowPlan planFor(const RowQuery& query) const;
    // When the order's index cannot go straight to the rows meeting `extra`, the walk along it
    // stops once it has cost a share of a scan, and the table is read as stored (or through
    // an index the conditions can use) and the matches sorted; the row found is the same.
    std::optional<qint64> selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const override;
    bool rowSelected(const RowQuery& query, qint64 rowId) const override;
    // Text keys as the file compares them: the stored sort key.
    QVariantList orderKey(const RowQuery& query, qint64 rowId) const override;
    QVariantList orderKeyOf(const RowQuery& query, const QVariantList& values) const override;
    QVariantList readRow(qint64 rowId) const override;
    // In one statement, so SQLite takes its read lock once for them all: each statement takes
    // and drops it, which costs more than reading a row, and no lock is kept between calls so
    // that other programs may write at any time.
    std::vector<std::pair<qint64, QVariantList>> readRows(const std::vector<qint64>& rowIds) const override;
    void scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last,
                  const ScannedRow& row) const override;
    bool rowExists(qint64 rowId) const override;
    qint64 rowCount() const override;
    // The file's change counter, which every commit through any connection changes.
    qint64 dataVersion() const override;
    // The file's change log (SqliteChangeLog): the log, whether the query selects each
    // changed row, its order key and the row that follows it in one statement where the
    // order allows (RowQuerySql::changedRows), prepared once per query shape.
    qint64 changeMark() const override;
    Changes changesSince(qint64 mark, const RowQuery& query, int mostRows, qint64 versionNow = -1) const override;

    // A unique index violation throws EngineError("Key violation") and changes nothing.
    qint64 insertRow(const QVariantList& values) override;
    bool updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                   const QVariantList* asRead = nullptr) override;
    bool deleteRow(qint64 rowId, const QVariantList* asRead = nullptr) override;
    void insertRows(const std::vector<QVariantList>& rows) override;
    void insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow = nullptr) override;

private:
    SqliteTableStore() = default;
    // Inside a write transaction: whether the row is there and each of `fields` still holds
    // its value in `asRead`.
    bool rowHolds(qint64 rowId, const std::vector<int>& fields, const QVariantList& asRead) const;
    // The file's verifier, none when unprotected; throws the damaged-file error for one that
    // no password could match.
    std::optional<QByteArray> storedVerifier() const;

    QString path_;
    LockMode lockMode_ = LockMode::Shared;
    sqlite3* db_ = nullptr;
    std::unique_ptr<FileLock> lock_;
    QList<FieldDef> fields_;
    std::unique_ptr<TableSchema> schema_;
    std::unique_ptr<SqliteChangeLog> changeLog_;
    // Prepared once: row reads and inserts are the hot paths of browsing and batch moves.
    mutable std::unique_ptr<SqliteStatement> readRowStatement_;
    mutable std::unique_ptr<SqliteStatement> readRowsStatement_;
    mutable std::unique_ptr<SqliteStatement> rowExistsStatement_;
    mutable std::unique_ptr<SqliteStatement> insertStatement_;
    // The index list as last read, and SQLite's schema version it was read at.
    mutable std::unique_ptr<SqliteStatement> schemaVersionStatement_;
    mutable std::optional<IndexDefList> indexDefs_;
    mutable qint64 indexDefsVersion_ = -1;
    mutable qint64 indexDefsCounter_ = -1;  // the change counter the version was asked at
    // Lookups (FindKey, Locate) repeat a handful of query shapes; preparing each anew
    // would cost more than the indexed lookup itself.
    mutable std::map<QString, std::unique_ptr<SqliteStatement>> lookupStatements_;
    SqliteStatement& lookupStatement(const QString& sql) const;
    std::optional<qint64> firstRowOf(const RowQuerySql& sql) const;
    // The searches of the last few shapes (lookups_): whether the walk goes straight to the
    // matches, and then their statements, the row id alone and the row with it; building
    // their text costs more than the search. A search of a shape whose last row found was
    // read (readRow) reads its row too, as one statement; one whose row went unread (a
    // search for whether a row is there) reads the id alone, until a row found is read again.
    struct Lookup {
        LookupShape shape;
        bool seeks = false;
        bool readsRow = true;
        std::unique_ptr<SqliteStatement> rowId, row;
    };
    mutable std::deque<Lookup> lookups_;  // a deque: lastSearch_ points into it
    Lookup* keptLookup(const RowQuery& query, const std::vector<Condition>& extra) const;
    std::optional<qint64> keptSearch(Lookup& lookup, const QVariantList& params) const;
    // The last kept search and its row: whether that row was read, and its values when the
    // search read them, with the file's change counter as they were read.
    struct LastSearch {
        Lookup* lookup = nullptr;
        qint64 rowId = -1;
        bool read = false;
        std::optional<QVariantList> values;
        qint64 counter = -1;
    };
    mutable LastSearch lastSearch_;
    QVariantList readOrderKey(const SqliteStatement& select, int firstColumn, const RowQuery& query) const;
    // The schema cookie read with the change counter by the last dataVersion() (-1: none).
    mutable qint64 schemaCookie_ = -1;
    // The text of the change log's statement (RowQuerySql::changedRows) for the last query
    // without a filter, kept with what it depends on: building it costs more than reading
    // the log.
    mutable std::optional<ChangedRowsShape> changedRowsShape_;
    mutable int changedRowsMark_ = 0;
    mutable std::unique_ptr<SqliteStatement> changedRowsStatement_;
    qint64 pageCount() const;
};

}  // namespace engine
