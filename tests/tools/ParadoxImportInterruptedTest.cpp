#include "ParadoxWriter.h"
#include "ToolRun.h"

#include "engine/Stores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

extern "C" {
#include <paradox.h>
}

using engine::TableStore;
using namespace toolstest;

namespace {

const QStringList tableNames = {"big.db", "kategorii.db", "lek_list.DB"};

// A folder import with --replace, killed or failed on its way: the alias folder holds the old
// set of tables or the new one, and the next import finishes or undoes what was left.
class InterruptedImport : public ::testing::Test {
protected:
    // The three tables of a source folder, every row's text saying which set it is of. The
    // first and the last are big, so that kills come while either is written.
    static void writeSet(const QString& folder, const QString& set, int bigRows = 10)
    {
        QDir().mkpath(folder);
        std::vector<QVariantList> big;
        for (int i = 1; i <= bigRows; ++i)
            big.push_back({i, set + QStringLiteral(" строка %1").arg(i)});
        writeParadoxTable(folder + "/big.db", {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 30}}, big, {.primaryKeyFields = 1});
        writeParadoxTable(folder + "/kategorii.db", {{"Id_kategor", pxfShort, 2}, {"Kategor", pxfAlpha, 30}},
                          {{1, set}, {2, set + " 2"}}, {.primaryKeyFields = 1});
        writeParadoxTable(folder + "/lek_list.DB", {{"Lek_id", pxfShort, 2}, {"Naimen", pxfAlpha, 40}}, big,
                          {.primaryKeyFields = 1});
    }

    static ToolRun import(const QString& source, const QString& alias)
    {
        return runTool("lorvak-import-paradox", LORVAK_IMPORT_PARADOX, {source, alias, "--replace"});
    }

    // For each table, which set its first row is of ("old", "new"; "none" when it is missing).
    QStringList setsIn(const QString& alias) const
    {
        QStringList sets;
        for (const QString& name : tableNames) {
            if (!engine::tableAt(alias + "/" + name).exists()) {
                sets << "none";
                continue;
            }
            const auto table = engine::tableAt(alias + "/" + name).open(TableStore::LockMode::Shared);
            sets << table->readRow(table->selectRowIds({}).front()).at(1).toString().section(u' ', 0, 0);
        }
        return sets;
    }

    static QStringList entriesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The tables and their lock files, nothing else.
    static QStringList cleanFolder()
    {
        return {"big.db", "big.db.lck", "kategorii.db", "kategorii.db.lck", "lek_list.DB", "lek_list.DB.lck"};
    }

    QTemporaryDir dir;
    const QString oldSource = dir.path() + "/old";
    const QString newSource = dir.path() + "/new";
    const QString alias = dir.path() + "/alias";
};

TEST_F(InterruptedImport, AKilledImportLeavesTheOldSetOrTheNewOneAndTheNextOneCleansUp)
{
    writeSet(oldSource, "old", 20000);
    writeSet(newSource, "new", 20000);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(import(oldSource, alias).exitCode, 0);
    const qint64 fullRun = timer.elapsed();
    ASSERT_EQ(setsIn(alias), (QStringList{"old", "old", "old"}));

    int killedWhileWriting = 0;
    for (int kill = 1; kill <= 10; ++kill) {
        QProcess process;
        process.start(QString(LORVAK_IMPORT_PARADOX), {newSource, alias, "--replace"});
        ASSERT_TRUE(process.waitForStarted());
        // The delays count from the moment the import starts writing beside the old tables, so
        // a slow start on a busy machine does not push every kill before it.
        QElapsedTimer starting;
        starting.start();
        while (!QFileInfo::exists(alias + "/.lorvak-import") && process.state() == QProcess::Running &&
               starting.elapsed() < 30000)
            QThread::msleep(1);
        QThread::msleep(fullRun * (kill - 1) / 8);
        process.kill();
        process.waitForFinished();
        const QStringList sets = setsIn(alias);
        const bool settling = QFileInfo::exists(alias + "/.lorvak-import-complete");
        SCOPED_TRACE(QStringLiteral("kill %1 after %2 ms: %3").arg(kill).arg(fullRun * (kill - 1) / 8).arg(sets.join(u',')).toStdString());
        if (!settling) {
            EXPECT_TRUE(sets == QStringList({"old", "old", "old"}) || sets == QStringList({"new", "new", "new"}));
        }
        std::printf("kill %d after %d of %d ms: %s%s\n", kill, int(fullRun * (kill - 1) / 8), int(fullRun), qPrintable(sets.join(u',')), settling ? " settling" : "");
        if (sets.first() == "old" && QFileInfo::exists(alias + "/.lorvak-import"))
            ++killedWhileWriting;
        if (sets.first() == "new" && !settling)
            break;  // the import got through; the rest would only repeat it
    }
    EXPECT_GT(killedWhileWriting, 0);  // some kills came while the new tables were being written

    const ToolRun next = import(newSource, alias);
    ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(setsIn(alias), (QStringList{"new", "new", "new"}));
    EXPECT_EQ(entriesIn(alias), cleanFolder());
}

TEST_F(InterruptedImport, TheNextImportFinishesACompleteSetAndRemovesAnIncompleteOne)
{
    writeSet(oldSource, "old");
    writeSet(newSource, "new");
    const QString built = dir.path() + "/built";
    ASSERT_EQ(import(newSource, built).exitCode, 0);
    // A source folder with nothing to import: the next run does nothing but deal with what was left.
    const QString nothing = dir.path() + "/nothing";
    QDir().mkpath(nothing);
    QFile bad(nothing + "/bad.db");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.close();

    const struct {
        const char* what;
        QString leftFolder;
        QStringList leftTables;    // copied there from the new set
        QStringList alreadyMoved;  // of the new set, in the alias folder already
        QStringList sets;
        const char* report;
    } cases[] = {
        {"killed while writing", ".lorvak-import", {"kategorii.db"}, {}, {"old", "old", "old"},
         "What an interrupted import had written was removed; the tables it would have replaced are as they were\n"},
        {"killed while putting its tables in place", ".lorvak-import-complete", {"big.db", "kategorii.db"}, {"lek_list.DB"},
         {"new", "new", "new"}, "An interrupted import's tables were put in place: big.db, kategorii.db, lek_list.DB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(alias).removeRecursively();
        ASSERT_EQ(import(oldSource, alias).exitCode, 0);
        const QString left = alias + "/" + c.leftFolder;
        ASSERT_TRUE(QDir().mkpath(left));
        for (const QString& name : c.leftTables)
            ASSERT_TRUE(QFile::copy(built + "/" + name, left + "/" + name));
        QFile half(left + "/lek_list.DB.new");
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write("half written");
        half.close();
        for (const QString& name : c.alreadyMoved) {
            engine::tableAt(alias + "/" + name).remove();
            ASSERT_TRUE(QFile::copy(built + "/" + name, alias + "/" + name));
        }
        QFile list(left + "/tables");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("big.db\nkategorii.db\nlek_list.DB\n");
        list.close();

        const ToolRun next = import(nothing, alias);
        EXPECT_EQ(next.exitCode, 1);  // its own source held no table
        EXPECT_TRUE(next.out.startsWith(c.report)) << next.out.toStdString();
        EXPECT_EQ(setsIn(alias), c.sets);
        EXPECT_EQ(entriesIn(alias), cleanFolder());
    }
}

TEST_F(InterruptedImport, ATableInUseKeepsTheWholeOldSet)
{
    writeSet(oldSource, "old");
    writeSet(newSource, "new");
    ASSERT_EQ(import(oldSource, alias).exitCode, 0);
    {
        const auto inUse = engine::tableAt(alias + "/lek_list.DB").open(TableStore::LockMode::Shared);
        const ToolRun result = import(newSource, alias);
        EXPECT_EQ(result.exitCode, 1);
        // Naming the holder, this test's process.
        EXPECT_TRUE(result.err.contains("lorvak-import-paradox: Table is locked by another user (") &&
                    result.err.endsWith("): " + alias + "/lek_list.DB: no table was put in place\n"))
            << result.err.toStdString();
    }
    EXPECT_EQ(setsIn(alias), (QStringList{"old", "old", "old"}));
    EXPECT_EQ(entriesIn(alias), cleanFolder());
}

}  // namespace

// Two imports into one folder at once: the second is refused while the first is at work, and
// leaves it alone (were the folder's import lock shared, the second would take the first's
// half-written tables for an interrupted import's and remove them).
TEST_F(InterruptedImport, ASecondImportWhileOneIsAtWorkIsRefusedAndTheFirstGoesThrough)
{
    writeSet(oldSource, "old");
    writeSet(newSource, "new", 20000);
    ASSERT_EQ(import(oldSource, alias).exitCode, 0);

    QProcess first;
    first.start(QString(LORVAK_IMPORT_PARADOX), {newSource, alias, "--replace"});
    ASSERT_TRUE(first.waitForStarted());
    QElapsedTimer starting;
    starting.start();
    while (!QFileInfo::exists(alias + "/.lorvak-import") && first.state() == QProcess::Running && starting.elapsed() < 30000)
        QThread::msleep(1);
    // Held still while it writes, so that the second import surely meets it at work.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    const auto atWork = [&] {
        return QFileInfo::exists(alias + "/.lorvak-import") || QFileInfo::exists(alias + "/.lorvak-import-complete");
    };
    const bool writing = atWork();
    const ToolRun second = import(oldSource, alias);
    const bool stillWriting = atWork();
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(writing) << "the first import ended before the second began";

    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Another import into %1 is at work").arg(alias))) << second.err.toStdString();
    EXPECT_TRUE(stillWriting);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(setsIn(alias), (QStringList{"new", "new", "new"}));
    EXPECT_EQ(entriesIn(alias), cleanFolder());
}
