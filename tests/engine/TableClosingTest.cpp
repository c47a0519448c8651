#include "EngineFixture.h"

#include <functional>
#include <string>
#include <tuple>

using namespace enginetest;

// Closing never saves. Whatever is closed (a table, its master, the master's master, the
// database or the session) and in whatever order the tables were made, every unsaved change
// of the closed tables and of their details is dropped: the files hold what they held before
// the edits began, as a later opening shows.

namespace {

struct Tables {
    Table* master = nullptr;  // categories
    Table* detail = nullptr;  // medicines of the current category
    Table* stock = nullptr;   // stock rows of the current medicine
};

enum class Change { Edit, Insertion };

const char* nameOf(Change change) { return change == Change::Edit ? "edit" : "half-typed insertion"; }

class TableClosing : public EngineFixture {
protected:
    void createFiles()
    {
        createCategories();
        createMedicines();
        createFile(QStringLiteral("sklad.db"),
                   {{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                    {QStringLiteral("Ostatok"), FieldType::Int32, 0, false}},
                   {{QStringLiteral("byLek"), QStringLiteral("Lek_id"), {}}}, {{10, 5}, {11, 7}, {30, 76}});
    }

    // The program's three linked tables, made in the given order (the order the session
    // meets them in when it closes).
    Tables makeTables(bool masterFirst)
    {
        Tables t;
        const auto makeStock = [&] {
            t.stock = &table(QStringLiteral("tabSklad"), QStringLiteral("sklad.db"));
            t.stock->setIndexFieldNames(QStringLiteral("Lek_id"));
        };
        if (!masterFirst)
            makeStock();
        if (!masterFirst)
            t.detail = &medicines();
        t.master = &categories();
        if (masterFirst) {
            t.detail = &medicines();
            makeStock();
        }
        t.detail->setIndexName(QStringLiteral("kat"));
        t.detail->setMasterSource(&sourceOf(*t.master));
        t.detail->setMasterFields(QStringLiteral("Id_kategor"));
        t.stock->setMasterSource(&sourceOf(*t.detail));
        t.stock->setMasterFields(QStringLiteral("Lek_id"));
        return t;
    }

    static void setIfNull(Table& table, const char* field, int value)
    {
        Field f = table.fieldByName(QString::fromLatin1(field));
        if (f.isNull())
            f.setAsInteger(value);
    }

    // Leaves a written, unsaved change in each table, the master first (a detail's change
    // begun first would be ended by the master's Edit or Insert). A half-typed insertion has
    // every required field but not the names, as the user leaves it mid-way.
    static void writeChanges(const Tables& t, Change master, Change detail, Change stock)
    {
        if (master == Change::Edit) {
            t.master->edit();
            t.master->fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Правка"));
        } else {
            t.master->insert();
            t.master->fieldByName(QStringLiteral("Id_kategor")).setAsInteger(9);
        }
        if (detail == Change::Edit) {
            t.detail->edit();  // on a new category's empty list this begins a new row
            t.detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Правка"));
        } else {
            t.detail->insert();
            t.detail->fieldByName(QStringLiteral("Lek_id")).setAsInteger(77);
            setIfNull(*t.detail, "Id_kategor", 1);
            t.detail->fieldByName(QStringLiteral("Cena")).setAsFloat(3.5);
        }
        if (stock == Change::Edit) {
            t.stock->edit();
            t.stock->fieldByName(QStringLiteral("Ostatok")).setAsInteger(999);
        } else {
            t.stock->insert();
            setIfNull(*t.stock, "Lek_id", 77);
            t.stock->fieldByName(QStringLiteral("Ostatok")).setAsInteger(3);
        }
        for (Table* table : {t.master, t.detail, t.stock}) {
            EXPECT_NE(table->state(), DataSetState::Browse) << table->name().toStdString();
            EXPECT_TRUE(table->isModified()) << table->name().toStdString();
        }
    }

    struct Stored {
        std::vector<QVariantList> categories, medicines, stock;
        bool operator==(const Stored&) const = default;
    };
    Stored stored() const
    {
        return {storedRows(QStringLiteral("kategorii.db")), storedRows(QStringLiteral("lek_list.DB")),
                storedRows(QStringLiteral("sklad.db"))};
    }

    // Every field of every row the table shows.
    static std::vector<QVariantList> shownRows(const Table& table)
    {
        std::vector<QVariantList> rows;
        for (int position = 0; position < table.recordCount(); ++position) {
            QVariantList row;
            for (int field = 0; field < table.fieldCount(); ++field)
                row << table.valueAt(position, field);
            rows.push_back(row);
        }
        return rows;
    }
};

struct Closing {
    const char* what;
    std::function<void(Session&, Database&, const Tables&)> run;
    bool closesAll;  // else only the master closes and its details stay open
};

const std::vector<Closing>& closings()
{
    static const std::vector<Closing> all = {
        {"MasterDetailStock", [](Session&, Database&, const Tables& t) {
             t.master->close();
             t.detail->close();
             t.stock->close();
         }, true},
        {"DetailMasterStock", [](Session&, Database&, const Tables& t) {
             t.detail->close();
             t.master->close();
             t.stock->close();
         }, true},
        {"StockDetailMaster", [](Session&, Database&, const Tables& t) {
             t.stock->close();
             t.detail->close();
             t.master->close();
         }, true},
        {"MasterThenSession", [](Session& s, Database&, const Tables& t) {
             t.master->close();
             s.close();
         }, true},
        {"DetailThenSession", [](Session& s, Database&, const Tables& t) {
             t.detail->close();
             s.close();
         }, true},
        {"Database", [](Session&, Database& d, const Tables&) { d.close(); }, true},
        {"Session", [](Session& s, Database&, const Tables&) { s.close(); }, true},
        {"MasterAlone", [](Session&, Database&, const Tables& t) { t.master->close(); }, false},
        {"DetailAlone", [](Session&, Database&, const Tables& t) {
             t.detail->close();
             EXPECT_NE(t.master->state(), DataSetState::Browse);  // a master's change is its own
             t.master->cancel();
         }, false},
    };
    return all;
}

// Which tables were made first, what is closed, and the change left in each table.
using ClosingCase = std::tuple<bool, int, Change, Change, Change>;

class EveryClosing : public TableClosing, public ::testing::WithParamInterface<ClosingCase> {};

std::string closingCaseName(const ::testing::TestParamInfo<ClosingCase>& info)
{
    const auto [masterFirst, closing, master, detail, stock] = info.param;
    const auto letter = [](Change change) { return change == Change::Edit ? "E" : "I"; };
    return std::string(closings()[size_t(closing)].what) + (masterFirst ? "_MasterFirst_" : "_StockFirst_")
           + letter(master) + letter(detail) + letter(stock);
}

// Each combination a test of its own, so that they run side by side. The letters name the
// change left in the master, the detail and the stock: E an edit, I a half-typed insertion.
TEST_P(EveryClosing, DropsTheUnsavedChangesOfTheTableAndOfItsDetails)
{
    const auto [masterFirst, closingIndex, master, detail, stock] = GetParam();
    const Closing& closing = closings()[size_t(closingIndex)];
    SCOPED_TRACE(std::string(closing.what) + (masterFirst ? ", master made first" : ", stock made first") + "; master "
                 + nameOf(master) + ", detail " + nameOf(detail) + ", stock " + nameOf(stock));
    Database database(session);
    database.setAliasName(QStringLiteral("rariz5"));
    database.setDatabaseName(QStringLiteral("rariz5"));
    createFiles();
    const Stored before = stored();
    const Tables t = makeTables(masterFirst);
    t.master->open();
    t.detail->open();
    t.stock->open();
    writeChanges(t, master, detail, stock);

    closing.run(session, database, t);

    if (closing.closesAll) {
        for (Table* table : {t.master, t.detail, t.stock})
            EXPECT_FALSE(table->isActive()) << table->name().toStdString();
    } else {
        // What stays open has no pending change left, and shows the stored rows again.
        for (Table* table : {t.master, t.detail, t.stock}) {
            if (table->isActive()) {
                EXPECT_EQ(table->state(), DataSetState::Browse) << table->name().toStdString();
                EXPECT_FALSE(table->isModified()) << table->name().toStdString();
            }
        }
    }
    EXPECT_EQ(stored(), before);

    // Opened again, one by one (each while its master is closed, so all rows show), the
    // tables show the rows as they were.
    session.close();
    t.stock->open();
    EXPECT_EQ(shownRows(*t.stock), before.stock);
    t.detail->open();
    EXPECT_EQ(shownRows(*t.detail).size(), before.medicines.size());
    t.detail->close();
    t.detail->setIndexName(QString());  // primary key order, as stored
    t.detail->setMasterSource(nullptr);
    t.detail->open();
    EXPECT_EQ(shownRows(*t.detail).size(), before.medicines.size());
    EXPECT_TRUE(t.detail->locate(QStringLiteral("Lek_id"), 10));
    EXPECT_EQ(t.detail->fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Аскорбинка"));
    t.master->open();
    EXPECT_EQ(shownRows(*t.master), before.categories);
    session.close();
}

INSTANTIATE_TEST_SUITE_P(TableClosing, EveryClosing,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, int(closings().size())),
                                            ::testing::Values(Change::Edit, Change::Insertion),
                                            ::testing::Values(Change::Edit, Change::Insertion),
                                            ::testing::Values(Change::Edit, Change::Insertion)),
                         closingCaseName);

// The program's own case: medicine names and stock written without Post, then the editor
// closes its tables and the session.
TEST_F(TableClosing, TheEditorsClosingOrderStoresNothingUnsaved)
{
    createFiles();
    const Stored before = stored();
    const Tables t = makeTables(true);
    t.master->open();
    t.detail->open();
    t.stock->open();
    t.detail->edit();
    t.detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Не сохранять"));
    t.stock->edit();
    t.stock->fieldByName(QStringLiteral("Ostatok")).setAsInteger(1);
    t.master->close();
    EXPECT_EQ(t.detail->state(), DataSetState::Browse);
    EXPECT_EQ(t.stock->state(), DataSetState::Browse);
    t.detail->close();
    session.close();
    EXPECT_EQ(stored(), before);
}

// A move is what saves: the same written edits survive when the master moves on first.
TEST_F(TableClosing, AMoveBeforeTheClosingStillSavesTheWrittenEdit)
{
    createFiles();
    const Tables t = makeTables(true);
    t.master->open();
    t.detail->open();
    t.detail->edit();
    t.detail->fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Сохранить"));
    t.master->next();
    session.close();
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[1][2].toString(), QStringLiteral("Сохранить"));
}

}  // namespace
