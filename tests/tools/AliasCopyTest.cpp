// lorvak-table copy-alias, run as a user runs it: two aliases of a private engine.ini, the
// sample database and a table of the user's own in one, copied into the other.
#include "PlainConnection.h"
#include "SmallDisk.h"
#include "ToolRun.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/SqliteFolder.h"
#include "sample/SampleDatabase.h"
#include "tools/AliasCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <gtest/gtest.h>

using engine::FieldDef;
using engine::FieldType;
using engine::IndexOption;
using engine::TableStore;
using enginetest::PlainConnection;
using namespace toolstest;

namespace {

// Protects the sample's tables and is what the password file holds. The tests also try spellings
// that differ from it in letter case alone.
const QString password = QStringLiteral("tajna");

// An unprotected table of the user's own beside the sample's: a key of two fields, a unique
// case-insensitive index, nulls, and rows stored out of key order with a gap in their ids.
const QList<FieldDef> orderFields = {{"Lek_id", FieldType::Int16, 0, true},
                                     {"Nomer", FieldType::UInt16, 0, true},
                                     {"Kto", FieldType::Text, 30, false},
                                     {"Summa", FieldType::Money, 0, false}};
// The primary key has an empty name and lists its fields with a semicolon between them. ByKto
// combines three options, so a copy that drops one of them no longer equals the source in
// expectCopied.
const engine::IndexDefList orderIndexes = {
    {"", "Lek_id;Nomer", IndexOption::Primary | IndexOption::Unique},
    {"ByKto", "Kto", IndexOption::Unique | IndexOption::CaseInsensitive | IndexOption::Descending}};
// The amounts are exact in binary, so they compare equal after a copy. 65535 is the largest value
// a UInt16 holds, and the row (3, 9) leaves both fields outside the key null.
const std::vector<QVariantList> orderRows = {
    {7, 2, "Ёлкина", 12.5}, {3, 1, "удалённая", 1.0}, {3, 9, QVariant(), QVariant()}, {1, 65535, "Smith", -0.25}};

// The ids set the order but are not part of the result. Two tables with the same rows in the same
// order therefore compare equal even where one has a gap in its ids.
std::vector<QVariantList> rowsInIdOrder(const TableStore& table) {
    std::vector<QVariantList> rows;
    for (const qint64 id : table.selectRowIds({}))
        rows.push_back(table.readRow(id));
    return rows;
}

// Hidden files are listed too, so a leftover whose name begins with a dot is seen as well. The
// names come sorted, so two listings can be compared directly.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Two aliases in an engine.ini of their own: "apteka" with the tables, "server" an empty folder.
struct Aliases {
    // An empty serverFolder puts the target beside the source in the temporary folder. A test that
    // needs the target elsewhere, such as on a small disk, passes a folder of its own.
    explicit Aliases(const QString& serverFolder = QString()) : server(serverFolder.isEmpty() ? dir.path() + "/server" : serverFolder) {
        // The sample brings five protected tables. With the unprotected zakaz.db made below they
        // are the six that the tests count.
        sample::createSampleDatabase(apteka, password, TableStore::HashCost::Minimal);
        const engine::TableAt order = engine::tableAt(apteka + "/zakaz.db");
        order.create(orderFields, orderIndexes, {}, {}, TableStore::HashCost::Minimal);
        const auto table = order.open(TableStore::LockMode::Shared);
        table->insertRows(orderRows);
        // Takes out the second of the four ids, which leaves three rows and the gap. The shared
        // open of this table ends with the constructor, before a test runs the tool.
        table->deleteRow(table->selectRowIds({})[1]);
        // An alias whose directory is missing is refused, so the empty target has to exist before
        // the first copy.
        QDir().mkpath(server);
        engine::EngineConfig config;
        config.addAlias("apteka", apteka);
        config.addAlias("server", server);
        // Another spelling of the apteka folder, with ".." and a slash at the end. Copying between
        // the two names has to be refused as a copy of a table onto itself.
        config.addAlias("apteka2", apteka + "/../apteka/");
        // This folder is never made, so the alias is known but has no directory behind it.
        config.addAlias("gone", dir.path() + "/gone");
        config.save(iniPath());
        QFile file(passwordFile);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The line end is not part of the password: the tool opens the tables with this file
        // although they were protected without one. The file is flushed and closed when the
        // constructor ends.
        file.write(password.toUtf8() + "\n");
    }

    // The tool looks for lorvak/engine.ini under XDG_CONFIG_HOME, so this path has to agree with
    // the "/config" folder that run() puts there.
    QString iniPath() const { return dir.path() + "/config/lorvak/engine.ini"; }

    // Keeps the caller's environment and replaces XDG_CONFIG_HOME alone, so the tool reads the
    // private engine.ini and not the one of whoever runs the tests. A configHome of the caller's
    // own leads it to a place without one.
    ToolRun run(const QStringList& args, const QString& configHome = QString()) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", configHome.isEmpty() ? dir.path() + "/config" : configHome);
        return runTool("lorvak-table", LORVAK_TABLE_TOOL, args, environment);
    }
    // Gives the right password file each time. A test about a missing or wrong password has to
    // call run() instead.
    ToolRun copy(const QStringList& options = {}) const {
        return run(QStringList{"copy-alias", "apteka", "server", "--password-file", passwordFile} + options);
    }

    // Read from the folder at each call, so a table that a test adds to the source is included.
    QStringList tableNames() const { return engine::locateStore("apteka", apteka)->tableNames(); }
    // The shared lock lasts as long as the returned store does. The call throws while another
    // holder has the table open exclusively, so a test that holds one this way must leave that
    // table out.
    std::unique_ptr<TableStore> source(const QString& name) const {
        return engine::tableAt(apteka + u'/' + name).open(TableStore::LockMode::Shared);
    }
    // Names the table without opening it, so it also serves to ask whether the table exists, to
    // create it or to remove it.
    engine::TableAt target(const QString& name) const { return engine::tableAt(server + u'/' + name); }

    // The line for a table copied whole.
    QString copiedLine(const QString& name) const {
        // For zakaz.db this gives "zakaz.db: 3 rows copied". The count comes from the source,
        // which must therefore be free to open.
        return QStringLiteral("%1: %2 rows copied\n").arg(name).arg(source(name)->rowCount());
    }

    // Layout, indexes with their options, rows in row id order and protection, as in the source.
    void expectCopied(const QString& name) const {
        SCOPED_TRACE(name.toStdString());
        // A fatal failure leaves this function but not the test that called it, so the remaining
        // tables are still compared.
        ASSERT_TRUE(target(name).exists());
        const auto from = source(name);
        const auto copy = target(name).open(TableStore::LockMode::Shared);
        EXPECT_EQ(copy->fields(), from->fields());
        EXPECT_EQ(copy->readIndexDefs(), from->readIndexDefs());
        EXPECT_EQ(rowsInIdOrder(*copy), rowsInIdOrder(*from));
        // Equal verifiers show that the protection itself was carried over. A copy protected
        // afresh with the same password could pass checkPassword below and still differ here.
        EXPECT_EQ(copy->passwordVerifier(), from->passwordVerifier());
        EXPECT_EQ(copy->isProtected(), from->isProtected());
        // zakaz.db has no password, so there is nothing to try on it. For the others a password
        // that differs in the case of its last letter must be refused.
        if (from->isProtected()) {
            EXPECT_TRUE(copy->checkPassword(password));
            EXPECT_FALSE(copy->checkPassword("tajnA"));
        }
    }

    // Has to stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration. It is also destroyed last, which removes the folder with
    // everything in it.
    QTemporaryDir dir;
    const QString apteka = dir.path() + "/apteka";
    const QString server;
    const QString passwordFile = dir.path() + "/password";
};

class AliasCopy : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so what one test copies, replaces or removes
    // is not there for the next.
    Aliases aliases;
};

TEST_F(AliasCopy, CopiesEveryTableWithItsLayoutIndexesRowsAndProtection) {
    const QStringList names = aliases.tableNames();
    // Fatal, because the summary line below counts on exactly six tables.
    ASSERT_EQ(names.size(), 6);
    const ToolRun result = aliases.copy();
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    QString expected;
    // The tool reports the tables in the order in which the store lists them, so the whole output
    // can be compared as one text.
    for (const QString& name : names)
        expected += aliases.copiedLine(name);
    expected += "6 of 6 tables copied, 0 skipped, 0 failed\n";
    EXPECT_EQ(result.out.toStdString(), expected.toStdString());
    EXPECT_EQ(result.err, "");
    for (const QString& name : names)
        aliases.expectCopied(name);

    // The copy's indexes are real ones: its unique case-insensitive index refuses a name that
    // differs from a stored one only in letter case.
    const auto copy = aliases.target("zakaz.db").open(TableStore::LockMode::Shared);
    // The key (9, 9) is not in the table, so the refusal can come from ByKto alone, where "Ёлкина"
    // is stored. The letters are Cyrillic, so ignoring case for ASCII alone would let the row in.
    EXPECT_THROW(copy->insertRow({9, 9, "ЁЛКИНА", QVariant()}), engine::EngineError);
    // Four rows were inserted and one deleted in the source, and the refused row has added nothing
    // to the copy.
    EXPECT_EQ(copy->rowCount(), 3);
}

TEST_F(AliasCopy, SkipsATableTheTargetHasUnlessToldToReplaceIt) {
    const engine::TableAt own = aliases.target("kategorii.db");
    // Has the name of a sample table but another layout, one row and no password, so it cannot be
    // mistaken for a copy.
    own.create({{"Other", FieldType::Int32, 0, false}}, {}, {{QVariant(42)}}, {}, TableStore::HashCost::Minimal);
    // Lets other users write to engine.ini, which the tool must report as a warning without
    // failing the copy.
    QFile::setPermissions(aliases.iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);

    ToolRun result = aliases.copy();
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // A skipped table is no failure: the exit code above is still 0, and the line names the option
    // that would replace the table.
    EXPECT_TRUE(result.out.contains("kategorii.db: skipped: already in server (give --replace)\n")) << result.out.toStdString();
    EXPECT_TRUE(result.out.endsWith("\n5 of 6 tables copied, 1 skipped, 0 failed\n")) << result.out.toStdString();
    // Compared as a whole, so the warning has to be the one thing on the error stream. The skipped
    // table is reported in the ordinary output.
    EXPECT_EQ(result.err.toStdString(),
              ("lorvak-table: warning: other users may change " + aliases.iniPath() + " (forbid it with chmod go-w)\n").toStdString());
    // The target's own table still has its single row of 42.
    EXPECT_EQ(rowsInIdOrder(*own.open(TableStore::LockMode::Shared)), (std::vector<QVariantList>{{42}}));
    aliases.expectCopied("lek_list.DB");

    // The first run left five copies beside the table of the target's own, so this run has to
    // replace all six.
    result = aliases.copy({"--replace"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(aliases.copiedLine("kategorii.db"))) << result.out.toStdString();
    EXPECT_TRUE(result.out.endsWith("\n6 of 6 tables copied, 0 skipped, 0 failed\n")) << result.out.toStdString();
    for (const QString& name : aliases.tableNames())
        aliases.expectCopied(name);
}

// A protected table is copied only by someone who may open it: the copy would let him read
// its rows elsewhere (on a server, with the server's own tools).
TEST_F(AliasCopy, CopiesAProtectedTableOnlyWithItsPassword) {
    QFile wrong(aliases.dir.path() + "/wrong");
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("nope\n");
    // Closed here because QFile buffers what it writes, and both the tool and the check below need
    // the file complete.
    wrong.close();
    using Kind = engine::EngineError::Kind;
    const struct {
        QStringList options;
        QString failure;
        std::optional<QString> password;  // as read from the file
        Kind kind;
    } cases[] = {
        {{}, "failed: password-protected: give its password with --password-file", std::nullopt, Kind::PasswordMissing},
        {{"--password-file", wrong.fileName()}, "failed: the password in " + wrong.fileName() + " does not open it",
         "nope", Kind::PasswordRefused},
    };
    // Each refusal is checked twice: by a direct call, which shows the kind of the error, and
    // through the tool, which shows its text and exit code.
    for (const auto& c : cases) {
        tools::AliasCopyOptions options;
        options.password = c.password;
        options.passwordFile = wrong.fileName();
        try {
            tools::requireCopyPassword(*aliases.source("kategorii.db"), options);
            // Reached when nothing was thrown. Without it a missing refusal would pass unnoticed,
            // since the kind is checked in the handler.
            ADD_FAILURE() << "no refusal";
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(int(error.kind()), int(c.kind)) << error.message().toStdString();
        }
        // Goes through run() because copy() would add the right password file.
        const ToolRun result = aliases.run(QStringList{"copy-alias", "apteka", "server"} + c.options);
        EXPECT_EQ(result.exitCode, 1) << c.failure.toStdString();
        QString expected;
        // zakaz.db is unprotected and is copied in both cases, while the five sample tables each
        // give the failure line. That makes "1 of 6 tables copied, 0 skipped, 5 failed" and exit
        // code 1.
        for (const QString& name : aliases.tableNames())
            expected += name == "zakaz.db" ? aliases.copiedLine(name) : name + ": " + c.failure + '\n';
        EXPECT_EQ(result.out.toStdString(), (expected + "1 of 6 tables copied, 0 skipped, 5 failed\n").toStdString());
        // The refused tables have left nothing under their names in the target.
        EXPECT_EQ(engine::locateStore("server", aliases.server)->tableNames(), QStringList{"zakaz.db"});
        // The next case needs an empty target again: with zakaz.db still there the tool would skip
        // it, and the counts would read 0 copied and 1 skipped.
        aliases.target("zakaz.db").remove();
    }
}

// A folder that notes each table's verifier as every call that makes a table leaves it.
class VerifiersAtEachStep final : public engine::StoreLocation {
public:
    explicit VerifiersAtEachStep(const QString& directory) : folder_(directory) {}

    const QString& location() const override { return folder_.location(); }
    QString tableLocation(const QString& name) const override { return folder_.tableLocation(name); }
    bool exists(const QString& name) const override { return folder_.exists(name); }
    QStringList tableNames() const override { return folder_.tableNames(); }
    std::unique_ptr<TableStore> open(const QString& name, TableStore::LockMode mode) const override {
        return folder_.open(name, mode);
    }
    // The three calls that make a table pass the work to the real folder and take their note
    // afterwards, so a call that throws leaves no note.
    void create(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes) const override {
        folder_.create(name, fields, indexes);
        note(name);
    }
    void create(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes,
                const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                std::size_t* failedRow = nullptr) const override {
        folder_.create(name, fields, indexes, rows, password, cost, failedRow);
        note(name);
    }
    void createWithVerifier(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes,
                            const std::vector<QVariantList>& rows, const QByteArray& verifier,
                            std::size_t* failedRow = nullptr) const override {
        folder_.createWithVerifier(name, fields, indexes, rows, verifier, failedRow);
        note(name);
    }
    // Does not clear the notes, so a table that is made, removed and made again shows two of them.
    void remove(const QString& name) const override { folder_.remove(name); }

    // Mutable because the calls that make tables are const in StoreLocation, yet have to add to
    // it. The verifiers of one name stand in the order of the calls.
    mutable std::map<QString, std::vector<QByteArray>> made;

private:
    void note(const QString& name) const {
        // Reads the verifier back from the stored table instead of noting the argument, so the
        // note tells what another program would find at that moment.
        made[name].push_back(folder_.open(name, TableStore::LockMode::Shared)->passwordVerifier());
    }

    engine::SqliteFolder folder_;
};

// A protected table's copy is made with the source's own verifier in the step that makes it:
// it is never there unprotected, nor with a verifier of its own that a later step replaces.
TEST_F(AliasCopy, AProtectedTableIsCopiedWithItsVerifierInTheStepThatMakesTheCopy) {
    const VerifiersAtEachStep target(aliases.server);
    tools::AliasCopyOptions options;
    options.targetAlias = "server";
    options.password = password;
    options.passwordFile = aliases.passwordFile;
    std::ostringstream out;
    const tools::AliasCopyCounts counts =
        tools::copyAliasTables(*engine::locateStore("apteka", aliases.apteka), target, options, out);
    EXPECT_EQ(counts.copied, 6) << out.str();
    for (const QString& name : aliases.tableNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray verifier = aliases.source(name)->passwordVerifier();
        // Exactly one note, equal to the source's verifier. A copy made without protection and
        // protected by a second call would have two, the first of them wrong.
        EXPECT_EQ(target.made[name], std::vector<QByteArray>{verifier});
        aliases.expectCopied(name);
    }
}

// The table that fails is named with the engine's error, nothing of it is left half-made in the
// target (an old table it was to replace stays whole), and the other tables are copied.
TEST(AliasCopyFailure, AFailingTableLeavesNothingHalfMadeAndTheOthersAreCopied) {
    // A single row that is meant to outlast the failed replacement, recognisable by its text.
    const std::vector<QVariantList> oldRows = {{1, 5, QStringLiteral("старый склад")}};
    const struct {
        const char* what;
        // Whatever store this returns stays open while the tool runs, and with it its lock. A case
        // that needs no lock returns null.
        std::function<std::unique_ptr<TableStore>(const Aliases&)> prepare;  // may hold a table open
        bool replace;
        QString error;
        bool oldTableInTarget;
    } cases[] = {
        {"the target's table in use by another program",
         [&](const Aliases& a) {
             // Takes the layout of the source's table so that oldRows fits, but neither its
             // indexes nor its password.
             a.target("sklad.db").create(a.source("sklad.db")->fields(), {}, oldRows, {}, TableStore::HashCost::Minimal);
             // A shared lock is enough to keep the tool from replacing the table, and it still
             // lets the test read the old rows at the end.
             return a.target("sklad.db").open(TableStore::LockMode::Shared);
         },
         true, "Table is locked by another user", true},
        {"the source's table opened exclusively by another program",
         [](const Aliases& a) { return engine::tableAt(a.apteka + "/sklad.db").open(TableStore::LockMode::Exclusive); },
         false, "Table is locked by another user", false},
        {"a row of the source that does not fit its field",
         [](const Aliases& a) {
             // Writes to the SQLite file directly, with its check constraints switched off. 70000
             // is beyond what 16 bits hold (32767 signed, 65535 unsigned), so the engine reports
             // the table as damaged on reading it.
             PlainConnection(a.apteka + "/sklad.db")
                 .exec("PRAGMA ignore_check_constraints = ON; UPDATE data SET Lek_id = 70000 WHERE Lek_id = 3");
             return std::unique_ptr<TableStore>();
         },
         false, "is damaged: 70000 is not a valid value", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Aliases aliases;
        // Declared after aliases, so the lock is released before the temporary folder is removed.
        const auto heldOpen = c.prepare(aliases);
        const ToolRun result = aliases.copy(c.replace ? QStringList{"--replace"} : QStringList{});
        EXPECT_EQ(result.exitCode, 1);
        const QStringList lines = result.out.split(u'\n');
        // Six table lines, the summary and the empty text after the last line end make eight.
        // Fatal, because the lines are picked by index below: sklad.db is the fifth table and the
        // summary follows the sixth.
        ASSERT_EQ(lines.size(), 8) << result.out.toStdString();
        EXPECT_TRUE(lines[4].startsWith("sklad.db: failed: ")) << lines[4].toStdString();
        EXPECT_TRUE(lines[4].contains(c.error)) << lines[4].toStdString();
        EXPECT_EQ(lines[6], "5 of 6 tables copied, 0 skipped, 1 failed");
        for (const QString& name : aliases.tableNames()) {
            // sklad.db is left out because its source may be locked or damaged at this point,
            // besides having no copy.
            if (name != "sklad.db")
                aliases.expectCopied(name);
        }
        // Either the old row is still there alone, or no file name in the target contains "sklad",
        // which also rules out a half-made file under a longer name.
        if (c.oldTableInTarget)
            EXPECT_EQ(rowsInIdOrder(*aliases.target("sklad.db").open(TableStore::LockMode::Shared)), oldRows);
        else
            EXPECT_FALSE(filesIn(aliases.server).join(u' ').contains("sklad")) << filesIn(aliases.server).join(u' ').toStdString();
    }
}

// A table that does not fit on the target's disk fails midway through its rows: nothing of it
// is left, and the tables after it still fit.
TEST(AliasCopyFailure, ATableThatDoesNotFitLeavesNothingOfItself) {
    QTemporaryDir diskDir;
    // Declared after diskDir, so the disk is gone before the folder that holds its mount point is
    // removed.
    testsupport::SmallDisk disk(diskDir.path() + "/disk", "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    // Puts the target alone on the small disk. The source stays in the ordinary temporary folder,
    // where the big table has room.
    const Aliases aliases(disk.folder());
    std::vector<QVariantList> rows;
    // Each text takes more than 80 bytes in UTF-8, so 20000 rows need over 1.6 million bytes, more
    // than the whole disk. With at most 50 characters each text still fits its field of 60.
    for (int i = 0; i < 20000; ++i)
        rows.push_back({i, QStringLiteral("Строка, которая не поместится на диск, номер %1").arg(i)});
    // The name sorts before the sample's tables, so the failure comes first and the other six are
    // copied after it.
    engine::tableAt(aliases.apteka + "/aaa_big.db")
        .create({{"Id", FieldType::Int32, 0, true}, {"Text", FieldType::Text, 60, false}}, {{"", "Id", IndexOption::Primary}},
                rows, {}, TableStore::HashCost::Minimal);

    const ToolRun result = aliases.copy();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.startsWith("aaa_big.db: failed: ")) << result.out.toStdString();
    EXPECT_TRUE(result.out.endsWith("\n6 of 7 tables copied, 0 skipped, 1 failed\n")) << result.out.toStdString();
    // No file with this name in it may stay behind, since it would also take up the room that the
    // later tables need.
    EXPECT_FALSE(filesIn(aliases.server).join(u' ').contains("aaa_big")) << filesIn(aliases.server).join(u' ').toStdString();
    for (const QString& name : aliases.tableNames()) {
        if (name != "aaa_big.db")
            aliases.expectCopied(name);
    }
}

TEST_F(AliasCopy, RefusesBeforeWritingAnything) {
    // Taken before the first refusal, to be compared once all of them have run.
    const QStringList sourceFiles = filesIn(aliases.apteka);
    const std::vector<QVariantList> sourceRows = rowsInIdOrder(*aliases.source("zakaz.db"));
    const QString same = "are the same tables (" + aliases.apteka + "): nothing copied";
    // Never created. It serves as a password file that cannot be read and, in another case, as a
    // configuration folder without an engine.ini.
    const QString emptyHome = aliases.dir.path() + "/nothing";
    const struct {
        QStringList args;
        QString error;
        // Empty for the cases that use the private engine.ini; run() then fills in its folder.
        QString configHome = QString();
    } refusals[] = {
        {{"copy-alias", "apteka", "apteka", "--replace"}, "lorvak-table: apteka and apteka " + same + "\n"},
        {{"copy-alias", "apteka", "APTEKA", "--replace"}, "lorvak-table: apteka and APTEKA " + same + "\n"},
        {{"copy-alias", "apteka", "apteka2", "--replace"}, "lorvak-table: apteka and apteka2 " + same + "\n"},
        {{"copy-alias", "apteka", "nope"}, "lorvak-table: Unknown alias: nope\n"},
        {{"copy-alias", "nope", "server"}, "lorvak-table: Unknown alias: nope\n"},
        {{"copy-alias", "apteka", "gone"},
         "lorvak-table: Directory of alias 'gone' does not exist: " + aliases.dir.path() + "/gone\n"},
        {{"copy-alias", "apteka", "server", "--password-file", emptyHome},
         "lorvak-table: Cannot read the password file " + emptyHome + ": No such file or directory\n"},
        {{"copy-alias", "apteka", "server"},
         "lorvak-table: No engine configuration at " + emptyHome + "/lorvak/engine.ini: start the program once first\n", emptyHome},
        // A wrong command line: its fault named, then the usage.
        {{"copy-alias", "apteka"}, "lorvak-table: missing TARGET_ALIAS\nusage: lorvak-table"},
        {{"copy-alias", "apteka", "server", "--output", "x"}, "lorvak-table: --output does not go with copy-alias\nusage: lorvak-table"},
        {{"copy-alias", "apteka", "server", "--replace", "--replace"}, "lorvak-table: --replace is given twice\nusage: lorvak-table"},
        {{"info", aliases.apteka + "/zakaz.db", "--replace"}, "lorvak-table: --replace does not go with info\nusage: lorvak-table"},
    };
    for (const auto& c : refusals) {
        const ToolRun result = aliases.run(c.args, c.configHome);
        // A fault in the command line gives exit code 2 and is followed by the usage text, so just
        // the beginning is compared. Any other refusal gives 1, and its message must match to the
        // last character.
        const bool usage = c.error.endsWith("usage: lorvak-table");
        EXPECT_EQ(result.exitCode, usage ? 2 : 1) << c.args.join(u' ').toStdString();
        EXPECT_EQ(result.out, "") << c.args.join(u' ').toStdString();
        if (usage)
            EXPECT_TRUE(result.err.startsWith(c.error)) << result.err.toStdString();
        else
            EXPECT_EQ(result.err.toStdString(), c.error.toStdString());
    }
    EXPECT_EQ(filesIn(aliases.server), QStringList{});
    // The cases that name the source as its own target also give --replace, so the source could
    // have been overwritten. The file names would not show changed rows, hence the comparison of
    // zakaz.db below.
    EXPECT_EQ(filesIn(aliases.apteka), sourceFiles);
    EXPECT_EQ(rowsInIdOrder(*aliases.source("zakaz.db")), sourceRows);
}

}  // namespace
