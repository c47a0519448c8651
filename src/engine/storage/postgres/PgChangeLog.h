#pragma once

#include "PgStoreConnection.h"

#include <QString>
#include <QStringList>

namespace engine {

class PgStoreConnection;

// The change log of a schema's tables: the id of every row a committed statement touched,
// written by statement-level triggers with transition tables in the writing transaction,
// whoever writes, so that another workstation takes in the rows inserted and deleted since it
// read them at the cost of the changes.
//   "lorvak$changes"    ("$table", "$version", "$row")   a null row: the rows cannot be listed
//                                                        (the table emptied, or a statement
//                                                        touched more than kMostListed rows)
//   "lorvak$changes_at" ("$table", "$version", "$kept_from")  the log's version of each table
//                       (one a writing statement), and since when it holds every change
// Writers of one table take its "$version" row in turn until they commit, so versions follow
// the order of the commits: a reader that saw version V has seen every entry up to V.
// The triggers run after the change counter's (PgCatalog), whose name sorts first. The log
// is pruned by its triggers: every 16th version drops the entries more than kKept behind.
class PgChangeLog {
public:
    static constexpr const char* logTable = "lorvak$changes";
    static constexpr const char* versionTable = "lorvak$changes_at";
    static constexpr int kKept = 256;
    static constexpr int kMostListed = 1024;
    // The log's triggers on every table of the program, one per kind of statement (a
    // trigger with transition tables serves one event), and their function.
    static const QStringList& triggerNames();
    static constexpr const char* functionName = "lorvak$changed$log";

    // Inside the caller's transaction: the log's tables and function when missing, the
    // table's triggers, and its version row. A table that had a log before starts its log
    // afresh (a reader behind re-reads), for it may have missed changes meanwhile.
    static void attach(PgStoreConnection& connection, const QString& table);
    // Whether the table's log is whole: its triggers and its version row.
    static bool isWhole(PgStoreConnection& connection, const QString& table);
    // The version row alone, where the triggers and the tables are known to be there.
    static bool hasVersionRow(PgStoreConnection& connection, const QString& table);
    // Its read, for sending beside other statements: a row when it is there.
    static PgStoreConnection::Query versionRowQuery(const PgStoreConnection& connection, const QString& table);
    // attach() in a transaction of its own under the metadata lock, where the log is not
    // whole; false when it stays without one (the role may not add triggers, say).
    static bool ensure(PgStoreConnection& connection, const QString& table);

    // Inside the caller's transaction, as a table of the name is dropped: its entries leave
    // the log (where there is one). Its version row stays, so that versions of a later
    // table of the name go on from it.
    static void forget(PgStoreConnection& connection, const QString& table);

    // One parameter, the table's name: the log's version now.
    static QString markSql(const PgStoreConnection& connection);
};

}  // namespace engine
