/*
 * Tests the SQLite-backed table store against real files in a temporary directory. A test builds a
 * table through the store, often drops that object so that its lock and connection are gone, then
 * reopens the file, reads its raw bytes, or looks at it through a bare sqlite3 connection. The
 * bare connection both confirms what was written and plays another program that changes or damages
 * the file. Refusals are compared by their exact message, so the wording of the store's errors is
 * part of what is pinned here. Permission tests repeat openings as a second, ordinary user and put
 * the modes back afterwards, so that the directory can be removed.
 */
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FilterExpression.h"
#include "engine/storage/sqlite/RowQuerySql.h"
#include "engine/storage/sqlite/SqliteFolder.h"
#include "engine/storage/sqlite/SqliteTableStore.h"
#include "engine/storage/sqlite/TableSchema.h"
#include "FileModes.h"
#include "LockedRefusal.h"
#include "OrdinaryUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <functional>
#include <grp.h>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the anonymous namespace below. The quotes make empty text
// and trailing blanks visible in a failure message.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using engine::EngineError;
using engine::FieldDef;
using engine::FieldType;
using engine::IndexDef;
using engine::IndexDefList;
using engine::IndexOption;
using engine::SqliteTableStore;

namespace {

using LockMode = SqliteTableStore::LockMode;

// The layout most tests use: a price list keyed by Id.
const QList<FieldDef> kFields{
    {"Id", FieldType::Int32, 0, true},
    {"Nazvan", FieldType::Text, 30, false},
    {"Kol", FieldType::Int16, 0, false},
    {"Kod", FieldType::UInt16, 0, false},
    {"Cena", FieldType::Money, 0, false},
};
// An index with an empty name is the primary key; tests pass the same empty name to deleteIndex to
// drop it. On the SQL side it appears as "pk$", while named indexes become "ix$" plus their name.
const IndexDefList kPrimaryKey{{"", "Id", IndexOption::Primary}};

// The arguments follow the order of kFields, and the conditions and updates below address fields
// by that position: 0 is Id, 1 Nazvan, 2 Kol, 3 Kod, 4 Cena. An omitted argument is an invalid
// QVariant, which the store takes as null.
QVariantList row(int id, const QVariant& name, const QVariant& kol = {}, const QVariant& kod = {},
                 const QVariant& cena = {})
{
    return {id, name, kol, kod, cena};
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// empty bytes does not prove that the file exists.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so a leftover of an earlier case under the same name is fully replaced. The
// assertion leaves this helper alone; the calling test runs on with the failure recorded.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A plain sqlite3 connection with nothing of ours registered.
class PlainSqlite {
public:
    // The result of opening is not looked at here; a connection that failed to open shows up when
    // a statement is prepared or run on it. The default flags create a missing file, which is how
    // tests make foreign SQLite files.
    explicit PlainSqlite(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so every
    // method that prepares one must finalize it before returning.
    ~PlainSqlite() { sqlite3_close(db_); }

    // The first column of every result row, as text.
    QStringList column(const QString& sql, const QVariantList& params = {}) const
    {
        // Prepares the first statement of the text and steps it to its end. It therefore also
        // serves for CREATE INDEX, INSERT or DELETE: the first step does the work, no row comes
        // back and the list stays empty. A statement that fails to prepare is recorded as a test
        // failure, while an error during stepping just ends the loop.
        QStringList result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql.toStdString();
            return result;
        }
        // SQLite numbers its parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the
        // text, which is needed because the byte array dies at the end of each pass, before the
        // statement is stepped. Values other than text and doubles are bound as 64-bit integers.
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray text = params[i].toString().toUtf8();
            if (params[i].typeId() == QMetaType::QString)
                sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            else if (params[i].typeId() == QMetaType::Double)
                sqlite3_bind_double(statement, i + 1, params[i].toDouble());
            else
                sqlite3_bind_int64(statement, i + 1, params[i].toLongLong());
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The pointer is valid only until the next step or finalize, so the text is copied
            // into the list at once. A null column is told apart from empty text by the word
            // "<null>".
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        sqlite3_finalize(statement);
        return result;
    }
    // Every result row with its columns joined by "|".
    QStringList rows(const QString& sql) const
    {
        // Unlike column(), this shows a null as nothing between the bars, so a row with Id 2, a
        // name and three nulls reads "2|ёж|||". A statement that cannot be prepared stays null and
        // yields an empty list without a message of its own.
        QStringList result;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                columns << QString::fromUtf8(text ? text : "");
            }
            result << columns.join(u'|');
        }
        sqlite3_finalize(statement);
        return result;
    }
    // For SQL that has to succeed; sqlite3_exec runs every statement in the text, so whole scripts
    // can be passed. run() below hands back the result code instead, for statements expected to be
    // refused.
    void exec(const char* sql) const { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK); }
    int run(const QString& sql) const { return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

class TableFiles : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own directory, which is why nearly all
    // tests can share the one default name without meeting each other's files.
    QString path(const QString& name = QStringLiteral("lek_list.DB")) const { return dir_.filePath(name); }

    // The caller owns the opening. Tests that drop the returned pointer at once, as in
    // createAndOpen()->insertRow(...), close the table at the end of that statement, so a
    // following exclusive opening or a replacement does not run into its lock.
    std::unique_ptr<SqliteTableStore> createAndOpen(LockMode mode = LockMode::Shared,
                                             const IndexDefList& indexes = kPrimaryKey)
    {
        SqliteTableStore::create(path(), kFields, indexes);
        return SqliteTableStore::open(path(), mode);
    }

    // The Nazvan values of the selected rows, in the query's order.
    static QStringList names(const SqliteTableStore& table, const SqliteTableStore::RowQuery& query)
    {
        // Goes the way a caller does, first the row ids and then each row by id, so the list
        // checks both the selection and its order. With no order fields asked for, the tests
        // expect row id order.
        QStringList result;
        for (qint64 id : table.selectRowIds(query))
            result << table.readRow(id).at(1).toString();
        return result;
    }

    // Hidden files are included so that a stray temporary or lock file with a leading dot would
    // show as well.
    QStringList filesInDir() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    // Deletes the directory with everything in it when the fixture is destroyed. As a base class
    // member it is built before the members of a derived fixture, which take their paths from it.
    QTemporaryDir dir_;
};

// The whole message must match, not a part of it. An exception of another type is not caught here
// and reaches GoogleTest, which fails the test.
void expectError(const std::function<void()>& action, const QString& expected)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << expected.toStdString();
    } catch (const EngineError& error) {
        EXPECT_EQ(error.message(), expected);
    }
}

// The action is refused for a lock this process holds, and the refusal names it.
void expectLockedByThisProcess(const std::function<void()>& action, const QString& location)
{
    // The message names the holder of the lock and so differs between machines; that is why it is
    // checked with the two helper predicates and not by equality as in expectError.
    try {
        action();
        ADD_FAILURE() << "no error, expected the table locked: " << location.toStdString();
    } catch (const EngineError& error) {
        EXPECT_TRUE(enginetest::isLockedRefusal(error.message(), location)) << error.message().toStdString();
        EXPECT_TRUE(enginetest::namesThisWorkstation(error.message())) << error.message().toStdString();
    }
}

// --- Values ---------------------------------------------------------------------------

// A folder lists its tables, not what sits beside them: locks, journals, half-built copies,
// other files, other programs' SQLite files.
TEST_F(TableFiles, AFolderListsItsTablesOnly)
{
    // The two names differ in the case of their extension, and both must be listed.
    SqliteTableStore::create(path("lek_list.DB"), kFields, kPrimaryKey);
    SqliteTableStore::create(path("Kategor2.db"), kFields, kPrimaryKey);
    const auto open = SqliteTableStore::open(path("lek_list.DB"), LockMode::Shared);  // its lock file is there
    SqliteTableStore::create(path("half.db.new"), kFields, kPrimaryKey);  // as a killed creation leaves it
    for (const char* other : {"notes.txt", "lek_list.DB-journal"}) {
        QFile file(path(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a table");
    }
    // This one has the right extension but none of the store's tables, so the name alone cannot
    // decide. The temporary connection closes at the end of the statement, before the folder is
    // listed.
    PlainSqlite(path("foreign.db")).exec("CREATE TABLE t(x)");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.db"));
    EXPECT_EQ(engine::SqliteFolder(dir_.path()).tableNames(), QStringList({"Kategor2.db", "lek_list.DB"}));
}

// The verifier read from a protected table protects a copy with the same password.
TEST_F(TableFiles, AStoredVerifierCarriesTheProtectionToACopy)
{
    // The opening is a temporary, so its exclusive lock is gone before the next line opens the
    // table shared. If it were kept in a variable, that second opening would be refused.
    createAndOpen(LockMode::Exclusive)->setPassword("secret", SqliteTableStore::HashCost::Minimal);
    const QByteArray verifier = SqliteTableStore::open(path(), LockMode::Shared)->passwordVerifier();
    ASSERT_FALSE(verifier.isEmpty());
    SqliteTableStore::create(path("copy.db"), kFields, kPrimaryKey);
    const auto copy = SqliteTableStore::open(path("copy.db"), LockMode::Exclusive);
    // Checked before the verifier is set, so that the protection seen afterwards is known to come
    // from setPasswordVerifier and not from the creation of the copy.
    EXPECT_TRUE(copy->passwordVerifier().isEmpty());
    copy->setPasswordVerifier(verifier);
    EXPECT_TRUE(copy->isProtected());
    EXPECT_TRUE(copy->checkPassword("secret"));
    EXPECT_FALSE(copy->checkPassword("другой"));
}

TEST_F(TableFiles, ValuesOfEveryTypeSurviveReopening)
{
    struct Case {
        const char* what;
        QVariantList values;
    };
    // The integer rows sit on the limits of their types: -32768 and 32767 for Int16, 0 and 65535
    // for UInt16, and the ends of the 32-bit range for the key. Empty text must come back as text
    // and not as null. The byte-order marks are there because QString's UTF-8 decoder drops a
    // leading one: if it were used carelessly, row 8 would lose a character.
    const Case cases[] = {
        {"ordinary", row(1, "Аспирин", 12, 300, 12.5)},
        {"all nulls but the key", row(2, QVariant())},
        {"smallest integers", row(3, "a", -32768, 0, -0.01)},
        {"largest integers", row(std::numeric_limits<qint32>::max(), "b", 32767, 65535, 1e9)},
        {"negative key", row(std::numeric_limits<qint32>::min(), "c")},
        {"Cyrillic, ё and quotes", row(4, "Ёлка \"зелёная\" 'Ж'")},
        {"empty text", row(5, "")},
        {"four decimal places", row(6, "d", 0, 0, 1234.5678)},
        {"a leading byte-order mark", row(7, QStringLiteral("\uFEFFАспирин"))},
        {"nothing but byte-order marks", row(8, QStringLiteral("\uFEFF\uFEFF"))},
    };
    std::vector<qint64> ids;
    {
        // The inner scope closes the table, so everything compared below has been through the file
        // and is not taken from the memory of the object that wrote it.
        auto table = createAndOpen();
        for (const Case& c : cases)
            ids.push_back(table->insertRow(c.values));
    }
    const auto table = SqliteTableStore::open(path(), LockMode::Shared);
    EXPECT_EQ(table->fields(), kFields);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QVariantList read = table->readRow(ids[i]);
        ASSERT_EQ(read.size(), kFields.size());
        for (int f = 0; f < kFields.size(); ++f) {
            const QVariant& expected = cases[i].values[f];
            if (expected.isNull()) {
                EXPECT_TRUE(read[f].isNull()) << "field " << f;
                continue;
            }
            // All three integer types are read back as a plain int. The type is checked apart from
            // the value because QVariant compares numbers across types: an int 12 equals a double
            // 12.0, so equality alone would miss a wrong type.
            const QMetaType::Type type = kFields[f].type == FieldType::Text    ? QMetaType::QString
                                         : kFields[f].type == FieldType::Money ? QMetaType::Double
                                                                               : QMetaType::Int;
            EXPECT_EQ(read[f].typeId(), type) << "field " << f;
            EXPECT_EQ(read[f], expected) << "field " << f;
        }
    }
}

TEST_F(TableFiles, UpdateChangesOnlyTheGivenFieldsAndTheTextOrder)
{
    auto table = createAndOpen();
    const qint64 a = table->insertRow(row(1, "Анальгин", 5, 7, 1.5));
    table->insertRow(row(2, "Бинт"));
    // The update is a list of field positions and values. An invalid QVariant sets the field to
    // null, which differs from leaving it out: Kol goes from 5 to null, while Kod 7 and Cena 1.5
    // are not named and stay.
    table->updateRow(a, {{1, QStringLiteral("Вата")}, {2, QVariant()}});
    EXPECT_EQ(table->readRow(a), row(1, "Вата", QVariant(), 7, 1.5));
    // The hidden sort keys moved with the text.
    SqliteTableStore::RowQuery byName;
    // A sort key left behind would show here: "Анальгин" sorts before "Бинт", so with the old key
    // the renamed row would still come first, whereas "Вата" belongs after it.
    byName.orderFields = {1};
    EXPECT_EQ(names(*table, byName), (QStringList{"Бинт", "Вата"}));
}

TEST_F(TableFiles, GoneRowsAreReportedAndTheirIdsNeverReused)
{
    auto table = createAndOpen();
    table->insertRow(row(1, "a"));
    // The highest id is the telling one to delete. An ordinary SQLite rowid is the highest present
    // plus one, so after rows 1 and 2 and the deletion of 2, the next insert would get 2 again.
    const qint64 last = table->insertRow(row(2, "b"));
    table->deleteRow(last);
    EXPECT_FALSE(table->rowExists(last));
    EXPECT_EQ(table->rowCount(), 1);
    // A bookmark to the deleted row must not come to name a new one.
    EXPECT_GT(table->insertRow(row(3, "c")), last);

    expectError([&] { table->readRow(last); }, "Record/key deleted");
    expectError([&] { table->updateRow(last, {{1, QStringLiteral("x")}}); }, "Record/key deleted");
    expectError([&] { table->deleteRow(last); }, "Record/key deleted");
}

// A search reads its row with it, for the read that follows (unless the rows it found went
// unread); a change committed in between is what that read must show.
TEST_F(TableFiles, TheRowASearchFoundIsReadAsItIsAfterAnotherConnectionsChange)
{
    auto table = createAndOpen();
    table->insertRow(row(1, "Анальгин", 5));
    const qint64 id = table->insertRow(row(2, "Бинт", 6));
    const auto elsewhere = SqliteTableStore::open(path(), LockMode::Shared);
    SqliteTableStore::RowQuery byId;
    byId.orderFields = {0};
    // A condition is a field position and the value it must equal, here Id = 2. Each step below
    // starts with this same search, so that the row found may be held ready when the change comes
    // in.
    const std::vector<SqliteTableStore::Condition> key{{0, 2}};

    ASSERT_EQ(table->selectFirst(byId, key), id);
    EXPECT_EQ(table->readRow(id), row(2, "Бинт", 6));

    // The other connection changes Kol between the search and the read. A row kept from the search
    // without a check that the file has changed would still show 6.
    ASSERT_EQ(table->selectFirst(byId, key), id);
    elsewhere->updateRow(id, {{2, 7}});
    EXPECT_EQ(table->readRow(id), row(2, "Бинт", 7));

    // The same for a change through the very object that did the search, which must give up what
    // it kept just as it does for a foreign change.
    ASSERT_EQ(table->selectFirst(byId, key), id);
    table->updateRow(id, {{1, QStringLiteral("Вата")}});
    EXPECT_EQ(table->readRow(id), row(2, "Вата", 7));

    ASSERT_EQ(table->selectFirst(byId, key), id);  // not read: the next search reads the id alone
    ASSERT_EQ(table->selectFirst(byId, key), id);
    elsewhere->updateRow(id, {{2, 8}});
    EXPECT_EQ(table->readRow(id), row(2, "Вата", 8));

    // A row that was found and then deleted elsewhere has to be reported as gone, even though the
    // search had just returned its id.
    ASSERT_EQ(table->selectFirst(byId, key), id);
    elsewhere->deleteRow(id);
    expectError([&] { table->readRow(id); }, "Record/key deleted");
}

// --- Foreign and missing files -----------------------------------------------------------

TEST_F(TableFiles, UnusableFilesAreRefusedWithTheirCauseAndLeftUntouched)
{
    // Our own table, to cut short and to change behind the program's back.
    SqliteTableStore::create(path("own.db"), kFields, kPrimaryKey);
    {
        // Two hundred rows make the file large enough to be cut in the middle. The scope closes
        // the table before its bytes are read.
        auto own = SqliteTableStore::open(path("own.db"), LockMode::Shared);
        for (int i = 0; i < 200; ++i)
            own->insertRow(row(i, QStringLiteral("Строка номер %1").arg(i)));
    }
    const QByteArray own = fileBytes(path("own.db"));
    // Every case starts again from the untouched bytes, so the changes do not add up. The plain
    // connection is a temporary and is closed before the copy is read back, so its change is
    // already in the file.
    const auto ownChangedBy = [&](const char* sql) {
        const QString copy = path("changed.db");
        writeBytes(copy, own);
        PlainSqlite(copy).exec(sql);
        return fileBytes(copy);
    };
    {
        // Built to resemble the store's own files: it has tables named data and meta and even the
        // right format name. It sets no application_id, though, and is to be called foreign, not
        // damaged.
        PlainSqlite other(path("other.db"));
        other.exec("CREATE TABLE data (x INTEGER); INSERT INTO data VALUES (1);"
                   "CREATE TABLE meta (key TEXT, value TEXT); INSERT INTO meta VALUES ('format', 'lorvak-table')");
    }
    // The length is rounded down to a multiple of 4 because the generator fills whole 32-bit
    // words. The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QByteArray random(own.size() / 4 * 4, '\0');
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);

    const char* const notOurs = " is not a table file of this program";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* error;  // after the file's name
    };
    // The cases follow how far an opening gets. A SQLite header takes 100 bytes, so 50 bytes
    // cannot be recognised at all, while a cut later on leaves the header readable and the missing
    // length is reported. The header followed by random bytes is longer than the original, so it
    // passes the length check and SQLite itself finds the damage. The rest are sound SQLite files
    // whose meta, fields or data tables contradict each other.
    const Case cases[] = {
        {"a plain SQLite file with other tables", fileBytes(path("other.db")), notOurs},
        {"our file cut inside its header", own.left(50), notOurs},
        {"random bytes", random, notOurs},
        {"an empty file", QByteArray(), notOurs},
        {"our file cut in half", own.left(own.size() / 2), " is damaged: it is shorter than its header says"},
        {"our file less its last byte", own.left(own.size() - 1), " is damaged: it is shorter than its header says"},
        {"random bytes after our header", own.left(100) + random, " is damaged: database disk image is malformed"},
        {"a newer version", ownChangedBy("UPDATE meta SET value = '2' WHERE key = 'version'"),
         " was made by a newer version of the program"},
        {"no format name", ownChangedBy("UPDATE meta SET value = 'other' WHERE key = 'format'"),
         " is damaged: it does not name its format and version"},
        {"no field list", ownChangedBy("DROP TABLE fields"), " is damaged: no such table: fields"},
        {"a field of an unknown type", ownChangedBy("UPDATE fields SET type = 'Date' WHERE name = 'Kol'"),
         " is damaged: its field list is broken"},
        {"a field the data table lacks", ownChangedBy("INSERT INTO fields VALUES (5, 'Srok', 'Int16', 0, 0)"),
         " is damaged: its data table lacks the column 'Srok'"},
        {"a column renamed", ownChangedBy("ALTER TABLE data RENAME COLUMN Kol TO Kolvo"),
         " is damaged: its data table lacks the column 'Kol'"},
        {"a column added", ownChangedBy("ALTER TABLE data ADD COLUMN Extra INTEGER"),
         " is damaged: its data table does not match its field list"},
        {"no data table", ownChangedBy("DROP TABLE data"), " is damaged: it has no data table"},
    };
    // Both lock modes must give the same answer. Bytes equal to those written show that the
    // refusal changed nothing, and the two missing files show that no lock or journal stays beside
    // a file that is not ours.
    for (const Case& c : cases) {
        for (LockMode mode : {LockMode::Shared, LockMode::Exclusive}) {
            SCOPED_TRACE(c.what);
            const QString file = path("foreign.DB");
            writeBytes(file, c.bytes);
            expectError([&] { SqliteTableStore::open(file, mode); }, file + c.error);
            EXPECT_EQ(fileBytes(file), c.bytes);
            EXPECT_FALSE(QFile::exists(file + ".lck"));
            EXPECT_FALSE(QFile::exists(file + "-journal"));
        }
    }
}

TEST_F(TableFiles, MissingTableIsReportedAndNothingIsCreated)
{
    // No opening mode may create the file, as a plain SQLite open would by default. The empty
    // directory at the end shows that not even a lock file was made on the way to the refusal.
    for (LockMode mode : {LockMode::Shared, LockMode::Exclusive})
        expectError([&] { SqliteTableStore::open(path("kategorii.db"), mode); }, "Table does not exist: " + path("kategorii.db"));
    expectError([&] { SqliteTableStore::remove(path("kategorii.db")); }, "Table does not exist: " + path("kategorii.db"));
    EXPECT_FALSE(SqliteTableStore::exists(path("kategorii.db")));
    EXPECT_TRUE(filesInDir().isEmpty()) << filesInDir().join(", ").toStdString();
}

// Leaves the table as a writer that died inside a transaction too big for its cache would:
// some pages already written to the table file, the journal beside it.
void leaveInterruptedChange(const QString& table)
{
    // The change runs in a child process so that its connection can vanish without a rollback. Ids
    // start at 2 because the callers have already stored a row with Id 1; counting on to 5000
    // gives 4999 rows. Fifteen random bytes in hex are 30 characters, exactly the size of Nazvan.
    // A cache of 10 pages cannot hold all that, so SQLite writes pages to the table file before
    // any commit.
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(table).constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 10; BEGIN; INSERT INTO data (Id, Nazvan) WITH RECURSIVE n(i) AS "
                     "(SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                     "SELECT i, substr(hex(randomblob(15)), 1, 30) FROM n",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    ::waitpid(writer, nullptr, 0);
    // Guards the setup: without a journal that has content there would be nothing to recover, and
    // the tests that use this helper would pass for the wrong reason.
    ASSERT_GT(QFileInfo(table + "-journal").size(), 0);
}

TEST_F(TableFiles, ChangesOfAWriterThatDiedAreRolledBack)
{
    // The store object is gone again before the fork, so the child's writer finds no connection or
    // lock of this process in its way.
    createAndOpen()->insertRow(row(1, "kept"));
    leaveInterruptedChange(path());

    // SQLite rolls a leftover journal back when the file is next read, which undoes the pages
    // already written. One row, no journal and a passing integrity check together show that the
    // file is back to its state before the writer.
    const auto table = SqliteTableStore::open(path(), LockMode::Shared);
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_FALSE(QFile::exists(path() + "-journal"));
    EXPECT_EQ(PlainSqlite(path()).column("PRAGMA integrity_check"), QStringList{"ok"});
}

// --- Permissions ------------------------------------------------------------------------

using namespace ordinaryuser;

// A user's alias folder holding one table with one row, all of it the user's.
class UsersTableFiles : public TableFiles {
protected:
    void SetUp() override
    {
        // Mode 0711 lets others pass through the directory without listing it. The row is inserted
        // through an opening that leaves a lock file behind, so that file exists when the loop
        // hands all three over to the user.
        setMode(dir_.path(), 0711);  // the user may pass through to the folder
        ASSERT_TRUE(QDir().mkdir(folder_));
        SqliteTableStore::create(table_, kFields, kPrimaryKey);
        SqliteTableStore::open(table_, LockMode::Shared)->insertRow(row(1, "Аспирин"));
        for (const QString& file : {folder_, table_, table_ + ".lck"})
            handToOrdinaryUser(file);
    }
    void TearDown() override { setMode(folder_, 0755); }  // so the temporary directory can go

    static void setMode(const QString& path, int mode)
    {
        // The assertion returns from this helper alone, not from the test that called it, but the
        // failure is still recorded with the path.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0) << path.toStdString();
    }
    // The result is text in either case: the row count, such as "1 rows", or "error " followed by
    // the store's message. One string comparison thus covers both success and refusal.
    QString openAsUser(LockMode mode = LockMode::Shared) const
    {
        return asOrdinaryUser([&] { return QString::number(SqliteTableStore::open(table_, mode)->rowCount()) + " rows"; });
    }

    // The members are initialised in the order they are declared, so folder_ has to stay ahead of
    // table_, which is built from it.
    const QString folder_ = dir_.filePath("rariz5");
    const QString table_ = folder_ + "/lek_list.DB";
};

TEST_F(UsersTableFiles, WhatThePermissionsKeepFromTheUserIsReportedWithTheSystemsReason)
{
    // Shows that the user can open the table to begin with, so the refusals below come from the
    // modes set there and not from the setup.
    ASSERT_EQ(openAsUser(), "1 rows");
    struct Case {
        const char* what;
        QString path;
        int mode;
        int restored;
    };
    // Mode 0200 allows writing but not reading, and 0666 on a folder lacks the execute bit that is
    // needed to reach anything inside it. The last number is the mode put back after each case;
    // without it the next case would meet two obstacles at once.
    const Case cases[] = {
        {"a table file without permissions", table_, 0, 0600},
        {"a table file the user may only write", table_, 0200, 0600},
        {"a folder the user may not enter", folder_, 0666, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setMode(c.path, c.mode);
        for (LockMode mode : {LockMode::Shared, LockMode::Exclusive})
            EXPECT_EQ(openAsUser(mode), "error Cannot open " + table_ + ": Permission denied");
        setMode(c.path, c.restored);
    }
}

TEST_F(UsersTableFiles, AReadOnlyFolderWithoutALockFileStillLetsTheTableBeRead)
{
    // With the lock file gone and the folder set to 0555, the user can neither find a lock file
    // nor make one. Reading must still work in that state, while everything that depends on
    // writing must say why it cannot.
    ASSERT_TRUE(QFile::remove(table_ + ".lck"));
    const QByteArray before = fileBytes(table_);
    setMode(folder_, 0555);
    const QString seen = asOrdinaryUser([&] {
        const auto table = SqliteTableStore::open(table_, LockMode::Shared);
        // An empty query selects every row, so at(0) is the one row of the fixture and at(1) its
        // Nazvan. Each outcome is added as a step, and the steps travel back as one string, since
        // asOrdinaryUser returns text.
        QStringList steps{table->readRow(table->selectRowIds({}).at(0)).at(1).toString()};
        try {
            table->insertRow(row(2, "Бинт"));
            steps << "inserted";
        } catch (const EngineError& error) {
            steps << error.message();
        }
        try {
            SqliteTableStore::open(table_, LockMode::Exclusive);
            steps << "opened exclusively";
        } catch (const EngineError& error) {
            steps << error.message();
        }
        return steps.join(" / ");
    });
    // The two refusals have different causes. The insert fails because the file cannot be written
    // here, the exclusive opening because it needs the lock file, which may not be created in this
    // folder.
    EXPECT_EQ(seen, "Аспирин / Cannot write " + table_ +
                        ": the file or its folder is read-only / Cannot open the lock file " + table_ +
                        ".lck: Permission denied");
    EXPECT_FALSE(QFile::exists(table_ + ".lck"));
    EXPECT_EQ(fileBytes(table_), before);
}

TEST_F(UsersTableFiles, AnInterruptedChangeInAReadOnlyFolderIsReportedAndKeptForLater)
{
    leaveInterruptedChange(table_);
    // The interrupted writer ran as the test's own user, so the journal belongs to that user until
    // it is handed over. After that the folder's mode is the one thing that stands in the way of
    // recovery.
    handToOrdinaryUser(table_ + "-journal");
    const QByteArray table = fileBytes(table_);
    const QByteArray journal = fileBytes(table_ + "-journal");
    setMode(folder_, 0555);
    // Recovery ends with the removal of the journal, which a folder without write permission does
    // not allow. Showing the half-changed rows would be wrong, so the opening is refused, and both
    // files must stay byte for byte as they were for a later recovery.
    EXPECT_EQ(openAsUser(), "error " + table_ + ": cannot recover an interrupted change: the folder is read-only");
    EXPECT_EQ(fileBytes(table_), table);
    EXPECT_EQ(fileBytes(table_ + "-journal"), journal);

    // With write permission back, the same opening rolls the change back: the one row that was
    // committed remains and the journal is gone.
    setMode(folder_, 0755);
    EXPECT_EQ(openAsUser(), "1 rows");
    EXPECT_FALSE(QFile::exists(table_ + "-journal"));
}

TEST_F(TableFiles, ALockFileIsMadeAsOpenToOtherUsersAsItsTable)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "needs a second user";
    // The owner's table in a folder everyone may write to, arriving there without its lock
    // file, as a copied table does; the owner opens it first, under a strict umask.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);
    const QString shared = path("obshchaya");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    // A umask of 077 takes away all rights of group and others from newly created files, so a file
    // asked for with 0644 would come out as 0600. The lock file has to get its table's mode in
    // spite of that. The scope object keeps the mask in force to the end of the test.
    const filemodes::UmaskScope strict(077);
    struct Case {
        int tableMode;
        bool othersMayOpen;
    };
    // What counts for the second user is the right given to others: 0640 opens the table to the
    // group but still refuses this user, while 0644 and 0666 let them in.
    const Case cases[] = {{0600, false}, {0640, false}, {0644, true}, {0666, true}};
    for (const Case& c : cases) {
        const QString table = shared + "/lek" + QString::number(c.tableMode, 8) + ".db";
        SCOPED_TRACE(table.toStdString());
        SqliteTableStore::create(table, kFields, kPrimaryKey);
        SqliteTableStore::open(table, LockMode::Shared)->insertRow(row(1, "Аспирин"));
        // Creating and filling the table has already left a lock file. It is removed so that the
        // next opening has to make a new one, after the table has got the mode under test.
        ASSERT_TRUE(QFile::remove(table + ".lck"));
        ASSERT_EQ(::chmod(QFile::encodeName(table).constData(), mode_t(c.tableMode)), 0);

        auto owners = SqliteTableStore::open(table, LockMode::Shared);
        EXPECT_EQ(filemodes::fileMode(table + ".lck"), c.tableMode);
        // Releases the owner's shared lock. Otherwise the user's exclusive opening in the loop
        // below would be refused for the lock and not for the permissions.
        owners.reset();
        const QString refused = "error Cannot open " + table + ": Permission denied";
        for (LockMode mode : {LockMode::Shared, LockMode::Exclusive}) {
            EXPECT_EQ(asOrdinaryUser([&] { return QString::number(SqliteTableStore::open(table, mode)->rowCount()) + " rows"; }),
                      c.othersMayOpen ? "1 rows" : refused);
        }
        // The owner's lock and the other user's meet in the one lock file.
        owners = SqliteTableStore::open(table, LockMode::Exclusive);
        // And the other user, who may not write the lock file, still reads who holds it.
        const QString othersOpening =
            asOrdinaryUser([&] { return QString::number(SqliteTableStore::open(table, LockMode::Shared)->rowCount()); });
        // The user's answer starts with "error ", six characters, and mid(6) cuts them off because
        // isLockedRefusal is given the store's message alone. Where the table's mode keeps the
        // user out, the permission error must still win over the lock.
        if (c.othersMayOpen) {
            EXPECT_TRUE(othersOpening.startsWith("error ") && enginetest::isLockedRefusal(othersOpening.mid(6), table) &&
                        enginetest::namesThisWorkstation(othersOpening))
                << othersOpening.toStdString();
        } else {
            EXPECT_EQ(othersOpening, refused);
        }
    }
}

// --- Private files ----------------------------------------------------------------------

TEST_F(TableFiles, TableJournalAndLockFilesArePrivateWhateverTheUmask)
{
    // With a umask of 0 nothing is taken away from the mode a program asks for, so 0600 can only
    // appear if the store asks for it itself.
    const filemodes::UmaskScope permissive(0);
    auto table = createAndOpen();
    table->insertRow(row(1, "Аспирин"));
    EXPECT_EQ(filemodes::fileMode(path()), 0600);
    EXPECT_EQ(filemodes::fileMode(path() + ".lck"), 0600);
    // SQLite gives a journal the table file's mode: look at one while a change is under way.
    const PlainSqlite writer(path());
    // The transaction is left open on purpose: a rollback journal exists while a change is under
    // way and is gone after the commit or rollback.
    writer.exec("BEGIN IMMEDIATE; INSERT INTO data (Id) VALUES (2)");
    EXPECT_EQ(filemodes::fileMode(path() + "-journal"), 0600);
    writer.exec("ROLLBACK");
}

// --- Stored values --------------------------------------------------------------------

TEST_F(TableFiles, TheDataTableRefusesValuesItsFieldsCannotHoldWhoeverWrites)
{
    // The store only creates the file here; all the inserts come from a plain connection. The
    // refusals therefore have to come from constraints inside the table definition, not from the
    // store's own checks.
    createAndOpen();
    const PlainSqlite plain(path());
    const QString thirty(30, u'ж');
    struct Case {
        QString values;  // Id, Nazvan, Kol, Kod, Cena
        bool fits;
    };
    // The accepted rows sit on the limits and the refused ones one step beyond them: 65535 fits
    // and 65536 does not, 30 letters fit and 31 do not. The length counts characters, as the 30
    // Cyrillic letters take 60 bytes. SQLite's integer columns would otherwise keep 'abc' as text
    // and 1.5 as a real, and 9e999 overflows to infinity.
    const Case cases[] = {
        {"1, 'a', 32767, 65535, 1.5", true},
        {"2, NULL, -32768, 0, 3", true},
        {"3, '" + thirty + "', NULL, NULL, NULL", true},
        {"-2147483648, NULL, NULL, NULL, NULL", true},
        {"4, NULL, 70000, NULL, NULL", false},
        {"5, NULL, -32769, NULL, NULL", false},
        {"6, NULL, NULL, -1, NULL", false},
        {"7, NULL, NULL, 65536, NULL", false},
        {"2147483648, NULL, NULL, NULL, NULL", false},
        {"8, NULL, 'abc', NULL, NULL", false},
        {"9, NULL, 1.5, NULL, NULL", false},
        {"10, NULL, NULL, NULL, 'x'", false},
        {"11, NULL, NULL, NULL, 9e999", false},
        {"12, '" + thirty + "я', NULL, NULL, NULL", false},
        {"13, x'41', NULL, NULL, NULL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.toStdString());
        const int rc = plain.run("INSERT INTO data (Id, Nazvan, Kol, Kod, Cena) VALUES (" + c.values + ")");
        // The refusal must be a constraint violation in particular; another code, such as a syntax
        // error, would mean that the case had not tested the limits at all.
        EXPECT_EQ(rc, c.fits ? SQLITE_OK : SQLITE_CONSTRAINT);
    }
    // Four rows are the four cases marked as fitting, which also shows that the store can read
    // what a plain connection has added.
    EXPECT_EQ(SqliteTableStore::open(path(), LockMode::Shared)->rowCount(), 4);
}

TEST_F(TableFiles, AFileMadeBeforeTheValueChecksStaysUsableAndShowsBadValuesAsDamage)
{
    // As the program wrote it before its data table checked values, then changed by plain
    // sqlite3 behind its back.
    {
        // This data table has bare column types without checks, so SQLite accepts 70000 and 'abc'
        // for Kol and four characters for a Name of size 3. The rows get the ids 1 to 4 in the
        // order they are inserted, and the reads below rely on that.
        const PlainSqlite old(path());
        old.exec("PRAGMA application_id = 1280464459;"
                 "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                 "INSERT INTO meta VALUES ('format', 'lorvak-table'), ('version', '1');"
                 "CREATE TABLE fields (position INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
                 "size INTEGER NOT NULL, required INTEGER NOT NULL);"
                 "INSERT INTO fields VALUES (0, 'Id', 'Int32', 0, 1), (1, 'Kol', 'Int16', 0, 0), "
                 "(2, 'Name', 'Text', 3, 0);"
                 "CREATE TABLE indexes (name TEXT NOT NULL, fields TEXT NOT NULL, options INTEGER NOT NULL, "
                 "sql_name TEXT NOT NULL UNIQUE);"
                 "CREATE TABLE data (\"$id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Id\" INTEGER, \"Kol\" INTEGER, "
                 "\"Name\" TEXT, \"Name$key\" TEXT, \"Name$ikey\" TEXT);"
                 "INSERT INTO data (Id, Kol, Name) VALUES (1, 5, 'abc'), (2, 70000, NULL), (3, 'abc', NULL), "
                 "(4, NULL, 'abcd')");
    }
    // Opening succeeds although three rows are bad. The damage is reported when such a row is
    // read, so the good row stays reachable and new rows can be added.
    auto table = SqliteTableStore::open(path(), LockMode::Shared);
    EXPECT_EQ(table->readRow(1), (QVariantList{1, 5, "abc"}));
    const QString damaged = path() + " is damaged: ";
    expectError([&] { table->readRow(2); },
                damaged + "70000 is not a valid value for field 'Kol'. The allowed range is -32768 to 32767");
    expectError([&] { table->readRow(3); }, damaged + "field 'Kol' holds a value of another type");
    expectError([&] { table->readRow(4); }, damaged + "Value too long for field 'Name': 4 characters, at most 3");
    const qint64 added = table->insertRow({5, -5, "xyz"});
    EXPECT_EQ(table->readRow(added), (QVariantList{5, -5, "xyz"}));
}

// --- Plain SQLite ----------------------------------------------------------------------

TEST_F(TableFiles, FileIsSoundAndReadableForPlainSqlite)
{
    {
        // An exclusive opening is needed for addIndex. The scope then closes it, so the plain
        // connection reads a finished file.
        auto table = createAndOpen(LockMode::Exclusive);
        table->insertRow(row(1, "Аспирин", 3, 4, 9.99));
        table->insertRow(row(2, "ёж"));
        table->addIndex({"ByName", "Nazvan", IndexOption::CaseInsensitive});
        table->setPassword("x", SqliteTableStore::HashCost::Minimal);
    }
    EXPECT_TRUE(SqliteTableStore::exists(path()));
    PlainSqlite plain(path(), SQLITE_OPEN_READONLY);
    // The integrity check compares indexes with their rows and has to work here without any
    // function or collation of ours. That holds because text order is kept in stored key columns
    // and not in a custom collation.
    EXPECT_EQ(plain.column("PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(plain.rows("SELECT Id, Nazvan, Kol, Kod, Cena FROM data ORDER BY Id"),
              (QStringList{"1|Аспирин|3|4|9.99", "2|ёж|||"}));
    // The condition on sql leaves out the indexes that SQLite makes by itself for UNIQUE and
    // PRIMARY KEY columns, as those have no SQL text. What remains are the table's own two.
    EXPECT_EQ(plain.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              (QStringList{"ix$ByName", "pk$"}));
    EXPECT_EQ(plain.column("SELECT name FROM fields ORDER BY position"),
              (QStringList{"Id", "Nazvan", "Kol", "Kod", "Cena"}));
}

// --- Indexes ----------------------------------------------------------------------------

TEST_F(TableFiles, IndexChangesNeedAnExclusiveOpening)
{
    // Opened shared on purpose. Both changes must be refused with the same message, and the list
    // read afterwards must still hold the primary key that deleteIndex was asked to drop.
    auto table = createAndOpen(LockMode::Shared);
    const QString expected = "Table is not open exclusively: " + path();
    expectError([&] { table->addIndex({"ByName", "Nazvan", {}}); }, expected);
    expectError([&] { table->deleteIndex(""); }, expected);
    EXPECT_EQ(table->readIndexDefs(), kPrimaryKey);
}

TEST_F(TableFiles, AddedIndexIsARealSqliteIndexAndIsListed)
{
    auto table = createAndOpen(LockMode::Exclusive);
    table->insertRow(row(1, "a"));
    // The index combines a Cyrillic name, two fields and descending order, so the SQL checked
    // below shows each of them: the text field is indexed through its hidden "Nazvan$key" column,
    // the number directly, and DESC is repeated for both.
    const IndexDef byName{"ПоНазванию", "Nazvan;Kol", IndexOption::Descending};
    table->addIndex(byName);
    EXPECT_EQ(table->readIndexDefs(), (IndexDefList{kPrimaryKey[0], byName}));

    const PlainSqlite plain(path());
    const QString sql = plain.column("SELECT sql FROM sqlite_master WHERE name = ?", {"ix$ПоНазванию"}).value(0);
    EXPECT_EQ(sql, "CREATE INDEX \"ix$ПоНазванию\" ON data (\"Nazvan$key\" DESC, \"Kol\" DESC)");

    // The name is given in lower case, so names must match without regard to case for Cyrillic
    // letters too. Both the list and the real SQLite index have to be gone afterwards.
    table->deleteIndex("поназванию");
    EXPECT_EQ(table->readIndexDefs(), kPrimaryKey);
    EXPECT_TRUE(plain.column("SELECT name FROM sqlite_master WHERE name = ?", {"ix$ПоНазванию"}).isEmpty());

    // The primary key can go and come back.
    table->deleteIndex("");
    EXPECT_TRUE(table->readIndexDefs().isEmpty());
    table->addIndex({"", "Id", IndexOption::Primary});
    EXPECT_EQ(table->readIndexDefs(), kPrimaryKey);
}

// The list is kept between reads while the file stays as it was; a change through another
// connection (another program writing past the locks) shows at the next read, and so does
// one to the rows alone, which leaves the list as it is.
TEST_F(TableFiles, TheIndexListFollowsChangesMadeThroughAnotherConnection)
{
    auto table = createAndOpen(LockMode::Shared);
    ASSERT_EQ(table->readIndexDefs(), kPrimaryKey);
    const PlainSqlite plain(path());
    // Two steps are needed because an index lives in two places: the SQLite index itself and its
    // entry in the indexes table. An entry holds the name, the fields, the options as a number and
    // the SQL name.
    plain.column("CREATE INDEX \"ix$ByKol\" ON data (\"Kol\")");
    plain.column("INSERT INTO indexes VALUES ('ByKol', 'Kol', 0, 'ix$ByKol')");
    const IndexDef byKol{"ByKol", "Kol", {}};
    EXPECT_EQ(table->readIndexDefs(), (IndexDefList{kPrimaryKey[0], byKol}));

    // A change to a row alters the file but not the index list, so the list read after it has to
    // come out the same, whether it was kept or read anew.
    plain.column("INSERT INTO data (\"Id\") VALUES (7)");
    EXPECT_EQ(table->readIndexDefs(), (IndexDefList{kPrimaryKey[0], byKol}));
    plain.column("DROP INDEX \"ix$ByKol\"");
    plain.column("DELETE FROM indexes WHERE sql_name = 'ix$ByKol'");
    EXPECT_EQ(table->readIndexDefs(), kPrimaryKey);
}

TEST_F(TableFiles, BadIndexChangesAreRefusedAndChangeNothing)
{
    // Rows 1 and 3 share the name "Бинт", which makes the attempt at a unique index fail after its
    // definition has been accepted. Row 2 differs in case and is no duplicate for an index that
    // respects case.
    auto table = createAndOpen(LockMode::Exclusive, {kPrimaryKey[0], {"ByName", "Nazvan", {}}});
    table->insertRow(row(1, "Бинт"));
    table->insertRow(row(2, "бинт"));
    table->insertRow(row(3, "Бинт"));
    const IndexDefList before = table->readIndexDefs();
    const PlainSqlite plain(path());
    const QString indexesSql = "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name";
    // The real indexes are recorded beside the store's own list, because a failed change could
    // leave the two apart, for example with a SQLite index that the list does not know.
    const QStringList sqliteBefore = plain.column(indexesSql);

    struct Case {
        IndexDef index;
        const char* error;
    };
    // "BYNAME" collides with "ByName" because index names ignore case. The fields text " ; " holds
    // nothing but a separator and blanks, so it counts as no fields at all.
    const Case cases[] = {
        {{"ByKol", "Kol;Nope", {}}, "Unknown field 'Nope' in index 'ByKol'"},
        {{"BYNAME", "Kol", {}}, "Index already exists: BYNAME"},
        {{"Second", "Kod", IndexOption::Primary}, "The table already has a primary key"},
        {{"Empty", " ; ", {}}, "No fields given for index 'Empty'"},
        {{"Unique", "Nazvan", IndexOption::Unique}, "Key violation: rows share a key of the unique index 'Unique'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        expectError([&] { table->addIndex(c.index); }, c.error);
    }
    expectError([&] { table->deleteIndex("Nope"); }, "Index not found: Nope");
    EXPECT_EQ(table->readIndexDefs(), before);
    EXPECT_EQ(plain.column(indexesSql), sqliteBefore);
}

// --- Order and conditions ---------------------------------------------------------------

TEST_F(TableFiles, TextOrderIsRussian)
{
    auto table = createAndOpen(LockMode::Shared, {kPrimaryKey[0], {"ByName", "Nazvan", {}}});
    const QStringList shuffled{"жук", "Ёж", "Ель", "еж", "яблоко", "ёж", "Еж", "Apple", "ель", "абрикос", "10"};
    for (int i = 0; i < shuffled.size(); ++i)
        table->insertRow(row(i, shuffled[i]));

    SqliteTableStore::RowQuery query;
    query.orderFields = {1};
    // Letters count first, then ё against е, then case with the small letter ahead. So "ёж" comes
    // before "ель", because ж precedes л and ё is at first taken as е, yet it follows both "еж"
    // and "Еж", from which it differs by more than case.
    const QStringList ascending{"10", "Apple", "абрикос", "еж", "Еж", "ёж", "Ёж", "ель", "Ель", "жук", "яблоко"};
    EXPECT_EQ(names(*table, query), ascending);

    // All the names have different keys when case counts, so the descending order is the exact
    // reverse, with no ties to settle.
    query.descending = true;
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names(*table, query), descending);

    // Ignoring case, equal keys keep row id order ("Ёж" went in before "ёж").
    query.descending = false;
    // Ties fall back to the order of insertion: "еж" went in as number 3 and "Еж" as 6, "Ель" as 2
    // and "ель" as 8. The letter ё still keeps its two words behind those with е.
    query.caseInsensitive = true;
    EXPECT_EQ(names(*table, query),
              (QStringList{"10", "Apple", "абрикос", "еж", "Еж", "Ёж", "ёж", "Ель", "ель", "жук", "яблоко"}));
}

TEST_F(TableFiles, TextConditionsCompareKeysInTheAskedCaseMode)
{
    auto table = createAndOpen();
    // The row count before each insert serves as the key, so the Ids run from 0 to 4. The expected
    // lists are in this order because the query asks for none.
    for (const char* name : {"Еж", "еж", "ёж", "Ежи", "ЕЖ"})
        table->insertRow(row(int(table->rowCount()), name));
    struct Case {
        bool caseInsensitive;
        QStringList expected;
    };
    // Ignoring case widens the match to "еж" and "ЕЖ" but not to "ёж", as ё stays a different
    // letter. "Ежи" is left out in both modes because a condition compares the whole text and not
    // its beginning.
    const Case cases[] = {
        {false, {"Еж"}},
        {true, {"Еж", "еж", "ЕЖ"}},
    };
    for (const Case& c : cases) {
        SqliteTableStore::RowQuery query;
        query.range = {{1, QStringLiteral("Еж"), c.caseInsensitive}};
        EXPECT_EQ(names(*table, query), c.expected) << "case-insensitive: " << c.caseInsensitive;
    }
}

TEST_F(TableFiles, RangeFilterAndExtraConditionsAllHold)
{
    auto table = createAndOpen();
    table->insertRow(row(1, "Аспирин", 1, 0, 5.0));
    table->insertRow(row(2, "Бинт", 1, 0, 15.0));
    table->insertRow(row(3, "Вата", 2, 0, 25.0));
    table->insertRow(row(4, "Йод", 1, 0, 35.0));
    table->insertRow(row(5, "Зелёнка", 1, QVariant(), 45.0));

    // The field is written "nazvan" here, so field names in a filter match without regard to case.
    const auto filter = engine::FilterExpression::parse("Cena >= 10 and nazvan < 'Ж'");
    SqliteTableStore::RowQuery query;
    query.orderFields = {4};
    query.descending = true;
    // Kol = 1 leaves out "Вата". Of the other four, Cena >= 10 drops "Аспирин" with 5.0, and names
    // before "Ж" drop "Йод" and "Зелёнка", so "Бинт" alone passes both the range and the filter.
    query.range = {{2, 1}};
    // The query holds a pointer and does not own the filter, so the filter must outlive every use
    // of the query; it is set to nullptr again below to switch filtering off.
    query.filter = &filter;
    EXPECT_EQ(names(*table, query), (QStringList{"Бинт"}));

    query.filter = nullptr;
    EXPECT_EQ(names(*table, query), (QStringList{"Зелёнка", "Йод", "Бинт", "Аспирин"}));
    const auto first = [&](const std::vector<SqliteTableStore::Condition>& extra) {
        const std::optional<qint64> id = table->selectFirst(query, extra);
        return id ? table->readRow(*id).at(1).toString() : QStringLiteral("<none>");
    };
    EXPECT_EQ(first({}), "Зелёнка");
    // A null value in a condition has to match rows where the field is null, which an SQL "= NULL"
    // would not do. "Зелёнка" is the one row with a null Kod; asking for 0 instead skips it and
    // gives "Йод", the dearest of the rest.
    EXPECT_EQ(first({{3, QVariant()}}), "Зелёнка");
    EXPECT_EQ(first({{3, 0}}), "Йод");
    EXPECT_EQ(first({{1, QStringLiteral("Вата")}}), "<none>");  // not in the range

    // Parsing accepts the expression because it knows no table yet. The unknown field comes to
    // light when the query is built against this table's fields.
    const auto badFilter = engine::FilterExpression::parse("Nope = 1");
    query.filter = &badFilter;
    expectError([&] { table->selectRowIds(query); }, "Field 'Nope' not found");
}

TEST_F(TableFiles, IndexedOrderNeedsNoSortStep)
{
    struct Case {
        const char* what;
        IndexDef index;
        std::vector<int> orderFields;
        bool descending;
        bool caseInsensitive;
        std::vector<SqliteTableStore::Condition> range;
    };
    // Each index is paired with a query of the same fields, direction and case mode. In the last
    // case Kol is fixed to 3 by the range, and the index on Kol and Nazvan then delivers the names
    // already in order.
    const Case cases[] = {
        {"text ascending", {"ByName", "Nazvan", {}}, {1}, false, false, {}},
        {"text ignoring case", {"ByName", "Nazvan", IndexOption::CaseInsensitive}, {1}, false, true, {}},
        {"descending", {"ByCena", "Cena", IndexOption::Descending}, {4}, true, false, {}},
        {"two fields within a range", {"ByKolName", "Kol;Nazvan", {}}, {2, 1}, false, false, {{2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creates the table anew in every pass, replacing the one before, so that the index under
        // test is the only one besides the primary key.
        SqliteTableStore::create(path(), kFields, {kPrimaryKey[0], c.index});
        const engine::TableSchema schema(kFields);
        SqliteTableStore::RowQuery query;
        query.orderFields = c.orderFields;
        query.descending = c.descending;
        query.caseInsensitive = c.caseInsensitive;
        query.range = c.range;
        // Builds the SQL for the query without running it, so that its plan can be examined by a
        // plain connection.
        const engine::RowQuerySql sql = engine::RowQuerySql::build(schema, query);
        const QString plan = PlainSqlite(path()).rows("EXPLAIN QUERY PLAN " + sql.sql).join("\n");
        // The index name in the plan shows that the index is used, and the lack of "TEMP B-TREE",
        // SQLite's mark for a separate sort, shows that the rows come out of it in order. Both are
        // needed, since an index can be used for the search alone.
        EXPECT_TRUE(plan.contains("ix$" + c.index.name)) << plan.toStdString();
        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
    }
}

// --- Key violations ---------------------------------------------------------------------

TEST_F(TableFiles, KeyViolationChangesNothing)
{
    auto table = createAndOpen(LockMode::Shared, {kPrimaryKey[0], {"ByName", "Nazvan", IndexOption::Unique}});
    const qint64 first = table->insertRow(row(1, "Бинт"));
    const qint64 second = table->insertRow(row(2, "бинт"));  // another key when case counts

    expectError([&] { table->insertRow(row(1, "Вата")); }, "Key violation");
    expectError([&] { table->insertRow(row(3, "Бинт")); }, "Key violation");
    // Id 1 belongs to the first row, so the update breaks the primary key. The next one moves to
    // the free Id 5 but takes a name already in use: the whole update must fail, and the row must
    // keep Id 2 as well.
    expectError([&] { table->updateRow(second, {{0, 1}}); }, "Key violation");
    expectError([&] { table->updateRow(second, {{0, 5}, {1, QStringLiteral("Бинт")}}); }, "Key violation");
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->readRow(first), row(1, "Бинт"));
    EXPECT_EQ(table->readRow(second), row(2, "бинт"));
}

TEST_F(TableFiles, CaseInsensitiveUniqueIndexRefusesTextDifferingInCase)
{
    // Uniqueness is judged by the key that ignores case, so "БИНТ" collides with "Бинт". The words
    // with ё and е stay apart, because ignoring case does not make those letters equal.
    auto table = createAndOpen(LockMode::Shared,
                               {kPrimaryKey[0], {"ByName", "Nazvan", IndexOption::Unique | IndexOption::CaseInsensitive}});
    table->insertRow(row(1, "Бинт"));
    table->insertRow(row(2, "Бинт ёж"));
    table->insertRow(row(3, "Бинт еж"));  // ё still counts
    expectError([&] { table->insertRow(row(4, "БИНТ")); }, "Key violation");
    EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(TableFiles, InsertRowsKeepsTheRowsBeforeTheFailingOne)
{
    auto table = createAndOpen();
    table->insertRow(row(1, "first"));
    // The third row repeats Id 1 and stops the batch. The two rows before it stay, and the row
    // with Id 4 behind it is not inserted although its key is free.
    expectError([&] { table->insertRows({row(2, "a"), row(3, "b"), row(1, "dup"), row(4, "c")}); }, "Key violation");
    SqliteTableStore::RowQuery query;
    EXPECT_EQ(names(*table, query), (QStringList{"first", "a", "b"}));
    // Committed: another connection sees them.
    EXPECT_EQ(SqliteTableStore::open(path(), LockMode::Shared)->rowCount(), 3);
}

// --- Creating and removing ----------------------------------------------------------------

TEST_F(TableFiles, CreateReplacesAnExistingTable)
{
    {
        // The scope closes the table, because create refuses to replace one that is in use, as the
        // end of this test shows.
        auto table = createAndOpen();
        table->insertRow(row(1, "old"));
    }
    const QList<FieldDef> other{{"Цена_1", FieldType::Money}, {"_note", FieldType::Text, 5}};
    SqliteTableStore::create(path(), other, {});
    const auto table = SqliteTableStore::open(path(), LockMode::Shared);
    EXPECT_EQ(table->fields(), other);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(table->readIndexDefs().isEmpty());
    // The name is looked up without regard to case, for Cyrillic letters too. The result is the
    // field's position, or -1 for a name the new layout no longer has.
    EXPECT_EQ(table->fieldIndex("цена_1"), 0);
    EXPECT_EQ(table->fieldIndex("Nazvan"), -1);
    // A table in use is not replaced.
    expectLockedByThisProcess([&] { SqliteTableStore::create(path(), kFields, kPrimaryKey); }, path());
    // The refused creation must not have touched the table; the fields are still those of the
    // replacement.
    EXPECT_EQ(table->fields(), other);
}

TEST_F(TableFiles, ATableCreatedThroughALinkToNothingIsMadeAtTheLinksTarget)
{
    // Links in the folder "a" leading, one way or another, to "b/real.db", not there yet.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> links;  // link, its target
    };
    const QString target = path("b/real.db");
    // The text of a relative link counts from the folder that holds the link, so "../b/real.db" in
    // "a" leads to "b/real.db". In the last case the folder itself is reached through a link,
    // "blink", so more than the last part of the path has to be resolved.
    const Case cases[] = {
        {"an absolute link", {{"a/t.db", target}}},
        {"a relative link", {{"a/t.db", "../b/real.db"}}},
        {"a link to a link", {{"a/t.db", "hop.db"}, {"a/hop.db", target}}},
        {"a link through a linked folder", {{"a/t.db", path("blink/real.db")}, {"blink", path("b")}}},
    };
    ASSERT_TRUE(QDir(dir_.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("b"));
    const QString link = path("a/t.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, pointsTo] : c.links)
            ASSERT_EQ(::symlink(QFile::encodeName(pointsTo).constData(), QFile::encodeName(path(name)).constData()), 0);

        // If the new file were simply put in place of the name given, the link would be replaced
        // by a table and nothing would appear at its target. The link must therefore still be a
        // link, with the table and its lock file together in "b".
        SqliteTableStore::create(link, kFields, kPrimaryKey, {row(1, "Аспирин")}, QString(), SqliteTableStore::HashCost::Minimal);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files).join(", "), QStringLiteral("real.db, real.db.lck"));
        {
            // The link and its target have to share one lock file. If each name had its own, the
            // same table could be opened exclusively under one and shared under the other.
            const auto table = SqliteTableStore::open(link, LockMode::Exclusive);
            EXPECT_EQ(table->rowCount(), 1);
            expectLockedByThisProcess([&] { SqliteTableStore::open(target, LockMode::Shared); }, target);
        }
        // Clears both folders for the next case, which uses the same names. QDir::System is needed
        // because Qt lists broken links only with that filter. "blink" lies outside the two
        // folders and is removed by itself; removing it deletes the link, not the folder it leads
        // to.
        for (const QString& folder : {path("a"), path("b")}) {
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden))
                ASSERT_TRUE(QFile::remove(file.filePath()));
        }
        QFile::remove(path("blink"));
    }

    // A loop of links leads nowhere, and is left as it is.
    ASSERT_EQ(::symlink("u.db", QFile::encodeName(link).constData()), 0);
    // The two links point at each other, t.db to u.db and back, so following them never ends and
    // the system gives up with the error quoted below.
    ASSERT_EQ(::symlink("t.db", QFile::encodeName(path("a/u.db")).constData()), 0);
    expectError([&] { SqliteTableStore::create(link, kFields, kPrimaryKey); },
                "Cannot follow the symbolic link " + link + ": Too many levels of symbolic links");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::System).join(", "), QStringLiteral("t.db, u.db"));
}

TEST_F(TableFiles, BadLayoutsAreRefusedWithoutAFile)
{
    const FieldDef id{"Id", FieldType::Int32};
    struct Case {
        QList<FieldDef> fields;
        IndexDefList indexes;
        const char* error;
    };
    // The names are refused because of what they would do as SQL columns: "a$key" would be taken
    // for the hidden sort key column of a field "a", and a quote would end the quoted name.
    // Duplicates are found without regard to case, in Latin and Cyrillic alike, for both fields
    // and indexes.
    const Case cases[] = {
        {{}, {}, "A table needs at least one field"},
        {{{"1abc", FieldType::Int32}}, {}, "Invalid field name: '1abc'"},
        {{{"a b", FieldType::Int32}}, {}, "Invalid field name: 'a b'"},
        {{{"a$key", FieldType::Int32}}, {}, "Invalid field name: 'a$key'"},
        {{{"a\"b", FieldType::Int32}}, {}, "Invalid field name: 'a\"b'"},
        {{{"", FieldType::Int32}}, {}, "Invalid field name: ''"},
        {{id, {"ID", FieldType::Text, 5}}, {}, "Duplicate field name: 'ID'"},
        {{{"Цена", FieldType::Money}, {"ЦЕНА", FieldType::Money}}, {}, "Duplicate field name: 'ЦЕНА'"},
        {{{"Name", FieldType::Text, 0}}, {}, "Text field 'Name' needs a size"},
        {{id}, {{"", "Nope", IndexOption::Primary}}, "Unknown field 'Nope' in the primary key"},
        {{id}, {{"", "Id", IndexOption::Primary}, {"", "Id", {}}}, "A table can have only one primary key"},
        {{id}, {{"A", "Id", {}}, {"a", "Id", {}}}, "Index already exists: a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        expectError([&] { SqliteTableStore::create(path(), c.fields, c.indexes); }, c.error);
    }
    // The layout has to be checked before anything is written: neither a table, nor a half-built
    // copy, nor a lock file may be left.
    EXPECT_TRUE(filesInDir().isEmpty()) << filesInDir().join(", ").toStdString();
}

TEST_F(TableFiles, RemoveDeletesEveryFileOfTheTable)
{
    SqliteTableStore::create(path(), kFields, kPrimaryKey);
    // A second table in the same folder shows that removal goes by the exact table name and leaves
    // its neighbours' files alone.
    SqliteTableStore::create(path("other.db"), kFields, kPrimaryKey);
    SqliteTableStore::open(path(), LockMode::Shared)->insertRow(row(1, "a"));  // leaves its lock file
    writeBytes(path() + "-journal", QByteArray());                       // as a crash would
    {
        const auto open = SqliteTableStore::open(path(), LockMode::Shared);
        // The lock belongs to this same process, and even so the removal is refused and the table
        // stays.
        expectLockedByThisProcess([&] { SqliteTableStore::remove(path()); }, path());
        EXPECT_TRUE(SqliteTableStore::exists(path()));
    }
    SqliteTableStore::remove(path());
    EXPECT_FALSE(SqliteTableStore::exists(path()));
    // The table, its lock file and its journal are all gone. The neighbour keeps both of its
    // files; it was created and never opened, so creation alone leaves a lock file too.
    EXPECT_EQ(filesInDir(), (QStringList{"other.db", "other.db.lck"}));
}

// --- Protection -------------------------------------------------------------------------

TEST_F(TableFiles, PasswordIsCheckedAndNeverStored)
{
    const QString password = QStringLiteral("Секрет-42");
    {
        auto table = createAndOpen();
        EXPECT_FALSE(table->isProtected());
        // An unprotected table accepts whatever is offered as its password, so callers need not
        // ask isProtected first.
        EXPECT_TRUE(table->checkPassword("anything"));
        table->setPassword(password, SqliteTableStore::HashCost::Minimal);
        table->insertRow(row(1, "a"));
    }
    {
        auto table = SqliteTableStore::open(path(), LockMode::Shared);
        EXPECT_TRUE(table->isProtected());
        EXPECT_TRUE(table->checkPassword(password));
        // Near misses: another case, one character short and a blank added at the end. None of
        // them may be accepted through trimming, cutting or folding the text.
        for (const char* wrong : {"секрет-42", "Секрет-4", "Секрет-42 ", ""})
            EXPECT_FALSE(table->checkPassword(QString::fromUtf8(wrong))) << wrong;
    }
    const QByteArray bytes = fileBytes(path());
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
    // Looks for the password in both forms it has in memory, UTF-8 above and here the UTF-16 of
    // QString, where each unit takes two bytes. What the file holds instead is an Argon2id hash
    // string, with its cost parameters in plain text.
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)));
    EXPECT_TRUE(bytes.contains("$argon2id$v=19$m=8,t=1,"));

    auto table = SqliteTableStore::open(path(), LockMode::Shared);
    table->setPassword("");
    EXPECT_FALSE(table->isProtected());
}

TEST_F(TableFiles, InteractiveCostUsesTheInteractiveLimits)
{
    auto table = createAndOpen();
    table->setPassword("p", SqliteTableStore::HashCost::Interactive);
    EXPECT_TRUE(table->checkPassword("p"));
    // The cost is written into the stored hash: m is the memory in KiB, so 65536 stands for 64
    // MiB, and t is the number of passes. Reading it from the file shows which cost was really
    // used; the minimal one in the test above has 8 KiB and a single pass.
    EXPECT_TRUE(fileBytes(path()).contains("$argon2id$v=19$m=65536,t=2,"));
}

}  // namespace
