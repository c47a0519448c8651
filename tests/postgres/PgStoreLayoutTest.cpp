/*
 * Checks the PostgreSQL table store against a live server from both sides: what the store builds
 * in the server's catalog, and what the store says once plain SQL has altered it behind its back.
 * Most tests create one table from everyType and everyIndexKind through store(), then look at or
 * change it through the raw connection db_, so the column, index and constraint names written out
 * in the SQL and the expectations follow from those two lists. The alias parsing test works on
 * strings alone, and the last test takes the SQLite folder store as the reference for text order.
 */
#include "StoreFixture.h"

#include "engine/dataset/FilterExpression.h"
#include "engine/storage/postgres/PgAliasLocation.h"
#include "engine/storage/postgres/PgLayout.h"
#include "engine/storage/postgres/PgRowQuerySql.h"
#include "engine/storage/sqlite/SqliteFolder.h"

#include <QTemporaryDir>
#include <functional>

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

// Positions in this list matter as much as names: queries below order by field 0 (Small) or field
// 3 (Nazvan), and literal rows give their values in this order. A change here must be carried into
// the expected columns, the check constraint's name and the hand-written SQL.
QList<FieldDef> everyType()
{
    // The last value marks a required field: only Small has it, and only Small comes out as "not
    // null" among the field columns. The number before it is the text length, so Nazvan's 12
    // becomes character varying(12).
    return {{QStringLiteral("Small"), FieldType::Int16, 0, true},
            {QStringLiteral("Unsigned"), FieldType::UInt16, 0, false},
            {QStringLiteral("Whole"), FieldType::Int32, 0, false},
            {QStringLiteral("Nazvan"), FieldType::Text, 12, false},
            {QStringLiteral("Cena"), FieldType::Money, 0, false}};
}

// Covers a primary key, a plain index and a unique index over two fields. The same list is
// compared with what readIndexDefs gives back, so it serves as input and as expected result.
IndexDefList everyIndexKind()
{
    // The primary key has an empty name. On the server its index is the table's name plus $pk,
    // while a named index gets $i$ and its own name, as in lek_list.DB$i$byName.
    return {{QString(), QStringLiteral("Small"), IndexOption::Primary | IndexOption::Unique},
            {QStringLiteral("byName"), QStringLiteral("Nazvan"), IndexOption::Descending | IndexOption::CaseInsensitive},
            {QStringLiteral("byWhole"), QStringLiteral("Whole;Cena"), IndexOption::Unique}};
}

// Each location is parsed with rariz5 as the fallback, so a result of rariz5 means that the
// location carried no schema parameter.
TEST(PgAliasLocation, TheSchemaParameterIsTakenOutAndTheAliasNamesTheSchemaWithoutIt)
{
    struct Case {
        const char* location;
        // The other parameters must stay, in their order. When schema was the only one, the
        // question mark goes with it: "db?schema=store2" leaves "db".
        const char* uri;
        // The parameter's value is percent-decoded as UTF-8: the six bytes D0 B0 D0 BF D1 82 give
        // the three letters апт.
        const char* schema;
    } cases[] = {
        {"postgresql://pharmacy-server/apteka", "postgresql://pharmacy-server/apteka", "rariz5"},
        {"postgresql://u@h:5433/db?schema=store2", "postgresql://u@h:5433/db", "store2"},
        {"postgres://h/db?sslmode=require&schema=%D0%B0%D0%BF%D1%82&connect_timeout=3",
         "postgres://h/db?sslmode=require&connect_timeout=3", "апт"},
        {"postgresql://h/db?application_name=x", "postgresql://h/db?application_name=x", "rariz5"},
    };
    for (const Case& c : cases) {
        // The second argument stands for the alias's name, which becomes the schema when the
        // location names none.
        const PgAliasLocation parsed = PgAliasLocation::parse(QString::fromUtf8(c.location), QStringLiteral("rariz5"));
        EXPECT_EQ(parsed.uri, QString::fromUtf8(c.uri)) << c.location;
        EXPECT_EQ(parsed.schema, QString::fromUtf8(c.schema)) << c.location;
        EXPECT_TRUE(PgAliasLocation::isServerLocation(QString::fromUtf8(c.location)));
    }
    EXPECT_FALSE(PgAliasLocation::isServerLocation(QStringLiteral("/home/apteka/postgresql://x")));
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PgStoreLayout : public StoreFixture {};

TEST_F(PgStoreLayout, AMissingSchemaIsRefusedNamingTheServerAndTheSchema)
{
    // Appending "?schema=" like this needs a uri_ that has no parameters of its own yet.
    const QString error = errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), uri_ + QStringLiteral("?schema=nowhere")); });
    EXPECT_EQ(error, QStringLiteral("Schema of alias 'apteka' does not exist: %1/nowhere")
                         .arg(uri_.section(QStringLiteral("://"), 1)));
    // Without the parameter the alias's name is the schema's.
    EXPECT_TRUE(errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), uri_); }).endsWith(QStringLiteral("/apteka")));
}

// Reads the catalog directly instead of asking the store, so a mistake that the store makes alike
// in writing and in reading back would still show.
TEST_F(PgStoreLayout, FieldsAreColumnsOfTheirTypesAndIndexesRealIndexesWithTheirOptions)
{
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    const QString table = qualified(QStringLiteral("lek_list.DB"));
    // One line of text per column, in creation order; attnum > 0 leaves out the system columns.
    // Collation 100 is the server's default and is not printed, so a collation appears only where
    // one was set explicitly. The table name is already a quoted identifier, but here it also sits
    // inside a string literal, hence the doubling of single quotes.
    const PgResult columns = db_->exec(
        QStringLiteral("SELECT attname || ' ' || format_type(atttypid, atttypmod) || CASE WHEN attnotnull THEN ' not null' ELSE '' END"
                       " || CASE WHEN attidentity = 'a' THEN ' identity' ELSE '' END"
                       " || coalesce(' ' || (SELECT collname FROM pg_collation WHERE oid = attcollation AND oid <> 100), '')"
                       " FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0 ORDER BY attnum")
            .arg(QString(table).replace(u'\'', QStringLiteral("''"))));
    QStringList found;
    for (int i = 0; i < columns.rows(); ++i)
        found << columns.text(i, 0);
    // A text field takes three columns: its value, and the sort keys $key and $ikey, which have
    // collation C so that the server compares them byte by byte. Unsigned is a plain integer,
    // because smallint ends at 32767 and the field goes up to 65535.
    EXPECT_EQ(found, (QStringList{"$id bigint not null identity", "Small smallint not null", "Unsigned integer",
                                  "Whole integer", "Nazvan character varying(12)", "Nazvan$key text C",
                                  "Nazvan$ikey text C", "Cena double precision"}));

    // The server itself refuses what a field cannot hold, whoever writes.
    for (const char* value : {"65536", "-1"}) {
        // 65536 and -1 lie just outside 0 to 65535 on either side. Both fit the integer column, so
        // only the check constraint can refuse them. Small is given because it is required;
        // without it the insert would fail for another reason.
        EXPECT_TRUE(errorOf([&] {
                        db_->exec(QStringLiteral("INSERT INTO %1 (\"Small\", \"Unsigned\") VALUES (1, %2)").arg(table, QLatin1String(value)));
                    }).contains(QStringLiteral("check constraint")))
            << value;
    }
    // The plain string comparison on schemaname limits the list to the test's own schema, which
    // also holds the store's metadata tables; their indexes therefore appear in the expected list
    // too.
    const PgResult indexes = db_->exec(
        QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = '%1' ORDER BY indexname").arg(schema_));
    QStringList definitions;
    // Keeps only the part after "USING btree", since the text before it contains the schema's
    // name, which the expected list does not spell out.
    for (int i = 0; i < indexes.rows(); ++i)
        definitions << indexes.text(i, 0) + QStringLiteral(": ") + indexes.text(i, 1).section(QStringLiteral(" USING btree "), 1);
    // The row id sits in two different places. In the plain index byName it is the last key
    // column. In the unique indexes it is only INCLUDEd, because as a key column it would make
    // every entry distinct and two rows with the same key would pass.
    EXPECT_EQ(definitions, (QStringList{
                               "lek_list.DB$i$byName: (\"Nazvan$ikey\" DESC NULLS LAST, \"$id\")",
                               "lek_list.DB$i$byWhole: (\"Whole\" NULLS FIRST, \"Cena\" NULLS FIRST) INCLUDE (\"$id\")",
                               "lek_list.DB$id: (\"$id\")",
                               "lek_list.DB$pk: (\"Small\" NULLS FIRST) INCLUDE (\"$id\")",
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
    // The definitions come back as they were given, options and the primary key's empty name
    // included.
    EXPECT_EQ(store()->open(QStringLiteral("lek_list.DB"), Mode::Shared)->readIndexDefs(), everyIndexKind());
}

// Unique indexes made before they carried the row id keep opening, and serve the same rows.
TEST_F(PgStoreLayout, UniqueIndexesWithoutTheRowIdStillOpen)
{
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    const QString table = qualified(QStringLiteral("lek_list.DB"));
    const QString schema = db_->quoteIdentifier(schema_);
    // Both indexes keep their names and keys and lose only INCLUDE ("$id"). DROP INDEX needs the
    // schema in front of the name, while CREATE INDEX takes none and puts the index in its table's
    // schema. The rows go in with Small as 3, 1, 2, so insertion order cannot pass for key order.
    db_->exec(QStringLiteral("DROP INDEX %2.\"lek_list.DB$pk\"; CREATE UNIQUE INDEX \"lek_list.DB$pk\" ON %1 (\"Small\" NULLS FIRST); "
                             "DROP INDEX %2.\"lek_list.DB$i$byWhole\"; CREATE UNIQUE INDEX \"lek_list.DB$i$byWhole\" ON %1 "
                             "(\"Whole\" NULLS FIRST, \"Cena\" NULLS FIRST); "
                             "INSERT INTO %1 (\"Small\", \"Whole\") VALUES (3, 1), (1, 2), (2, NULL)")
                  .arg(table, schema));
    const auto opened = store()->open(QStringLiteral("lek_list.DB"), Mode::Shared);
    EXPECT_EQ(opened->readIndexDefs(), everyIndexKind());
    TableStore::RowQuery byKey;
    byKey.orderFields = {0};
    // Tells the query that no two rows share the key, so the order needs no row id to settle ties.
    byKey.keyIsUnique = true;
    const std::vector<qint64> ids = opened->selectRowIds(byKey);
    ASSERT_EQ(ids.size(), 3u);
    // The first id must lead to the row with Small 1, although it was inserted second, and the
    // last to the row with 3, inserted first.
    EXPECT_EQ(opened->readRow(ids[0]).value(0).toInt(), 1);
    EXPECT_EQ(opened->readRow(ids[2]).value(0).toInt(), 3);
}

// The row list in a unique key's order is read from the key's index alone: no sort, no
// visit of the table's rows (the row id is in the index). In the order of an index that is
// not unique the row id is a key column already.
TEST_F(PgStoreLayout, TheRowListInAnIndexOrderIsAnIndexOnlyScan)
{
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    const QString table = qualified(QStringLiteral("lek_list.DB"));
    db_->exec(QStringLiteral("INSERT INTO %1 (\"Small\", \"Whole\", \"Nazvan\") "
                             "SELECT i, i, 'n' || i FROM generate_series(1, 2000) i").arg(table));
    // An index-only scan avoids the table's rows only for pages marked all-visible, and VACUUM
    // sets those marks; ANALYZE gives the planner its statistics. VACUUM cannot run in a
    // transaction block, so it is sent as a statement of its own.
    db_->exec(QStringLiteral("VACUUM ANALYZE %1").arg(table));
    // Built from the same table name and field list as the created table, so that the query text
    // can be had and explained without going through an opened table.
    const PgLayout layout(table, QStringLiteral("lek_list.DB"), everyType());
    struct Case {
        const char* what;
        std::vector<int> orderFields;
        // One flag sets both descending and caseInsensitive, which is the combination byName was
        // made with.
        bool unique, descendingCaseInsensitive;
        const char* index;
    } cases[] = {
        {"the primary key", {0}, true, false, "lek_list.DB$pk"},
        {"a descending case-insensitive index", {3}, false, true, "lek_list.DB$i$byName"},
    };
    // Asks for the same SQL that a row list query would use and has the server explain it instead
    // of running it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableStore::RowQuery query;
        query.orderFields = c.orderFields;
        query.keyIsUnique = c.unique;
        query.descending = query.caseInsensitive = c.descendingCaseInsensitive;
        const PgRowQuerySql sql = PgRowQuerySql::select(layout, query);
        // With a unique key the row id must stay out of ORDER BY. The primary key's index only
        // carries it as an included column and so cannot deliver an order by Small and then $id;
        // the server would have to sort.
        EXPECT_FALSE(sql.sql.contains(QStringLiteral("ORDER BY \"Small\" ASC NULLS FIRST, \"$id\"")));
        // Steers the planner away from a sequential scan, so that the plan shows whether the index
        // can serve the order and not what is cheapest for 2000 rows. The setting lasts for the
        // session, hence the RESET right after the plan is taken.
        db_->exec(QStringLiteral("SET enable_seqscan = off"));
        const PgResult plan = db_->exec(QStringLiteral("EXPLAIN (COSTS OFF) ") + sql.sql);
        db_->exec(QStringLiteral("RESET enable_seqscan"));
        QString shape;
        for (int i = 0; i < plan.rows(); ++i)
            shape += plan.text(i, 0) + u'\n';
        // The first line of a plan is its top node. A sort placed over the scan would come first
        // and fail this check; the next one looks for a sort anywhere in the plan.
        EXPECT_TRUE(shape.startsWith(QStringLiteral("Index Only Scan using \"%1\"").arg(QLatin1String(c.index))))
            << shape.toStdString();
        EXPECT_FALSE(shape.contains(QStringLiteral("Sort"))) << shape.toStdString();
    }
}

// The server cuts names after 63 bytes: two long index names that share their start must not
// become one, nor a long table name's indexes those of another.
TEST_F(PgStoreLayout, LongNamesGiveIndexNamesTheServerKeepsApart)
{
    const QString table = QStringLiteral("Таблица_с_очень_длинным_именем.DB");  // 61 bytes
    // The two index names share these 47 bytes and differ only in a final digit. Put after the
    // table's name and cut at 63 bytes, both would lose that digit and become the same name.
    const QString longStart = QStringLiteral("индекс_по_названию_и_цене_");
    const QList<FieldDef> fields{{QStringLiteral("A"), FieldType::Int32, 0, false}, {QStringLiteral("B"), FieldType::Int32, 0, false}};
    // Only the first index is unique, and it covers A; the second is a plain one over B. The
    // inserts below tell from this which of the two is at work.
    store()->create(table, fields, {{longStart + u'1', QStringLiteral("A"), IndexOption::Unique}, {longStart + u'2', QStringLiteral("B"), {}}});
    const auto opened = store()->open(table, Mode::Exclusive);
    opened->insertRow({1, 1});
    EXPECT_EQ(errorOf([&] { opened->insertRow({1, 2}); }), QStringLiteral("Key violation"));
    opened->insertRow({2, 1});  // only the first index is unique
    // If the wrong index were dropped here, the unique one would still refuse the next row, which
    // repeats A = 1.
    opened->deleteIndex(longStart + u'1');
    opened->insertRow({1, 3});
    EXPECT_EQ(opened->readIndexDefs().size(), 1);
    const PgResult names = db_->exec(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = '%1' AND tablename = '%2'")
                                         .arg(schema_, table));
    EXPECT_EQ(names.rows(), 2);  // the row id's and the second index
    // 64 bytes is one over the limit: the name is refused as a whole instead of being cut.
    EXPECT_EQ(errorOf([&] { store()->create(QString(64, u'x'), fields, {}); }),
              QStringLiteral("Name too long for the database server: '%1' (at most 63 bytes)").arg(QString(64, u'x')));
    // This is the name of the store's own metadata table, so no user table may take it.
    EXPECT_EQ(errorOf([&] { store()->create(QStringLiteral("lorvak$tables"), fields, {}); }),
              QStringLiteral("Invalid table name: 'lorvak$tables'"));
}

// A table someone changed past the program is refused whole, never read as something else:
// its columns, the server's own row ids, the range checks, the indexes' columns and
// uniqueness, and the program's triggers (there, as made, enabled).
TEST_F(PgStoreLayout, ATableChangedByHandIsReportedDamaged)
{
    // Each entry makes one kind of change and names the one reason expected for it. Many keep the
    // object's name and alter only its substance, such as a check that became CHECK (true) or a
    // unique index made plain, so comparing names alone would not be enough to pass.
    const struct {
        // Used only in the failure message, to tell which entry went wrong.
        const char* what;
        const char* sql;  // %1 the table, %2 the schema
        // The end of the expected message, after "is damaged: ". It may contain the server's
        // names, so it depends on the table's name as well.
        const char* reason;
    } changes[] = {
        {"a column of another type", "ALTER TABLE %1 ALTER COLUMN \"Whole\" TYPE bigint", "its table on the server does not match its field list"},
        {"a longer text", "ALTER TABLE %1 ALTER COLUMN \"Nazvan\" TYPE varchar(40)", "its table on the server does not match its field list"},
        {"a column more", "ALTER TABLE %1 ADD COLUMN extra integer", "its table on the server does not match its field list"},
        {"a column less", "ALTER TABLE %1 DROP COLUMN \"Cena\"", "its table on the server does not match its field list"},
        {"a required field made optional", "ALTER TABLE %1 ALTER COLUMN \"Small\" DROP NOT NULL",
         "its table on the server does not match its field list"},
        {"row ids the writer may give", "ALTER TABLE %1 ALTER COLUMN \"$id\" SET GENERATED BY DEFAULT",
         "the row ids of its table on the server are not the server's own"},
        {"a field's values made by the server", "ALTER TABLE %1 ALTER COLUMN \"Small\" ADD GENERATED BY DEFAULT AS IDENTITY",
         "the row ids of its table on the server are not the server's own"},
        {"the range check gone", "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB_Unsigned_check\"",
         "the value checks of its table on the server were changed"},
        {"the range check replaced by one that lets everything pass",
         "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB_Unsigned_check\", "
         "ADD CONSTRAINT \"lek_list.DB_Unsigned_check\" CHECK (true)",
         "the value checks of its table on the server were changed"},
        {"the range check on another field",
         "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB_Unsigned_check\", ADD CHECK (\"Whole\" BETWEEN 0 AND 65535)",
         "the value checks of its table on the server were changed"},
        {"the range check not checked against the stored rows",
         "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB_Unsigned_check\", "
         "ADD CHECK (\"Unsigned\" BETWEEN 0 AND 65535) NOT VALID",
         "the value checks of its table on the server were changed"},
        {"a check added", "ALTER TABLE %1 ADD CHECK (\"Whole\" > 0)",
         "the value checks of its table on the server were changed"},
        {"an index gone", "DROP INDEX %2.\"lek_list.DB$i$byName\"", "its index lek_list.DB$i$byName is missing on the server"},
        {"the primary key's index made a plain one of the same name",
         "DROP INDEX %2.\"lek_list.DB$pk\"; CREATE INDEX \"lek_list.DB$pk\" ON %1 (\"Small\" NULLS FIRST)",
         "its index lek_list.DB$pk on the server was changed"},
        {"the primary key's index unique only where a condition holds",
         "DROP INDEX %2.\"lek_list.DB$pk\"; CREATE UNIQUE INDEX \"lek_list.DB$pk\" ON %1 (\"Small\") WHERE \"Small\" > 9",
         "its index lek_list.DB$pk on the server was changed"},
        {"a unique index over fewer fields",
         "DROP INDEX %2.\"lek_list.DB$i$byWhole\"; CREATE UNIQUE INDEX \"lek_list.DB$i$byWhole\" ON %1 (\"Cena\")",
         "its index lek_list.DB$i$byWhole on the server was changed"},
        {"a unique index carrying another column than the row id",
         "DROP INDEX %2.\"lek_list.DB$pk\"; CREATE UNIQUE INDEX \"lek_list.DB$pk\" ON %1 (\"Small\" NULLS FIRST) INCLUDE (\"Cena\")",
         "its index lek_list.DB$pk on the server was changed"},
        {"a unique index over its key and the row id, which no longer keeps the key unique",
         "DROP INDEX %2.\"lek_list.DB$pk\"; CREATE UNIQUE INDEX \"lek_list.DB$pk\" ON %1 (\"Small\" NULLS FIRST, \"$id\")",
         "its index lek_list.DB$pk on the server was changed"},
        {"a plain index made unique",
         "DROP INDEX %2.\"lek_list.DB$i$byName\"; CREATE UNIQUE INDEX \"lek_list.DB$i$byName\" ON %1 (\"Nazvan$ikey\", \"$id\")",
         "its index lek_list.DB$i$byName on the server was changed"},
        {"the row id's key made a plain index",
         "ALTER TABLE %1 DROP CONSTRAINT \"lek_list.DB$id\"; CREATE INDEX \"lek_list.DB$id\" ON %1 (\"$id\")",
         "its index lek_list.DB$id on the server was changed"},
        {"the change trigger dropped", "DROP TRIGGER \"lorvak$changed\" ON %1", "its change trigger is missing"},
        {"the change trigger disabled", "ALTER TABLE %1 DISABLE TRIGGER \"lorvak$changed\"",
         "its trigger lorvak$changed on the server is disabled"},
        {"the change trigger firing in replicas only", "ALTER TABLE %1 ENABLE REPLICA TRIGGER \"lorvak$changed\"",
         "its trigger lorvak$changed on the server is disabled"},
        {"the change trigger made again for inserts only",
         "DROP TRIGGER \"lorvak$changed\" ON %1; CREATE TRIGGER \"lorvak$changed\" AFTER INSERT ON %1 "
         "FOR EACH STATEMENT EXECUTE FUNCTION %2.\"lorvak$changed\"()",
         "its trigger lorvak$changed on the server was changed"},
        {"the change trigger calling the sort keys' function",
         "DROP TRIGGER \"lorvak$changed\" ON %1; CREATE TRIGGER \"lorvak$changed\" AFTER INSERT OR UPDATE OR DELETE "
         "OR TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION %2.\"lorvak$keys\"()",
         "its trigger lorvak$changed on the server was changed"},
        {"the change trigger under a condition",
         "DROP TRIGGER \"lorvak$changed\" ON %1; CREATE TRIGGER \"lorvak$changed\" AFTER UPDATE ON %1 FOR EACH ROW "
         "WHEN (false) EXECUTE FUNCTION %2.\"lorvak$changed\"()",
         "its trigger lorvak$changed on the server was changed"},
        {"the sort keys' trigger disabled", "ALTER TABLE %1 DISABLE TRIGGER \"lorvak$keys\"",
         "its trigger lorvak$keys on the server is disabled"},
        {"a change log trigger disabled", "ALTER TABLE %1 DISABLE TRIGGER \"lorvak$changed$update\"",
         "its trigger lorvak$changed$update on the server is disabled"},
        {"the table gone", "DROP TABLE %1", "its table is missing on the server"},
    };
    // Every round starts from a newly created table, so the changes do not add up.
    for (const auto& change : changes) {
        store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
        // Some of the texts have no %2. replace simply finds nothing there, while QString::arg
        // would warn about the missing marker.
        db_->exec(QString::fromUtf8(change.sql)
                      .replace(QStringLiteral("%1"), qualified(QStringLiteral("lek_list.DB")))
                      .replace(QStringLiteral("%2"), db_->quoteIdentifier(schema_)));
        const QString error = errorOf([&] { store()->open(QStringLiteral("lek_list.DB"), Mode::Shared); });
        // Only the end is compared, because the message starts with the server and schema of the
        // test run.
        EXPECT_TRUE(error.endsWith(QStringLiteral("/lek_list.DB is damaged: ") + QString::fromUtf8(change.reason)))
            << change.what << ": " << error.toStdString();
        // Drops the table past the store, as nothing else removes the altered one between rounds.
        // IF EXISTS is for the last entry, which has dropped it already.
        db_->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(qualified(QStringLiteral("lek_list.DB"))));
    }
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    // Damages the metadata instead of the table: with no WHERE, the field list of each table
    // recorded in this schema becomes unreadable text.
    db_->exec(QStringLiteral("UPDATE %1 SET fields = 'not a list'").arg(qualified(QStringLiteral("lorvak$tables"))));
    EXPECT_TRUE(errorOf([&] { store()->open(QStringLiteral("lek_list.DB"), Mode::Shared); })
                    .endsWith(QStringLiteral("/lek_list.DB is damaged: its field list cannot be read")));
}

// What the metadata holds for a table: a password verifier no password can match, and a
// change counter at its end, are damage named as such, at the opening and after it.
TEST_F(PgStoreLayout, ADamagedVerifierOrACounterAtItsEndIsReportedDamaged)
{
    const QString meta = qualified(QStringLiteral("lorvak$tables"));
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind(), {}, QStringLiteral("secret"),
                    TableStore::HashCost::Minimal);
    // Every call opens the table anew, so errorOf(open) tests the opening, while a handle kept
    // from an earlier call tests what happens after it.
    const auto open = [&] { return store()->open(QStringLiteral("lek_list.DB"), Mode::Shared); };
    {
        // Opened while the verifier is still good. The handle must notice the damage later, which
        // means checkPassword cannot rely on what was read at the opening.
        const auto table = open();
        ASSERT_TRUE(table->checkPassword(QStringLiteral("secret")));
        const QString verifierDamaged = QStringLiteral("/lek_list.DB is damaged: its password verifier is damaged");
        // Three ways to be malformed: no structure at all, parameters and salt with nothing after
        // the last separator, and an algorithm name followed by none of the expected parts.
        for (const char* garbage : {"garbage", "$argon2id$v=19$m=8,t=1,p=1$bm90IGEgc2FsdA$", "$argon2id$nothing"}) {
            SCOPED_TRACE(garbage);
            PgParams params;
            params.addBytes(QByteArray(garbage));
            db_->exec(QStringLiteral("UPDATE %1 SET verifier = $1").arg(meta), params);
            EXPECT_TRUE(errorOf(open).endsWith(verifierDamaged)) << errorOf(open).toStdString();
            EXPECT_TRUE(errorOf([&] { table->checkPassword(QStringLiteral("secret")); }).endsWith(verifierDamaged));
        }
    }
    // Created over the table with the damaged verifier, this time without a password, so that only
    // the counter can be at fault from here on.
    store()->create(QStringLiteral("lek_list.DB"), everyType(), everyIndexKind());
    // Has to be opened before the counter is changed, since opening fails afterwards.
    const auto writer = open();
    // This is 2^63 - 1, the largest bigint: the counter is still a valid number, but the next
    // change could not be counted.
    db_->exec(QStringLiteral("UPDATE %1 SET changes = 9223372036854775807").arg(meta));
    const QString atItsEnd = QStringLiteral("/lek_list.DB is damaged: its change counter is at its largest value");
    EXPECT_TRUE(errorOf(open).endsWith(atItsEnd)) << errorOf(open).toStdString();
    const QVariantList row{1, 2, 3, QStringLiteral("a"), 4.5};
    // A value that is no index of the rows passed, so the check further down can tell that it was
    // left untouched.
    std::size_t failedRow = 99;
    // The three ways to insert differ in what they keep after a failure, but a counter at its end
    // must stop all of them with the same message. In the second, both rows have the same primary
    // key, and still the counter is what gets reported, not a key violation.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"one row", [&] { writer->insertRow(row); }},
        {"rows, keeping those before a failing one", [&] { writer->insertRows({row, row}); }},
        {"rows, all or none", [&] { writer->insertAllRows({row}, &failedRow); }},
    };
    for (const auto& [what, write] : writes) {
        const QString written = errorOf(write);
        EXPECT_TRUE(written.endsWith(atItsEnd)) << what << ": " << written.toStdString();
    }
    EXPECT_EQ(failedRow, 99U) << "no row's fault";
    // Nothing was stored, not even by the write that keeps the rows before a failing one.
    EXPECT_EQ(writer->rowCount(), 0);
}

// The engine's sort keys, compared byte by byte on the server, order words exactly as the
// folder store orders them, for each kind of text index.
TEST_F(PgStoreLayout, WordsComeInTheFolderStoresOrder)
{
    // Mixes Cyrillic and Latin, upper and lower case, ё beside е, accents, digits, a leading space
    // and an empty word, where a collation of the server's own could easily order things
    // differently.
    const QStringList words{"ёж", "Еж", "еж", "ель", "Ёж", "apple", "Apple", "zebra", "Яблоко", "яблоко", "123",
                            " пробел", "-", "ещё", "еще", "Über", "iñtërnâtiônàl", "", "Ї", "ß", "Zz"};
    const QList<FieldDef> fields{{QStringLiteral("N"), FieldType::Int32, 0, true}, {QStringLiteral("Word"), FieldType::Text, 20, false}};
    std::vector<QVariantList> rows;
    // The empty word is stored as null, so the place of nulls in the order is compared too. N is
    // the word's position in the list.
    for (int i = 0; i < words.size(); ++i)
        rows.push_back({i, words[i].isEmpty() ? QVariant() : QVariant(words[i])});
    QTemporaryDir folder;
    const SqliteFolder onDisk(folder.path());
    const auto onServer = store();
    // Both stores get the same rows in the same order. The list names the base type because its
    // first pointer is to a SqliteFolder, from which the type could not be deduced.
    for (const StoreLocation* where : std::initializer_list<const StoreLocation*>{&onDisk, onServer.get()})
        where->create(QStringLiteral("words.db"), fields, {}, rows, QString(), TableStore::HashCost::Minimal);
    const auto fileTable = onDisk.open(QStringLiteral("words.db"), Mode::Shared);
    const auto serverTable = onServer->open(QStringLiteral("words.db"), Mode::Shared);
    // Turns the ordered ids into words, so that a mismatch prints readable lists.
    const auto wordsOf = [](const TableStore& table, const TableStore::RowQuery& query) {
        QStringList ordered;
        for (const qint64 id : table.selectRowIds(query))
            ordered << table.readRow(id)[1].toString();
        return ordered;
    };
    for (const bool descending : {false, true}) {
        for (const bool caseInsensitive : {false, true}) {
            // When case is ignored, words such as "apple" and "Apple" tie, so the stores have to
            // agree on ties as well, not only on the keys.
            TableStore::RowQuery query;
            query.orderFields = {1};
            query.descending = descending;
            query.caseInsensitive = caseInsensitive;
            EXPECT_EQ(wordsOf(*serverTable, query), wordsOf(*fileTable, query))
                << "descending " << descending << ", case-insensitive " << caseInsensitive;
            // Compares the key of a single row as well. Id 3 must stand for the same word in both
            // stores, which holds only while both number the rows alike.
            EXPECT_EQ(serverTable->orderKey(query, 3), fileTable->orderKey(query, 3));
        }
    }
    // A filter's comparisons follow the same order, and what the user typed stays a value.
    for (const char* text : {"Word < 'ель'", "Word >= 'Е' and Word <= 'ё'", "Word = 'x'' or ''1''=''1'"}) {
        // In the third text the doubled quotes belong to one literal, whose value is x' or '1'='1.
        // It is a single comparison with a strange word, not two conditions.
        const FilterExpression filter = FilterExpression::parse(QString::fromUtf8(text));
        TableStore::RowQuery query;
        query.orderFields = {1};
        // The query holds only a pointer, so the filter must live as long as the query is in use;
        // here it is declared before it in the same loop body.
        query.filter = &filter;
        EXPECT_EQ(wordsOf(*serverTable, query), wordsOf(*fileTable, query)) << text;
    }
}

}  // namespace
