#pragma once

#include "TestAlias.h"
#include "engine/Stores.h"
#include "engine/dataset/DataSource.h"
#include "engine/dataset/Database.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordPrompt.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {

using namespace engine;

// Runs `action` and returns the EngineError's text, or a note that none came.
template <typename Action>
QString errorOf(Action&& action)
{
    try {
        action();
    } catch (const EngineError& error) {
        return error.message();
    }
    return QStringLiteral("<no EngineError>");
}

// A password prompt with scripted answers (nullopt = the user cancels) that records its captions.
class FakePasswordPrompt : public PasswordPrompt {
public:
    std::vector<std::optional<QString>> answers;
    std::vector<QString> captions;

    std::optional<QString> askPassword(const QString& caption, const QString&) override
    {
        captions.push_back(caption);
        if (answers.empty())
            return std::nullopt;
        const auto answer = answers.begin();
        std::optional<QString> given;
        if (answer->has_value())
            given = **answer;
        answers.erase(answer);
        return given;
    }
};

// --- Small tables, shaped like the program's ----------------------------------------------

inline QList<FieldDef> categoryFields()
{
    return {{QStringLiteral("Id_kategor"), FieldType::Int16, 0, true}, {QStringLiteral("Kategor"), FieldType::Text, 30, false}};
}

inline IndexDef primaryKey(const QString& fields)
{
    return {QString(), fields, IndexOption::Primary | IndexOption::Unique};
}

inline QList<FieldDef> medicineFields()
{
    return {
        {QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
        {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
        {QStringLiteral("Nazvan1"), FieldType::Text, 30, false},
        {QStringLiteral("Cena"), FieldType::Money, 0, true},
    };
}

inline IndexDef katIndex()
{
    return {QStringLiteral("kat"), QStringLiteral("Id_kategor"), IndexOption::Descending};
}

// Categories 1..3; medicines 10, 11 (category 1), 20 (2), 30, 31 (3), stored in this order.
inline std::vector<QVariantList> categoryRows()
{
    return {{1, QStringLiteral("Витамины")}, {2, QStringLiteral("Антибиотики")}, {3, QStringLiteral("Обезболивающие")}};
}

inline std::vector<QVariantList> medicineRows()
{
    return {
        {30, 3, QStringLiteral("Анальгин"), 12.5},   {10, 1, QStringLiteral("Аскорбинка"), 5.5},
        {20, 2, QStringLiteral("Амоксициллин"), 120.0}, {11, 1, QStringLiteral("Ревит"), 0.5},
        {31, 3, QStringLiteral("Нурофен"), 250.0},
    };
}

// For a test that looks at the table files themselves, or reaches them past the engine: it runs
// on a folder alias only.
#define REQUIRE_FOLDER_ALIAS()                                                      \
    if (!alias.isFolder())                                                          \
    GTEST_SKIP() << "looks at the table files themselves"

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() : session(configFor(alias.location()), locateStore) {}

    static EngineConfig configFor(const QString& directory)
    {
        EngineConfig config;
        config.addAlias(QStringLiteral("rariz5"), directory);
        return config;
    }

    // A table's file; only for tests that look at the files themselves (requireFolder()).
    QString pathOf(const QString& fileName) const { return QDir(dir.path()).filePath(fileName); }
    QString aliasLocation() const { return alias.location(); }

    // For one case of many: the fixture's tables closed and the alias emptied.
    void startAfresh()
    {
        for (const auto& table : tables_)
            table->close();
        const auto where = store();
        for (const QString& name : where->tableNames())
            where->remove(name);
    }

    // The alias's store, as the fixture's tables reach it, and one of its tables opened
    // past any component.
    std::unique_ptr<StoreLocation> store() const { return locateStore(QStringLiteral("rariz5"), aliasLocation()); }
    std::unique_ptr<TableStore> openStore(const QString& fileName,
                                          TableStore::LockMode mode = TableStore::LockMode::Shared) const
    {
        return store()->open(fileName, mode);
    }

    void createFile(const QString& fileName, const QList<FieldDef>& fields, const IndexDefList& indexes,
                    const std::vector<QVariantList>& rows = {})
    {
        store()->create(fileName, fields, indexes);
        openStore(fileName)->insertRows(rows);
    }

    void createCategories(const std::vector<QVariantList>& rows = categoryRows())
    {
        createFile(QStringLiteral("kategorii.db"), categoryFields(),
                   {primaryKey(QStringLiteral("Id_kategor")),
                    {QStringLiteral("I_kategor"), QStringLiteral("Kategor"), IndexOption::Descending}},
                   rows);
    }

    void createMedicines(bool withKat = true, const std::vector<QVariantList>& rows = medicineRows())
    {
        IndexDefList indexes{primaryKey(QStringLiteral("Lek_id"))};
        if (withKat)
            indexes << katIndex();
        createFile(QStringLiteral("lek_list.DB"), medicineFields(), indexes, rows);
    }

    void protect(const QString& fileName, const QString& password)
    {
        openStore(fileName, TableStore::LockMode::Exclusive)->setPassword(password, TableStore::HashCost::Minimal);
    }

    // A table component on the alias, owned by the fixture.
    Table& table(const QString& componentName, const QString& fileName)
    {
        tables_.push_back(std::make_unique<Table>(session));
        Table& made = *tables_.back();
        made.setName(componentName);
        made.setDatabaseName(QStringLiteral("rariz5"));
        made.setTableName(fileName);
        return made;
    }

    Table& categories() { return table(QStringLiteral("tabKategor"), QStringLiteral("kategorii.db")); }
    Table& medicines() { return table(QStringLiteral("tabLekar"), QStringLiteral("lek_list.DB")); }

    DataSource& sourceOf(Table& master)
    {
        sources_.push_back(std::make_unique<DataSource>());
        sources_.back()->setDataSet(&master);
        return *sources_.back();
    }

    // Every event handler of `table` appends "<name>.<event>" to `events`.
    void recordEvents(Table& table)
    {
        const std::string name = table.name().toStdString();
        const auto record = [this, name](const char* event) {
            return [this, name, event](Table&) { events.push_back(name + '.' + event); };
        };
        table.afterOpen = record("AfterOpen");
        table.afterClose = record("AfterClose");
        table.beforeEdit = record("BeforeEdit");
        table.beforePost = record("BeforePost");
        table.beforeDelete = record("BeforeDelete");
    }

    // A field of every visible row, read the way a grid reads them.
    static std::vector<int> column(const Table& table, int field)
    {
        std::vector<int> values;
        for (int position = 0; position < table.recordCount(); ++position)
            values.push_back(table.valueAt(position, field).toInt());
        return values;
    }

    static int currentInt(Table& table, const char* field) { return table.fieldByName(QString::fromLatin1(field)).asInteger(); }

    // The rows of a table file as stored, read past any component.
    std::vector<QVariantList> storedRows(const QString& fileName) const
    {
        auto file = openStore(fileName);
        std::vector<QVariantList> rows;
        for (qint64 id : file->selectRowIds({}))
            rows.push_back(file->readRow(id));
        return rows;
    }

    TestAlias alias;
    QTemporaryDir& dir = alias.folder();
    Session session;
    std::vector<std::string> events;

private:
    std::vector<std::unique_ptr<DataSource>> sources_;
    std::vector<std::unique_ptr<Table>> tables_;  // go before the sources and the session
};

}  // namespace enginetest
