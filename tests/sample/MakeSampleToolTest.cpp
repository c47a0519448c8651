/*
 * Runs the tool that makes the sample tables as a separate process and checks what it reports and
 * leaves on disk. The fixture gives each test a temporary folder of its own; run() starts the tool
 * with the given arguments and returns its exit status and both output streams. After a successful
 * run the tables are opened through the engine, to see that they hold rows and accept the password
 * from the password file. The failing runs are checked for their message, their status and for
 * leaving nothing new or changed.
 */
#include "TableRows.h"
#include "sample/SampleLayouts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using engine::TableStore;
using sampletest::fileMode;

namespace {

// An exitCode of -1 stands for a run that did not end normally, so a crash cannot pass for one of
// the statuses 0, 1 or 2 expected here.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class MakeSampleTool : public ::testing::Test {
protected:
    // The environment variable goes before the path built in, so the same test program can be
    // pointed at tools in another folder. The result is empty when neither is set.
    static QString toolPath() {
        const QString tools = qEnvironmentVariable("LORVAK_TEST_TOOLS");
        if (!tools.isEmpty())
            return tools + "/lorvak-make-sample";
#ifdef LORVAK_MAKE_SAMPLE
        return QString::fromUtf8(LORVAK_MAKE_SAMPLE);
#else
        return QString();
#endif
    }

    ToolRun run(const QStringList& args) {
        const QString tool = toolPath();
        // run() returns a value, so it cannot use an ASSERT; the failure is recorded and the run
        // goes on.
        if (tool.isEmpty())
            ADD_FAILURE() << "the tool's path is unknown: set LORVAK_TEST_TOOLS";
        QProcess process;
        process.start(tool, args);
        // The limit is in milliseconds: a tool still running after a minute fails the test.
        EXPECT_TRUE(process.waitForFinished(60000)) << process.errorString().toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Every sample table is in `directory` and accepts `password`.
    void expectTablesProtectedBy(const QString& directory, const QString& password) {
        // Goes by the list of layouts, so a table added there is checked without a change here.
        for (const sample::TableLayout& layout : sample::sampleLayouts()) {
            SCOPED_TRACE(layout.fileName.toStdString());
            const auto table = engine::tableAt(directory + "/" + layout.fileName).open(TableStore::LockMode::Shared);
            EXPECT_TRUE(table->checkPassword(password));
            EXPECT_GT(table->rowCount(), 0);
        }
    }

    // Must stay above db and passwordFile, which are built from its path: members are initialised
    // in the order of their declaration. Neither of the two exists yet, so the tool has to create
    // them.
    QTemporaryDir dir;
    const QString db = dir.path() + "/db";
    const QString passwordFile = dir.path() + "/password";
};

TEST_F(MakeSampleTool, WritesAGeneratedPasswordIntoANewPrivateFile) {
    const ToolRun result = run({db, "--password-file", passwordFile, "--fast-hash"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "");  // the password goes only into the file

    EXPECT_EQ(fileMode(passwordFile), 0600);
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds six lowercase letters and a line break; the break is not part of the password
    // and is trimmed off before the tables are tried.
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(QRegularExpression("^[a-z]{6}\n$").match(text).hasMatch()) << text.toStdString();
    expectTablesProtectedBy(db, text.trimmed());
}

TEST_F(MakeSampleTool, UsesThePasswordOfAnExistingFile) {
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The password is the first line without its line ending, here a Windows one: neither the \r
    // nor the second line may become part of it.
    file.write("secret\r\nignored\n");
    file.close();

    // The options stand before the directory here, which must work as well as after it.
    const ToolRun result = run({"--fast-hash", "--password-file", passwordFile, db});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "");
    expectTablesProtectedBy(db, "secret");
}

TEST_F(MakeSampleTool, RefusesAFolderHoldingAnyOfItsTablesUnlessToldToReplaceThem) {
    ASSERT_EQ(run({db, "--password-file", passwordFile, "--fast-hash"}).exitCode, 0);
    const QString categories = db + "/kategorii.db";
    // An added row marks the table as changed since it was made; its count shows later whether the
    // tool wrote over it.
    engine::tableAt(categories).open(TableStore::LockMode::Shared)->insertRow({99, "Добавлена в программе"});
    const std::size_t withTheUsersRow = sampletest::readAllRows(categories).size();

    const struct {
        const char* what;
        QStringList removed;
        const char* named;
    } cases[] = {
        {"all five", {}, "already holds kategorii.db, lek_list.DB, sklad.db, ap_users.DB, countries.DB: give --replace to replace them"},
        {"one of them", {"lek_list.DB", "sklad.db", "ap_users.DB", "countries.DB"}, "already holds kategorii.db: give --replace to replace it"},
    };
    // The cases share one folder and their order matters: the first needs all five tables, the
    // second removes four and leaves kategorii.db.
    for (const auto& c : cases) {
        for (const QString& name : c.removed) {
            if (engine::tableAt(db + "/" + name).exists())
                engine::tableAt(db + "/" + name).remove();
        }
        const QString newPasswordFile = dir.path() + "/new-password";
        const ToolRun result = run({db, "--password-file", newPasswordFile, "--fast-hash"});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_TRUE(result.err.contains(db + " " + c.named)) << c.what << ": " << result.err.toStdString();
        EXPECT_EQ(sampletest::readAllRows(categories).size(), withTheUsersRow) << c.what;
        EXPECT_FALSE(QFileInfo::exists(newPasswordFile)) << c.what;  // nothing made on the way
    }

    const ToolRun replaced = run({db, "--password-file", passwordFile, "--replace", "--fast-hash"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    // One row fewer than before: the added one is gone, so the table was made anew.
    EXPECT_EQ(sampletest::readAllRows(categories).size(), withTheUsersRow - 1);
    // The password file is left from the first run, so the replacing run takes its password from
    // there, and the new tables must accept it.
    expectTablesProtectedBy(db, QString::fromUtf8([&] {
                                    QFile file(passwordFile);
                                    file.open(QIODevice::ReadOnly);
                                    return file.readLine().trimmed();
                                }()));
}

// A wrong command line exits 2 naming what is wrong; a failure to make the sample exits 1.
TEST_F(MakeSampleTool, FailsWithAMessageAndItsExitStatus) {
    // An ordinary file, under which no directory can be made.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile empty(dir.path() + "/empty");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    const struct {
        const char* what;
        QStringList args;
        QString expectedInMessage;
        int exitCode;
    } cases[] = {
        {"no directory", {"--fast-hash"}, "missing DIRECTORY", 2},
        {"no password file", {db, "--fast-hash"}, "missing --password-file", 2},
        {"two directories", {db, db + "2"}, "unexpected argument " + db + "2", 2},
        {"unknown option", {db, "--password", "x"}, "unknown option --password", 2},
        {"password file without a name", {db, "--password-file"}, "--password-file needs a value", 2},
        {"directory under a file", {blocker.fileName() + "/db", "--password-file", passwordFile, "--fast-hash"}, "Cannot create the directory", 1},
        {"empty password file", {db, "--password-file", empty.fileName(), "--fast-hash"}, "holds no password", 1},
        {"password file in a missing folder", {db, "--password-file", dir.path() + "/no/pw"}, "Cannot create the password file", 1},
    };
    for (const auto& c : cases) {
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        // The usage text belongs to a wrong command line and must be absent when the arguments
        // were right but the work failed.
        EXPECT_EQ(result.err.contains("usage: lorvak-make-sample"), c.exitCode == 2) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_TRUE(result.err.contains(c.expectedInMessage)) << c.what << ": " << result.err.toStdString();
    }
    // Several of these runs name db as their directory; each has to fail before creating it.
    EXPECT_FALSE(QFileInfo::exists(db));
}

}  // namespace
