#include "StoreFixture.h"

#include <algorithm>

using namespace engine;

// A table removed and made again under the same name, with its fields of other types, is
// another table to the server: a connection that used the old one reads and writes the new
// one with statements of its own, whether the table was replaced through it or through
// another workstation's connection.

namespace {

using Mode = TableStore::LockMode;

struct Layout {
    const char* what;
    QList<FieldDef> fields;
    QVariantList row;  // a row of it, its key 7
};

const Layout layouts[] = {
    {"Int16 and Text(30)",
     {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true}, {QStringLiteral("Name"), FieldType::Text, 30, false},
      {QStringLiteral("Kol"), FieldType::Int16, 0, false}},
     {7, QStringLiteral("Аспирин"), 3}},
    {"Int32, a longer text and Money",
     {{QStringLiteral("Lek_id"), FieldType::Int32, 0, true}, {QStringLiteral("Name"), FieldType::Text, 40, false},
      {QStringLiteral("Kol"), FieldType::Money, 0, false}},
     {7, QStringLiteral("Анальгин"), 2.5}},
    {"UInt16 and Text(12)",
     {{QStringLiteral("Lek_id"), FieldType::UInt16, 0, true}, {QStringLiteral("Name"), FieldType::Text, 12, false},
      {QStringLiteral("Kol"), FieldType::Int32, 0, false}},
     {7, QStringLiteral("Ревит"), 70000}},
};

// Every kind of statement an open table prepares, each expected to see `row` alone.
void useEveryStatement(TableStore& table, const QVariantList& row)
{
    const qint64 id = table.insertRow(row);
    EXPECT_EQ(table.readRow(id), row);
    const auto read = table.readRows({id});
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].second, row);
    std::vector<QVariantList> scanned;
    table.scanRows({0, 1, 2}, id, id, [&](qint64, const QVariantList* values) { scanned.push_back(*values); });
    EXPECT_EQ(scanned, std::vector<QVariantList>{row});
    TableStore::RowQuery byName;
    byName.orderFields = {1};
    EXPECT_EQ(table.selectRowIds(byName), std::vector<qint64>{id});
    EXPECT_EQ(table.orderKey(byName, id).size(), 1);
    EXPECT_TRUE(table.rowSelected(byName, id));
    EXPECT_EQ(table.rowCount(), 1);
    const QVariantList asRead = table.readRow(id);
    EXPECT_TRUE(table.updateRow(id, {{2, row[2]}}, &asRead));
    EXPECT_TRUE(table.deleteRow(id, &asRead));
}

class PgTableReplaced : public StoreFixture {
protected:
    const QString name = QStringLiteral("lek_list.DB");
    const IndexDefList key{{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}};
};

TEST_F(PgTableReplaced, ThroughThisConnectionOrAnotherWorkstationsIsUsedWithStatementsOfItsOwn)
{
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "replaced by another workstation" : "replaced through this connection");
        const auto mine = store();
        const auto other = store();
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(layout.what);
            (elsewhere ? *other : *mine).create(name, layout.fields, key);
            const auto table = mine->open(name, Mode::Shared);
            EXPECT_EQ(table->fields(), layout.fields);
            useEveryStatement(*table, layout.row);
        }
        // And back to the first, which the connection prepared statements for once already.
        (elsewhere ? *other : *mine).create(name, layouts[0].fields, key);
        useEveryStatement(*mine->open(name, Mode::Shared), layouts[0].row);
    }
}

}  // namespace
