#pragma once

#include "FieldType.h"
#include "IndexDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace engine {

class FilterExpression;

// One open table as the dataset sees it: its layout, its rows by id, and the changes to them.
// A store keeps the table somewhere (a SQLite file beside its lock, a table of a server);
// the dataset never knows where, and a store never knows about cursors, edits or the user.
//
// What every store keeps:
// - Values are QVariant: null for a null field, qint32 for the integer types, QString for
//   text, double for money. They reach the store already checked against the fields.
// - Text is compared and ordered as engine::sortKey orders it (Collation.h): an order key's
//   text is that sort key; a condition's text matches when the keys are equal.
// - Every change (a row inserted, updated or deleted, an index added or deleted, the password
//   set) is one transaction, durable when the call returns. A call that throws has changed
//   nothing, except where it says otherwise (insertRows keeps the rows before the failing one).
// - A change whose commit is cut off (a server's connection lost before its answer came) is
//   reported as what became of it, which the store asks the server: saved, and the call
//   returns as a success (an insert with its new row's id; the connection stays lost until
//   the next call); not saved, and it throws an error saying so ("...; the change was not
//   saved: ..."); or, when the server cannot tell, an error saying that whether the change
//   was saved is not known. Never a plain "lost" for a change that is in the table.
// - Failures throw EngineError in English naming the table: "Key violation" for a unique
//   index, "Record/key deleted" for a row that is gone, the damaged-table texts of the
//   store's kind, TableLockedError naming who holds a locked table; never a password.
// - A call that cannot do its work (the connection lost, a lock or statement timeout, a
//   damaged file) throws; it never answers as if it had: no "no row", no empty list, no
//   false, no -1 for a lookup, a count or a check that failed. Callers do the same: a
//   failure reaches the user as an error, never as "not found".
// - Another program, or another store of this one, may change the table between any two
//   calls: dataVersion() tells whether one did. Row ids are never reused, so an id read once
//   names that row or no row at all.
// - A store is used from one thread at a time.
class TableStore {
public:
    enum class LockMode { Shared, Exclusive };
    // Cost of the password hash; tests use Minimal so they stay fast.
    enum class HashCost { Interactive, Minimal };

    // A condition "field equals value". Text is compared through the field's sort key
    // (case-insensitively when asked), so equal keys mean equal text.
    struct Condition {
        int field = 0;
        QVariant value;
        bool caseInsensitive = false;
    };

    // Which rows and in what order. The order is that of the given fields (all ascending or
    // all descending; text through its sort key), then the row id; no fields means row id
    // order. The filter reaches the store parsed, never as text.
    struct RowQuery {
        std::vector<int> orderFields;
        bool descending = false;
        bool caseInsensitive = false;
        // The order fields are those of a unique index and none holds null: no two rows have
        // the same order key, so the row id never decides (a server then walks the index alone).
        bool keyIsUnique = false;
        std::vector<Condition> range;                 // all must hold
        const FilterExpression* filter = nullptr;     // optional row filter
        // Only the rows that come after this one in the query's order (its order key as
        // orderKey gives it, and its row id), for the row that follows a given one.
        struct Position {
            QVariantList key;
            qint64 rowId = -1;
        };
        const Position* after = nullptr;
    };

    virtual ~TableStore() = default;
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    // Where the table is, as messages name it (a file's path); also what tells two tables apart.
    virtual const QString& location() const = 0;
    virtual LockMode lockMode() const = 0;

    // --- Layout ----------------------------------------------------------------------
    virtual const QList<FieldDef>& fields() const = 0;
    int fieldIndex(const QString& name) const;  // letter case ignored; -1 when absent
    // As stored now (another program may have changed them); the primary key has an empty
    // name and the Primary flag.
    virtual IndexDefList readIndexDefs() const = 0;
    // Both need the table opened exclusively. Throw when not exclusive, when the index cannot
    // be built (duplicate name, unknown field, unique violation) or is missing.
    virtual void addIndex(const IndexDef& index) = 0;
    virtual void deleteIndex(const QString& name) = 0;

    // --- Protection ------------------------------------------------------------------
    virtual bool isProtected() const = 0;
    virtual bool checkPassword(const QString& password) const = 0;
    // Stores a salted verifier (never the password). An empty password removes it.
    virtual void setPassword(const QString& password, HashCost cost = HashCost::Interactive) = 0;
    // Stores a verifier made beforehand (PasswordVerifier::make), so that tables protected by
    // one password are hashed once between them.
    virtual void setPasswordVerifier(const QByteArray& verifier) = 0;
    // The verifier stored (empty when unprotected), so that a copy of the table keeps its
    // protection without the password.
    virtual QByteArray passwordVerifier() const = 0;

    // --- Rows ------------------------------------------------------------------------
    // Ids of the rows the query selects, in its order, in one pass.
    virtual std::vector<qint64> selectRowIds(const RowQuery& query) const = 0;
    // The first row, in the query's order, that the query selects and that meets `extra`.
    virtual std::optional<qint64> selectFirst(const RowQuery& query, const std::vector<Condition>& extra) const = 0;
    // Whether the row is among those the query selects (within its range, passing its filter).
    virtual bool rowSelected(const RowQuery& query, qint64 rowId) const = 0;
    // What the query orders the row by: text as its sort key, null as a null QVariant, numbers
    // as numbers (no order fields: the row id). Throws when the row is gone.
    virtual QVariantList orderKey(const RowQuery& query, qint64 rowId) const = 0;
    // The same from a row's values in field order (a row read before it went away).
    virtual QVariantList orderKeyOf(const RowQuery& query, const QVariantList& values) const = 0;
    // The order keys of several rows (at most mostRowsPerRead()), in the order of `rowIds`, at the
    // cost of about one. Throws when one of the rows is gone.
    virtual std::vector<QVariantList> orderKeys(const RowQuery& query, const std::vector<qint64>& rowIds) const;
    // Where a row stands among those the query selects, in one read: whether the query
    // selects it, its order key, and the row that follows it there (none: it is the last).
    // None when the store cannot tell in one read (or a key value is null): then the caller
    // searches with orderKey and orderKeys. Throws when the row is gone.
    struct Placement {
        bool selected = false;
        QVariantList key;
        std::optional<qint64> following;
    };
    virtual std::optional<Placement> placementOf(const RowQuery&, qint64) const { return std::nullopt; }
    // Values in field order. Throws when the row is gone, and reports the table as damaged
    // when a stored value does not fit its field.
    virtual QVariantList readRow(qint64 rowId) const = 0;
    // Several rows (at most mostRowsPerRead()) as readRow reads them, at the cost of about one.
    // In no particular order; rows gone, and rows readRow would report as damaged, are left out.
    static constexpr int rowsPerRead = 32;
    // The largest read of any store: a server's, where each read is a round trip.
    static constexpr int largestRead = 2048;
    virtual int mostRowsPerRead() const { return rowsPerRead; }
    // How many rows the next read takes while the reads go on through the rows, after one of
    // `previous` rows: growing up to mostRowsPerRead().
    virtual int readAheadAfter(int previous) const { return std::min(previous * 2, rowsPerRead); }
    virtual std::vector<std::pair<qint64, QVariantList>> readRows(const std::vector<qint64>& rowIds) const = 0;
    // The given fields of the rows with ids from `first` to `last`, in row id order, in one
    // pass: handed to `row` with the row's id, and with null values for a row readRow would
    // report as damaged.
    using ScannedRow = std::function<void(qint64 rowId, const QVariantList* values)>;
    virtual void scanRows(const std::vector<int>& fieldIndexes, qint64 first, qint64 last,
                          const ScannedRow& row) const = 0;
    virtual bool rowExists(qint64 rowId) const = 0;
    virtual qint64 rowCount() const = 0;
    // Changes with every change committed to the table, by this store or anyone else.
    virtual qint64 dataVersion() const = 0;
    // --- Rows changed by others ----------------------------------------------------------
    // A store that keeps a change log (the ids of the rows each change touched, written in
    // the change's own transaction whoever writes) tells which rows changed since a mark, so
    // that a dataset takes in rows others inserted or deleted at the cost of the changes.
    // The mark the log stands at now (taken before reading rows); -1 when the table keeps no log.
    virtual qint64 changeMark() const { return -1; }
    struct ChangedRow {
        qint64 rowId = -1;
        // Its order key under the query while the query selects it; none when it is gone or
        // no longer lies within the query's range and filter.
        std::optional<QVariantList> key;
        // The row that follows it now among those the query selects, where the store looked
        // it up with the rest (a server, in the same round trip): none when it is the last.
        bool followingKnown = false;
        std::optional<qint64> following;
    };
    struct Changes {
        // False when the log cannot tell: there is none, it no longer reaches back to the mark
        // (pruned, or made since), a change it cannot list (the table emptied by other means),
        // or more rows changed than asked for (a folder: more changes, a row saved twice counting
        // twice). The rows are then to be read again.
        bool known = false;
        qint64 mark = -1;     // the mark to ask from next time
        qint64 version = -1;  // dataVersion() as the log was read
        std::vector<ChangedRow> rows;  // each row once
    };
    // At most `mostRows` rows; on a server in one round trip with the data version. A caller
    // that has just asked dataVersion() of this store passes what it said (`versionNow`), so
    // that a store where asking is a read of the file's header does not read it again.
    virtual Changes changesSince(qint64 mark, const RowQuery& query, int mostRows, qint64 versionNow = -1) const;

    // Whether asking dataVersion() costs a round trip to a server rather than a read of the
    // file's header. The dataset asks a cheap one at every cursor move, a costly one once per
    // user action and after each change this program commits, so that a Next loop or a grid
    // never polls the server per row.
    virtual bool dataVersionAsksAServer() const { return false; }

    virtual qint64 insertRow(const QVariantList& values) = 0;
    // Writes only the changed fields. Without `asRead` a row that is gone throws
    // "Record/key deleted". With it (the row's values in field order as the caller read them
    // when its edit began), the stored values of the changed fields are compared with those
    // inside the writing transaction: when one differs, or the row is gone, nothing is
    // written and it returns false.
    virtual bool updateRow(qint64 rowId, const std::vector<std::pair<int, QVariant>>& changes,
                           const QVariantList* asRead = nullptr) = 0;
    // Without `asRead` a row that is gone throws "Record/key deleted". With it (the row's
    // values in field order as the caller read them), every stored value is compared with it
    // inside the deleting transaction: when one differs, or the row is gone, nothing is
    // deleted and it returns false.
    virtual bool deleteRow(qint64 rowId, const QVariantList* asRead = nullptr) = 0;
    // Inserts rows in order in one transaction; on the first failing row the rows before it
    // are kept (committed) and the error is thrown.
    virtual void insertRows(const std::vector<QVariantList>& rows) = 0;
    // Inserts every row in one transaction or none: on the first failing row nothing is
    // stored, its position goes to `failedRow` when given, and the error is thrown.
    virtual void insertAllRows(const std::vector<QVariantList>& rows, std::size_t* failedRow = nullptr) = 0;

    // --- What this process has done, through every store ------------------------------
    // Ordered passes over a table (selectRowIds): what an operation costs at a million rows
    // shows in whether it makes one.
    static quint64 passesMade();
    // Lookups (selectFirst) that had to read the table as stored instead of walking an order.
    static quint64 firstRowScansMade();
    // Changes committed by this program: after one, the dataset asks dataVersion() again.
    static quint64 commitsMade();
    // Stores count what they do with these; commits only in their transactions' commit.
    static void countPass();
    static void countFirstRowScan();
    static void countCommit();

protected:
    TableStore() = default;
};

}  // namespace engine
