// lorvak-table export/import/info and lorvak-import-paradox given an alias of engine.ini in
// place of a file or folder, run as a user runs them. The alias is a temporary folder or, with
// LORVAK_TEST_STORE=postgres, a schema of its own on the test server: the same tests so run
// on either kind of alias.
#include "LockedRefusal.h"
#include "ParadoxWriter.h"
#include "TestAlias.h"
#include "ToolRun.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using engine::IndexOption;
using engine::StoreLocation;
using engine::TableStore;
using namespace toolstest;

namespace {

// The fixture writes it to the file "password", and the tests protect the alias's tables with it.
const QString password = QStringLiteral("tajna");

// Id is signed and required, while Name and Price may be null; the rows below use both a negative
// key and a null price.
const QList<FieldDef> fields = {{"Id", FieldType::Int16, 0, true},
                                {"Name", FieldType::Text, 20, false},
                                {"Price", FieldType::Money, 0, false}};
const engine::IndexDefList indexes = {{"", "Id", IndexOption::Primary},
                                      {"ByName", "Name", IndexOption::CaseInsensitive | IndexOption::Descending}};
// Stored out of key order: the export writes them in key order.
const std::vector<QVariantList> rows = {{3, "Но-шпа, 40 мг", 0.74}, {-1, "say \"hi\"", QVariant()}, {2, "Ёж", 1234567.25}};
// The text holding a comma or a quote is put in quotes, with the inner quotes doubled, while "Ёж"
// stands bare. The null price of row -1 leaves nothing after the last comma. Lines end in CR LF,
// and amounts have a decimal point and no grouping.
const char* const exported =
    "Id,Name,Price\r\n"
    "-1,\"say \"\"hi\"\"\",\r\n"
    "2,Ёж,1234567.25\r\n"
    "3,\"Но-шпа, 40 мг\",0.74\r\n";

// The ids are not part of the result, so tables on different kinds of alias can be compared by
// their rows and the order in which these were stored.
std::vector<QVariantList> rowsInIdOrder(const TableStore& table) {
    std::vector<QVariantList> result;
    for (const qint64 id : table.selectRowIds({}))
        result.push_back(table.readRow(id));
    return result;
}

// The alias "apteka" (of either kind) in an engine.ini of its own, and a folder for the files
// the tools read and write.
class ByAlias : public ::testing::Test {
protected:
    // Saves the engine.ini before any test starts the tool. The store opened here gives the test
    // its own way to the tables, independent of what the tool does with them.
    void SetUp() override {
        engine::EngineConfig config;
        config.addAlias("apteka", alias.location());
        // Has to agree with the XDG_CONFIG_HOME that run() sets, under which the tool looks for
        // lorvak/engine.ini.
        config.save(files.path() + "/config/lorvak/engine.ini");
        writeFile("password", password.toUtf8() + "\n");
        store = engine::locateStore("apteka", alias.location());
    }

    // Changes XDG_CONFIG_HOME alone in the inherited environment, so both tools know just the
    // aliases of the private engine.ini.
    ToolRun run(const QString& tool, const char* builtPath, const QStringList& args) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", files.path() + "/config");
        return runTool(tool, builtPath, args, environment);
    }
    ToolRun table(const QStringList& args) const { return run("lorvak-table", LORVAK_TABLE_TOOL, args); }

    QString file(const QString& name) const { return files.path() + u'/' + name; }
    // The file is closed on return, so a tool started afterwards reads all the bytes. The result
    // is the full path, ready to be passed as an argument.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // Declared before the store, so it outlives it: members are destroyed in reverse order, and
    // the store is closed before its folder or schema goes.
    enginetest::TestAlias alias;
    QTemporaryDir files;
    std::unique_ptr<StoreLocation> store;
};

TEST_F(ByAlias, ExportsImportsAndShowsATableOfTheAliasWithItsPasswordAndLocks) {
    store->create("lek.db", fields, indexes, rows, password, TableStore::HashCost::Minimal);
    // The same layout and password as lek.db but no rows, to take the import of what lek.db
    // exports.
    store->create("copy.db", fields, indexes, {}, password, TableStore::HashCost::Minimal);
    const QString passwordFile = file("password");

    ToolRun result = table({"export", "lek.db", "--alias", "apteka", "--password-file", passwordFile});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, QString::fromUtf8(exported));

    const QString csv = writeFile("lek.csv", exported);
    // Feeds the exported text back in, so the export and the import are checked against each
    // other.
    result = table({"import", "copy.db", csv, "--alias", "apteka", "--password-file", passwordFile});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Appended 3 rows to copy.db of alias apteka\n");
    // The rows were appended in the order of the CSV, which is key order: -1, 2, 3, or rows[1],
    // rows[2], rows[0]. The comparison also shows that the empty price came back as null and that
    // the quoted texts lost their quoting.
    EXPECT_EQ(rowsInIdOrder(*store->open("copy.db", TableStore::LockMode::Shared)),
              (std::vector<QVariantList>{rows[1], rows[2], rows[0]}));

    result = table({"info", "copy.db", "--alias", "apteka", "--password-file", passwordFile});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // A length is shown for the text field alone, and the unnamed primary index appears as the
    // primary key.
    EXPECT_EQ(result.out, "Fields:\n"
                          "  Id Int16 required\n"
                          "  Name Text(20)\n"
                          "  Price Money\n"
                          "Indexes:\n"
                          "  primary key: Id\n"
                          "  ByName: Name (descending, case-insensitive)\n"
                          "Rows: 3\n");

    // Held exclusively by someone else (the program's own lock, on either kind of alias), who
    // is named; the tool's own user and host, never.
    {
        // Read before boris stands in, so that it is this user's own login and host, which the
        // message must not show.
        const engine::Workstation asker = engine::thisWorkstation();
        const enginetest::StandIn boris("boris", "apteka-2");
        // Located anew because the fixture's store was made before boris stood in.
        const auto holders = engine::locateStore("apteka", alias.location());  // its connection names boris
        const auto inUse = holders->open("copy.db", TableStore::LockMode::Exclusive);
        // An export merely reads and an import writes; the exclusive lock must turn both away.
        for (const QStringList& args : {QStringList{"export", "copy.db"}, QStringList{"import", "copy.db", csv}}) {
            result = table(args + QStringList{"--alias", "apteka", "--password-file", passwordFile});
            EXPECT_EQ(result.exitCode, 1);
            // Checked in two parts because the time between "since " and "): " is different in
            // each run.
            EXPECT_TRUE(result.err.contains("Table is locked by another user (boris on apteka-2 since ") &&
                        result.err.contains("): " + holders->tableLocation("copy.db")))
                << result.err.toStdString();
            EXPECT_FALSE(result.err.contains(asker.login + " on " + asker.host)) << result.err.toStdString();
        }
    }
    // The lock ended with the block above, so the table can be opened again. Still three rows: the
    // refused import has appended nothing.
    EXPECT_EQ(store->open("copy.db", TableStore::LockMode::Shared)->rowCount(), 3);
}

TEST_F(ByAlias, RefusesWhatDoesNotNameAReadableTableOfAKnownAlias) {
    store->create("lek.db", fields, indexes, rows, password, TableStore::HashCost::Minimal);
    // Differs from the right password in the case of its first letter.
    const QString wrong = writeFile("wrong", "Tajna\n");
    const QString right = file("password");
    // A table file of the same name beside the tool, which --alias must not reach.
    const QString local = file("lek.db");
    // Has no password and no rows. If --alias led to this file, the tool would show it where a
    // refusal is expected, and the row count would tell the two tables apart.
    engine::tableAt(local).create(fields, indexes);

    const struct {
        QStringList args;
        const char* error;
    } refusals[] = {
        {{"info", "lek.db", "--alias", "apteka"}, "lek.db of alias apteka is password-protected: give its password"},
        {{"export", "lek.db", "--alias", "apteka", "--password-file", wrong}, "does not open lek.db of alias apteka"},
        {{"info", "lek.db", "--alias", "nope", "--password-file", right}, "Unknown alias: nope"},
        {{"info", "none.db", "--alias", "apteka"}, "Table does not exist"},
        {{"info", local, "--alias", "apteka"}, "is not a table name: with --alias, TABLE names a table of the alias"},
        {{"info", "..", "--alias", "apteka"}, "is not a table name"},
        {{"info", "lek.db", "--alias"}, "--alias needs a value\nusage:"},
        {{"copy-alias", "apteka", "apteka", "--alias", "apteka"}, "--alias does not go with copy-alias\nusage:"},
    };
    for (const auto& c : refusals) {
        const ToolRun result = table(c.args);
        // Errors that end with "usage:" are faults of the command line and give exit code 2; the
        // others give 1.
        EXPECT_EQ(result.exitCode, QString(c.error).endsWith("usage:") ? 2 : 1) << c.error;
        EXPECT_EQ(result.out, "") << c.error;
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
        // Whatever went wrong, the right password must not appear in the message.
        EXPECT_FALSE(result.err.contains(password)) << result.err.toStdString();
    }
    EXPECT_EQ(store->open("lek.db", TableStore::LockMode::Shared)->rowCount(), 3);

    // Without --alias, TABLE is still a file.
    const ToolRun result = table({"info", local});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // No rows, so this is the local file and not the alias's table of the same name, which has
    // three.
    EXPECT_TRUE(result.out.endsWith("Rows: 0\n"));
}

// Paradox tables imported into the alias come out as an import into a plain folder makes them.
class ParadoxByAlias : public ByAlias {
protected:
    void SetUp() override {
        // Has to run first: it sets up the engine.ini and the store that the imports and checks
        // rely on.
        ByAlias::SetUp();
        QDir().mkpath(source);
        // Three categories, one with a comma and a "Ё" in its name and one with no name at all.
        writeParadoxTable(source + "/kategorii.db", {{"Id_kategor", pxfShort, 2}, {"Kategor", pxfAlpha, 30}},
                          {{1, "Анальгетики"}, {2, "Ёмкости, ампулы"}, {3, QVariant()}}, {.primaryKeyFields = 1});
        // The extension is in capitals and must be kept in the imported table's name. The rows are
        // not in key order, one key is negative, and the last row has neither category nor price.
        writeParadoxTable(source + "/lek_list.DB",
                          {{"Lek_id", pxfShort, 2}, {"Naimen", pxfAlpha, 40}, {"Id_kategor", pxfShort, 2},
                           {"Cena", pxfCurrency, 8}},
                          {{76, "Аспирин", 2, 1234567.89}, {-32767, "Но-шпа", 1, 0.74}, {5, "Ж", QVariant(), QVariant()}},
                          {.primaryKeyFields = 1});
        // A case-sensitive secondary index on the third field.
        writeParadoxTable(source + "/lek_list.X03", {{"Id_kategor", pxfShort, 2}, {"Lek_id", pxfShort, 2}, {"Hint", pxfShort, 2}},
                          {{1, -32767, 1}}, {.fileType = pxfFileTypNonIncSecIndex});
        // Refused by the key: no table of it anywhere.
        writeParadoxTable(source + "/twice.db", {{"Id", pxfShort, 2}}, {{1}, {2}, {2}}, {.primaryKeyFields = 1});
        // The password that the imported tables get. It differs from the fixture's own, so a check
        // can tell which of the two was applied.
        writeFile("ours", "nash\n");
    }

    // The destination is either a folder or "--alias" with its name; the rest of the command is
    // the same, so the results of the two can be compared.
    ToolRun import(const QStringList& into, const QStringList& options = {}) const {
        return run("lorvak-import-paradox", LORVAK_IMPORT_PARADOX,
                   QStringList{source} + into + QStringList{"--protect-with", file("ours"), "--fast-hash"} + options);
    }

    // file() needs the fixture's temporary folder, which exists by now because the base class is
    // constructed before these members.
    const QString source = file("paradox");
    // Just a path: SetUp does not create it, so its absence after a refusal shows that nothing was
    // begun there.
    const QString folder = file("folder");
};

TEST_F(ParadoxByAlias, WritesWhatAnImportIntoAFolderWrites) {
    const ToolRun byFolder = import({folder});
    const ToolRun byAlias = import({"--alias", "apteka"});
    // One refused table makes the exit code 1 although the other two were imported.
    EXPECT_EQ(byAlias.exitCode, 1);  // twice.db
    EXPECT_EQ(byAlias.exitCode, byFolder.exitCode);
    // Both streams are compared whole, so the report may not depend on where the tables went.
    EXPECT_EQ(byAlias.out, byFolder.out);
    EXPECT_EQ(byAlias.err, byFolder.err);
    // Three categories and three medicines make the six rows. The third record of twice.db repeats
    // the key 2, so that table is refused and none of its rows count.
    EXPECT_TRUE(byAlias.out.contains("Imported 2 of 3 tables, 6 rows.")) << byAlias.out.toStdString();
    EXPECT_TRUE(byAlias.err.contains("twice.db: not imported: record 3: Key violation")) << byAlias.err.toStdString();

    // The alias name passed here is not in the engine.ini; the folder is given directly, so the
    // import's result can be opened like an alias.
    const auto expected = engine::locateStore("folder", folder);
    // twice.db is missing from the list, so its first two valid records have not left a partial
    // table.
    EXPECT_EQ(store->tableNames(), (QStringList{"kategorii.db", "lek_list.DB"}));
    for (const QString& name : store->tableNames()) {
        SCOPED_TRACE(name.toStdString());
        const auto want = expected->open(name, TableStore::LockMode::Shared);
        const auto got = store->open(name, TableStore::LockMode::Shared);
        EXPECT_EQ(got->fields(), want->fields());
        EXPECT_EQ(got->readIndexDefs(), want->readIndexDefs());
        EXPECT_EQ(rowsInIdOrder(*got), rowsInIdOrder(*want));
        // The password is the text of the file "ours" without its line end.
        EXPECT_TRUE(got->checkPassword("nash"));
        EXPECT_FALSE(got->checkPassword(password));
    }
    // A schema on a server has no directory to list, so this part applies to a folder alias alone.
    // Hidden entries are included, which would reveal leftovers of either import.
    if (alias.isFolder()) {
        // Nothing of the import's own is left beside the tables.
        EXPECT_EQ(QDir(alias.location()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST_F(ParadoxByAlias, RefusesAnUnknownAliasAndTwoPlacesToImportInto) {
    const struct {
        QStringList args;
        QString error;
    } refusals[] = {
        {{source, "--alias", "nope"}, "lorvak-import-paradox: Unknown alias: nope"},
        {{source, folder, "--alias", "apteka"}, "unexpected argument " + folder + "\nusage:"},
        {{source, "--alias"}, "--alias needs a value\nusage:"},
    };
    for (const auto& c : refusals) {
        const ToolRun result = run("lorvak-import-paradox", LORVAK_IMPORT_PARADOX, c.args);
        // An unknown alias gives 1; two destinations or an option without its value are faults of
        // the command line and give 2.
        EXPECT_EQ(result.exitCode, c.error.endsWith("usage:") ? 2 : 1) << c.error.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    // The refused commands have neither written to the alias nor created the folder that one of
    // them named.
    EXPECT_EQ(store->tableNames(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Into a folder the set goes in place together; into a server's schema each table on its own.
TEST_F(ParadoxByAlias, ATableInUseHoldsBackTheWholeSetOnlyInAFolder) {
    // With the duplicate key left in, no import here could end with exit code 0.
    QFile::remove(source + "/twice.db");
    ASSERT_EQ(import({"--alias", "apteka"}).exitCode, 0);
    // The rows of the first import, for telling later whether a table was replaced. The source of
    // kategorii.db stays as it is, so its rows are the same before and after a replacement.
    const std::vector<QVariantList> oldMedicines = rowsInIdOrder(*store->open("lek_list.DB", TableStore::LockMode::Shared));
    const std::vector<QVariantList> categories = rowsInIdOrder(*store->open("kategorii.db", TableStore::LockMode::Shared));
    // Gives the medicines other contents, one row in place of three, so the old and the new table
    // can be told apart.
    writeParadoxTable(source + "/lek_list.DB",
                      {{"Lek_id", pxfShort, 2}, {"Naimen", pxfAlpha, 40}, {"Id_kategor", pxfShort, 2}, {"Cena", pxfCurrency, 8}},
                      {{1, "Новый", 1, 1.5}}, {.primaryKeyFields = 1});
    const std::vector<QVariantList> newMedicines = {{1, "Новый", 1, 1.5}};
    // Opens the table anew at each call and lets go of it at once, so no lock of the test's own
    // stands in the way of the next import.
    const auto medicines = [&] { return rowsInIdOrder(*store->open("lek_list.DB", TableStore::LockMode::Shared)); };

    // Without --replace a table that is already there is refused and keeps its rows.
    ToolRun result = import({"--alias", "apteka"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("lek_list.DB: not imported: ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("already exists (--replace replaces it)")) << result.err.toStdString();
    EXPECT_EQ(medicines(), oldMedicines);

    {
        // Locks kategorii.db alone. lek_list.DB is free, so what happens to it shows whether the
        // set is held together.
        const auto inUse = store->open("kategorii.db", TableStore::LockMode::Exclusive);
        result = import({"--alias", "apteka"}, {"--replace"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains("locked")) << result.err.toStdString();
    }
    // Read after the block, since the exclusive lock would have kept this open out as well.
    EXPECT_EQ(rowsInIdOrder(*store->open("kategorii.db", TableStore::LockMode::Shared)), categories);
    // In a folder the one locked table keeps lek_list.DB from being replaced too, so the old
    // medicines remain.
    if (alias.isFolder()) {
        EXPECT_TRUE(result.err.contains("no table was put in place")) << result.err.toStdString();
        EXPECT_EQ(medicines(), oldMedicines);
    } else {
        // On a server just the locked table is refused: one of two tables goes in, with its single
        // new row.
        EXPECT_TRUE(result.err.contains("kategorii.db: not imported: ")) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains("Imported 1 of 2 tables, 1 rows.")) << result.out.toStdString();
        EXPECT_EQ(medicines(), newMedicines);
    }

    // The same command once the lock is gone: now both tables are replaced on either kind of
    // alias, so the failed attempt has left nothing that blocks a new one.
    result = import({"--alias", "apteka"}, {"--replace"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(medicines(), newMedicines);
    EXPECT_EQ(rowsInIdOrder(*store->open("kategorii.db", TableStore::LockMode::Shared)), categories);
}

}  // namespace
