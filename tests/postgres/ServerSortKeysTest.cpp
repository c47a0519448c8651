#include "../engine/CollationCases.h"
#include "RussianOrderWords.h"
#include "StoreFixture.h"
#include "engine/Stores.h"
#include "engine/dataset/Collation.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/Table.h"
#include "sample/SampleLayouts.h"
#include "sample/SampleRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <random>

// The server computes the sort keys of rows that other programs write, with its own copy of
// engine::sortKey: here it must give the engine's keys for every word, and rows written with
// plain SQL must be found and ordered through the engine as the program's own rows are.

using namespace engine;

namespace {

const QString kTable = QStringLiteral("lek_list.DB");

// The words the engine's order is defined by, and every text of the sample database.
QStringList wordTable()
{
    QStringList words = russianOrderWords();
    for (const collationcases::OrderCase& c : collationcases::kOrderCases)
        words << QString::fromUtf8(c.a) << QString::fromUtf8(c.b);
    for (const sample::TableLayout& layout : {sample::categoriesLayout(), sample::medicinesLayout(), sample::stockLayout(),
                                              sample::clientsLayout(), sample::countriesLayout()}) {
        for (const QVariantList& row : sample::sampleRows(layout)) {
            for (int i = 0; i < layout.fields.size(); ++i) {
                if (layout.fields[i].type == FieldType::Text && !row[i].isNull())
                    words << row[i].toString();
            }
        }
    }
    return words;
}

// Random words from characters of every kind the keys tell apart, and any code point at all.
QStringList fuzzedWords(int count, unsigned seed)
{
    const std::vector<std::pair<char32_t, char32_t>> pools = {
        {U'А', U'я'}, {U'Ѐ', U'ӿ'}, {U'ё', U'ё'}, {U'Ё', U'Ё'}, {U'A', U'Z'}, {U'a', U'z'}, {0xC0, 0x24F},
        {U'0', U'9'}, {0x660, 0x669}, {U'!', U'/'}, {U':', U'@'}, {U'«', U'«'}, {U'№', U'№'}, {U'—', U'—'},
        {U' ', U' '}, {0xA0, 0xA0}, {U'\t', U'\t'}, {0x2000, 0x200A}, {0x391, 0x3C9}, {0x531, 0x586},
        {0x10A0, 0x10FF}, {0x5D0, 0x5EA}, {0x4E00, 0x4E40}, {0x212A, 0x212B}, {0x1E9E, 0x1E9E},
        {0x10400, 0x1044F}, {0x1D400, 0x1D433}, {0x1F600, 0x1F64F}, {0x1E900, 0x1E943}, {1, 0x10FFFF},
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, pools.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString word;
        for (int n = length(random); n > 0; --n) {
            const auto [first, last] = pools[pick(random)];
            char32_t c = std::uniform_int_distribution<char32_t>(first, last)(random);
            if (c >= 0xD800 && c <= 0xDFFF)  // the server's text holds no surrogates
                c = U'ж';
            word += QString::fromUcs4(&c, 1);
        }
        words << word;
    }
    return words;
}

QString codes(const QString& text)
{
    QStringList units;
    for (const char32_t c : text.toUcs4())
        units << QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper();
    return units.join(u' ');
}

class ServerSortKeys : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The first table makes the schema's functions.
        store()->create(QStringLiteral("words"), {{QStringLiteral("W"), FieldType::Text, 200, false}}, {});
    }

    // The words whose keys from the server differ from the engine's, with their code points.
    QStringList differingKeys(const QStringList& words) const
    {
        PgParams params;
        params.addText(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact)));
        const PgResult keys = db_->exec(QStringLiteral("SELECT %1(w, false), %1(w, true) FROM "
                                                       "pg_catalog.jsonb_array_elements_text($1::jsonb) WITH ORDINALITY AS t(w, n) "
                                                       "ORDER BY n")
                                            .arg(qualified(QStringLiteral("lorvak$sortkey"))),
                                        params);
        EXPECT_EQ(keys.rows(), words.size());
        QStringList differing;
        for (int i = 0; i < keys.rows() && i < words.size(); ++i) {
            if (keys.text(i, 0) != sortKey(words[i], false))
                differing << QStringLiteral("case-sensitive: '%1' (%2)").arg(words[i], codes(words[i]));
            if (keys.text(i, 1) != sortKey(words[i], true))
                differing << QStringLiteral("case-insensitive: '%1' (%2)").arg(words[i], codes(words[i]));
        }
        return differing;
    }
};

TEST_F(ServerSortKeys, TheServerGivesTheEnginesKeysForTheWordTableAndTheSample)
{
    const QStringList words = wordTable();
    ASSERT_GT(words.size(), 300);  // the sample's texts are there
    EXPECT_EQ(differingKeys(words).join(u'\n').toStdString(), "");
}

TEST_F(ServerSortKeys, TheServerGivesTheEnginesKeysForFuzzedWords)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(differingKeys(fuzzedWords(3000, seed)).join(u'\n').toStdString(), "");
    }
}

// --- Rows written past the program ------------------------------------------------------

class PlainSqlWrites : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        config_.addAlias(QStringLiteral("apteka"), aliasLocation());
        session_ = std::make_unique<Session>(config_, locateStore);
        const QList<FieldDef> fields{{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                                     {QStringLiteral("Nazvan1"), FieldType::Text, 30, false},
                                     {QStringLiteral("Nazvan2"), FieldType::Text, 30, false}};
        const IndexDefList indexes{{QString(), QStringLiteral("Lek_id"), IndexOption::Primary | IndexOption::Unique},
                                   {QStringLiteral("byName"), QStringLiteral("Nazvan1"), {}},
                                   {QStringLiteral("byNameAnyCase"), QStringLiteral("Nazvan1"), IndexOption::CaseInsensitive}};
        // Rows the program wrote.
        store()->create(kTable, fields, indexes,
                        {{1, QStringLiteral("Аспирин"), QStringLiteral("Aspirinum")}, {2, QStringLiteral("ёлка"), QVariant()}},
                        QString(), TableStore::HashCost::Minimal);
        table_ = qualified(kTable);
    }

    void TearDown() override
    {
        medicines_.reset();
        session_.reset();
        StoreFixture::TearDown();
    }

    Table& medicines()
    {
        medicines_ = std::make_unique<Table>(*session_);
        medicines_->setName(QStringLiteral("tabLekar"));
        medicines_->setDatabaseName(QStringLiteral("apteka"));
        medicines_->setTableName(kTable);
        return *medicines_;
    }

    // The names in the table's order, as "a | b".
    static std::string names(Table& table)
    {
        QStringList found;
        for (table.first(); !table.eof(); table.next())
            found << table.fieldByName(QStringLiteral("Nazvan1")).asString();
        return found.join(QStringLiteral(" | ")).toStdString();
    }
    int current() { return medicines_->fieldByName(QStringLiteral("Lek_id")).asInteger(); }

    // The keys of a row's field as the server holds them, each null as "<null>", as "key | ikey".
    std::string storedKeys(int id, const char* field) const
    {
        const QString name = QString::fromLatin1(field);
        const PgResult keys = db_->exec(QStringLiteral("SELECT coalesce(\"%1$key\", '<null>'), coalesce(\"%1$ikey\", '<null>') "
                                                       "FROM %2 WHERE \"Lek_id\" = %3")
                                            .arg(name, table_)
                                            .arg(id));
        return (keys.text(0, 0) + QStringLiteral(" | ") + keys.text(0, 1)).toStdString();
    }
    static std::string engineKeys(const QString& text)
    {
        return (sortKey(text, false) + QStringLiteral(" | ") + sortKey(text, true)).toStdString();
    }

    // The schema as the program's earlier version left it: no key functions, no trigger.
    void makeItAsBefore()
    {
        db_->exec(QStringLiteral("DROP TRIGGER \"lorvak$keys\" ON %1").arg(table_));
        db_->exec(QStringLiteral("DROP FUNCTION %1(), %2(text, boolean)")
                      .arg(qualified(QStringLiteral("lorvak$keys")), qualified(QStringLiteral("lorvak$sortkey"))));
    }
    bool hasKeysTrigger() const
    {
        return db_->exec(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = '%1'::regclass "
                                        "AND tgname = 'lorvak$keys'")
                             .arg(QString(table_).replace(u'\'', QStringLiteral("''"))))
                   .int64(0, 0) == 1;
    }

    EngineConfig config_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Table> medicines_;
    QString table_;
};

TEST_F(PlainSqlWrites, RowsInsertedAndChangedWithPlainSqlAreFoundAndOrderedAsTheProgramsOwn)
{
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Lek_id\", \"Nazvan1\") VALUES (3, 'Ель'), (4, 'ежевика'), (5, 'Zinc')")
                  .arg(table_));
    // A row duplicated in a table editor, its keys copied with it, then its name changed.
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Lek_id\", \"Nazvan1\", \"Nazvan1$key\", \"Nazvan1$ikey\") "
                             "SELECT 6, 'Бинт', \"Nazvan1$key\", \"Nazvan1$ikey\" FROM %1 WHERE \"Lek_id\" = 1")
                  .arg(table_));
    // Text changed, the old keys left; a key written over by hand; a second text field set.
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = 'Яд' WHERE \"Lek_id\" = 2").arg(table_));
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1$key\" = 'zzz', \"Nazvan1$ikey\" = NULL WHERE \"Lek_id\" = 3").arg(table_));
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan2\" = 'Ramus' WHERE \"Lek_id\" = 2").arg(table_));

    Table& table = medicines();
    table.setIndexName(QStringLiteral("byName"));
    table.open();
    EXPECT_EQ(names(table), "Zinc | Аспирин | Бинт | ежевика | Ель | Яд");

    table.setFilter(QStringLiteral("Nazvan1 = 'Яд'"));
    table.setFiltered(true);
    EXPECT_EQ(names(table), "Яд");
    table.setFilter(QStringLiteral("Nazvan1 = 'ёлка' or Nazvan1 = 'Аспирин' and Lek_id = 6"));
    EXPECT_EQ(names(table), "");
    table.setFilter(QStringLiteral("Nazvan1 >= 'ель' and Nazvan1 < 'я'"));
    EXPECT_EQ(names(table), "Ель");
    table.setFiltered(false);

    EXPECT_TRUE(table.findKey({QStringLiteral("Бинт")}));
    EXPECT_EQ(current(), 6);
    EXPECT_FALSE(table.findKey({QStringLiteral("ёлка")}));
    EXPECT_TRUE(table.locate(QStringLiteral("Nazvan1"), QStringLiteral("Ель")));
    EXPECT_EQ(current(), 3);
    EXPECT_TRUE(table.locate(QStringLiteral("Nazvan2"), QStringLiteral("Ramus")));
    EXPECT_EQ(current(), 2);
    table.setIndexName(QStringLiteral("byNameAnyCase"));
    EXPECT_TRUE(table.findKey({QStringLiteral("яД")}));
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(table.findKey({QStringLiteral("zINC")}));
    EXPECT_EQ(current(), 5);

    // Cleared with plain SQL: no keys left behind for a text that is gone.
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = NULL WHERE \"Lek_id\" = 4").arg(table_));
    EXPECT_EQ(storedKeys(4, "Nazvan1"), "<null> | <null>");
    EXPECT_EQ(storedKeys(2, "Nazvan2"), engineKeys(QStringLiteral("Ramus")));
}

TEST_F(PlainSqlWrites, ATableMadeBeforeTheServerKeptKeysGetsItsTriggerAndRightKeysAtOpening)
{
    // A row inserted and one changed with plain SQL while the program's earlier version kept
    // the schema.
    makeItAsBefore();
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Lek_id\", \"Nazvan1\") VALUES (3, 'Бинт')").arg(table_));
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = 'Яд' WHERE \"Lek_id\" = 2").arg(table_));
    ASSERT_EQ(storedKeys(3, "Nazvan1"), "<null> | <null>");
    ASSERT_EQ(storedKeys(2, "Nazvan1"), engineKeys(QStringLiteral("ёлка")));

    store()->open(kTable, TableStore::LockMode::Shared);
    EXPECT_TRUE(hasKeysTrigger());
    EXPECT_EQ(storedKeys(3, "Nazvan1"), engineKeys(QStringLiteral("Бинт")));
    EXPECT_EQ(storedKeys(2, "Nazvan1"), engineKeys(QStringLiteral("Яд")));
    EXPECT_EQ(storedKeys(1, "Nazvan1"), engineKeys(QStringLiteral("Аспирин")));
    EXPECT_EQ(storedKeys(2, "Nazvan2"), "<null> | <null>");
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Lek_id\", \"Nazvan1\") VALUES (4, 'Ёж')").arg(table_));
    EXPECT_EQ(storedKeys(4, "Nazvan1"), engineKeys(QStringLiteral("Ёж")));

    Table& table = medicines();
    table.setIndexName(QStringLiteral("byName"));
    table.open();
    EXPECT_EQ(names(table), "Аспирин | Бинт | Ёж | Яд");
}

// Past 20,000 rows only the keys that are missing, or left beside a text that is gone, are
// put right: finding stale ones would mean computing every row's.
TEST_F(PlainSqlWrites, ALargeTableMadeBeforeGetsTheKeysItsRowsLackAtOpening)
{
    makeItAsBefore();
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Lek_id\", \"Nazvan1\") "
                             "SELECT i, 'Бинт ' || i FROM generate_series(3, 20003) i")
                  .arg(table_));
    db_->exec(QStringLiteral("UPDATE %1 SET \"Nazvan1\" = NULL WHERE \"Lek_id\" = 1").arg(table_));
    ASSERT_EQ(storedKeys(20003, "Nazvan1"), "<null> | <null>");

    store()->open(kTable, TableStore::LockMode::Shared);
    EXPECT_EQ(storedKeys(20003, "Nazvan1"), engineKeys(QStringLiteral("Бинт 20003")));
    EXPECT_EQ(storedKeys(3, "Nazvan1"), engineKeys(QStringLiteral("Бинт 3")));
    EXPECT_EQ(storedKeys(1, "Nazvan1"), "<null> | <null>");
    EXPECT_EQ(storedKeys(2, "Nazvan1"), engineKeys(QStringLiteral("ёлка")));  // the program's own
}

// A user who may write rows but not change the table (not its owner) cannot add the trigger:
// the opening is refused with the reason, rather than leaving other programs' rows unordered.
TEST_F(PlainSqlWrites, AnOpeningThatMayNotAddTheTriggerIsRefusedWithTheReason)
{
    makeItAsBefore();
    const QString clerk = schema_ + QStringLiteral("_clerk");  // roles are the cluster's, not the schema's
    db_->exec(QStringLiteral("CREATE ROLE \"%1\" NOLOGIN").arg(clerk));
    db_->exec(QStringLiteral("GRANT USAGE ON SCHEMA \"%1\" TO \"%2\"").arg(schema_, clerk));
    // Rows only: a role that may change the metadata is refused before anything else.
    db_->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA \"%1\" TO \"%2\"").arg(schema_, clerk));
    db_->exec(QStringLiteral("GRANT INSERT, UPDATE ON %1 TO \"%2\"").arg(qualified(kTable), clerk));
    {
        const auto asClerk =
            PgSchema::connect(QStringLiteral("apteka"), aliasLocation() + QStringLiteral("&options=-crole%3D") + clerk);
        const QString error = errorOf([&] { asClerk->open(kTable, TableStore::LockMode::Shared); });
        EXPECT_TRUE(error.startsWith(asClerk->tableLocation(kTable) +
                                     QStringLiteral(" cannot be opened: the server does not keep its sort keys yet")))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("open it once as the schema's owner"))) << error.toStdString();
        EXPECT_FALSE(hasKeysTrigger());
    }
    db_->exec(QStringLiteral("DROP OWNED BY \"%1\"").arg(clerk));
    db_->exec(QStringLiteral("DROP ROLE \"%1\"").arg(clerk));
    store()->open(kTable, TableStore::LockMode::Shared);  // the owner may
    EXPECT_TRUE(hasKeysTrigger());
}

}  // namespace
