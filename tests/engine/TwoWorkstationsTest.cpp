#include "EngineFixture.h"
#include "LockedRefusal.h"
#include "OtherCopy.h"

#include <QCoreApplication>

using namespace enginetest;

// Two workstations on one alias: this program and another running copy (the table_editor
// helper, a process of its own), as two users of one pharmacy database.

namespace {

class TwoWorkstations : public EngineFixture {
protected:
    void SetUp() override
    {
        createCategories({{1, QStringLiteral("Витамины")}, {5, QStringLiteral("Старое")}, {7, QStringLiteral("Мази")}});
        mine = &categories();
    }

    QString openOther(bool exclusive)
    {
        return other(QStringLiteral("open %1 kategorii.db tabKategor%2")
                         .arg(aliasLocation(), exclusive ? QStringLiteral(" exclusive") : QString()));
    }

    QString storedName(int id) const
    {
        for (const QVariantList& row : storedRows(QStringLiteral("kategorii.db"))) {
            if (row[0].toInt() == id)
                return row[1].toString();
        }
        return QStringLiteral("<no row>");
    }

    OtherCopy other;
    Table* mine = nullptr;
};

// An exclusive opening is refused while the other workstation has the table open, and an
// ordinary one while the other holds it exclusively; once it closes the table, both work.
TEST_F(TwoWorkstations, AnExclusiveOpeningIsRefusedBothWays)
{
    struct Case {
        const char* what;
        bool otherExclusive;
        bool mineExclusive;
    };
    const Case cases[] = {
        {"the other has it open, this one wants it alone", false, true},
        {"the other has it alone, this one wants to read it", true, false},
        {"both want it alone", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(openOther(c.otherExclusive), QStringLiteral("ok"));
        mine->setExclusive(c.mineExclusive);
        const QString refusal = errorOf([&] { mine->open(); });
        EXPECT_TRUE(refusal.contains(QStringLiteral("Table is locked by another user"))) << refusal.toStdString();
        EXPECT_FALSE(mine->isActive());

        ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
        mine->open();
        EXPECT_TRUE(mine->isActive());
        // And the other way round while this one holds it.
        const QString otherRefusal = openOther(!c.mineExclusive);
        EXPECT_TRUE(otherRefusal.startsWith(QStringLiteral("error ")) &&
                    otherRefusal.contains(QStringLiteral("Table is locked by another user")))
            << otherRefusal.toStdString();
        mine->close();
    }
}

// The refusal names the other workstation, as it names itself, and since when it holds the
// table; never this one.
TEST_F(TwoWorkstations, ARefusalNamesTheOtherWorkstationAndSinceWhen)
{
    const StandIn anna(QStringLiteral("anna"), QStringLiteral("apteka-1"));
    ASSERT_EQ(other(QStringLiteral("workstation boris apteka-2")), QStringLiteral("ok"));
    struct Case {
        const char* what;
        bool otherExclusive;
        bool mineExclusive;
    };
    const Case cases[] = {
        {"the other has it open, this one wants it alone", false, true},
        {"the other has it alone, this one wants to read it", true, false},
        {"both want it alone", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        ASSERT_EQ(openOther(c.otherExclusive), QStringLiteral("ok"));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        mine->setExclusive(c.mineExclusive);
        try {
            mine->open();
            ADD_FAILURE() << "opened";
        } catch (const engine::TableLockedError& error) {
            EXPECT_EQ(error.tableName(), QStringLiteral("kategorii.db"));
            EXPECT_EQ(error.heldExclusively(), c.otherExclusive);
            ASSERT_EQ(error.holders().size(), 1u);
            const engine::LockHolder& holder = error.holders()[0];
            EXPECT_EQ(holder.login, QStringLiteral("boris"));
            EXPECT_EQ(holder.host, QStringLiteral("apteka-2"));
            EXPECT_TRUE(holder.since >= before && holder.since <= after);
            const QString named = QStringLiteral("Table is locked by another user (boris on apteka-2 since %1): ")
                                      .arg(holder.since.toLocalTime().toString(QStringLiteral("HH:mm")));
            EXPECT_TRUE(error.message().startsWith(named)) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("anna"))) << error.message().toStdString();
        }
        ASSERT_EQ(other(QStringLiteral("close")), QStringLiteral("ok"));
    }
}

// What the other workstation saved shows at this one's next move in a user action of its own
// (the user's next click), without a refresh. (Within one action a folder's table shows it at
// the next move already; a server's is asked once per action, so that a loop of moves never
// asks it per row.)
TEST_F(TwoWorkstations, TheOthersSavedChangeShowsAtTheNextUserActionsMove)
{
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    mine->open();
    ASSERT_TRUE(mine->locate(QStringLiteral("Id_kategor"), 1));
    ASSERT_EQ(mine->fieldByName(QStringLiteral("Kategor")).asString(), QStringLiteral("Витамины"));
    const QString shownBefore = mine->valueAt(1, 1).toString();  // read ahead of the cursor
    ASSERT_EQ(shownBefore, QStringLiteral("Старое"));

    ASSERT_EQ(openOther(false), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    ASSERT_EQ(other(QStringLiteral("edit")), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("settext Kategor Новое")), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("post")), QStringLiteral("ok"));

    QCoreApplication::processEvents();  // the user action that read the rows ends
    mine->next();
    EXPECT_EQ(mine->fieldByName(QStringLiteral("Id_kategor")).asInteger(), 5);
    EXPECT_EQ(mine->fieldByName(QStringLiteral("Kategor")).asString(), QStringLiteral("Новое"));
}

// A workstation that dies (killed, a power cut) while it holds the table and has an edit
// pending leaves no lock behind and nothing of its edit in the table.
TEST_F(TwoWorkstations, AWorkstationKilledWhileHoldingTheTableLeavesNoLockAndNothingHalfSaved)
{
    ASSERT_EQ(openOther(true), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    ASSERT_EQ(other(QStringLiteral("edit")), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("settext Kategor Недописано")), QStringLiteral("ok"));
    other.kill();

    mine->setExclusive(true);
    mine->open();
    EXPECT_TRUE(mine->isActive());
    EXPECT_EQ(mine->recordCount(), 3);
    mine->close();
    EXPECT_EQ(storedName(5), QStringLiteral("Старое"));
}

}  // namespace
