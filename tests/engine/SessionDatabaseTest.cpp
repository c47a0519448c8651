/*
 * Checks how a session, its databases and its tables open and close together, and how table
 * passwords are held, asked for and verified. SetUp stores two tables and gives the session a
 * scripted prompt, so a test sets the prompt's answers before an opening and looks at its captions
 * afterwards. Opening a table drives the rest: it activates the session, connects the database the
 * table names and passes the password check of a protected table. Closing the session closes the
 * tables and forgets the held passwords and which files it verified, while passwords already
 * matched stay known to the process. Tests that count prompts or hash checks therefore depend on
 * which session was closed before.
 */
#include "EngineFixture.h"

#include "engine/dataset/PasswordVerifier.h"

using namespace enginetest;

namespace {

class SessionDatabase : public EngineFixture {
protected:
    void SetUp() override
    {
        createCategories();
        createMedicines();
        session.setPasswordPrompt(&prompt);
    }

    // An answer of nullopt is a cancelled prompt. The captions gain one entry per question and
    // outlast a session's close, so a test comparing them per case has to clear them itself.
    FakePasswordPrompt prompt;
};

TEST_F(SessionDatabase, AliasNamesComeInConfigurationOrder)
{
    // An ascending sort would put alpha first, so the expected list shows that the order of the
    // addAlias calls is kept. Looking an alias up ignores case: ALPHA finds alpha.
    EngineConfig config;
    config.addAlias(QStringLiteral("zeta"), dir.path());
    config.addAlias(QStringLiteral("rariz5"), dir.path());
    config.addAlias(QStringLiteral("alpha"), dir.path());
    session.setConfig(config);
    EXPECT_EQ(session.aliasNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("rariz5"), QStringLiteral("alpha")}));
    EXPECT_EQ(session.aliasDirectory(QStringLiteral("ALPHA")), dir.path());
    EXPECT_EQ(errorOf([&] { session.aliasDirectory(QStringLiteral("beta")); }), QStringLiteral("Unknown alias: beta"));
}

TEST_F(SessionDatabase, ClosingTheSessionClosesEveryTableAndTablesReconnectOnDemand)
{
    Table& kategor = categories();
    Table& lekar = medicines();
    recordEvents(kategor);
    recordEvents(lekar);
    Database database(session);
    database.setAliasName(QStringLiteral("rariz5"));
    database.setDatabaseName(QStringLiteral("rariz5"));
    kategor.open();
    lekar.open();
    // The edit is left pending on purpose. The close discards it without posting, so the reopened
    // table shows the stored name again.
    lekar.edit();
    lekar.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Потеряется"));
    ASSERT_EQ(lekar.database(), &database);
    // Drops the events of opening and editing, so that the comparison below covers just what the
    // close raises, in order.
    events.clear();

    session.close();
    EXPECT_EQ(events, (std::vector<std::string>{"tabKategor.AfterClose", "tabLekar.AfterClose"}));
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(database.isConnected());
    EXPECT_FALSE(kategor.isActive());
    EXPECT_FALSE(lekar.isActive());

    // Opening one table is enough to make the session active and its database connected again;
    // neither is opened by hand.
    lekar.open();
    EXPECT_TRUE(session.isActive());
    EXPECT_TRUE(database.isConnected());
    EXPECT_EQ(lekar.fieldByName(QStringLiteral("Nazvan1")).asString(), QStringLiteral("Аскорбинка"));
}

// An AfterClose handler that fails does not keep the other tables open: the error goes on
// once everything is closed.
TEST_F(SessionDatabase, AFailingAfterCloseStillClosesEveryTable)
{
    struct Case {
        const char* what;
        std::function<void(Session&, Database&)> close;
    };
    const std::vector<Case> cases = {
        {"session", [](Session& s, Database&) { s.close(); }},
        {"database", [](Session&, Database& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and destroyed at its end, so the second case does not start from
        // a database the first one closed.
        Database database(session);
        database.setAliasName(QStringLiteral("rariz5"));
        database.setDatabaseName(QStringLiteral("rariz5"));
        Table& kategor = categories();
        Table& lekar = medicines();
        // This table is opened first and its handler throws while the other is still open. The
        // other being inactive afterwards shows that the close went on past the error before
        // passing it to the caller.
        kategor.afterClose = [](Table&) { throw EngineError(QStringLiteral("AfterClose failed")); };
        kategor.open();
        lekar.open();

        EXPECT_EQ(errorOf([&] { c.close(session, database); }), QStringLiteral("AfterClose failed"));
        EXPECT_FALSE(kategor.isActive());
        EXPECT_FALSE(lekar.isActive());
        EXPECT_FALSE(database.isConnected());
        // The handler throws at every close, so it is taken off before anything closes this table
        // again.
        kategor.afterClose = nullptr;
    }
}

// A handler run by the session's close may destroy a table the close has still to visit.
TEST_F(SessionDatabase, ClosingTheSessionSkipsATableAHandlerDestroyed)
{
    Table& kategor = categories();
    // Owned by the test rather than the fixture, so that the handler below can destroy it in the
    // middle of the close. The close must then not use a pointer to it that it collected earlier.
    auto lekar = std::make_unique<Table>(session);
    lekar->setDatabaseName(QStringLiteral("rariz5"));
    lekar->setTableName(QStringLiteral("lek_list.DB"));
    kategor.afterClose = [&](Table&) { lekar.reset(); };
    kategor.open();
    lekar->open();
    session.close();
    EXPECT_FALSE(kategor.isActive());
    EXPECT_EQ(lekar, nullptr);
    EXPECT_FALSE(session.isActive());
}

TEST_F(SessionDatabase, ADatabaseIsRepointedOnlyWhileNotConnected)
{
    Database database(session);
    database.setAliasName(QStringLiteral("rariz5"));
    database.setDatabaseName(QStringLiteral("main"));
    database.setParams({QStringLiteral("LANGDRIVER=Pdox ANSI Cyrillic")});
    Table& tab = categories();
    // The table names the Database object, not the alias, and so gets this very object instead of
    // a temporary one.
    tab.setDatabaseName(QStringLiteral("main"));
    tab.open();
    EXPECT_EQ(tab.database(), &database);
    // Both setters throw while the database is connected and leave the old value in place, as the
    // alias name read afterwards shows.
    for (const auto& change : {std::function<void()>([&] { database.setAliasName(QStringLiteral("other")); }),
                               std::function<void()>([&] { database.setDatabaseName(QStringLiteral("other")); })}) {
        EXPECT_EQ(errorOf(change), QStringLiteral("Cannot perform this operation on an open database"));
    }
    EXPECT_EQ(database.aliasName(), QStringLiteral("rariz5"));

    database.close();  // closes its tables first
    EXPECT_FALSE(tab.isActive());
    // Any alias name is accepted while closed; whether it exists is checked when the database
    // opens.
    database.setAliasName(QStringLiteral("nosuch"));
    EXPECT_EQ(errorOf([&] { database.open(); }), QStringLiteral("Unknown alias: nosuch"));
    database.setAliasName(QString());
    EXPECT_EQ(errorOf([&] { database.open(); }), QStringLiteral("Unknown alias: "));
    EXPECT_FALSE(database.isConnected());
}

TEST_F(SessionDatabase, ATableNamingNoDatabaseGetsATemporaryOneOnTheAliasOfThatName)
{
    // No Database object is declared here, so the name the table carries is looked up as an alias
    // and a database with empty params is made for it.
    Table& tab = categories();
    tab.open();
    ASSERT_NE(tab.database(), nullptr);
    EXPECT_EQ(tab.database()->aliasName(), QStringLiteral("rariz5"));
    EXPECT_TRUE(tab.database()->params().isEmpty());
    Database* temporary = tab.database();
    Table& other = medicines();
    other.open();
    EXPECT_EQ(other.database(), temporary);  // shared while the session lasts
}

TEST_F(SessionDatabase, AnAliasWhoseDirectoryIsMissingCannotBeOpened)
{
    EngineConfig config;
    // The folder is never created. Configuring the alias succeeds all the same, and the missing
    // directory is reported when a table opens.
    config.addAlias(QStringLiteral("rariz5"), dir.filePath(QStringLiteral("gone")));
    session.setConfig(config);
    Table& tab = categories();
    EXPECT_TRUE(errorOf([&] { tab.open(); }).startsWith(QStringLiteral("Directory of alias 'rariz5' does not exist")));
    EXPECT_FALSE(tab.isActive());
}

TEST_F(SessionDatabase, AProtectedTableOpensWithAHeldPasswordWithoutAsking)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    session.addPassword(QString());  // adds nothing
    EXPECT_TRUE(session.passwords().isEmpty());
    // A wrong password held beside the right one neither refuses the opening nor brings up the
    // prompt.
    session.addPassword(QStringLiteral("wrong"));
    session.addPassword(QStringLiteral("secret"));
    categories().open();
    EXPECT_TRUE(prompt.captions.empty());
}

TEST_F(SessionDatabase, WithoutAPasswordTheUserIsAskedAndARightAnswerIsKeptUntilTheSessionCloses)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    protect(QStringLiteral("lek_list.DB"), QStringLiteral("secret"));
    // One answer serves three openings: the first asks, the reopening does not, and the other
    // table opens with the password now held.
    prompt.answers = {QStringLiteral("secret")};
    Table& kategor = categories();
    kategor.open();
    EXPECT_EQ(prompt.captions, std::vector<QString>{QStringLiteral("Enter password")});
    EXPECT_EQ(session.passwords(), QStringList{QStringLiteral("secret")});
    kategor.close();
    kategor.open();
    medicines().open();  // the same password opens the other table
    EXPECT_EQ(prompt.captions.size(), 1u);

    session.close();
    EXPECT_TRUE(session.passwords().isEmpty());
    prompt.answers = {QStringLiteral("secret")};
    kategor.open();
    // The count runs on across the close: one prompt before it and one after, because the close
    // forgot the password.
    EXPECT_EQ(prompt.captions.size(), 2u);
}

TEST_F(SessionDatabase, AWrongOrCancelledPasswordRefusesTheOpening)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    Table& tab = categories();
    recordEvents(tab);
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {QStringLiteral("guess"), QStringLiteral("Invalid password for table 'kategorii.db'")},
        {std::nullopt, QStringLiteral("No password given for table 'kategorii.db'")},
    };
    for (const auto& [answer, error] : cases) {
        SCOPED_TRACE(error.toStdString());
        prompt.answers = {answer};
        EXPECT_EQ(errorOf([&] { tab.open(); }), error);
        EXPECT_FALSE(tab.isActive());
        // A refused answer is not kept, so the second case also starts with no password held.
        EXPECT_TRUE(session.passwords().isEmpty());
    }
    // One prompt per refused opening: a wrong answer ends the opening instead of asking again.
    EXPECT_EQ(prompt.captions.size(), 2u);
    EXPECT_TRUE(events.empty());
}

// A stored verifier that no password can match is damage, named as such on either store, with
// no prompt: "No password given" or "Invalid password" would send the user hunting for a
// password that cannot help.
TEST_F(SessionDatabase, ADamagedVerifierIsReportedAsDamageWhateverPasswordIsGiven)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    struct Given {
        const char* what;
        QStringList held;
        std::vector<std::optional<QString>> answers;
    };
    const Given givens[] = {
        {"no password held", {}, {std::nullopt}},
        {"the right one held", {QStringLiteral("secret")}, {}},
        {"the right one answered", {}, {QStringLiteral("secret")}},
    };
    Table& tab = categories();
    const auto planter = openStore(QStringLiteral("kategorii.db"));  // open before the damage, so it stays open
    // Three kinds of damage: text that is no Argon2 string at all, one whose final part, the hash,
    // is empty, and one without its parameters.
    for (const char* garbage : {"garbage", "$argon2id$v=19$m=8,t=1,p=1$bm90IGEgc2FsdA$", "$argon2id$nothing"}) {
        planter->setPasswordVerifier(garbage);
        for (const Given& given : givens) {
            SCOPED_TRACE(std::string(garbage) + ", " + given.what);
            // Has to come before the passwords are added, since closing also forgets those held.
            session.close();
            for (const QString& password : given.held)
                session.addPassword(password);
            prompt.captions.clear();
            prompt.answers = given.answers;
            try {
                tab.open();
                ADD_FAILURE() << "opened";
            } catch (const EngineError& error) {
                EXPECT_TRUE(error.message().endsWith(QStringLiteral("/kategorii.db is damaged: its password verifier is damaged")))
                    << error.message().toStdString();
                EXPECT_EQ(int(error.kind()), int(EngineError::Kind::Other));
            }
            EXPECT_FALSE(tab.isActive());
            // Holds even where an answer stands ready: the damage is found before the user is
            // asked.
            EXPECT_TRUE(prompt.captions.empty());
        }
    }
}

// A password that matched a file's verifier once is not hashed at full cost again in this
// process, in a later session too; it still has to be given to that session, and a wrong
// one is still hashed and refused.
TEST_F(SessionDatabase, AMatchedPasswordIsCheckedCheaplyInLaterSessionsButStillAskedFor)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    Table& tab = categories();
    const int before = PasswordVerifier::fullCostChecks();
    struct Case {
        const char* name;
        QStringList held;
        std::vector<std::optional<QString>> answers;
        size_t prompts;
        int fullCostChecks;
        bool opens;
    };
    // Even the first opening expects no full check, so the pair must already be known once protect
    // returns. In the third case the held wrong password costs one full check and the right answer
    // none, which makes one check and one prompt.
    const Case cases[] = {
        {"held", {"secret"}, {}, 0, 0, true},
        {"none held: asked", {}, {QStringLiteral("secret")}, 1, 0, true},
        {"a wrong one held, the right one answered", {"wrong"}, {QStringLiteral("secret")}, 1, 1, true},
        {"a wrong answer", {}, {QStringLiteral("secreT")}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file would count as verified by the session, and the later cases would
        // open without a prompt or a check.
        session.close();
        for (const QString& password : c.held)
            session.addPassword(password);
        prompt.captions.clear();
        prompt.answers = c.answers;
        // The counter belongs to the process and keeps growing, so each case compares the
        // difference: a wrong answer raises it by 1, a remembered one by 0.
        const int checks = PasswordVerifier::fullCostChecks();
        if (c.opens)
            EXPECT_NO_THROW(tab.open());
        else
            EXPECT_THROW(tab.open(), EngineError);
        EXPECT_EQ(tab.isActive(), c.opens);
        EXPECT_EQ(prompt.captions.size(), c.prompts);
        EXPECT_EQ(PasswordVerifier::fullCostChecks() - checks, c.fullCostChecks);
        tab.close();
    }
    // The pair is remembered against its verifier: protected anew, the file is checked in full.
    session.close();
    protect(QStringLiteral("kategorii.db"), QStringLiteral("other"));
    session.addPassword(QStringLiteral("secret"));
    prompt.answers = {};
    EXPECT_THROW(tab.open(), EngineError);
    EXPECT_GT(PasswordVerifier::fullCostChecks(), before);
}

TEST_F(SessionDatabase, TheFileIsVerifiedOncePerSession)
{
    protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
    session.addPassword(QStringLiteral("secret"));
    Table& tab = categories();
    tab.open();
    tab.close();
    // Protected again with another password: this session already verified the file.
    protect(QStringLiteral("kategorii.db"), QStringLiteral("other"));
    // Opens although the held password no longer matches the new verifier: within one session,
    // closing the table does not undo the file's verification.
    tab.open();
    EXPECT_TRUE(prompt.captions.empty());
    tab.close();
    session.close();
    // In the new session the old password is tried against the new verifier and fails, so the user
    // is asked once and, with no answer scripted, the opening is refused.
    session.addPassword(QStringLiteral("secret"));
    EXPECT_THROW(tab.open(), EngineError);
    EXPECT_EQ(prompt.captions.size(), 1u);
}

}  // namespace
