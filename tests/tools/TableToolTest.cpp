/*
 * Runs the table tool's export, import and info commands on a small table and checks exit codes,
 * both outputs, the files written and the rows stored. The fixture builds the table anew for each
 * test from the field, index and row constants below, and the expected CSV text is those same rows
 * written out, so the four must be changed together. Tests reach the table through the engine
 * before and after a run. A store kept open during a run is there on purpose, to make the tool
 * meet a lock.
 */
#include "ToolRun.h"

#include "engine/Stores.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using engine::FieldDef;
using engine::FieldType;
using engine::IndexOption;
using engine::TableStore;
using namespace toolstest;

namespace {

// The bad lines further down lean on these limits: Id is required and 16 bits wide, so an empty
// cell and 40000 are refused, and Name takes 20 characters, so 21 are too many.
const QList<FieldDef> fields = {{"Id", FieldType::Int16, 0, true},
                                {"Name", FieldType::Text, 20, false},
                                {"Price", FieldType::Money, 0, false},
                                {"Qty", FieldType::Int32, 0, false}};
const engine::IndexDefList indexes = {{"", "Id", IndexOption::Primary},
                                      {"ByName", "Name", IndexOption::CaseInsensitive | IndexOption::Descending}};

// Stored out of key order: the export writes them in key order.
const std::vector<QVariantList> rows = {
    {3, "Но-шпа, 40 мг", 0.74, 100},
    {-1, "say \"hi\"", QVariant(), QVariant()},
    {2, "two\nlines", 1234567.25, -2147483647},
};
// Records end in CR LF, but the line feed inside a value stays as stored. The values with a comma,
// a quote or a line feed are quoted, with inner quotes doubled, and null is an empty cell: the row
// with Id -1 ends in two commas for Price and Qty.
const char* const exported =
    "Id,Name,Price,Qty\r\n"
    "-1,\"say \"\"hi\"\"\",,\r\n"
    "2,\"two\nlines\",1234567.25,-2147483647\r\n"
    "3,\"Но-шпа, 40 мг\",0.74,100\r\n";

class TableTool : public ::testing::Test {
protected:
    TableTool() {
        engine::tableAt(table).create(fields, indexes);
        // The store is a temporary, so its shared lock is gone when the constructor returns and
        // the tool finds the table free.
        engine::tableAt(table).open(TableStore::LockMode::Shared)->insertRows(rows);
    }

    static ToolRun run(const QStringList& args) { return runTool("lorvak-table", LORVAK_TABLE_TOOL, args); }

    // Writes over a file of the same name, which lets a loop use one name for case after case. The
    // returned path can go straight into the tool's arguments.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Reads in key order, whatever order the rows were stored in. Two tables with the same rows
    // thus compare equal, and a row added with the highest Id is the last one.
    static std::vector<QVariantList> rowsOf(const QString& path) {
        const auto file = engine::tableAt(path).open(TableStore::LockMode::Shared);
        std::vector<QVariantList> result;
        TableStore::RowQuery byKey;
        // Field numbers count from 0, so this orders by Id.
        byKey.orderFields = {0};
        for (const qint64 id : file->selectRowIds(byKey))
            result.push_back(file->readRow(id));
        return result;
    }

    // Declared before the table's path, which is built from it.
    QTemporaryDir dir;
    const QString table = dir.path() + "/lek.db";
};

TEST_F(TableTool, ExportsCsvInKeyOrderToTheOutputOrAPrivateFile) {
    ToolRun result = run({"export", table});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QString::fromUtf8(exported));

    const QString output = dir.path() + "/out.csv";
    result = run({"export", table, "--output", output});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // With a file as the output, nothing may go to the standard output as well.
    EXPECT_EQ(result.out, "");
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(exported));
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(output).constData(), &status), 0);
    // The mask leaves the permission bits without the file type. 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(TableTool, ExportsToTheStandardOutputGivenAsDash) {
    const ToolRun result = run({"export", table, "--output", "-"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QString::fromUtf8(exported));
    // A dash taken for a file name would have left a file called "-" in the working folder.
    EXPECT_FALSE(QFile::exists("-"));
}

// In a shared folder a link planted under the output's name must not make the export write
// another file: the name itself is replaced.
TEST_F(TableTool, TheExportReplacesTheNameItselfNeverALinksTarget) {
    // Known contents, so that a write through the link would show as a change.
    const QString victim = writeFile("victim.txt", "another file of the user");
    const QString output = dir.path() + "/out.csv";
    const QString planted = dir.path() + "/planted.txt";
    // The two links fail differently if followed: the first would have its target overwritten, the
    // second would have a new file created at the target's name.
    const struct {
        const char* what;
        QString linkTo;
    } cases[] = {{"a link to another file", victim}, {"a dangling link", planted}};
    for (const auto& c : cases) {
        // symlink() fails when the name is taken, so the file left by the round before has to go
        // first. In the first round there is nothing to remove.
        QFile::remove(output);
        ASSERT_EQ(::symlink(QFile::encodeName(c.linkTo).constData(), QFile::encodeName(output).constData()), 0);
        const ToolRun result = run({"export", table, "--output=" + output});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        struct stat status;
        // lstat() looks at the name itself. stat() would follow a link and report the victim,
        // itself a regular file, so the test would pass with the link still in place.
        ASSERT_EQ(::lstat(QFile::encodeName(output).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
        EXPECT_EQ(status.st_mode & 0777, 0600u) << c.what;
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(exported)) << c.what;
        QFile other(victim);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), "another file of the user") << c.what;
        EXPECT_FALSE(QFile::exists(planted)) << c.what;
    }

    // A pipe (as /dev/null would be, a device) is written into and stays a pipe.
    const QByteArray pipe = QFile::encodeName(dir.path() + "/pipe");
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // The reading end is opened before the tool runs, since opening a pipe for writing waits for a
    // reader. Without O_NONBLOCK this open would itself wait for a writer, which starts only
    // later.
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const ToolRun piped = run({"export", table, "--output", QFile::decodeName(pipe)});
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    char received[4096];
    // The tool has ended by now and its text waits in the pipe. It is far shorter than the pipe's
    // buffer, so the tool could finish without anyone reading, and one read gets it whole.
    const ssize_t size = ::read(reader, received, sizeof received);
    ::close(reader);
    // A failed read gives -1, which QByteArray would take as "measure the string up to its zero
    // byte" on an unfilled buffer. As 0 it gives an empty array and a plain mismatch.
    EXPECT_EQ(QByteArray(received, int(std::max<ssize_t>(size, 0))), QByteArray(exported));
    struct stat status;
    ASSERT_EQ(::lstat(pipe.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A folder under the output's name (or a link to one) is refused before anything is read or
// written, not at the end when the file would take its name.
TEST_F(TableTool, AFolderAsTheOutputIsRefusedAtOnce) {
    const QString folder = dir.path() + "/reports";
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString link = dir.path() + "/to-reports";
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()), 0);
    // Taken after the folder and the link are made, so a temporary file left behind by the export
    // is the kind of difference the comparison would show.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The same folder in three spellings: by its name, with a slash at the end, and through a
    // link.
    for (const QString& output : {folder, folder + u'/', link}) {
        SCOPED_TRACE(output.toStdString());
        const ToolRun result = run({"export", table, "--output", output});
        EXPECT_EQ(result.exitCode, 1);
        // The path is repeated as it was given, with its slash or as the link, and not resolved to
        // the folder.
        EXPECT_EQ(result.err.toStdString(), ("lorvak-table: " + output + " is a folder\n").toStdString());
        EXPECT_EQ(result.out.toStdString(), "");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_TRUE(QDir(folder).isEmpty());
        // Again lstat(), to see that the link has not been replaced by a file the way a link to a
        // file is.
        struct stat status;
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
}

TEST_F(TableTool, ImportsWhatItExportedWithTheHeaderInAnyOrder) {
    const QString copy = dir.path() + "/copy.db";
    // The copy has the same fields and indexes but no rows, so what it holds afterwards came from
    // the CSV file.
    engine::tableAt(copy).create(fields, indexes);
    ToolRun result = run({"import", copy, writeFile("all.csv", exported)});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Appended 3 rows to " + copy + "\n");
    EXPECT_EQ(rowsOf(copy), rowsOf(table));

    // A byte order mark, LF line ends, columns in another order and letter case.
    result = run({"import", copy, writeFile("more.csv", "\xEF\xBB\xBFqty,PRICE,id,name\n7,\"2.50\",10,Ёж\n")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The cells are matched by the header and not by position: 7 goes to Qty, "2.50" to Price as
    // 2.5, 10 to Id. Id 10 is the highest, which makes this the last row.
    EXPECT_EQ(rowsOf(copy).back(), (QVariantList{10, "Ёж", 2.5, 7}));

    // Blank lines at the end, as an editor leaves them, are no rows.
    result = run({"import", copy, writeFile("blank.csv", "Id,Name,Price,Qty\r\n11,a,1,1\r\n\r\n\n")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // One row is counted although two empty lines follow it. An empty line between rows is an
    // error, as the test of bad lines shows.
    EXPECT_EQ(result.out, "Appended 1 rows to " + copy + "\n");
}

// Qt's UTF-8 decoding drops a leading byte-order mark; a stored value keeps it both ways.
TEST_F(TableTool, AValueLedByAByteOrderMarkIsExportedAndImportedAsStored) {
    const QString marked = QStringLiteral("\uFEFFметка");
    // Id 4 is the highest, so the export writes this row last and the import's copy has it last
    // too.
    engine::tableAt(table).open(TableStore::LockMode::Shared)->insertRows({{4, marked, QVariant(), 0}});
    const QString output = dir.path() + "/out.csv";
    ToolRun result = run({"export", table, "--output", output});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as bytes, since decoding is what would drop the mark. EF BB BF is the mark in
    // UTF-8, the rest are the five letters, and the empty cell is the null Price.
    EXPECT_TRUE(file.readAll().endsWith("\r\n4,\xEF\xBB\xBF\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB0,,0\r\n"));

    const QString copy = dir.path() + "/copy.db";
    engine::tableAt(copy).create(fields, indexes);
    result = run({"import", copy, output});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(rowsOf(copy).back(), (QVariantList{4, marked, QVariant(), 0}));
}

TEST_F(TableTool, StopsAtTheFirstBadLineNamingItAndStoresNothing) {
    const QByteArray header = "Id,Name,Price,Qty\n";
    // Several cases put a good row before the bad one. Were rows stored as they are read, that
    // first row would stay behind and the count at the end of the loop would be wrong.
    const struct {
        const char* what;
        QByteArray csv;
        const char* error;
    } cases[] = {
        {"too few values", header + "10,a,1,1\n11,b,1\n", "line 3: 3 values, the header has 4"},
        {"too many values", header + "10,a,1,1,1\n", "line 2: 5 values, the header has 4"},
        {"blank line between rows", header + "10,a,1,1\n\n11,b,1,1\n", "line 3: 1 values, the header has 4"},
        {"only blank lines", "\n\n", "no header line"},
        {"not a whole number", header + "10,a,1,1.5\n", "line 2: '1.5' is not a whole number for field 'Qty'"},
        {"decimal comma", header + "10,a,\"3,50\",1\n", "line 2: '3,50' is not a number for field 'Price'"},
        {"out of range", header + "40000,a,1,1\n", "line 2: 40000 is not a valid value for field 'Id'"},
        {"required field empty", header + ",a,1,1\n", "line 2: Field 'Id' must have a value"},
        {"text too long", header + "10," + QByteArray(21, 'x') + ",1,1\n", "line 2: "},
        {"Windows-1251 text", header + "10,a,1,1\n11,\xC0\xF1\xEF\xE8\xF0\xE8\xED,1,1\n", "line 3: the text is not UTF-8"},
        {"unterminated quote", header + "10,\"a,1,1\n", "line 2: unterminated quoted cell"},
        {"unknown field", "Id,Name,Cost,Qty\n", "line 1: the table has no field 'Cost'"},
        {"missing field", "Id,Name,Price\n", "line 1: the header lacks field 'Qty'"},
        {"field twice", "Id,Name,Price,Qty,id\n", "line 1: field 'id' is named twice"},
        {"key of a stored row", header + "10,a,1,1\n\"quoted\nline\",b,1,1\n", "line 3: 'quoted\nline' is not a whole"},
        {"key violation after good rows", header + "10,a,1,1\n\"11\",\"b\nc\",1,1\n3,c,1,1\n", "line 5: Key violation"},
        {"empty file", "", "no header line"},
    };
    for (const auto& c : cases) {
        const QString csv = writeFile("bad.csv", c.csv);
        const ToolRun result = run({"import", table, csv});
        // A bad file is a failure with code 1; 2 is kept for a wrong command line.
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_TRUE(result.err.contains(csv)) << c.what << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.error))) << c.what << ": " << result.err.toStdString();
        EXPECT_EQ(rowsOf(table).size(), rows.size()) << c.what;
    }
}

TEST_F(TableTool, ShowsFieldsIndexesAndRowCount) {
    const ToolRun result = run({"info", table});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // A length is shown for Text alone, and "required" where the field has that flag. The primary
    // key has no name of its own, so it is listed as such, and the options of ByName are spelled
    // out.
    EXPECT_EQ(result.out, "Fields:\n"
                          "  Id Int16 required\n"
                          "  Name Text(20)\n"
                          "  Price Money\n"
                          "  Qty Int32\n"
                          "Indexes:\n"
                          "  primary key: Id\n"
                          "  ByName: Name (descending, case-insensitive)\n"
                          "Rows: 3\n");
}

TEST_F(TableTool, NeedsAProtectedTablesPasswordFromAFileAndRespectsLocks) {
    // The password is set under an exclusive lock, which ends with the statement, before the first
    // run.
    engine::tableAt(table).open(TableStore::LockMode::Exclusive)->setPassword("tajna", TableStore::HashCost::Minimal);
    const QString right = writeFile("right", "tajna\n");
    const QString wrong = writeFile("wrong", "nope\n");
    // Id 10 is not in the table, so this import can fail for the password or the lock but not for
    // the key.
    const QString csv = writeFile("one.csv", "Id,Name,Price,Qty\n10,a,1,1\n");

    // An expected text that ends in "usage:" also marks its case as a wrong command line: the loop
    // derives exit code 2 from it, and 1 for the others. A new case needs that ending only if the
    // tool prints its usage after the message.
    const struct {
        QStringList args;
        const char* error;
    } refusals[] = {
        {{"info", table}, "is password-protected: give its password with --password-file"},
        {{"export", table, "--password-file", wrong}, "does not open"},
        {{"import", table, csv, "--password-file", wrong}, "does not open"},
        {{"info", dir.path() + "/none.db"}, "Table does not exist"},
        {{"info"}, "missing TABLE\nusage:"},
        {{"copy", table}, "unknown command copy\nusage:"},
        {{"info", table, "--output", "x"}, "--output does not go with info\nusage:"},
        {{"import", table}, "missing CSV_FILE\nusage:"},
    };
    for (const auto& c : refusals) {
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.exitCode, QString(c.error).endsWith("usage:") ? 2 : 1) << c.error;
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    // The same command that was refused without a password works with the right one.
    EXPECT_EQ(run({"info", table, "--password-file", right}).exitCode, 0);

    {
        // Held through both runs. The right password is given, so the lock is the one reason left
        // for them to fail.
        const auto inUse = engine::tableAt(table).open(TableStore::LockMode::Exclusive);
        for (const QStringList& args : {QStringList{"export", table, "--password-file", right},
                                        QStringList{"import", table, csv, "--password-file", right}}) {
            const ToolRun result = run(args);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.err.contains("Table is locked by another user")) << result.err.toStdString();
        }
    }
    // The locked import must have added nothing. The same command then succeeds with the lock gone
    // and adds exactly its one row.
    EXPECT_EQ(rowsOf(table).size(), rows.size());
    EXPECT_EQ(run({"import", table, csv, "--password-file", right}).exitCode, 0);
    EXPECT_EQ(rowsOf(table).size(), rows.size() + 1);

    // Asked for, the usage goes to the standard output with code 0; after a mistake it goes to the
    // error output.
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: lorvak-table export"));
}

}  // namespace
