// A report whose table cannot be opened fails with the engine's reason and its kind, so that
// the windows word their message from the kind as for any opening.
#include "ReportFixture.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/PasswordPrompt.h"
#include "sample/SampleLayouts.h"

#include <functional>
#include <optional>

namespace {

using Kind = engine::EngineError::Kind;

// Gives a fixed answer that differs from the "secret" the tables are written with, so an opening
// that does ask for the password gets a reply and must still fail.
class WrongAnswer : public engine::PasswordPrompt {
public:
    std::optional<QString> askPassword(const QString&, const QString&) override { return QStringLiteral("wrong"); }
};

class ReportOpening : public ReportFixture {};

TEST_F(ReportOpening, AFailedOpeningKeepsTheEnginesKindAndNamesTheTable)
{
    // The session gets a plain pointer to this object, so it has to outlive every round that may
    // ask it.
    WrongAnswer wrongAnswer;
    // Kept outside the loop so that the exclusive lock taken in an arrange step is still held when
    // the report opens.
    std::unique_ptr<engine::TableStore> holder;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Kind kind;
        QString text;  // the start of the error's text
    };
    const QString stock = QStringLiteral("Cannot open table sklad.db of alias test: ");
    const Case cases[] = {
        {"no password given",
         [&] { writeTable(sample::stockLayout(), {}, QStringLiteral("secret")); },
         Kind::PasswordMissing, stock + QStringLiteral("No password given for table 'sklad.db'")},
        {"a wrong password answered",
         [&] {
             writeTable(sample::stockLayout(), {}, QStringLiteral("secret"));
             session().setPasswordPrompt(&wrongAnswer);
         },
         Kind::PasswordRefused, stock + QStringLiteral("Invalid password for table 'sklad.db'")},
        {"a missing table", [] {}, Kind::NotFound, stock + QStringLiteral("Table does not exist")},
        // The lock's own error, so that the windows can name who holds the table.
        {"a table held exclusively elsewhere",
         [&] {
             writeTable(sample::stockLayout(), {});
             holder = engine::tableAt(aliasDirectory() + QStringLiteral("/sklad.db")).open(engine::TableStore::LockMode::Exclusive);
         },
         Kind::TableLocked, QStringLiteral("Table is locked")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state a case may leave behind is undone before the files are rewritten: an open
        // session, the prompt, and the lock, which would otherwise still be on sklad.db.
        session().close();
        session().setPasswordPrompt(nullptr);
        holder.reset();
        writeEmptyTables();
        // With sklad.db taken away here, the missing-table case has nothing to arrange, and the
        // others write the table they need.
        engine::tableAt(aliasDirectory() + QStringLiteral("/sklad.db")).remove();
        c.arrange();
        const auto report = reports::makeReport(reports::ReportKind::Stock, session(), QStringLiteral("test"));
        try {
            report->open();
            // Without this a report that opens would pass the round unchecked.
            ADD_FAILURE() << "opened";
        } catch (const engine::TableLockedError& error) {
            EXPECT_EQ(int(c.kind), int(Kind::TableLocked));
            EXPECT_EQ(error.tableName(), QStringLiteral("sklad.db"));
            EXPECT_TRUE(error.message().startsWith(c.text)) << error.message().toStdString();
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(int(error.kind()), int(c.kind)) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(c.text)) << error.message().toStdString();
        }
    }
}

}  // namespace
