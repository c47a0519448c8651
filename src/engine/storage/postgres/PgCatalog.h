#pragma once

#include "PgStoreConnection.h"
#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace engine {

class PgError;
class PgStoreConnection;

// The metadata table of a schema ("lorvak$tables"), one row per table of the program: its
// format version, its fields and indexes (the indexes with their names on the server), its
// password verifier (never the password) and a change counter. A statement-level trigger on
// every table bumps the counter as the statement ends, inside the statement's transaction,
// whoever writes, so that committed changes and the counter go together. The first table
// created makes the metadata table and the trigger's function.
class PgCatalog {
public:
    static constexpr const char* tableName = "lorvak$tables";
    // The counter's trigger on every table, and its function (SECURITY DEFINER, owned by the
    // schema's owner, with a fixed search_path), so that writers of rows need no right on the
    // metadata at all.
    static constexpr const char* triggerName = "lorvak$changed";
    // The sort keys' upkeep (PgSortKeyFunction), on a table with text fields.
    static constexpr const char* keysTriggerName = "lorvak$keys";
    // The change log's (PgChangeLog), one for each kind of statement.
    static constexpr std::array<const char*, 4> logTriggerNames{"lorvak$changed$insert", "lorvak$changed$update",
                                                                 "lorvak$changed$delete", "lorvak$changed$truncate"};
    // Every trigger the program puts on a table, each calling a "lorvak$..." function of the
    // schema's owner: a table has these and no others (an opening refuses it otherwise).
    static constexpr std::array<const char*, 6> programTriggerNames{
        triggerName, keysTriggerName, logTriggerNames[0], logTriggerNames[1], logTriggerNames[2], logTriggerNames[3]};
    // Each of them as the program makes it: its kind as the server keeps it (pg_trigger.tgtype:
    // 1 for each row, else each statement; 2 before, else after; the events 4 INSERT,
    // 8 DELETE, 16 UPDATE, 32 TRUNCATE), the "lorvak$..." function it calls and whether it has a
    // WHEN condition. An opening refuses one that is otherwise, or not enabled.
    struct TriggerShape {
        const char* name;
        int type;
        const char* function;
        bool conditional;
    };
    static constexpr std::array<TriggerShape, 6> programTriggers{{
        {triggerName, 4 | 8 | 16 | 32, triggerName, false},
        {keysTriggerName, 1 | 2 | 4 | 16, "lorvak$keys", true},
        {logTriggerNames[0], 4, "lorvak$changed$log", false},
        {logTriggerNames[1], 16, "lorvak$changed$log", false},
        {logTriggerNames[2], 8, "lorvak$changed$log", false},
        {logTriggerNames[3], 32, "lorvak$changed$log", false},
    }};
    // The search_path every function of the program runs with, as the server lists it.
    static constexpr const char* functionSearchPath = "search_path=pg_catalog, pg_temp";
    // The comment only a table's owner can set, that marks it protected: a table so marked
    // whose verifier is missing is refused rather than opened without a password.
    static constexpr const char* protectedMark = "lorvak: protected by a password";
    static constexpr int formatVersion = 1;

    struct StoredIndex {
        IndexDef def;
        QString sqlName;
    };
    struct Entry {
        int version = formatVersion;
        QList<FieldDef> fields;
        QList<StoredIndex> indexes;  // the primary key first, then in the order they were made
        QByteArray verifier;         // empty when unprotected
        qint64 changes = 0;          // the change counter
    };

    // Throws EngineError "<location> is damaged: ..." for an entry it cannot read, and the
    // newer-version text for a table of a later format.
    // `known`: the metadata table is there (a table of it is open), so one round trip does.
    // Refuses a schema holding objects the program did not make (PgOwnership) first.
    static std::optional<Entry> read(PgStoreConnection& connection, const QString& table, bool known = false);
    // The known entry's read in two halves, for sending beside other statements.
    static PgStoreConnection::Query entryQuery(const PgStoreConnection& connection, const QString& table);
    static std::optional<Entry> entryFrom(const PgStoreConnection& connection, const QString& table, const PgResult& row);
    static QStringList tableNames(PgStoreConnection& connection);
    static bool hasTable(PgStoreConnection& connection, const QString& table);

    // Inside the caller's transaction: the metadata table and the counter's function made,
    // or the function brought up to date.
    static void ensure(PgStoreConnection& connection);
    // The counter's function's body as this version makes it: a schema whose function says
    // anything else (an earlier version's) gets it anew when its owner opens a table.
    static QString counterFunctionBody(const PgStoreConnection& connection);
    static void insert(PgStoreConnection& connection, const QString& table, const Entry& entry);
    static void remove(PgStoreConnection& connection, const QString& table);
    static void setIndexes(PgStoreConnection& connection, const QString& table, const QList<StoredIndex>& indexes);
    // Also marks the table protected (protectedMark), or takes the mark away.
    static void setVerifier(PgStoreConnection& connection, const QString& table, const QByteArray& verifier);
    static void markProtected(PgStoreConnection& connection, const QString& table, bool isProtected);
    // A write refused because a change counter (the metadata's or the change log's) cannot
    // count on: someone set it to the largest bigint. Never the fault of a row written.
    static bool counterOverflowed(const PgError& error);
    // Statement text of the counter's cheap read, one parameter: the table's name.
    static QString changesSql(const PgStoreConnection& connection);
    // The trigger that keeps the counter, for a table just made.
    static QString triggerSql(const PgStoreConnection& connection, const QString& table);

    static QString fieldsText(const QList<FieldDef>& fields);
    static QString indexesText(const QList<StoredIndex>& indexes);
    static IndexDefList definitions(const QList<StoredIndex>& indexes);
};

}  // namespace engine
