#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace engine {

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
    static constexpr const char* triggerName = "lorvak$changed";
    // The sort keys' upkeep (PgSortKeyFunction), on a table with text fields.
    static constexpr const char* keysTriggerName = "lorvak$keys";
    // The change log's (PgChangeLog), one for each kind of statement.
    static constexpr std::array<const char*, 4> logTriggerNames{"lorvak$changed$insert", "lorvak$changed$update",
                                                                 "lorvak$changed$delete", "lorvak$changed$truncate"};
    // Every trigger the program puts on a table: a table has these and no others.
    static constexpr std::array<const char*, 6> programTriggerNames{
        triggerName, keysTriggerName, logTriggerNames[0], logTriggerNames[1], logTriggerNames[2], logTriggerNames[3]};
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
    };

    // Throws EngineError "<location> is damaged: ..." for an entry it cannot read, and the
    // newer-version text for a table of a later format.
    // `known`: the metadata table is there (a table of it is open), so one round trip does.
    static std::optional<Entry> read(PgStoreConnection& connection, const QString& table, bool known = false);
    static QStringList tableNames(PgStoreConnection& connection);
    static bool hasTable(PgStoreConnection& connection, const QString& table);

    // Inside the caller's transaction.
    static void ensure(PgStoreConnection& connection);
    static void insert(PgStoreConnection& connection, const QString& table, const Entry& entry);
    static void remove(PgStoreConnection& connection, const QString& table);
    static void setIndexes(PgStoreConnection& connection, const QString& table, const QList<StoredIndex>& indexes);
    static void setVerifier(PgStoreConnection& connection, const QString& table, const QByteArray& verifier);
    // Statement text of the counter's cheap read, one parameter: the table's name.
    static QString changesSql(const PgStoreConnection& connection);
    // The trigger that keeps the counter, for a table just made.
    static QString triggerSql(const PgStoreConnection& connection, const QString& table);

    static QString fieldsText(const QList<FieldDef>& fields);
    static QString indexesText(const QList<StoredIndex>& indexes);
    static IndexDefList definitions(const QList<StoredIndex>& indexes);
};

}  // namespace engine
