/*
 * Checks which files stay beside a table when its creation is killed, fails or is still under way.
 * The fixture can start a separate builder program and kill it as soon as its ".new" file has
 * content; the tests then open or create the table and compare the full file list of the folder.
 * The lock on the ".lck" file separates the cases: a ".new" file left by a dead creator goes at
 * the next opening, while one whose creation lock is held stays.
 */
#include "EngineFixture.h"
#include "engine/storage/sqlite/SqliteTableStore.h"

#include "engine/storage/sqlite/FileLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// Files of the folder, hidden ones too.
QStringList filesIn(const QString& directory)
{
    // Sorting by name gives the fixed order that the comparisons with whole lists below rely on.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class TableFileLeftovers : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.path() + "/lek_copy.db";
    const std::vector<QVariantList> stored = {{1, "Анальгетики"}, {2, "Витамины"}};

    void createStored() { SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")}, stored, {}, SqliteTableStore::HashCost::Minimal); }

    std::vector<QVariantList> rowsOf(const QString& file) const
    {
        const auto table = SqliteTableStore::open(file, SqliteTableStore::LockMode::Shared);
        std::vector<QVariantList> rows;
        for (const qint64 id : table->selectRowIds({}))
            rows.push_back(table->readRow(id));
        return rows;
    }

    // Starts table_builder on the table and kills it once its half-built file is there.
    // False when the creation ended before it could be killed.
    bool killCreationOnItsWay()
    {
        const QByteArray table = QFile::encodeName(path);
        const pid_t builder = ::fork();
        if (builder == 0) {
            ::execl(LORVAK_TABLE_BUILDER, "table_builder", table.constData(), "400000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QElapsedTimer waited;
        waited.start();
        const QFileInfo building(path + ".new");
        // A new QFileInfo is made in each turn because one object keeps the size it read first.
        // Waiting for a size above zero, not mere existence, means the kill comes after writing
        // has begun; 30 seconds bound the wait.
        while (!(QFileInfo(building.filePath()).size() > 0) && waited.elapsed() < 30000) {
            int status = 0;
            // Getting the builder's pid here means it has ended by itself and is already reaped,
            // so there is no process left to kill or wait for.
            if (::waitpid(builder, &status, WNOHANG) == builder)
                return false;
            QThread::usleep(200);
        }
        ::kill(builder, SIGKILL);
        ::waitpid(builder, nullptr, 0);
        // The builder may have finished between the last look and the signal. Its ".new" file is
        // then gone, and the caller learns that nothing half-built was left.
        return QFileInfo::exists(building.filePath());
    }
};

TEST_F(TableFileLeftovers, AKilledCreationLeavesItsHalfBuiltFileOnlyUntilTheTableIsNextOpened)
{
    // Replacing a table: the old one stays whole, and opening it removes the half-built file.
    createStored();
    ASSERT_TRUE(killCreationOnItsWay());
    EXPECT_EQ(rowsOf(path), stored);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"lek_copy.db", "lek_copy.db.lck"}));

    // Creating a new one: no table, and trying to open it removes every file the creation left.
    SqliteTableStore::remove(path);
    ASSERT_TRUE(killCreationOnItsWay());
    EXPECT_EQ(errorOf([&] { SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared); }), "Table does not exist: " + path);
    EXPECT_EQ(filesIn(dir.path()), QStringList{});

    createStored();  // and the name is free for a new table
    EXPECT_EQ(rowsOf(path), stored);
}

TEST_F(TableFileLeftovers, AFailedCreationOfANewTableLeavesNoFileAtAll)
{
    const struct {
        const char* what;
        std::vector<QVariantList> rows;
        const char* error;
    } cases[] = {
        {"key violation", {{7, "x"}, {7, "y"}}, "Key violation"},
        {"value that does not fit", {{7, QString(300, u'x')}}, ""},
    };
    for (const auto& c : cases) {
        const QString error = errorOf([&] {
            SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")}, c.rows, {}, SqliteTableStore::HashCost::Minimal);
        });
        EXPECT_NE(error, "<no EngineError>") << c.what;
        EXPECT_TRUE(error.contains(c.error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(filesIn(dir.path()), QStringList{}) << c.what;
    }
    // Replacing a table that is there keeps its lock file with it.
    createStored();
    EXPECT_NE(errorOf([&] {
                  SqliteTableStore::create(path, categoryFields(), {primaryKey("Id_kategor")}, {{7, "x"}, {7, "y"}}, {},
                                    SqliteTableStore::HashCost::Minimal);
              }),
              "<no EngineError>");
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"lek_copy.db", "lek_copy.db.lck"}));
    EXPECT_EQ(rowsOf(path), stored);
}

TEST_F(TableFileLeftovers, ACreationInProgressKeepsItsFilesWhenSomeoneLooksForTheTable)
{
    // The test plays the running creation by holding the exclusive lock itself. The lock object
    // has to live to the end of the test: once it is released, the ".new" file would look like a
    // leftover, and opening the table removes those.
    const auto creating = engine::FileLock::tryLock(path + ".lck", engine::FileLock::Mode::Exclusive);
    ASSERT_TRUE(creating);
    QFile building(path + ".new");
    ASSERT_TRUE(building.open(QIODevice::WriteOnly));
    building.write("half");
    building.close();

    EXPECT_EQ(errorOf([&] { SqliteTableStore::open(path, SqliteTableStore::LockMode::Shared); }), "Table does not exist: " + path);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"lek_copy.db.lck", "lek_copy.db.new"}));
}

}  // namespace
