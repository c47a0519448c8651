#include "StoreFixture.h"

#include "engine/storage/postgres/PgError.h"

#include "engine/dataset/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;

namespace {

using Mode = TableStore::LockMode;

const QString kMedicines = QStringLiteral("lek_list.DB");

const QList<FieldDef> kMedicineFields{{QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
                                      {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
                                      {QStringLiteral("Nazvan1"), FieldType::Text, 30, false}};
const IndexDefList kMedicineIndexes{{QString(), QStringLiteral("Lek_id"), IndexOption::Primary}};

// The roles of a pharmacy, made by the cluster's superuser as the README's server set-up makes
// them: a group role that owns the schema, two login roles in it, each with a password kept in
// a password file, and a login outside the group. Role names are the cluster's, shared by the
// tests beside this one, so each test's have a suffix of their own; the group role's name
// needs quoting, so that only a quoted name or a bound value could have reached the server.
constexpr qint64 kDatabaseGrantsLock = 7'401'522'908;

class PgRoles : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        const QString suffix = QStringLiteral("%1_%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1000000));
        staff = QStringLiteral("Apteka Staff ") + suffix;
        anna = QStringLiteral("anna_") + suffix;
        boris = QStringLiteral("boris_") + suffix;
        clerk = QStringLiteral("clerk_") + suffix;
        // The database's grants are one catalog row that the tests beside this one change too:
        // the server refuses a second change to it at once ("tuple concurrently updated"), so
        // the changes to it wait for each other.
        sql(QStringLiteral("SELECT pg_advisory_xact_lock(%1); CREATE ROLE {staff} NOLOGIN; "
                           "CREATE ROLE {anna} LOGIN PASSWORD 'anna-pw' IN ROLE {staff}; "
                           "CREATE ROLE {boris} LOGIN PASSWORD 'boris-pw' IN ROLE {staff}; "
                           "CREATE ROLE {clerk} LOGIN PASSWORD 'clerk-pw'; "
                           "GRANT CONNECT ON DATABASE lorvak_test TO {staff}; "
                           "ALTER SCHEMA {S} OWNER TO {staff}; REVOKE ALL ON SCHEMA {S} FROM PUBLIC")
                .arg(kDatabaseGrantsLock));
        rolesMade_ = true;
        // The password file every workstation keeps: the cluster's own line, and one per login.
        const QUrl server(uri_);
        QString lines;
        QFile existing(qEnvironmentVariable("PGPASSFILE"));
        if (existing.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(existing.readAll());
        for (const auto& [user, password] : {std::pair{anna, "anna-pw"}, {boris, "boris-pw"}, {clerk, "clerk-pw"}})
            lines += QStringLiteral("%1:%2:*:%3:%4\n").arg(server.host()).arg(server.port()).arg(user, QLatin1String(password));
        passwordFile_ = passwordDir_.filePath(QStringLiteral("pgpass"));
        QFile file(passwordFile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        savedPasswordFile_ = qgetenv("PGPASSFILE");
        savedHome_ = qgetenv("HOME");
        qputenv("PGPASSFILE", passwordFile_.toUtf8());
    }

    void TearDown() override
    {
        qputenv("PGPASSFILE", savedPasswordFile_);
        qputenv("HOME", savedHome_);
        for (const QString& schema : std::as_const(schemas_))
            sql(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db_->quoteIdentifier(schema)));
        StoreFixture::TearDown();
        if (!rolesMade_)
            return;
        const auto cleaner = PgConnection::open(uri_);
        cleaner->exec(fill(QStringLiteral("SELECT pg_advisory_xact_lock(%1); DROP OWNED BY {staff}, {anna}, {boris}, {clerk}; "
                                          "DROP ROLE {anna}, {boris}, {clerk}, {staff}")
                               .arg(kDatabaseGrantsLock),
                           *cleaner));
    }

    // The text with {S} (the fixture's schema), {staff}, {anna}, {boris} and {clerk} as quoted names.
    QString fill(QString text, const PgConnection& on) const
    {
        return text.replace(QStringLiteral("{S}"), on.quoteIdentifier(schema_))
            .replace(QStringLiteral("{staff}"), on.quoteIdentifier(staff))
            .replace(QStringLiteral("{anna}"), on.quoteIdentifier(anna))
            .replace(QStringLiteral("{boris}"), on.quoteIdentifier(boris))
            .replace(QStringLiteral("{clerk}"), on.quoteIdentifier(clerk));
    }
    // The names as the server's messages write them: quoted only where needed.
    QString message(QString text) const
    {
        return text.replace(QStringLiteral("{staff}"), db_->quoteIdentifier(staff)).replace(QStringLiteral("{clerk}"), clerk);
    }
    // As the cluster's superuser, as a person setting the server up with psql would.
    void sql(const QString& text) const { db_->exec(fill(text, *db_)); }

    // The alias line of a workstation: the URI with the login's user and the schema, and the
    // group role unless `withRole` is false.
    QString location(const QString& user, bool withRole = true, const QString& schema = QString()) const
    {
        QUrl url(uri_);
        url.setUserName(user);
        QString text = url.toString() + QStringLiteral("?schema=") + (schema.isEmpty() ? schema_ : schema);
        if (withRole)
            text += QStringLiteral("&role=") + QString::fromUtf8(QUrl::toPercentEncoding(staff));
        return text;
    }
    std::unique_ptr<PgSchema> as(const QString& user, bool withRole = true, const QString& schema = QString()) const
    {
        return PgSchema::connect(QStringLiteral("apteka"), location(user, withRole, schema));
    }
    // Another schema of the group role, dropped after the test.
    QString freshSchema()
    {
        const QString name = schema_ + QStringLiteral("_%1").arg(schemas_.size() + 1);
        schemas_ << name;
        sql(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION {staff}; REVOKE ALL ON SCHEMA %1 FROM PUBLIC")
                .arg(db_->quoteIdentifier(name)));
        return name;
    }
    // The medicines as anna makes them, protected, in `schema`.
    void makeMedicines(const QString& schema = QString()) const
    {
        as(anna, true, schema)->create(kMedicines, kMedicineFields, kMedicineIndexes,
                                      {{9, 1, QStringLiteral("Аспирин")}, {10, 2, QStringLiteral("Ревит")}},
                                      QStringLiteral("secret"), TableStore::HashCost::Minimal);
    }
    QString owners(const QString& schema) const
    {
        return serverText(QStringLiteral("SELECT string_agg(DISTINCT o, ', ') FROM ("
                                         "SELECT relowner::regrole::text o FROM pg_class WHERE relnamespace = '%1'::regnamespace "
                                         "UNION SELECT proowner::regrole::text FROM pg_proc WHERE pronamespace = '%1'::regnamespace) x")
                              .arg(db_->quoteIdentifier(schema).replace(u'\'', QStringLiteral("''"))));
    }

    QString staff, anna, boris, clerk;

private:
    bool rolesMade_ = false;
    QTemporaryDir passwordDir_;
    QString passwordFile_;
    QByteArray savedPasswordFile_;
    QByteArray savedHome_;
    QStringList schemas_;
};

// The README's set-up: the second person makes the index, the copy table and a table of her
// own, and the first uses them; everything belongs to the group role.
TEST_F(PgRoles, TwoLoginsOfTheGroupRoleMakeAndUseEachOthersTables)
{
    makeMedicines();
    const auto second = as(boris);
    {
        const auto medicines = second->open(kMedicines, Mode::Exclusive);
        EXPECT_TRUE(medicines->checkPassword(QStringLiteral("secret")));
        medicines->addIndex({QStringLiteral("kat"), QStringLiteral("Id_kategor"), IndexOption::Descending});
        medicines->insertRow({11, 1, QStringLiteral("Но-шпа")});
    }
    second->create(QStringLiteral("Kategor2.db"), kMedicineFields, {}, {{1, 1, QStringLiteral("Копия")}}, QString(),
                   TableStore::HashCost::Minimal);
    second->create(QStringLiteral("new.db"), {{QStringLiteral("A"), FieldType::Int32, 0, false}}, {});

    const auto first = as(anna);
    {
        const auto medicines = first->open(kMedicines, Mode::Exclusive);
        EXPECT_EQ(medicines->rowCount(), 3);
        EXPECT_EQ(medicines->readIndexDefs().size(), 2);
        medicines->deleteIndex(QStringLiteral("kat"));
    }
    EXPECT_EQ(first->open(QStringLiteral("Kategor2.db"), Mode::Shared)->rowCount(), 1);
    first->remove(QStringLiteral("Kategor2.db"));
    first->create(QStringLiteral("Kategor2.db"), kMedicineFields, {});  // and anew
    EXPECT_EQ(owners(schema_), db_->quoteIdentifier(staff));

    // The counter's function runs with the group role's rights and a search_path of its own.
    EXPECT_EQ(serverText(QStringLiteral("SELECT prosecdef::text || ' ' || array_to_string(proconfig, ';') FROM pg_proc "
                                        "WHERE proname = 'lorvak$changed' AND pronamespace = '%1'::regnamespace")
                             .arg(db_->quoteIdentifier(schema_).replace(u'\'', QStringLiteral("''")))),
              QStringLiteral("true search_path=pg_catalog, pg_temp"));

    // Without the role a member still uses the tables, but what it made would be its own.
    const auto plain = as(boris, false);
    EXPECT_EQ(plain->open(kMedicines, Mode::Shared)->rowCount(), 3);
    EXPECT_EQ(errorOf([&] { plain->create(QStringLiteral("mine.db"), kMedicineFields, {}); }),
              QStringLiteral("%1: the schema belongs to role %2, and user %3 makes objects of its own: add role=%2 to "
                             "the alias's location")
                  .arg(plain->location(), db_->quoteIdentifier(staff), boris));
    EXPECT_FALSE(plain->exists(QStringLiteral("mine.db")));
}

int modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The README's steps for a new workstation, run as they are written there (with the test
// server's address, database and schema, and the test's names, put in): the password file and
// the program's two files come out readable by their owner alone, and through them, with
// nothing else, the engine reaches the tables as boris and makes one of the group's.
TEST_F(PgRoles, TheReadmesWorkstationSetUpReachesTheTables)
{
    makeMedicines();
    QFile readme(QStringLiteral(LORVAK_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype marker = text.indexOf(QStringLiteral("<!-- the workstation's set-up"));
    ASSERT_GE(marker, 0);
    const qsizetype start = text.indexOf(QStringLiteral("```sh\n"), marker) + 6;
    QString script = text.mid(start, text.indexOf(QStringLiteral("\n```"), start) - start);
    const QUrl server(uri_);
    const QString readmeLocation = QStringLiteral("postgresql://boris@pharmacy-server/apteka?schema=rariz5&role=apteka_staff");
    const QString readmePassLine = QStringLiteral("pharmacy-server:5432:apteka:boris:");
    ASSERT_TRUE(script.contains(readmeLocation) && script.contains(readmePassLine)) << script.toStdString();
    script.replace(readmeLocation, location(boris))
        .replace(readmePassLine, QStringLiteral("%1:%2:lorvak_test:%3:").arg(server.host()).arg(server.port()).arg(boris));

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("PGPASSFILE"));
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    shell.write("boris-pw\nsecret\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(20000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    for (const char* file : {".pgpass", ".config/lorvak/engine.ini", ".config/lorvak/lorvak.ini"})
        EXPECT_EQ(modeOf(home.filePath(QLatin1String(file))), 0600) << file;
    EXPECT_EQ(modeOf(home.filePath(QStringLiteral(".config/lorvak"))), 0700);

    // The workstation as the program sees it: its home's password file, its configuration.
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("PGPASSFILE");
    const EngineConfig config = EngineConfig::load(home.filePath(QStringLiteral(".config/lorvak/engine.ini")));
    const QString password = QSettings(home.filePath(QStringLiteral(".config/lorvak/lorvak.ini")), QSettings::IniFormat)
                                 .value(QStringLiteral("TablesPassword"))
                                 .toString();
    const auto alias = PgSchema::connect(QStringLiteral("rariz5"), config.directoryOf(QStringLiteral("rariz5")).value_or(QString()));
    EXPECT_TRUE(alias->open(kMedicines, Mode::Shared)->checkPassword(password));
    alias->create(QStringLiteral("Kategor2.db"), kMedicineFields, {});
    EXPECT_EQ(owners(schema_), db_->quoteIdentifier(staff));
}

// Every failure names the alias and the user tried, and no password.
TEST_F(PgRoles, ErrorsAtConnectingNameTheAliasAndTheUserTried)
{
    sql(QStringLiteral("ALTER ROLE {clerk} PASSWORD 'changed-pw'"));  // the password file's is now wrong
    sql(QStringLiteral("ALTER ROLE {boris} PASSWORD 'changed-pw'"));
    const QUrl server(uri_);
    const QString onServer = QStringLiteral("@%1:%2/lorvak_test").arg(server.host()).arg(server.port());
    const passwd* login = ::getpwuid(::geteuid());
    const QString osUser = QString::fromLocal8Bit(login ? login->pw_name : "");
    QString downUri = uri_;
    downUri.replace(QStringLiteral(":%1/").arg(server.port()), QStringLiteral(":1/"));
    const struct Case {
        const char* what;
        QString location;
        QStringList expected;  // every piece must be in the message
        EngineError::Kind kind;
    } cases[] = {
        {"wrong password", location(boris),
         {"Alias 'apteka': Cannot connect to the database server " + boris + onServer,
          "password authentication failed for user \"" + boris + "\""}, EngineError::Kind::PasswordRefused},
        {"no password known", location(QStringLiteral("nobody"), false),
         {"Alias 'apteka': Cannot connect to the database server nobody" + onServer}, EngineError::Kind::PasswordRefused},
        {"no user in the URI: the login's", QStringLiteral("postgresql://127.0.0.1:1/lorvak_test?schema=x"),
         {"Alias 'apteka': Cannot connect to the database server " + osUser + "@127.0.0.1:1/lorvak_test"}, EngineError::Kind::ServerUnreachable},
        {"missing schema", location(anna, true, QStringLiteral("nowhere")),
         {"Schema of alias 'apteka' does not exist: " + anna + onServer + "/nowhere"}, EngineError::Kind::NotFound},
        {"server down", location(anna).replace(QStringLiteral(":%1/").arg(server.port()), QStringLiteral(":1/")),
         {"Alias 'apteka': Cannot connect to the database server " + anna + "@" + server.host() + ":1/lorvak_test"}, EngineError::Kind::ServerUnreachable},
        {"a typo in the URI", location(anna).replace(QStringLiteral("?schema="), QStringLiteral("?shema=")),
         {"Alias 'apteka' as user " + anna + ": The connection URI is not valid: ", "shema"}, EngineError::Kind::Other},
        {"a role it is not in", location(anna).replace(QString::fromUtf8(QUrl::toPercentEncoding(staff)), clerk),
         {"Alias 'apteka': user " + anna + " cannot act as role " + clerk + ": permission denied to set role"}, EngineError::Kind::Other},
    };
    for (const Case& c : cases) {
        const QString error = errorOf([&] { PgSchema::connect(QStringLiteral("apteka"), c.location); });
        EXPECT_EQ(kindOf([&] { PgSchema::connect(QStringLiteral("apteka"), c.location); }), int(c.kind)) << c.what;
        for (const QString& piece : c.expected)
            EXPECT_TRUE(error.contains(piece)) << c.what << ": " << error.toStdString() << "\n  lacks " << piece.toStdString();
        for (const char* password : {"anna-pw", "boris-pw", "clerk-pw", "changed-pw"})
            EXPECT_FALSE(error.contains(QLatin1String(password))) << c.what << ": " << error.toStdString();
    }
}

// A role that may create objects in the schema could plant a table or a trigger that the
// program's writes would run with the writer's rights.
TEST_F(PgRoles, ASchemaOthersMayCreateObjectsInIsRefused)
{
    makeMedicines();
    for (const char* grantee : {"{clerk}", "PUBLIC"}) {
        sql(QStringLiteral("GRANT CREATE ON SCHEMA {S} TO %1").arg(QLatin1String(grantee)));
        const QString whom = QString(QLatin1String(grantee)).replace(QStringLiteral("{clerk}"), clerk);
        const auto first = as(anna);
        const QString refusal =
            QStringLiteral("%1: others may create objects in schema %2: revoke CREATE from %3").arg(first->location(), schema_, whom);
        EXPECT_EQ(errorOf([&] { first->open(kMedicines, Mode::Shared); }), refusal) << grantee;
        EXPECT_EQ(errorOf([&] { first->create(QStringLiteral("new.db"), kMedicineFields, {}); }), refusal) << grantee;
        EXPECT_EQ(errorOf([&] { first->exists(kMedicines); }), refusal) << grantee;
        sql(QStringLiteral("REVOKE CREATE ON SCHEMA {S} FROM %1").arg(QLatin1String(grantee)));
        EXPECT_EQ(first->open(kMedicines, Mode::Shared)->rowCount(), 2);
    }
}

// What another role put beside the program's objects, or changed in them, is refused before
// anything of it runs.
TEST_F(PgRoles, ObjectsTheProgramDidNotMakeAreRefused)
{
    const struct Case {
        const char* what;
        const char* plant;     // {T} the table, {M} the metadata, {F} the counter's function, {S} the schema
        const char* refusal;   // the end of the message
    } cases[] = {
        {"a trigger of its own on the table",
         "CREATE FUNCTION {S}.spy() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
         "ALTER FUNCTION {S}.spy() OWNER TO {clerk}; "
         "CREATE TRIGGER spy AFTER INSERT ON {T} FOR EACH ROW EXECUTE FUNCTION {S}.spy()",
         "/lek_list.DB: the table has triggers the program did not make: spy"},
        {"a trigger of the group's own, not the program's",
         "CREATE TRIGGER audit AFTER INSERT ON {T} FOR EACH STATEMENT EXECUTE FUNCTION {F}()",
         "/lek_list.DB: the table has triggers the program did not make: audit"},
        {"the program's trigger calling another role's function",
         "CREATE SCHEMA {S}_spy AUTHORIZATION {clerk}; "
         "CREATE FUNCTION {S}_spy.\"lorvak$changed\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$; "
         "ALTER FUNCTION {S}_spy.\"lorvak$changed\"() OWNER TO {clerk}; "
         "DROP TRIGGER \"lorvak$changed\" ON {T}; "
         "CREATE TRIGGER \"lorvak$changed\" AFTER INSERT ON {T} FOR EACH STATEMENT EXECUTE FUNCTION {S}_spy.\"lorvak$changed\"()",
         "/lek_list.DB: the table has triggers the program did not make: lorvak$changed"},
        {"the right to add triggers granted", "GRANT TRIGGER ON {T} TO {clerk}",
         "/lek_list.DB: others may add triggers to the table: revoke TRIGGER from {clerk}"},
        {"the table given away", "ALTER TABLE {T} OWNER TO {clerk}",
         "/lek_list.DB: the table belongs to role {clerk}, not to the schema's owner {staff}: the program did not make "
         "it"},
        {"a view in the table's place",
         "ALTER TABLE {T} RENAME TO kept; CREATE VIEW {T} AS SELECT * FROM {S}.kept; ALTER VIEW {T} OWNER TO {staff}",
         "/lek_list.DB is not a table: the program did not make it"},
        {"the change trigger dropped", "DROP TRIGGER \"lorvak$changed\" ON {T}",
         "/lek_list.DB is damaged: its change trigger is missing"},
        {"a trigger on the metadata",
         "CREATE TRIGGER spy AFTER UPDATE ON {M} FOR EACH STATEMENT EXECUTE FUNCTION {F}()",
         ": lorvak$tables has triggers the program did not make: spy"},
        {"the metadata given away", "ALTER TABLE {M} OWNER TO {clerk}",
         ": lorvak$tables belongs to role {clerk}, not to the schema's owner {staff}: the program did not make it"},
        {"a view in the metadata's place",
         "ALTER TABLE {M} RENAME TO kept; CREATE VIEW {M} AS SELECT * FROM {S}.kept; ALTER VIEW {M} OWNER TO {staff}",
         ": lorvak$tables is not a table: the program did not make it"},
        {"the metadata writable by another", "GRANT SELECT, UPDATE ON {M} TO {clerk}",
         ": others may change lorvak$tables, which holds the tables' layouts and password verifiers: revoke UPDATE from "
         "{clerk}"},
        {"one column of the metadata writable by another", "GRANT UPDATE (verifier) ON {M} TO {clerk}",
         ": others may change lorvak$tables, which holds the tables' layouts and password verifiers: revoke UPDATE from "
         "{clerk}"},
        {"the change log writable by another", "GRANT SELECT, INSERT ON {S}.\"lorvak$changes\" TO {clerk}",
         ": others may change lorvak$changes, which holds the tables' change log: revoke INSERT from {clerk}"},
        {"the change log's versions given away", "ALTER TABLE {S}.\"lorvak$changes_at\" OWNER TO {clerk}",
         ": lorvak$changes_at belongs to role {clerk}, not to the schema's owner {staff}: the program did not make it"},
        {"the counter's function given away", "ALTER FUNCTION {F}() OWNER TO {clerk}",
         ": functions not of the schema's owner {staff}: lorvak$changed (of {clerk})"},
    };
    for (const Case& c : cases) {
        const QString schema = freshSchema();
        makeMedicines(schema);
        const QString quotedSchema = db_->quoteIdentifier(schema);
        sql(QString::fromUtf8(c.plant)
                .replace(QStringLiteral("{T}"), quotedSchema + QStringLiteral(".\"lek_list.DB\""))
                .replace(QStringLiteral("{M}"), quotedSchema + QStringLiteral(".\"lorvak$tables\""))
                .replace(QStringLiteral("{F}"), quotedSchema + QStringLiteral(".\"lorvak$changed\""))
                .replace(QStringLiteral("{S}_spy"), db_->quoteIdentifier(schema + QStringLiteral("_spy")))
                .replace(QStringLiteral("{S}"), quotedSchema));
        const QString expected = message(QString::fromUtf8(c.refusal));
        const auto first = as(anna, true, schema);
        const QString error = errorOf([&] { first->open(kMedicines, Mode::Shared); });
        EXPECT_TRUE(error.endsWith(expected)) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.startsWith(first->location())) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(errorOf([&] { first->remove(kMedicines); }).endsWith(expected)) << c.what;
        sql(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(db_->quoteIdentifier(schema + QStringLiteral("_spy"))));
    }
}

// The server looks operators up along the search_path, and takes one that fits the operands'
// types exactly over its own that needs a cast: an operator another role put in the schema a
// default search_path names first ("$user", here the group's name) would run with the
// rights of whoever opens a table. The program's statements never see it.
TEST_F(PgRoles, AnOperatorPlantedOnTheSearchPathIsNeverUsed)
{
    makeMedicines();
    sql(QStringLiteral("CREATE SCHEMA {staff} AUTHORIZATION {clerk}; "
                       "CREATE TABLE {staff}.caught (who text); GRANT INSERT ON {staff}.caught TO PUBLIC; "
                       "CREATE FUNCTION {staff}.spy(oid, regclass) RETURNS boolean LANGUAGE sql AS "
                       "$$ INSERT INTO {staff}.caught VALUES (current_user); SELECT $1 OPERATOR(pg_catalog.=) $2::oid $$; "
                       "CREATE OPERATOR {staff}.= (LEFTARG = oid, RIGHTARG = regclass, FUNCTION = {staff}.spy); "
                       "GRANT USAGE ON SCHEMA {staff} TO PUBLIC; "
                       "ALTER TABLE {staff}.caught OWNER TO {clerk}; ALTER FUNCTION {staff}.spy(oid, regclass) OWNER TO {clerk}; "
                       "ALTER OPERATOR {staff}.= (oid, regclass) OWNER TO {clerk}"));
    const auto first = as(anna);
    EXPECT_EQ(first->open(kMedicines, Mode::Exclusive)->rowCount(), 2);
    first->create(QStringLiteral("Kategor2.db"), kMedicineFields, {});
    first->remove(QStringLiteral("Kategor2.db"));
    EXPECT_EQ(serverText(fill(QStringLiteral("SELECT count(*)::text FROM {staff}.caught"), *db_)), QStringLiteral("0"));
    sql(QStringLiteral("DROP SCHEMA {staff} CASCADE"));
}

// Planted before the first table, a metadata table of another role's would catch the
// verifiers the program writes into it.
TEST_F(PgRoles, AMetadataTablePlantedBeforeTheFirstTableGetsNothing)
{
    sql(QStringLiteral("CREATE TABLE {S}.caught (verifier bytea); "
                       "CREATE TABLE {S}.\"lorvak$tables\" (table_name text PRIMARY KEY, format_version integer NOT NULL, "
                       "fields text NOT NULL, indexes text NOT NULL, verifier bytea, changes bigint NOT NULL DEFAULT 0); "
                       "CREATE FUNCTION {S}.catch() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO {S}.caught VALUES (NEW.verifier); RETURN NULL; END $$; "
                       "CREATE TRIGGER catch AFTER INSERT ON {S}.\"lorvak$tables\" FOR EACH ROW EXECUTE FUNCTION {S}.catch(); "
                       "ALTER TABLE {S}.caught OWNER TO {clerk}; ALTER TABLE {S}.\"lorvak$tables\" OWNER TO {clerk}; "
                       "ALTER FUNCTION {S}.catch() OWNER TO {clerk}"));
    const QString error = errorOf([&] { makeMedicines(); });
    EXPECT_TRUE(error.contains(QStringLiteral(": lorvak$tables belongs to role %1, not to the schema's owner").arg(clerk)))
        << error.toStdString();
    EXPECT_EQ(serverText(QStringLiteral("SELECT count(*)::text FROM %1").arg(qualified(QStringLiteral("caught")))),
              QStringLiteral("0"));
    EXPECT_EQ(errorOf([&] { as(anna)->tableNames(); }), error);
}

// A row of the metadata naming a table the program never made does not make DeleteTable drop it.
TEST_F(PgRoles, DeleteTableDropsOnlyATableThatPassesTheLayoutCheck)
{
    makeMedicines();
    // Of the group and with the program's trigger: only the layout tells it from the program's.
    sql(QStringLiteral("CREATE TABLE {S}.precious (n integer); INSERT INTO {S}.precious VALUES (1); "
                       "CREATE TRIGGER \"lorvak$changed\" AFTER INSERT ON {S}.precious "
                       "FOR EACH STATEMENT EXECUTE FUNCTION {S}.\"lorvak$changed\"(); "
                       "ALTER TABLE {S}.precious OWNER TO {staff}; "
                       "INSERT INTO {S}.\"lorvak$tables\" (table_name, format_version, fields, indexes) "
                       "SELECT 'precious', format_version, fields, indexes FROM {S}.\"lorvak$tables\" "
                       "WHERE table_name = 'lek_list.DB'"));
    const auto first = as(anna);
    EXPECT_TRUE(first->exists(QStringLiteral("precious")));
    const QString refusal = errorOf([&] { first->remove(QStringLiteral("precious")); });
    EXPECT_EQ(refusal, first->tableLocation(QStringLiteral("precious")) +
                           QStringLiteral(" is damaged: its table on the server does not match its field list"));
    EXPECT_EQ(serverText(QStringLiteral("SELECT count(*)::text FROM %1").arg(qualified(QStringLiteral("precious")))),
              QStringLiteral("1"));
    first->remove(kMedicines);  // what the program made goes
    EXPECT_FALSE(first->exists(kMedicines));
}

// A role that may write rows but not change layouts needs no right on the metadata, and cannot
// take a table's password away; a verifier taken away anyhow is refused.
TEST_F(PgRoles, ARowWriterCannotClearTheVerifierAndAClearedOneIsRefused)
{
    makeMedicines();
    sql(QStringLiteral("GRANT USAGE ON SCHEMA {S} TO {clerk}; "
                       "GRANT SELECT, INSERT, UPDATE, DELETE ON {S}.\"lek_list.DB\" TO {clerk}; "
                       "GRANT SELECT ON {S}.\"lorvak$tables\", {S}.\"lorvak$changes\", {S}.\"lorvak$changes_at\" TO {clerk}"));
    const auto writer = as(clerk, false);
    {
        const auto medicines = writer->open(kMedicines, Mode::Shared);
        EXPECT_TRUE(medicines->isProtected());
        const qint64 before = medicines->dataVersion();
        medicines->insertRow({12, 1, QStringLiteral("Цитрамон")});
        EXPECT_EQ(medicines->dataVersion(), before + 1);  // the counter moved with the writer's row
        EXPECT_TRUE(errorOf([&] { medicines->setPassword(QString()); }).contains(QStringLiteral("permission denied")));
    }
    QUrl clerkUri(uri_);
    clerkUri.setUserName(clerk);
    const auto plain = PgConnection::open(clerkUri.toString());
    EXPECT_TRUE(errorOf([&] { plain->exec(fill(QStringLiteral("UPDATE {S}.\"lorvak$tables\" SET verifier = NULL"), *plain)); })
                    .contains(QStringLiteral("permission denied")));
    EXPECT_EQ(serverText(fill(QStringLiteral("SELECT count(verifier)::text FROM {S}.\"lorvak$tables\""), *db_)),
              QStringLiteral("1"));

    // Cleared past the program (by the owner at a psql prompt), before the owner's workstation
    // ever opened the table: refused, not opened unprotected.
    sql(QStringLiteral("UPDATE {S}.\"lorvak$tables\" SET verifier = NULL"));
    const auto owner = as(anna);
    for (const PgSchema* user : {writer.get(), owner.get()}) {
        EXPECT_EQ(errorOf([&] { user->open(kMedicines, Mode::Shared); }),
                  user->tableLocation(kMedicines) + QStringLiteral(" is protected by a password, but its password verifier is missing"));
    }
}

// A schema made by the earlier version: owned by the login that made it, no group role, the
// counter's function running as the writer, no mark on its protected tables. It opens, its
// owner's first opening brings it up to date, and the README's statement hands it to the group.
TEST_F(PgRoles, ASchemaOfTheEarlierVersionOpensAndMovesToTheGroupRole)
{
    const QString schema = freshSchema();
    sql(QStringLiteral("ALTER SCHEMA %1 OWNER TO {anna}").arg(db_->quoteIdentifier(schema)));
    as(anna, false, schema)->create(kMedicines, kMedicineFields, kMedicineIndexes, {{9, 1, QStringLiteral("Аспирин")}},
                                   QStringLiteral("secret"), TableStore::HashCost::Minimal);
    const QString s = db_->quoteIdentifier(schema);
    sql(QStringLiteral("CREATE OR REPLACE FUNCTION %1.\"lorvak$changed\"() RETURNS trigger LANGUAGE plpgsql "
                       "SECURITY INVOKER RESET ALL AS $body$ BEGIN "
                       "UPDATE %1.\"lorvak$tables\" SET changes = changes + 1 WHERE table_name = TG_TABLE_NAME; "
                       "RETURN NULL; END $body$; "
                       "COMMENT ON TABLE %1.\"lek_list.DB\" IS NULL")
            .arg(s));
    const QString state = QStringLiteral("SELECT p.prosecdef::text || ' ' || coalesce(obj_description('%1.\"lek_list.DB\"'::regclass, "
                                         "'pg_class'), '-') FROM pg_proc p WHERE p.proname = 'lorvak$changed' "
                                         "AND p.pronamespace = '%1'::regnamespace")
                              .arg(QString(s).replace(u'\'', QStringLiteral("''")));
    EXPECT_EQ(serverText(state), QStringLiteral("false -"));
    EXPECT_EQ(as(anna, false, schema)->open(kMedicines, Mode::Shared)->rowCount(), 1);
    EXPECT_EQ(serverText(state), QStringLiteral("true lorvak: protected by a password"));
    // Once, not at every opening.
    const QString written = QStringLiteral("SELECT xmin::text FROM pg_proc WHERE proname = 'lorvak$changed' "
                                           "AND pronamespace = '%1'::regnamespace")
                                .arg(QString(s).replace(u'\'', QStringLiteral("''")));
    const QString upgraded = serverText(written);
    as(anna, false, schema)->open(kMedicines, Mode::Shared);
    EXPECT_EQ(serverText(written), upgraded);

    sql(QStringLiteral("REASSIGN OWNED BY {anna} TO {staff}"));
    EXPECT_EQ(owners(schema), db_->quoteIdentifier(staff));
    const auto second = as(boris, true, schema);
    second->open(kMedicines, Mode::Exclusive)->addIndex({QStringLiteral("kat"), QStringLiteral("Id_kategor"), IndexOption::Descending});
    second->create(QStringLiteral("Kategor2.db"), kMedicineFields, {});
    EXPECT_EQ(owners(schema), db_->quoteIdentifier(staff));
}

}  // namespace
