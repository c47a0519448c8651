// The Paradox import into a store that is not a folder (a server's schema): each table is
// created whole or not at all, on its own. A store that hands every call to a folder's, but is
// no folder itself, stands in for the server here.
#include "ParadoxWriter.h"

#include "engine/dataset/EngineError.h"
#include "engine/storage/sqlite/SqliteFolder.h"
#include "tools/ParadoxImport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

using engine::FieldDef;
using engine::FieldType;
using engine::IndexOption;
using engine::TableStore;
using namespace toolstest;

namespace {

class NotAFolder final : public engine::StoreLocation {
public:
    explicit NotAFolder(const QString& directory) : folder_(directory) {}

    const QString& location() const override { return folder_.location(); }
    // The one answer not taken from the folder. The prefix shows that a message names a table as
    // the store does: the last refusal in the test reads "server:kategorii.db already exists".
    QString tableLocation(const QString& name) const override { return "server:" + name; }
    bool exists(const QString& name) const override { return folder_.exists(name); }
    QStringList tableNames() const override { return folder_.tableNames(); }
    std::unique_ptr<TableStore> open(const QString& name, TableStore::LockMode mode) const override {
        return folder_.open(name, mode);
    }
    void create(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes) const override {
        folder_.create(name, fields, indexes);
    }
    void create(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes,
                const std::vector<QVariantList>& rows, const QString& password, TableStore::HashCost cost,
                std::size_t* failedRow = nullptr) const override {
        folder_.create(name, fields, indexes, rows, password, cost, failedRow);
    }
    void createWithVerifier(const QString& name, const QList<FieldDef>& fields, const engine::IndexDefList& indexes,
                            const std::vector<QVariantList>& rows, const QByteArray& verifier,
                            std::size_t* failedRow = nullptr) const override {
        folder_.createWithVerifier(name, fields, indexes, rows, verifier, failedRow);
    }
    void remove(const QString& name) const override { folder_.remove(name); }

private:
    engine::SqliteFolder folder_;
};

// Returns the rows in the order an empty query gives their ids. The comparisons below depend on
// that order, as a vector equals another only row by row.
std::vector<QVariantList> rowsOf(const TableStore& table) {
    std::vector<QVariantList> rows;
    for (const qint64 id : table.selectRowIds({}))
        rows.push_back(table.readRow(id));
    return rows;
}

TEST(ParadoxImportIntoAStore, CreatesEachTableWholeOnItsOwn) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/paradox";
    QDir().mkpath(source);
    const std::vector<PxField> categoryFields = {{"Id_kategor", pxfShort, 2}, {"Kategor", pxfAlpha, 30}};
    const std::vector<QVariantList> categories = {{1, "Анальгетики"}, {2, "Ёмкости"}};
    writeParadoxTable(source + "/kategorii.db", categoryFields, categories, {.primaryKeyFields = 1});
    // The third record repeats key 2 after two good ones, so a table filled record by record would
    // be left with two rows. Records are counted from 1, hence "record 3" in the message.
    writeParadoxTable(source + "/twice.db", categoryFields, {{1, "a"}, {2, "b"}, {2, "c"}}, {.primaryKeyFields = 1});
    writeParadoxTable(source + "/held.db", categoryFields, {{9, "новая"}}, {.primaryKeyFields = 1});

    QDir().mkpath(dir.path() + "/server");
    const NotAFolder server(dir.path() + "/server");
    // One field, where the Paradox table has two, so that a replaced held.db would show in its
    // fields as well as in its rows.
    const QList<FieldDef> oldFields = {{"Id", FieldType::Int32, 0, true}};
    server.create("held.db", oldFields, {{"", "Id", IndexOption::Primary}}, std::vector<QVariantList>{{5}}, QString(),
                  TableStore::HashCost::Minimal);

    tools::ImportOptions options;
    // With replacing allowed, held.db can be refused for its lock and not for being there already.
    options.replace = true;
    options.protectPassword = "nash";
    options.hashCost = TableStore::HashCost::Minimal;
    QStringList lines;
    // Both kinds of line go into one list, so their order can be checked too; "! " marks a
    // failure.
    const auto progress = [&](const QString& line, bool failure) { lines << (failure ? "! " : "") + line; };

    tools::ImportSummary summary;
    {
        // The exclusive lock must last through the import and end with this block, or the shared
        // open of held.db further down would meet it.
        const auto inUse = server.open("held.db", TableStore::LockMode::Exclusive);
        summary = tools::importParadoxIntoAlias(source, server, options, progress);
    }
    // The counts cover finished tables: kategorii.db with its 2 rows. The two good records of
    // twice.db are not added.
    EXPECT_EQ(summary.imported, 1);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.rows, 2);
    // Stops the test here when the count is wrong, because the next lines index the list up to 2.
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    // held.db comes first and fails, yet the two tables after it are still tried.
    EXPECT_TRUE(lines[0].startsWith("! held.db: not imported: ") && lines[0].contains("locked")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "kategorii.db: 2 rows");
    EXPECT_TRUE(lines[2].startsWith("! twice.db: not imported: record 3: Key violation")) << lines[2].toStdString();

    // The good table is in, protected; the failed ones left nothing new, the held one its old self.
    EXPECT_EQ(server.tableNames(), (QStringList{"held.db", "kategorii.db"}));
    const auto imported = server.open("kategorii.db", TableStore::LockMode::Shared);
    EXPECT_EQ(rowsOf(*imported), categories);
    EXPECT_TRUE(imported->checkPassword("nash"));
    const auto held = server.open("held.db", TableStore::LockMode::Shared);
    EXPECT_EQ(held->fields(), oldFields);
    EXPECT_EQ(rowsOf(*held), (std::vector<QVariantList>{{5}}));

    // Without --replace, what is there already is refused by the name the store gives it.
    lines.clear();
    // held.db and kategorii.db are there already, and twice.db still has its repeated key, so this
    // run imports nothing.
    options.replace = false;
    summary = tools::importParadoxIntoAlias(source, server, options, progress);
    EXPECT_EQ(summary.imported, 0);
    EXPECT_TRUE(lines.contains("! kategorii.db: not imported: server:kategorii.db already exists (--replace replaces it)"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(rowsOf(*server.open("held.db", TableStore::LockMode::Shared)), (std::vector<QVariantList>{{5}}));
}

}  // namespace
