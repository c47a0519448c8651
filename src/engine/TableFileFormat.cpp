/*
 * Recognises a table file from its raw header bytes, and keeps its bookkeeping in three SQL
 * tables: meta, fields and indexes. The header check works on the plain file, while the rest runs
 * on a connection the caller passes in. writeLayout has to come first on a new database, since the
 * index and password functions expect its tables to be there. Nothing is cached between calls and
 * no transaction is begun here, so grouping several changes into one step is up to the caller.
 */
#include "TableFileFormat.h"

#include "EngineError.h"
#include "SqliteStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

namespace engine {

namespace {

// Stored in each file and compared exactly by readLayout, so changing it would make existing
// tables unrecognised.
const QString formatName = QStringLiteral("lorvak-table");

// In FieldType order; the names are what the file stores.
const char* const typeNames[] = {"Int16", "UInt16", "Int32", "Text", "Money"};

QString typeName(FieldType type)
{
    // The enum's value is the array index, so a new FieldType needs its name at the matching
    // position or this reads past the end.
    return QLatin1String(typeNames[int(type)]);
}

std::optional<FieldType> typeFromName(const QString& name)
{
    // The position found is the enum value: "Text" is at 3 and gives FieldType(3). Case matters,
    // and an unknown name makes readLayout reject the whole layout.
    for (int i = 0; i < int(std::size(typeNames)); ++i) {
        if (name == QLatin1String(typeNames[i]))
            return FieldType(i);
    }
    return std::nullopt;
}

std::optional<QString> metaValue(sqlite3* db, const QString& key)
{
    SqliteStatement select(db, QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    select.bind(1, key);
    if (!select.step() || select.isNull(0))
        return std::nullopt;
    return select.text(0);
}

// Errors that say nothing about the file's contents.
bool isTransient(sqlite3* db)
{
    // The low byte is the primary code, so extended variants match too: SQLITE_READONLY_ROLLBACK,
    // 776, becomes 8, SQLITE_READONLY.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_NOMEM || code == SQLITE_READONLY;
}

}  // namespace

bool TableFileFormat::hasOurHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    // The literal's explicit zero is part of the comparison, making 16 bytes. Requiring all 100
    // keeps the fixed offsets read below inside the buffer.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    if (qFromBigEndian<qint32>(bytes + 68) != applicationId)
        return false;
    // A file shorter than its header says was cut off, unless a journal is there to repair it.
    const quint32 pageSizeField = qFromBigEndian<quint16>(bytes + 16);
    // The 16-bit field cannot hold 65536, so SQLite stores 1 for it. The 64-bit type keeps the
    // product with the page count from overflowing.
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pageCount = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    const QFileInfo journal(path + QStringLiteral("-journal"));
    // The page count is current only while the change counter equals the valid-for number. With
    // 4096-byte pages and a count of 10, a file of 36864 bytes is refused, as 40960 are needed;
    // beside a non-empty journal it passes, since then one whole page is enough.
    if (changeCounter == validFor && !(journal.exists() && journal.size() > 0))
        return file.size() >= pageSize * pageCount && file.size() >= pageSize;
    return file.size() >= pageSize;
}

void TableFileFormat::writeLayout(sqlite3* db, const QList<FieldDef>& fields)
{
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
    // Positions start at 0 and have no gaps, which readLayout insists on.
    for (int i = 0; i < fields.size(); ++i) {
        insert.reset();
        insert.bindAll({i, fields[i].name, typeName(fields[i].type), fields[i].size, fields[i].required});
        insert.step();
    }
}

std::optional<QList<FieldDef>> TableFileFormat::readLayout(sqlite3* db)
{
    try {
        if (metaValue(db, QStringLiteral("format")) != formatName)
            return std::nullopt;
        bool numeric = false;
        // A missing version becomes an empty string, which fails to parse just as a malformed one
        // does.
        const int fileVersion = metaValue(db, QStringLiteral("version")).value_or(QString()).toInt(&numeric);
        if (!numeric)
            return std::nullopt;
        if (fileVersion > version) {
            const QString name = QFileInfo(QString::fromUtf8(sqlite3_db_filename(db, "main"))).fileName();
            throw EngineError(QStringLiteral("%1 was made by a newer version of this program").arg(name));
        }
        QList<FieldDef> fields;
        SqliteStatement select(
            db, QStringLiteral("SELECT position, name, type, size, required FROM fields ORDER BY position"));
        while (select.step()) {
            const std::optional<FieldType> type = typeFromName(select.text(2));
            // Each position must equal the number of fields read so far, so that list index and
            // stored position agree. Positions 0, 1, 3 fail at the third row, where 3 meets a size
            // of 2.
            if (select.int64(0) != fields.size() || !type)
                return std::nullopt;
            fields << FieldDef{select.text(1), *type, int(select.int64(3)), select.int64(4) != 0};
        }
        if (fields.isEmpty())
            return std::nullopt;
        return fields;
    } catch (const EngineError&) {
        // A locked or busy file must not be mistaken for one in a foreign format, so these errors
        // go on to the caller.
        if (isTransient(db))
            throw;
        return std::nullopt;
    }
}

IndexDefList TableFileFormat::readIndexes(sqlite3* db)
{
    IndexDefList result;
    // The comparison yields 0 for the primary key's empty name and 1 for other names, so the
    // primary key comes first and the rest follow in rowid order.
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
        // Compared in Qt because SQLite's built-in case folding covers ASCII letters only.
        if (select.text(0).compare(indexName, Qt::CaseInsensitive) == 0)
            return select.text(1);
    }
    return std::nullopt;
}

// Records the index only; creating the real SQLite index is a separate step. A repeated sqlName
// violates the UNIQUE column, and the values follow the column order of writeLayout.
void TableFileFormat::addIndexEntry(sqlite3* db, const IndexDef& index, const QString& sqlName)
{
    SqliteStatement insert(db, QStringLiteral("INSERT INTO indexes VALUES (?, ?, ?, ?)"));
    insert.bindAll({index.name, index.fields, int(index.options.toInt()), sqlName});
    insert.step();
}

void TableFileFormat::removeIndexEntry(sqlite3* db, const QString& sqlName)
{
    // Takes the SQL name, as found by sqlIndexName, because that column is unique while the name
    // column is not. No match deletes nothing.
    SqliteStatement remove(db, QStringLiteral("DELETE FROM indexes WHERE sql_name = ?"));
    remove.bind(1, sqlName);
    remove.step();
}

std::optional<QByteArray> TableFileFormat::passwordVerifier(sqlite3* db)
{
    const std::optional<QString> value = metaValue(db, QStringLiteral("password"));
    if (!value)
        return std::nullopt;
    // Latin-1 maps one character to one byte, undoing the conversion made in setPasswordVerifier.
    return value->toLatin1();
}

void TableFileFormat::setPasswordVerifier(sqlite3* db, const std::optional<QByteArray>& verifier)
{
    // The old entry goes first because key is the primary key and a second plain INSERT would
    // fail. Passing nullopt stops after this, leaving the table without a password.
    SqliteStatement remove(db, QStringLiteral("DELETE FROM meta WHERE key = 'password'"));
    remove.step();
    if (!verifier)
        return;
    SqliteStatement insert(db, QStringLiteral("INSERT INTO meta (key, value) VALUES ('password', ?)"));
    insert.bind(1, QString::fromLatin1(*verifier));
    insert.step();
}

}  // namespace engine
