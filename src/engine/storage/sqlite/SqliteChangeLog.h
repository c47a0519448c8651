#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

struct sqlite3;

namespace engine {

class SqliteStatement;

// The change log inside a table file: the id of every row a committed change touched, written
// by SQLite triggers on the data table in the writing transaction, whoever writes (this
// program, an older version of it, a SQLite tool), so that another connection can take in
// the rows inserted and deleted since it read them at the cost of the changes.
//   changed_rows(seq INTEGER PRIMARY KEY AUTOINCREMENT, row_id INTEGER NOT NULL)
//   meta 'changes_from'   the log holds every change after this seq
// A trigger on the log keeps it short: every 256th entry drops those more than kKept behind,
// inside the same transaction; a reader further behind reads its rows again.
// Files made before the log get it when first opened by a connection that may write.
class SqliteChangeLog {
public:
    static constexpr int kKept = 4096;

    // Inside a transaction, on a new table after its first rows (which are not logged).
    static void create(sqlite3* db);
    // Adds what is missing of the log to a file made without it (or whose triggers someone
    // removed), in a transaction of its own; nothing when it is whole. A log that may have
    // missed changes starts again from its latest entry, so that readers behind it re-read.
    static void ensure(sqlite3* db);

    // Reading the log of an open table, its statements prepared once.
    explicit SqliteChangeLog(sqlite3* db);
    ~SqliteChangeLog();
    // The seq of the latest entry; -1 when the file has no log.
    qint64 mark() const;
    // Whether the log and all its triggers are there; looked for again only when the file's
    // schema cookie (given as read from its header at offset 40, or -1: unknown) moved.
    // The log is read by SqliteTableStore::changesSince in one statement with the changed rows'
    // keys (RowQuerySql::changedRows), which asks this first.
    bool whole(qint64 schemaCookie) const;

    // One read transaction for several statements: SQLite takes and checks its lock once.
    class ReadTransaction {
    public:
        explicit ReadTransaction(const SqliteChangeLog& log);
        ~ReadTransaction();
        void commit();

    private:
        const SqliteChangeLog& log_;
        bool open_ = true;
    };

private:
    bool whole() const { return whole(schemaCookie()); }
    qint64 schemaCookie() const;

    sqlite3* db_;
    mutable std::unique_ptr<SqliteStatement> triggers_, latest_, begin_, commit_;
    mutable qint64 wholeAt_ = -1;  // the schema version whole_ was found at
    mutable bool whole_ = false;
};

}  // namespace engine
