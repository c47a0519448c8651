#pragma once

#include "FieldType.h"
#include "IndexDef.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace engine {

class FilterExpression;
class FileLock;
struct RowQuerySql;
class SqliteStatement;
class TableSchema;

// One table file: a SQLite database holding the rows, the field definitions, the indexes
// (as real SQLite indexes) and, for a protected table, a salted password verifier.
// It owns its SQLite connection, returns results or throws EngineError, and never talks
// to the user. Values are QVariant: null for a null field, qint32 for the integer types,
// QString for text, double for money. Values are assumed already checked against the
// field definitions by the caller. A TableFile is used from one thread at a time: its
// connection runs without SQLite's mutexes.
class TableFile {
public:
    enum class LockMode { Shared, Exclusive };

    // A condition "field equals value". Text is compared through the field's sort key
    // (case-insensitively when asked), so equal keys mean equal text.
    struct Condition {
        int field = 0;
        QVariant value;
        bool caseInsensitive = false;
    };

    // Which rows and in what order. The order is that of the given fields (all ascending or
    // all descending; text through its sort key), then the row id; no fields means row id order.
    struct RowQuery {
        std::vector<int> orderFields;
        bool descending = false;
        bool caseInsensitive = false;
        std::vector<Condition> range;                 // all must hold
        const FilterExpression* filter = nullptr;     // optional row filter
    };

    // Cost of the password hash; tests use Minimal so they stay fast.
    enum class HashCost { Interactive, Minimal };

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
    // version of the program; damaged (cut short, malformed, or a layout that does not match
    // its data); an interrupted change that cannot be recovered because the folder or file is
    // read-only; locked by another process (Shared fails while someone holds it
    // exclusively, Exclusive fails while anyone else has it open). A file that is not ours
    // or is damaged is never written, and nothing is created beside it.
    // In a folder it may not write to, the table is opened read-only, and a Shared opening
    // goes without a lock when no lock file is there yet.
    static std::unique_ptr<TableFile> open(const QString& path, LockMode mode);
    // How long a connection opened afterwards waits for another one's lock, in milliseconds;
    // tests of a locked file shorten it.
    static inline int busyTimeout = 5000;

    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    const QString& path() const { return path_; }
    LockMode lockMode() const { return lockMode_; }

    // --- Layout ----------------------------------------------------------------------
    const QList<FieldDef>& fields() const { return fields_; }
    int fieldIndex(const QString& name) const;  // letter case ignored; -1 when absent
    // As the file holds it now (read again only after its schema changed, through any
    // connection); the primary key has an empty name.
    IndexDefList readIndexDefs() const;
    // Both need the table open exclusively. Throw EngineError when not exclusive, when the
    // index cannot be built (duplicate name, unknown field, unique violation) or is missing.
    void addIndex(const IndexDef& index);
    void deleteIndex(const QString& name);

    // --- Protection ------------------------------------------------------------------
    bool isProtected() const;
    bool checkPassword(const QString& password) const;
    // Stores a salted Argon2id verifier (never the password). Empty password removes it.
    void setPassword(const QString& password, HashCost cost = HashCost::Interactive);
    // Stores a verifier made beforehand (PasswordVerifier::make), so that tables protected by
    // one password are hashed once between them.
    void setPasswordVerifier(const QByteArray& verifier);

    // --- Rows ------------------------------------------------------------------------
    // Ids of the rows the query selects, in its order: one ordered pass, by the cheaper plan.
    std::vector<qint64> selectRowIds(const RowQuery& query) const;
    // How the rows are found: by walking the order's index, fetching every row it passes in
    // key order, or by reading the table as stored (or through an index its conditions can
    // use) and sorting the rows that pass. The walk is chosen unless a filter over the whole
    // table leaves the choice open; then a sample of the first rows in key order tells how
    // far apart in the file consecutive rows lie and what share passes.
    enum class RowPlan { WalkIndex, ScanAndSort };
    RowPlan planFor(const RowQuery& query) const;
    // How many such passes this process has made, through any table file: what an operation
    // costs at a million rows shows in whether it makes one.
    static quint64 passesMade();
    // The first row, in the query's order, that the query selects and that meets `extra`.
    // When the order's index cannot go straight to the rows meeting `extra`, the walk along it
    // stops once it has cost a share of a scan, and the table is read as stored (or through
    // an index the conditions can use) and the matches sorted; the row found is the same.
    std::optional<qint64> selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const;
    // How many of those lookups this process has served by that scan.
    static quint64 firstRowScansMade();
    // Whether the row is among those the query selects (within its range, passing its filter).
    bool rowSelected(const RowQuery& query, qint64 rowId) const;
    // What the query orders the row by, as the file compares it: text as its sort key, null
    // as a null QVariant (no order fields: the row id). Throws when the row is gone.
    QVariantList orderKey(const RowQuery& query, qint64 rowId) const;
    // The same from a row's values in field order (a row read before it went away).
    QVariantList orderKeyOf(const RowQuery& query, const QVariantList& values) const;
    // Values in field order. Throws when the row is gone, and reports the file as damaged
    // when a stored value does not fit its field.
    QVariantList readRow(qint64 rowId) const;
    // Several rows (at most rowsPerRead) as readRow reads them, in one statement, so SQLite
    // takes its read lock once for them all. In no particular order; rows gone, and rows
    // readRow would report as damaged, are left out.
    static constexpr int rowsPerRead = 32;
    std::vector<std::pair<qint64, QVariantList>> readRows(const std::vector<qint64>& rowIds) const;
    // The given fields of the rows with ids from `first` to `last`, in row id order, in one
    // pass over that part of the file: handed to `row` with the row's id, and with null
    // values for a row readRow would report as damaged.
    using ScannedRow = std::function<void(qint64 rowId, const QVariantList* values)>;
    void scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last, const ScannedRow& row) const;
    bool rowExists(qint64 rowId) const;
    qint64 rowCount() const;
    // The file's change counter: it changes with every change committed to the file, through
    // this connection or another one (another component of this program, another program).
    qint64 dataVersion() const;

    // Each change is one transaction, durable when it returns. A unique index violation
    // throws EngineError("Key violation") and changes nothing.
    qint64 insertRow(const QVariantList& values);
    // Writes only the changed fields. Without `asRead` a row that is gone throws
    // "Record/key deleted". With it (the row's values in field order as the caller read them
    // when its edit began), the stored values of the changed fields are compared with those
    // inside the writing transaction: when one differs, or the row is gone, nothing is
    // written and it returns false.
    bool updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                   const QVariantList* asRead = nullptr);
    void deleteRow(qint64 rowId);
    // Inserts rows in order in one transaction; on the first failing row the rows before it
    // are kept (committed) and the error is thrown.
    void insertRows(const std::vector<QVariantList>& rows);
    // Inserts every row in one transaction or none: on the first failing row nothing is
    // stored, its position goes to `failedRow` when given, and the error is thrown.
    void insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow = nullptr);

private:
    TableFile() = default;

    QString path_;
    LockMode lockMode_ = LockMode::Shared;
    sqlite3* db_ = nullptr;
    std::unique_ptr<FileLock> lock_;
    QList<FieldDef> fields_;
    std::unique_ptr<TableSchema> schema_;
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
    qint64 pageCount() const;
};

}  // namespace engine
