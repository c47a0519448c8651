/*
 * Builds the data module: names the session, connection and tables, links detail tables to their
 * masters, attaches the event handlers and then opens the connection and session. Two chains
 * result: categories lead to medicines and these to tabSklad, while tabUsers leads to
 * tabCountries. Moving the cursor in a master therefore changes the rows its detail table shows.
 */
#include "data/Unit2.h"

#include "data/ApplicationPasswordPrompt.h"
#include "data/TableLayouts.h"
#include "engine/Stores.h"

// The constructor does not set this; whoever makes the module assigns it.
TDataModule2* DataModule2 = nullptr;
int SavedKategorId = 0;

namespace {

const QString kAlias = QStringLiteral("rariz5");
const QString kSession = QStringLiteral("Tarpo");

ApplicationPasswordPrompt& passwordPrompt()
{
    // Static, because the session keeps a pointer to it after the set-up has returned.
    static ApplicationPasswordPrompt prompt;
    return prompt;
}

}  // namespace

// The session is declared first in the class and so is built before the database and tables that
// take it.
TDataModule2::TDataModule2(engine::EngineConfig config, QObject* parent)
    : QObject(parent),
      ses1(std::move(config), engine::locateStore),
      Database1(ses1),
      tabKategor(ses1),
      tabLekar(ses1),
      tabSklad(ses1),
      tabUsers(ses1),
      tabCountries(ses1),
      tabLekarRefs(ses1)
{
    setUpComponents();
    wireEvents();
    Database1.open();
    ses1.open();
    // No table has been opened yet, so the flags set here are in place for each table's first
    // opening.
    DataModuleCreate();
}

TDataModule2::~TDataModule2()
{
    // Destroying some other instance leaves the global pointer alone.
    if (DataModule2 == this)
        DataModule2 = nullptr;
}

void TDataModule2::setUpComponents()
{
    ses1.setSessionName(kSession);
    ses1.setPasswordPrompt(&passwordPrompt());

    Database1.setObjectName(QStringLiteral("Database1"));
    Database1.setAliasName(kAlias);
    Database1.setDatabaseName(kAlias);
    Database1.setParams({QStringLiteral("LANGDRIVER=Pdox ANSI Cyrillic")});

    const auto setUpTable = [](engine::Table& table, const char* name, const char* file) {
        table.setName(QString::fromLatin1(name));
        // The same name as Database1 carries, so the tables work through that connection.
        table.setDatabaseName(kAlias);
        table.setTableName(QString::fromLatin1(file));
    };
    setUpTable(tabKategor, "tabKategor", "kategorii.db");
    setUpTable(tabLekar, "tabLekar", "lek_list.DB");
    setUpTable(tabSklad, "tabSklad", "sklad.db");
    setUpTable(tabUsers, "tabUsers", "ap_users.DB");
    setUpTable(tabCountries, "tabCountries", "countries.DB");
    // The same file as tabLekar, but given no index, master or data source, so
    // categoryHasMedicines() can search all its rows.
    setUpTable(tabLekarRefs, "tabLekarRefs", "lek_list.DB");

    dsKategor.setObjectName(QStringLiteral("dsKategor"));
    dsLekar.setObjectName(QStringLiteral("dsLekar"));
    dsSklad.setObjectName(QStringLiteral("dsSklad"));
    dsUsers.setObjectName(QStringLiteral("dsUsers"));
    dsCountries.setObjectName(QStringLiteral("dsCountries"));
    dsKategor.setDataSet(&tabKategor);
    dsLekar.setDataSet(&tabLekar);
    dsSklad.setDataSet(&tabSklad);
    dsUsers.setDataSet(&tabUsers);
    dsCountries.setDataSet(&tabCountries);

    // The categories and medicines carry their layouts and index lists from the start.
    tabKategor.setFieldDefs(layouts::kategoriiFields());
    tabKategor.setIndexDefs(layouts::kategoriiStoredIndexes());
    tabLekar.setFieldDefs(layouts::lekListFields());
    tabLekar.setIndexDefs(layouts::lekListStoredIndexes());

    // The link needs an active index on the linked field: with the cursor on category 3, "kat"
    // limits the medicines to those whose Id_kategor is 3.
    tabLekar.setIndexName(QStringLiteral("kat"));
    tabLekar.setMasterSource(&dsKategor);
    tabLekar.setMasterFields(QStringLiteral("Id_kategor"));

    tabSklad.setIndexFieldNames(QStringLiteral("Lek_id"));
    tabSklad.setMasterSource(&dsLekar);
    tabSklad.setMasterFields(QStringLiteral("Lek_id"));

    tabCountries.setIndexFieldNames(QStringLiteral("Id_country"));
    tabCountries.setMasterSource(&dsUsers);
    tabCountries.setMasterFields(QStringLiteral("Id_country"));
}

// tabLekarRefs gets no handlers, so opening it for a check starts no index upkeep.
void TDataModule2::wireEvents()
{
    tabKategor.afterOpen = [this](engine::Table&) { tabKategorAfterOpen(); };
    tabKategor.beforeEdit = [this](engine::Table&) { tabKategorBeforeEdit(); };
    tabKategor.beforePost = [this](engine::Table&) { tabKategorBeforePost(); };
    tabKategor.beforeDelete = [this](engine::Table&) { tabKategorBeforeDelete(); };
    tabLekar.afterOpen = [this](engine::Table&) { tabLekarAfterOpen(); };
    tabLekar.afterClose = [this](engine::Table&) { tabLekarAfterClose(); };
}

void TDataModule2::DataModuleCreate()
{
    // Each flag lets one opening of its table run the index check; the after-open handler then
    // clears it.
    FirstOpenLekar = true;
    FirstOpenKategor = true;
}

// The index upkeep and the open and close hooks are in DataModuleIndexes.cpp, the
// category rules in CategoryRules.cpp.
