#include "StoreFixture.h"

#include "engine/dataset/FilterExpression.h"
#include "engine/storage/postgres/PgAliasLocation.h"
#include "engine/storage/sqlite/SqliteFolder.h"

#include <QTemporaryDir>

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

QList<FieldDef> everyType()
{
    return {{QStringLiteral("Small"), FieldType::Int16, 0, true},
            {QStringLiteral("Unsigned"), FieldType::UInt16, 0, false},
            {QStringLiteral("Whole"), FieldType::Int32, 0, false},
            {QStringLiteral("Nazvan"), FieldType::Text, 12, false},
            {QStringLiteral("Cena"), FieldType::Money, 0, false}};
}

IndexDefList everyIndexKind()
{
    return {{QString(), QStringLiteral("Small"), IndexOption::Primary | IndexOption::Unique},
            {QStringLiteral("byName"), QStringLiteral("Nazvan"), IndexOption::Descending | IndexOption::CaseInsensitive},
            {QStringLiteral("byWhole"), QStringLiteral("Whole;Cena"), IndexOption::Unique}};
}

TEST(PgAliasLocation, TheSchemaParameterIsTakenOutAndTheAliasNamesTheSchemaWithoutIt)
{
    struct Case {
        const char* location;
        const char* uri;
        const char* schema;
    } cases[] = {
        {"postgresql://pharmacy-server/apteka", "postgresql://pharmacy-server/apteka", "rariz5"},
        {"postgresql://u@h:5433/db?schema=store2", "postgresql://u@h:5433/db", "store2"},
        {"postgres://h/db?sslmode=require&schema=%D0%B0%D0%BF%D1%82&connect_timeout=3",
         "postgres://h/db?sslmode=require&connect_timeout=3", "апт"},
        {"postgresql://h/db?application_name=x", "postgresql://h/db?application_name=x", "rariz5"},
    };
    for (const Case& c : cases) {
        const PgAliasLocation parsed = PgAliasLocation::parse(QString::fromUtf8(c.location), QStringLiteral("rariz5"));
        EXPECT_EQ(parsed.uri, QString::fromUtf8(c.uri)) << c.location;
        EXPECT_EQ(parsed.schema, QString::fromUtf8(c.schema)) << c.location;
        EXPECT_TRUE(PgAliasLocation::isServerLocation(QString::fromUtf8(c.location)));
    }
    EXPECT_FALSE(PgAliasLocation::isServerLocation(QStringLiteral("/home/apteka/postgresql://x")));
}

class PgStoreLayout : public StoreFixture {};

TEST_F(PgStoreLayout, AMissingSchemaIsRefusedNamingTheServerAndTheSchema)
{
    const QString error = errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), uri_ + QStringLiteral("?schema=nowhere")); });
    EXPECT_EQ(error, QStringLiteral("Schema of alias 'apteka' does not exist: %1/nowhere")
                         .arg(uri_.section(QStringLiteral("://"), 1)));
    // Without the parameter the alias's name is the schema's.
    EXPECT_TRUE(errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), uri_); }).endsWith(QStringLiteral("/apteka")));
}

TEST_F(PgStoreLayout, FieldsAreColumnsOfTheirTypesAndIndexesRealIndexesWithTheirOptions)
{
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    const QString table = qualified(QStringLiteral("lek_list.DB"));
    const PgResult columns = db_->exec(
        QStringLiteral("SELECT attname || ' ' || format_type(atttypid, atttypmod) || CASE WHEN attnotnull THEN ' not null' ELSE '' END"
                       " || CASE WHEN attidentity = 'a' THEN ' identity' ELSE '' END"
                       " || coalesce(' ' || (SELECT collname FROM pg_collation WHERE oid = attcollation AND oid <> 100), '')"
                       " FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0 ORDER BY attnum")
            .arg(QString(table).replace(u'\'', QStringLiteral("''"))));
    QStringList found;
    for (int i = 0; i < columns.rows(); ++i)
        found << columns.text(i, 0);
    EXPECT_EQ(found, (QStringList{"$id bigint not null identity", "Small smallint not null", "Unsigned integer",
                                  "Whole integer", "Nazvan character varying(12)", "Nazvan$key text C",
                                  "Nazvan$ikey text C", "Cena double precision"}));

    // The server itself refuses what a field cannot hold, whoever writes.
    for (const char* value : {"65536", "-1"}) {
        EXPECT_TRUE(errorOf([&] {
                        db_->exec(QStringLiteral("INSERT INTO %1 (\"Small\", \"Unsigned\") VALUES (1, %2)").arg(table, QLatin1String(value)));
                    }).contains(QStringLiteral("check constraint")))
            << value;
    }
    const PgResult indexes = db_->exec(
        QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = '%1' ORDER BY indexname").arg(schema_));
    QStringList definitions;
    for (int i = 0; i < indexes.rows(); ++i)
        definitions << indexes.text(i, 0) + QStringLiteral(": ") + indexes.text(i, 1).section(QStringLiteral(" USING btree "), 1);
    EXPECT_EQ(definitions, (QStringList{
                               "lek_list.DB$i$byName: (\"Nazvan$ikey\" DESC NULLS LAST, \"$id\")",
                               "lek_list.DB$i$byWhole: (\"Whole\" NULLS FIRST, \"Cena\" NULLS FIRST)",
                               "lek_list.DB$id: (\"$id\")",
                               "lek_list.DB$pk: (\"Small\" NULLS FIRST)",
                               "lorvak$changes$by_version: (\"$table\", \"$version\")",
                               "lorvak$changes_at_pkey: (\"$table\")",
                               "lorvak$tables_pkey: (table_name)",
                           }));
    // From the catalog itself: a condition on pg_indexes' definition text would make the server
    // write the definition of every index of the database, among them those that the tests
    // beside this one are dropping ("could not open relation").
    EXPECT_EQ(db_->exec(QStringLiteral("SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
                                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = '%1' AND i.indisunique")
                            .arg(schema_))
                  .int64(0, 0),
              5);  // the row id, the primary key, byWhole, the metadata's own and the change log's versions
    EXPECT_EQ(store()->open(QStringLiteral("lek_list.DB"), Mode::Shared)->readIndexDefs(), everyIndexKind());
}

// The server cuts names after 63 bytes: two long index names that share their start must not
// become one, nor a long table name's indexes those of another.
TEST_F(PgStoreLayout, LongNamesGiveIndexNamesTheServerKeepsApart)
{
    const QString table = QStringLiteral("Таблица_с_очень_длинным_именем.DB");  // 61 bytes
    const QString longStart = QStringLiteral("индекс_по_названию_и_цене_");
    const QList<FieldDef> fields{{QStringLiteral("A"), FieldType::Int32, 0, false}, {QStringLiteral("B"), FieldType::Int32, 0, false}};
    store()->create(table, fields, {{longStart + u'1', QStringLiteral("A"), IndexOption::Unique}, {longStart + u'2', QStringLiteral("B"), {}}});
    const auto opened = store()->open(table, Mode::Exclusive);
    opened->insertRow({1, 1});
    EXPECT_EQ(errorOf([&] { opened->insertRow({1, 2}); }), QStringLiteral("Key violation"));
    opened->insertRow({2, 1});  // only the first index is unique
    opened->deleteIndex(longStart + u'1');
    opened->insertRow({1, 3});
    EXPECT_EQ(opened->readIndexDefs().size(), 1);
    const PgResult names = db_->exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND tablename = '%2'")
                                         .arg(schema_, table));
    EXPECT_EQ(names.rows(), 2);  // the row id's and the second index
    EXPECT_EQ(errorOf([&] { store()->create(QString(64, u'x'), fields, {}); }),
              QStringLiteral("Name too long for the database server: '%1' (at most 63 bytes)").arg(QString(64, u'x')));
    EXPECT_EQ(errorOf([&] { store()->create(QStringLiteral("lorvak$tables"), fields, {}); }),
              QStringLiteral("Invalid table name: 'lorvak$tables'"));
}

// A table someone changed past the program is refused whole, never read as something else.
TEST_F(PgStoreLayout, ATableChangedByHandIsReportedDamaged)
{
    const struct {
        const char* what;
        const char* sql;
    } changes[] = {
        {"a column of another type", "ALTER TABLE %1 ALTER COLUMN \"Whole\" TYPE bigint"},
        {"a longer text", "ALTER TABLE %1 ALTER COLUMN \"Nazvan\" TYPE varchar(40)"},
        {"a column more", "ALTER TABLE %1 ADD COLUMN extra integer"},
        {"a column less", "ALTER TABLE %1 DROP COLUMN \"Cena\""},
        {"a required field made optional", "ALTER TABLE %1 ALTER COLUMN \"Small\" DROP NOT NULL"},
        {"the range check gone", "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB_Unsigned_check\""},
        {"an index gone", "DROP INDEX %2.\"lek_list.DB$i$byName\""},
        {"the table gone", "DROP TABLE %1"},
    };
    for (const auto& change : changes) {
        store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
        db_->exec(QString::fromUtf8(change.sql)
                      .replace(QStringLiteral("%1"), qualified(QStringLiteral("lek_list.DB")))
                      .replace(QStringLiteral("%2"), db_->quoteIdentifier(schema_)));
        const QString error = errorOf([&] { store()->open(QStringLiteral("lek_list.DB"), Mode::Shared); });
        EXPECT_TRUE(error.contains(QStringLiteral("/lek_list.DB is damaged: "))) << change.what << ": " << error.toStdString();
        db_->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(qualified(QStringLiteral("lek_list.DB"))));
    }
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    db_->exec(QStringLiteral("UPDATE %1 SET fields = 'not a list'").arg(qualified(QStringLiteral("lorvak$tables"))));
    EXPECT_TRUE(errorOf([&] { store()->open(QStringLiteral("lek_list.DB"), Mode::Shared); })
                    .endsWith(QStringLiteral("/lek_list.DB is damaged: its field list cannot be read")));
}

// The engine's sort keys, compared byte by byte on the server, order words exactly as the
// folder store orders them, for each kind of text index.
TEST_F(PgStoreLayout, WordsComeInTheFolderStoresOrder)
{
    const QStringList words{"ёж", "Еж", "еж", "ель", "Ёж", "apple", "Apple", "zebra", "Яблоко", "яблоко", "123",
                            " пробел", "-", "ещё", "еще", "Über", "iñtërnâtiônàl", "", "Ї", "ß", "Zz"};
    const QList<FieldDef> fields{{QStringLiteral("N"), FieldType::Int32, 0, true}, {QStringLiteral("Word"), FieldType::Text, 20, false}};
    std::vector<QVariantList> rows;
    for (int i = 0; i < words.size(); ++i)
        rows.push_back({i, words[i].isEmpty() ? QVariant() : QVariant(words[i])});
    QTemporaryDir folder;
    const SqliteFolder onDisk(folder.path());
    const auto onServer = store();
    for (const StoreLocation* where : std::initializer_list<const StoreLocation*>{&onDisk, onServer.get()})
        where->create(QStringLiteral("words.db"), fields, {}, rows, QString(), TableStore::HashCost::Minimal);
    const auto fileTable = onDisk.open(QStringLiteral("words.db"), Mode::Shared);
    const auto serverTable = onServer->open(QStringLiteral("words.db"), Mode::Shared);
    const auto wordsOf = [](const TableStore& table, const TableStore::RowQuery& query) {
        QStringList ordered;
        for (const qint64 id : table.selectRowIds(query))
            ordered << table.readRow(id)[1].toString();
        return ordered;
    };
    for (const bool descending : {false, true}) {
        for (const bool caseInsensitive : {false, true}) {
            TableStore::RowQuery query;
            query.orderFields = {1};
            query.descending = descending;
            query.caseInsensitive = caseInsensitive;
            EXPECT_EQ(wordsOf(*serverTable, query), wordsOf(*fileTable, query))
                << "descending " << descending << ", case-insensitive " << caseInsensitive;
            EXPECT_EQ(serverTable->orderKey(query, 3), fileTable->orderKey(query, 3));
        }
    }
    // A filter's comparisons follow the same order, and what the user typed stays a value.
    for (const char* text : {"Word < 'ель'", "Word >= 'Е' and Word <= 'ё'", "Word = 'x'' or ''1''=''1'"}) {
        const FilterExpression filter = FilterExpression::parse(QString::fromUtf8(text));
        TableStore::RowQuery query;
        query.orderFields = {1};
        query.filter = &filter;
        EXPECT_EQ(wordsOf(*serverTable, query), wordsOf(*fileTable, query)) << text;
    }
}

}  // namespace
