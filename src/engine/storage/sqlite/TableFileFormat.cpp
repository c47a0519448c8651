/*
 * Writes, reads and checks the bookkeeping tables that sit beside the data table in a table file,
 * and judges a file by its raw header bytes. examineHeader works on a path alone; the other
 * readers and writers take an open SQLite connection. readLayout goes from the format name and
 * version to the field list and then to the data table, each step relying on the one before. Its
 * SQLite failures pass through readBookkeeping, which turns those that point to broken contents
 * into a damaged-file error. Nothing here begins a transaction, so changes made of several
 * statements count on the caller's.
 */
#include "TableFileFormat.h"

#include "engine/dataset/EngineError.h"
#include "SqliteStatement.h"
#include "TableSchema.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

namespace engine {

namespace {

// readLayout compares this text exactly, so changing it would make files already written count as
// damaged.
const QString formatName = QStringLiteral("lorvak-table");

// In FieldType order; the names are what the file stores.
const char* const typeNames[] = {"Int16", "UInt16", "Int32", "Text", "Money"};

QString typeName(FieldType type)
{
    // The enumerator's value is the array index, so typeNames needs an entry for each FieldType at
    // the matching place.
    return QLatin1String(typeNames[int(type)]);
}

// The match is exact, letter case included: "Money" is entry 4 and gives FieldType(4), while
// "money" gives nothing.
std::optional<FieldType> typeFromName(const QString& name)
{
    for (int i = 0; i < int(std::size(typeNames)); ++i) {
        if (name == QLatin1String(typeNames[i]))
            return FieldType(i);
    }
    return std::nullopt;
}

// A missing key and a NULL value give the same empty result; an empty string still counts as a
// value.
std::optional<QString> metaValue(sqlite3* db, const QString& key)
{
    SqliteStatement select(db, QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    select.bind(1, key);
    if (!select.step() || select.isNull(0))
        return std::nullopt;
    return select.text(0);
}

// Whether SQLite's failure on a file whose header is ours means its contents are damaged,
// rather than that it is busy, unwritable or out of memory.
bool meansDamaged(const SqliteError& error)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff is 11, SQLITE_CORRUPT.
    const int code = error.code() & 0xff;
    // SQLITE_ERROR belongs here because a missing bookkeeping table or column shows up as that
    // code when the statement is prepared.
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_ERROR || code == SQLITE_FORMAT ||
           code == SQLITE_MISMATCH;
}

// Runs a read of the file's bookkeeping, reporting a damaged file as such.
template <typename Read>
void readBookkeeping(const QString& shownPath, Read read)
{
    try {
        read();
    } catch (const SqliteError& error) {
        // Rethrown unchanged, so the caller can still tell a busy file or a lack of memory by its
        // SqliteError.
        if (!meansDamaged(error))
            throw;
        throw TableFileFormat::damaged(shownPath, error.sqliteMessage());
    }
}

// The data table must be the one we make for these fields, with its value checks or, in a
// file made before they existed, without them.
void checkDataTable(sqlite3* db, const QString& shownPath, const QList<FieldDef>& fields)
{
    const TableSchema schema(fields);
    std::optional<QString> sql;
    QStringList columns;
    readBookkeeping(shownPath, [&] {
        SqliteStatement select(
            db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
        select.bind(1, QLatin1String(TableSchema::dataTable));
        if (select.step())
            sql = select.text(0);
        SqliteStatement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        info.bind(1, QLatin1String(TableSchema::dataTable));
        while (info.step())
            columns << info.text(0);
    });
    if (!sql)
        throw TableFileFormat::damaged(shownPath, QStringLiteral("it has no data table"));
    // Checked before the SQL text, so that a missing column is reported by its name and not just
    // as a mismatch.
    for (const QString& name : schema.columnNames()) {
        if (!columns.contains(name, Qt::CaseInsensitive))
            throw TableFileFormat::damaged(shownPath, QStringLiteral("its data table lacks the column '%1'").arg(name));
    }
    // SQLite keeps the text of the CREATE TABLE statement, and it is compared character by
    // character. The output of createTableSql is therefore part of the file format: even a changed
    // space there would make existing files count as damaged.
    if (*sql != schema.createTableSql(TableSchema::ValueChecks::InTable) &&
        *sql != schema.createTableSql(TableSchema::ValueChecks::None)) {
        throw TableFileFormat::damaged(shownPath, QStringLiteral("its data table does not match its field list"));
    }
}

}  // namespace

TableFileFormat::Header TableFileFormat::examineHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray header = file.read(100);
    // The explicit \0 counts towards the literal's length, so all 16 bytes of SQLite's signature
    // are compared.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Header::Foreign;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    if (qFromBigEndian<qint32>(bytes + 68) != applicationId)
        return Header::Foreign;
    // A file shorter than its header says was cut off, unless a journal is there to repair it.
    const quint32 pageSizeField = qFromBigEndian<quint16>(bytes + 16);
    // A page size of 65536 does not fit the two-byte field, so SQLite stores it as 1.
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pageCount = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    const QFileInfo journal(path + QStringLiteral("-journal"));
    bool whole = file.size() >= pageSize;
    // The page count in the header holds only while the two counters agree; otherwise one full
    // page is all that is asked for. With 4096-byte pages and a count of 10 the file must have
    // 40960 bytes, so one of 36864 is cut short.
    if (changeCounter == validFor && !(journal.exists() && journal.size() > 0))
        whole = whole && file.size() >= pageSize * pageCount;
    return whole ? Header::Ours : Header::CutShort;
}

EngineError TableFileFormat::damaged(const QString& shownPath, const QString& reason)
{
    // Both texts go into one arg() call, so a "%2" inside the path is not taken for a placeholder.
    return EngineError(QStringLiteral("%1 is damaged: %2").arg(shownPath, reason));
}

void TableFileFormat::writeLayout(sqlite3* db, const QList<FieldDef>& fields)
{
    // Makes the bookkeeping only; the data table is not created here, though readLayout requires
    // it.
    execSql(db, QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
    execSql(db, QStringLiteral("CREATE TABLE fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                               "type TEXT NOT NULL, size INTEGER NOT NULL, required INTEGER NOT NULL)"));
    execSql(db, QStringLiteral("CREATE TABLE indexes (name TEXT NOT NULL, fields TEXT NOT NULL, "
                               "options INTEGER NOT NULL, sql_name TEXT NOT NULL UNIQUE)"));
    SqliteStatement meta(db, QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?)"));
    meta.bindAll({QStringLiteral("format"), formatName});
    meta.step();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    meta.reset();
    meta.bindAll({QStringLiteral("version"), QString::number(version)});
    meta.step();
    SqliteStatement insert(db, QStringLiteral("INSERT INTO fields VALUES (?, ?, ?, ?, ?)"));
    // Positions count from 0 without gaps, which readLayout insists on.
    for (int i = 0; i < fields.size(); ++i) {
        insert.reset();
        insert.bindAll({i, fields[i].name, typeName(fields[i].type), fields[i].size, fields[i].required});
        insert.step();
    }
}

QList<FieldDef> TableFileFormat::readLayout(sqlite3* db, const QString& shownPath)
{
    std::optional<QString> format;
    std::optional<QString> versionText;
    readBookkeeping(shownPath, [&] {
        format = metaValue(db, QStringLiteral("format"));
        versionText = metaValue(db, QStringLiteral("version"));
    });
    bool numeric = false;
    // A missing version becomes an empty string, which fails to convert and leaves `numeric`
    // false.
    const int fileVersion = versionText.value_or(QString()).toInt(&numeric);
    if (format != formatName || !numeric)
        throw damaged(shownPath, QStringLiteral("it does not name its format and version"));
    // Comes after the format check, so only a file that names our format can be called newer.
    if (fileVersion > version)
        throw EngineError(QStringLiteral("%1 was made by a newer version of the program").arg(shownPath));

    QList<FieldDef> fields;
    bool inOrder = true;
    bool knownTypes = true;
    readBookkeeping(shownPath, [&] {
        SqliteStatement select(
            db, QStringLiteral("SELECT position, name, type, size, required FROM fields ORDER BY position"));
        while (select.step()) {
            const std::optional<FieldType> type = typeFromName(select.text(2));
            // The position must equal the number of fields read so far: 0, 1, 3 fails at the third
            // row, where 3 meets 2.
            inOrder = inOrder && select.int64(0) == fields.size();
            knownTypes = knownTypes && type;
            // Int32 merely fills the place of an unknown type until the loop ends; knownTypes is
            // then false and the list is refused.
            fields << FieldDef{select.text(1), type.value_or(FieldType::Int32), int(select.int64(3)),
                               select.int64(4) != 0};
        }
    });
    if (!inOrder || !knownTypes)
        throw damaged(shownPath, QStringLiteral("its field list is broken"));
    try {
        // A broken field rule is the file's fault here, so the error is rethrown as damage with
        // the file's name.
        TableSchema::validate(fields, {});
    } catch (const EngineError& error) {
        throw damaged(shownPath, error.message());
    }
    checkDataTable(db, shownPath, fields);
    return fields;
}

IndexDefList TableFileFormat::readIndexes(sqlite3* db)
{
    IndexDefList result;
    // The comparison yields 0 for the empty name and 1 for others, which puts the primary key
    // first and the rest in the order they were added.
    SqliteStatement select(db, QStringLiteral("SELECT name, fields, options FROM indexes "
                                              "ORDER BY name <> '', rowid"));
    while (select.step())
        result << IndexDef{select.text(0), select.text(1), IndexOptions(int(select.int64(2)))};
    return result;
}

std::optional<QString> TableFileFormat::sqlIndexName(sqlite3* db, const QString& indexName)
{
    SqliteStatement select(db, QStringLiteral("SELECT name, sql_name FROM indexes"));
    while (select.step()) {
        // Compared in Qt and not in the query, because SQLite's own NOCASE folds ASCII letters
        // only and would miss Cyrillic names that differ in case.
        if (select.text(0).compare(indexName, Qt::CaseInsensitive) == 0)
            return select.text(1);
    }
    return std::nullopt;
}

// Records the index without creating it in SQLite. The name is stored as given, so a primary key
// must arrive with its name already empty; a repeated sqlName fails on the UNIQUE column.
void TableFileFormat::addIndexEntry(sqlite3* db, const IndexDef& index, const QString& sqlName)
{
    SqliteStatement insert(db, QStringLiteral("INSERT INTO indexes VALUES (?, ?, ?, ?)"));
    insert.bindAll({index.name, index.fields, int(index.options.toInt()), sqlName});
    insert.step();
}

// Removes the entry, not the SQLite index itself. A name without an entry deletes nothing and is
// no error.
void TableFileFormat::removeIndexEntry(sqlite3* db, const QString& sqlName)
{
    SqliteStatement remove(db, QStringLiteral("DELETE FROM indexes WHERE sql_name = ?"));
    remove.bind(1, sqlName);
    remove.step();
}

std::optional<QByteArray> TableFileFormat::passwordVerifier(sqlite3* db)
{
    const std::optional<QString> value = metaValue(db, QStringLiteral("password"));
    if (!value)
        return std::nullopt;
    // Reverses the fromLatin1 in setPasswordVerifier: Latin-1 pairs each byte with one character.
    return value->toLatin1();
}

void TableFileFormat::setPasswordVerifier(sqlite3* db, const std::optional<QByteArray>& verifier)
{
    // The old row goes first because `key` is the primary key and a second 'password' row would be
    // refused. Without a new verifier the deletion is the whole change.
    SqliteStatement remove(db, QStringLiteral("DELETE FROM meta WHERE key = 'password'"));
    remove.step();
    if (!verifier)
        return;
    SqliteStatement insert(db, QStringLiteral("INSERT INTO meta (key, value) VALUES ('password', ?)"));
    insert.bind(1, QString::fromLatin1(*verifier));
    insert.step();
}

}  // namespace engine
