#pragma once

#include "FieldType.h"
#include "IndexDef.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct sqlite3;

namespace engine {

// The bookkeeping inside a table file, beside its data table:
//   meta(key, value)                      format name, format version, password verifier
//   fields(position, name, type, size, required)
//   indexes(name, fields, options, sql_name)   the primary key has the empty name
// The SQLite header also carries our application id, so a file can be told apart from
// foreign ones by its first bytes alone, before SQLite opens it.
class TableFileFormat {
public:
    static constexpr int applicationId = 0x4C52564B;  // "LRVK"
    static constexpr int version = 1;

    // Whether the file starts with a SQLite header of ours and is not cut short.
    // Reads only: a foreign file is never handed to SQLite, which might write to it.
    static bool hasOurHeader(const QString& path);

    // Inside a transaction on a new database: the bookkeeping tables and the layout.
    static void writeLayout(sqlite3* db, const QList<FieldDef>& fields);
    // nullopt when the file does not hold our format. Throws EngineError when it needs a
    // newer version of this program, or when SQLite is busy, out of memory, or cannot roll
    // back a journal through a read-only connection.
    static std::optional<QList<FieldDef>> readLayout(sqlite3* db);

    static IndexDefList readIndexes(sqlite3* db);
    static std::optional<QString> sqlIndexName(sqlite3* db, const QString& indexName);
    static void addIndexEntry(sqlite3* db, const IndexDef& index, const QString& sqlName);
    static void removeIndexEntry(sqlite3* db, const QString& sqlName);

    static std::optional<QByteArray> passwordVerifier(sqlite3* db);
    static void setPasswordVerifier(sqlite3* db, const std::optional<QByteArray>& verifier);
};

}  // namespace engine
