/*
 * Runs the import program by its command line on Paradox files written for the purpose, then
 * checks its exit code, its two outputs and the tables it leaves. A test fills the fixture's
 * source folder, calls the tool, and opens the results through engine::tableAt. Damaged files are
 * made by changing single bytes of one good file, so the layout of that file is what their
 * expected messages rest on. The stores a test opens hold locks, so they have to be closed before
 * a run that must replace their table.
 */
#include "ParadoxWriter.h"
#include "ToolRun.h"

#include "engine/Stores.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using engine::IndexDef;
using engine::IndexOption;
using engine::TableStore;
using namespace toolstest;

namespace {

// A record takes 2 + 30 = 32 bytes. The damaged headers further down and their messages count on
// these lengths, so a change here changes them too.
const std::vector<PxField> categoryFields = {{"Id_kategor", pxfShort, 2}, {"Kategor", pxfAlpha, 30}};
// The last row has a null text, to show that null comes through as null and not as an empty
// string. Several messages below count on there being three rows.
const std::vector<QVariantList> categoryRows = {{1, "Анальгетики"}, {2, "Ёмкости, ампулы"}, {3, QVariant()}};

// Gives a test its own temporary folder with a source folder in it. The alias folder is not made
// here, so the first import of a test starts without it.
class ParadoxImport : public ::testing::Test {
protected:
    ParadoxImport() { QDir().mkpath(source); }

    // Each argument goes in at the front, so the alias is added first and the source second:
    // import({"--replace"}) runs the tool with source, alias, --replace.
    ToolRun import(QStringList args) {
        args.prepend(alias);
        args.prepend(source);
        return runTool("lorvak-import-paradox", LORVAK_IMPORT_PARADOX, args);
    }

    QString px(const QString& name) const { return source + u'/' + name; }
    QString target(const QString& name) const { return alias + u'/' + name; }

    void writeCategories(const std::vector<QVariantList>& rows = categoryRows, const PxTableOptions& options = {.primaryKeyFields = 1}) {
        writeParadoxTable(px("kategorii.db"), categoryFields, rows, options);
    }

    // Reads the rows in the order of an empty query. The expected lists below are written in that
    // order, which for these tables is also key order.
    static std::vector<QVariantList> rowsOf(const TableStore& table) {
        std::vector<QVariantList> rows;
        for (const qint64 id : table.selectRowIds({}))
            rows.push_back(table.readRow(id));
        return rows;
    }

    // Returns the path so that a call can stand where a path is needed. The file is closed when
    // the function returns, so its bytes are written out before the tool runs.
    QString writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Must stay ahead of the two paths: members are initialised in the order they are declared,
    // and both are built from this folder's path.
    QTemporaryDir dir;
    const QString source = dir.path() + "/paradox";
    const QString alias = dir.path() + "/alias";
};

TEST_F(ParadoxImport, CarriesFieldsKeysIndexesAndRowsOfEveryTable) {
    writeCategories();
    // The extension in capitals must be found like the others and kept in the new table's name.
    // The values go to the edges: 2147483647 is the largest 32-bit integer, and forty Cyrillic
    // letters fill the 40 bytes of Naimen at one byte a letter in Windows-1251.
    writeParadoxTable(px("lek_list.DB"),
                      {{"Lek_id", pxfShort, 2}, {"Naimen", pxfAlpha, 40}, {"Id_kategor", pxfShort, 2},
                       {"Cena", pxfCurrency, 8}, {"Kolvo", pxfLong, 4}},
                      {{-32767, "Но-шпа, 40 мг \"форте\"", 1, 0.74, 2147483647},
                       {5, QString(40, QChar(u'Ж')), QVariant(), QVariant(), -5},
                       {76, "Аспирин", 2, 1234567.89, 0}},
                      {.primaryKeyFields = 1});
    // A case-sensitive secondary index on the third field: the index data file TABLE.X03.
    writeParadoxTable(px("lek_list.X03"), {{"Id_kategor", pxfShort, 2}, {"Lek_id", pxfShort, 2}, {"Hint", pxfShort, 2}},
                      {{1, -32767, 1}}, {.fileType = pxfFileTypNonIncSecIndex});
    // Enough rows to need many data blocks. Quarters are exact in binary, so the prices can be
    // compared without rounding: row 99999 has 99999 / 4 = 24999.75.
    std::vector<QVariantList> bigRows;
    for (int i = 0; i < 100000; ++i)
        bigRows.push_back({i, QStringLiteral("Строка %1").arg(i), i / 4.0});
    writeParadoxTable(px("big.db"), {{"Id", pxfLong, 4}, {"Name", pxfAlpha, 20}, {"Price", pxfCurrency, 8}}, bigRows, {.primaryKeyFields = 1});

    const ToolRun result = import({});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, "");
    // The index file lek_list.X03 is not counted as a table, and the total is 100000 + 3 + 3 =
    // 100006 rows.
    EXPECT_EQ(result.out, "big.db: 100000 rows\n"
                          "kategorii.db: 3 rows\n"
                          "lek_list.DB: 3 rows\n"
                          "Imported 3 of 3 tables, 100006 rows.\n");

    const auto categories = engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Shared);
    EXPECT_EQ(categories->fields(), (QList<FieldDef>{{"Id_kategor", FieldType::Int16, 0, false},
                                                     {"Kategor", FieldType::Text, 30, false}}));
    // The primary key is the index with an empty name.
    EXPECT_EQ(categories->readIndexDefs(), (engine::IndexDefList{{"", "Id_kategor", IndexOption::Primary}}));
    EXPECT_EQ(rowsOf(*categories), (std::vector<QVariantList>{{1, "Анальгетики"}, {2, "Ёмкости, ампулы"}, {3, QVariant()}}));
    EXPECT_FALSE(categories->isProtected());

    const auto medicines = engine::tableAt(target("lek_list.DB")).open(TableStore::LockMode::Shared);
    // Shows how the types are mapped: Short to Int16, Alpha to Text with its length, Currency to
    // Money and Long to Int32. No field is required, not even the key.
    EXPECT_EQ(medicines->fields(), (QList<FieldDef>{{"Lek_id", FieldType::Int16, 0, false},
                                                    {"Naimen", FieldType::Text, 40, false},
                                                    {"Id_kategor", FieldType::Int16, 0, false},
                                                    {"Cena", FieldType::Money, 0, false},
                                                    {"Kolvo", FieldType::Int32, 0, false}}));
    // The number in the extension X03 picks the third field, Id_kategor. The index takes that
    // field's name, and has no options because it is case-sensitive.
    EXPECT_EQ(medicines->readIndexDefs(), (engine::IndexDefList{{"", "Lek_id", IndexOption::Primary},
                                                               {"Id_kategor", "Id_kategor", {}}}));
    EXPECT_EQ(rowsOf(*medicines), (std::vector<QVariantList>{
                                      {-32767, "Но-шпа, 40 мг \"форте\"", 1, 0.74, 2147483647},
                                      {5, QString(40, QChar(u'Ж')), QVariant(), QVariant(), -5},
                                      {76, "Аспирин", 2, 1234567.89, 0}}));

    // Comparing the count and the two end rows is enough to notice a lost or repeated block
    // without holding a second full copy of the rows.
    const auto big = engine::tableAt(target("big.db")).open(TableStore::LockMode::Shared);
    EXPECT_EQ(big->rowCount(), 100000);
    const std::vector<qint64> ids = big->selectRowIds({});
    EXPECT_EQ(big->readRow(ids.front()), (QVariantList{0, "Строка 0", 0.0}));
    EXPECT_EQ(big->readRow(ids.back()), (QVariantList{99999, "Строка 99999", 24999.75}));
}

// A loss is no failure: the tool exits with 0 and lists on its standard output what it left
// behind. Day is both a field without a matching type and the whole primary key, so dropping it
// costs the table its key as well.
TEST_F(ParadoxImport, ListsWhatItCouldNotCarryOver) {
    writeParadoxTable(px("visits.db"),
                      {{"Day", pxfDate, 4}, {"Who", pxfAlpha, 10}, {"Sum", pxfNumber, 8}},
                      {{QVariant(), "Иванов", 2.5}}, {.primaryKeyFields = 1});
    // The text in these three files is no valid content, which does no harm: they are reported by
    // their names alone.
    writeFile(px("visits.XG0"), "not read");
    writeFile(px("visits.VAL"), "not read");
    writeFile(px("visits.X05"), "not read");  // the table has no fifth field

    const ToolRun result = import({});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The list goes from fields to key, then validity checks, then index files. Sum is named
    // although its value is kept, because its type changes from Number to Money.
    EXPECT_EQ(result.out, "visits.db: 1 rows\n"
                          "Imported 1 of 1 tables, 1 rows.\n"
                          "Not carried over:\n"
                          "  visits.db: field Day (Date): our tables have no such type\n"
                          "  visits.db: field Sum: Number kept as money\n"
                          "  visits.db: primary key: its field Day is not kept\n"
                          "  visits.db: validity checks (visits.VAL)\n"
                          "  visits.db: index file visits.X05: it names no field of the table\n"
                          "  visits.db: index file visits.XG0: pxlib cannot read the name and options of a "
                          "composite or case-insensitive index\n");
    const auto table = engine::tableAt(target("visits.db")).open(TableStore::LockMode::Shared);
    EXPECT_EQ(table->fields(), (QList<FieldDef>{{"Who", FieldType::Text, 10, false}, {"Sum", FieldType::Money, 0, false}}));
    // With Day gone no other field is made the key in its place, and neither index file yields an
    // index.
    EXPECT_TRUE(table->readIndexDefs().isEmpty());
    EXPECT_EQ(rowsOf(*table), (std::vector<QVariantList>{{"Иванов", 2.5}}));
}

TEST_F(ParadoxImport, ReplacesAnExistingTableOnlyWhenAskedAndNotWhileItIsInUse) {
    writeCategories();
    ASSERT_EQ(import({}).exitCode, 0);
    // The source now has one row where the imported table has three, so the row count alone tells
    // whether a run replaced the table.
    writeCategories({{7, "Новая"}});

    ToolRun result = import({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("kategorii.db: not imported: " + target("kategorii.db") +
                                    " already exists (--replace replaces it)")) << result.err.toStdString();
    // The store is a temporary and closes at the end of this statement, which leaves no lock to
    // disturb the next run.
    EXPECT_EQ(engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Shared)->rowCount(), 3);

    {
        // Held while the tool runs and released by the closing brace. The same command succeeds
        // after the block, so the lock is what made it fail.
        const auto inUse = engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Exclusive);
        result = import({"--replace"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains("locked")) << result.err.toStdString();
    }
    // A refused replacement must leave the old table whole, so its three rows are counted again
    // after the failed run.
    EXPECT_EQ(engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Shared)->rowCount(), 3);

    result = import({"--replace"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto table = engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Shared);
    EXPECT_EQ(rowsOf(*table), (std::vector<QVariantList>{{7, "Новая"}}));
}

TEST_F(ParadoxImport, OpensAProtectedSourceOnlyWithItsPasswordAndProtectsWhatItWritesWhenAsked) {
    writeCategories(categoryRows, {.primaryKeyFields = 1, .password = "tajna"});
    // Several data blocks: their chain is followed decrypted.
    std::vector<QVariantList> manyRows;
    // 500 records of 32 bytes make 16000 bytes. The good file further down has 4096 bytes, of
    // which the first 0x800 are header, leaving 2048 for its one block, so these records need
    // several.
    for (int i = 0; i < 500; ++i)
        manyRows.push_back({i, QStringLiteral("Категория %1").arg(i)});
    writeParadoxTable(px("many.db"), categoryFields, manyRows, {.primaryKeyFields = 1, .password = "tajna"});
    const QString right = writeFile(dir.path() + "/right", "tajna\n");
    // Differs from the right password in the case of one letter, so a comparison that ignored case
    // would be noticed. The line end in these files is not part of the password.
    const QString wrong = writeFile(dir.path() + "/wrong", "Tajna\n");
    const QString ours = writeFile(dir.path() + "/ours", "nash\n");

    // No password and a wrong one get different messages, so that the user knows which of the two
    // to put right.
    const struct {
        QStringList args;
        const char* error;
    } refusals[] = {
        {{}, "is password-protected: give its password with --password-file"},
        {{"--password-file", wrong}, "the password does not open"},
    };
    for (const auto& c : refusals) {
        const ToolRun result = import(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
        // Neither protected table may appear after a refusal, not even as an empty one.
        EXPECT_FALSE(engine::tableAt(target("kategorii.db")).exists());
        EXPECT_FALSE(engine::tableAt(target("many.db")).exists());
    }

    const ToolRun result = import({"--password-file", right, "--protect-with", ours, "--fast-hash"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Neither password may be printed, the one that opens the source or the one set on the new
    // tables.
    EXPECT_FALSE(result.out.contains("tajna") || result.out.contains("nash"));
    const auto table = engine::tableAt(target("kategorii.db")).open(TableStore::LockMode::Shared);
    EXPECT_TRUE(table->checkPassword("nash"));
    // The source's password is not handed on: the new table opens with the one from
    // --protect-with.
    EXPECT_FALSE(table->checkPassword("tajna"));
    EXPECT_EQ(rowsOf(*table), categoryRows);
    EXPECT_EQ(rowsOf(*engine::tableAt(target("many.db")).open(TableStore::LockMode::Shared)), manyRows);
}

// Seventeen damaged files, one with a repeated key and one good table go through a single run,
// which shows that a failure does not stop the tables after it.
TEST_F(ParadoxImport, RefusesBadFilesByNameLeavingNothingOfThemAndImportingTheRest) {
    writeCategories();
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    // Read back after writeCategories, as the damaged files are derived from these bytes.
    const QByteArray good = bytesOf(px("kategorii.db"));
    // The file's header: the field types and lengths start at 0x78, two bytes a field; the
    // first data block at 0x800 starts with its successor, and its first record at 0x806.
    const auto patched = [&](std::initializer_list<std::pair<int, int>> bytes) {
        // Works on a copy, so a case differs from the good file in its own bytes alone and the
        // cases do not add up.
        QByteArray copy = good;
        for (const auto& [at, value] : bytes)
            copy[at] = char(value);
        return copy;
    };
    writeParadoxTable(px("twice.db"), categoryFields, {{1, "a"}, {2, "b"}, {2, "c"}}, {.primaryKeyFields = 1});

    // Field 1 has its type at 0x78 and its length at 0x79, field 2 at 0x7a and 0x7b. In short.db
    // the lengths become 4 and 28, still 32 together, so the sum agrees with the record and the
    // check of the type's own size has to find the damage. In lengths.db 2 + 31 = 33 no longer
    // matches 32.
    const struct {
        const char* name;
        // More of the numbers: cut.db loses 100 of 4096 bytes and keeps 3996. In fields.db 0xfd is
        // the high byte of the field count and the low byte stays 2, giving 0xfd02 = 64770. In
        // records.db 0x50 is 80, while the block still holds 3 records.
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"cut.db", good.left(good.size() - 100), "is cut short: its header promises 4096 bytes, the file has 3996"},
        {"header.db", good.left(40), "is cut short"},
        {"empty.db", QByteArray(), "is not a Paradox table"},
        {"sqlite.db", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\1'), "is not a Paradox table"},
        {"text.db", QByteArray("Id,Name\n1,Аспирин\n"), "is not a Paradox table"},
        {"newer.db", patched({{0x39, 0x63}}), "unknown file version (0x63)"},
        {"version13.db", patched({{0x39, 0x0d}}), "unknown file version (0x0d)"},  // pxlib takes it
        {"loop.db", patched({{0x800, 1}}), "is damaged: its data blocks do not form a chain"},
        // pxlib's readers copy the field's length into a buffer of the type's size.
        {"money.db", patched({{0x7a, pxfCurrency}, {0x80a, 0}}),
         "is damaged: field 2 (Kategor) is Money but 30 bytes long (Money takes 8)"},
        {"number.db", patched({{0x7a, pxfNumber}}), "is damaged: field 2 (Kategor) is Number but 30 bytes long"},
        {"short.db", patched({{0x79, 4}, {0x7b, 28}}), "is damaged: field 1 (Id_kategor) is Short but 4 bytes long"},
        {"unknown.db", patched({{0x7a, 0x0a}}), "is damaged: field 2 (Kategor) has an unknown type (10)"},
        {"lengths.db", patched({{0x7b, 31}}), "is damaged: its fields take 33 bytes, its records 32"},
        {"fields.db", patched({{0x22, 0xfd}}), "is damaged: its header has no room for its 64770 fields"},
        {"records.db", patched({{0x06, 0x50}}), "is damaged: its header counts 80 records, its data blocks hold 3"},
        // A header claiming encryption: decrypted with a key it was not written with, the
        // block chain is noise, which pxlib followed for ever.
        {"encrypted.db", patched({{0x5c, 0x01}}), "is damaged: data block 1"},
        {"encrypted-old.db", patched({{0x28, 0x83}}), "is damaged: data block 1"},
    };
    // All of them are in place before the tool starts, so one run meets every kind of damage.
    for (const auto& c : cases)
        writeFile(px(c.name), c.bytes);

    const ToolRun result = import({});
    EXPECT_EQ(result.exitCode, 1);
    for (const auto& c : cases) {
        // The message names the file twice, first as the table's name and then with its full path,
        // and the reason follows.
        EXPECT_TRUE(result.err.contains(QString(c.name) + ": not imported: " + px(c.name)))
            << c.name << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << c.name << ": " << result.err.toStdString();
    }
    EXPECT_TRUE(result.err.contains("twice.db: not imported: record 3: Key violation")) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("kategorii.db: 3 rows"));
    // 19 is the 17 cases together with twice.db and kategorii.db; the three rows are those of
    // kategorii.db.
    EXPECT_TRUE(result.out.contains("Imported 1 of 19 tables, 3 rows."));
    // Only the good table and its lock file: nothing of a failed one, nothing of the import's own.
    EXPECT_EQ(QDir(alias).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"kategorii.db", "kategorii.db.lck"}));
}

TEST_F(ParadoxImport, ExplainsItsUseAndRefusesWhatItCannotDo) {
    // Calls runTool directly, because import() would put both folders in front of the arguments.
    ToolRun result = runTool("lorvak-import-paradox", LORVAK_IMPORT_PARADOX, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("usage: lorvak-import-paradox SOURCE_DIR ALIAS_DIR"));

    // A good table has to be there, so that the cases fail for their own reason and not because
    // the source is empty.
    writeCategories();
    const struct {
        QStringList args;
        const char* error;
        // 2 stands for a command line that cannot be understood, 1 for a correct one that cannot
        // be carried out, such as a folder that cannot be read.
        int exitCode;
    } cases[] = {
        {{source}, "missing ALIAS_DIR", 2},
        {{source, alias, "--password", "x"}, "unknown option --password", 2},
        {{source, alias, "--password-file"}, "--password-file needs a value", 2},
        {{source, source, "--replace"}, "must not be the folder of the Paradox tables", 1},
        {{dir.path() + "/none", alias}, "Cannot read the folder", 1},
        {{dir.path(), alias}, "No Paradox tables (*.db)", 1},
        {{source, alias, "--password-file", dir.path() + "/none"}, "Cannot read the password file", 1},
    };
    for (const auto& c : cases) {
        result = runTool("lorvak-import-paradox", LORVAK_IMPORT_PARADOX, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.error;
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    // One case named the source folder as the alias together with --replace. The Paradox file must
    // still be there after that refusal.
    EXPECT_TRUE(QFile::exists(px("kategorii.db")));
}

}  // namespace
