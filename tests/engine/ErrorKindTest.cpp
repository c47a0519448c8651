/*
 * Provokes failures one by one and checks the kind of each EngineError and the beginning of its
 * text. Each case is a lambda that has to throw, run against freshly made tables whose contents
 * are chosen so that the failures can happen. The lambdas take the base fixture and reach its
 * protected helpers through self(), which casts to the derived fixture that makes them public.
 * Most cases begin with openCategories(), whose opening is itself the failing step in some of
 * them.
 */
#include "EngineFixture.h"

#include <functional>

using namespace enginetest;

// Callers, and the windows' Russian messages, decide by an error's kind, never by its English
// text: each failure a caller tells apart comes with its own kind, from either store, and its
// text still names the component or place in front.

namespace {

using Kind = EngineError::Kind;

// A case passes when fail throws an EngineError of this kind whose text begins with textStart. The
// rest of the text is free, so a case can stop short of details such as who holds a lock.
struct KindCase {
    const char* what;
    std::function<void(EngineFixture&)> fail;
    Kind kind;
    const char* textStart;  // how the text begins: the component or the failure named first
};

// The fixture's helpers, reachable from the cases' lambdas.
class ErrorKinds : public EngineFixture {
public:
    using EngineFixture::categories;
    using EngineFixture::createCategories;
    using EngineFixture::createMedicines;
    using EngineFixture::openStore;
    using EngineFixture::protect;
    using EngineFixture::session;
    using EngineFixture::table;
    // Starts with no scripted answers, which counts as the user cancelling.
    FakePasswordPrompt prompt;
};

// The cast is unchecked: it holds because the test passes its own object, which derives from
// ErrorKinds. A fixture of another class here would be undefined behaviour.
ErrorKinds& self(EngineFixture& fixture)
{
    return static_cast<ErrorKinds&>(fixture);
}

// Makes a new component at each call, owned by the fixture, under the name tabKategor that several
// expected texts begin with. The error of a failed opening passes through to the caller.
Table& openCategories(EngineFixture& fixture)
{
    Table& categories = self(fixture).categories();
    categories.open();
    return categories;
}

const KindCase kCases[] = {
    {"a new row under a key the table holds",
     [](EngineFixture& f) { openCategories(f).insertRecord({1, QStringLiteral("Снова")}); }, Kind::KeyViolation,
     "Key violation"},
    {"a unique index over rows that share its key",
     [](EngineFixture& f) {
         // Both category rows carry the same Kategor, so a unique index over that field cannot be
         // built.
         self(f).openStore(QStringLiteral("kategorii.db"), TableStore::LockMode::Exclusive)
             ->addIndex({QStringLiteral("Twice"), QStringLiteral("Kategor"), IndexOption::Unique});
     },
     Kind::KeyViolation, "Key violation: rows share a key of the unique index 'Twice'"},
    {"a save of a field someone else changed meanwhile",
     [](EngineFixture& f) {
         Table& mine = openCategories(f);
         Table& other = self(f).table(QStringLiteral("tabOther"), QStringLiteral("kategorii.db"));
         other.open();
         // The order matters: this edit begins before the other component posts, so the row
         // changes under it, and the post at the end finds a different Kategor than the one the
         // edit began with.
         mine.edit();
         mine.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Моё"));
         other.edit();
         other.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Чужое"));
         other.post();
         mine.post();
     },
     Kind::RecordChanged, "tabKategor: Record was changed by another user"},
    {"an opening of a table held exclusively",
     [](EngineFixture& f) {
         Table& alone = self(f).table(QStringLiteral("tabAlone"), QStringLiteral("kategorii.db"));
         alone.setExclusive(true);
         // The exclusive component belongs to the fixture and stays open after this lambda, until
         // startAfresh() closes it, so the second opening meets its lock.
         alone.open();
         openCategories(f);
     },
     Kind::TableLocked, "Table is locked by"},
    {"a table the alias does not hold",
     [](EngineFixture& f) { self(f).table(QStringLiteral("tabGone"), QStringLiteral("net.db")).open(); },
     Kind::NotFound, "Table does not exist"},
    {"an unknown alias",
     [](EngineFixture& f) {
         Table& elsewhere = self(f).table(QStringLiteral("tabElsewhere"), QStringLiteral("kategorii.db"));
         // Replaces the alias that table() has set, before the opening looks it up.
         elsewhere.setDatabaseName(QStringLiteral("nowhere"));
         elsewhere.open();
     },
     Kind::NotFound, "Unknown alias: nowhere"},
    {"an unknown field", [](EngineFixture& f) { openCategories(f).fieldByName(QStringLiteral("Cena")); },
     Kind::NotFound, "tabKategor: Field 'Cena' not found"},
    {"an unknown index", [](EngineFixture& f) { openCategories(f).setIndexName(QStringLiteral("kat")); },
     Kind::NotFound, "tabKategor: Index 'kat' does not exist"},
    {"a filter on an unknown field",
     [](EngineFixture& f) {
         Table& categories = openCategories(f);
         categories.setFilter(QStringLiteral("Cena > 1"));
         categories.setFiltered(true);
     },
     Kind::NotFound, ""},
    {"a protected table and no password",
     [](EngineFixture& f) {
         // The store opened for setting the password is a temporary, gone before the component
         // opens the table.
         self(f).protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
         openCategories(f);
     },
     Kind::PasswordMissing, "No password given for table 'kategorii.db'"},
    {"a protected table and a wrong password",
     [](EngineFixture& f) {
         self(f).protect(QStringLiteral("kategorii.db"), QStringLiteral("secret"));
         // The prompt gives this answer once; asked again, it would cancel.
         self(f).prompt.answers = {QStringLiteral("wrong")};
         openCategories(f);
     },
     Kind::PasswordRefused, "Invalid password for table 'kategorii.db'"},
    {"a save outside editing", [](EngineFixture& f) { openCategories(f).post(); }, Kind::Other,
     "tabKategor: Dataset not in edit or insert mode"},
};

TEST_F(ErrorKinds, EachFailureACallerTellsApartHasItsKindAndItsNamedText)
{
    session.setPasswordPrompt(&prompt);
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        // Keys differ but names are equal: key 1 serves the key violation, the shared name the
        // unique index.
        createCategories({{1, QStringLiteral("Витамины")}, {2, QStringLiteral("Витамины")}});
        // Has a field Cena and an index kat, so the cases that ask the categories for them also
        // show that a neighbouring table's names are not found.
        createMedicines();
        try {
            c.fail(*this);
            // Reached when the case threw nothing, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EngineError& error) {
            EXPECT_EQ(int(error.kind()), int(c.kind)) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.textStart))) << error.message().toStdString();
        }
    }
}

}  // namespace
