#pragma once

#include "engine/dataset/EngineError.h"
#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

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
//   changed_rows(seq, row_id) and its triggers    the change log (SqliteChangeLog); files of
//                                                 version 1 made before it get it when opened
// The data table is the one TableSchema makes for the field list. The format name and version
// stay in meta in every version, so a file of a newer version is told apart from a damaged one.
// The SQLite header also carries our application id, so a file can be told apart from
// foreign ones by its first bytes alone, before SQLite opens it.
class TableFileFormat {
public:
    static constexpr int applicationId = 0x4C52564B;  // "LRVK"
    static constexpr int version = 1;

    // What the first bytes of a file say: one of ours, someone else's, or one of ours that
    // was cut short (shorter than its header says, with no journal to repair it).
    // Reads only: a foreign file is never handed to SQLite, which might write to it.
    // Throws EngineError when the file cannot be read.
    enum class Header { Ours, Foreign, CutShort };
    static Header examineHeader(const QString& path);

    // The error for a file of ours whose contents do not hold together, naming the file as
    // `shownPath`.
    static EngineError damaged(const QString& shownPath, const QString& reason);

    // Inside a transaction on a new database: the bookkeeping tables and the layout.
    static void writeLayout(sqlite3* db, const QList<FieldDef>& fields);
    // The field list of a file whose header is ours, checked against its data table.
    // Throws EngineError naming the file as `shownPath`: made by a newer version of the
    // program; damaged (bookkeeping missing or inconsistent, a field whose column the data
    // table lacks, a data table other than the one the program makes, or SQLite finding the
    // file malformed); or the SqliteError of a failure that says nothing about the contents
    // (busy, out of memory, an I/O error, a journal that a read-only connection cannot roll back).
    static QList<FieldDef> readLayout(sqlite3* db, const QString& shownPath);

    static IndexDefList readIndexes(sqlite3* db);
    static std::optional<QString> sqlIndexName(sqlite3* db, const QString& indexName);
    static void addIndexEntry(sqlite3* db, const IndexDef& index, const QString& sqlName);
    static void removeIndexEntry(sqlite3* db, const QString& sqlName);

    static std::optional<QByteArray> passwordVerifier(sqlite3* db);
    static void setPasswordVerifier(sqlite3* db, const std::optional<QByteArray>& verifier);
};

}  // namespace engine
