#include "OtherWorkstation.h"
#include "ProgramFixture.h"

#include "clients/Unit4.h"
#include "controls/DBEdit.h"
#include "controls/MaskEdit.h"
#include "data/Unit2.h"
#include "shell/Unit1.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

using engine::DataSetState;

namespace {

// This is the same table object that the window opens and closes, so tests can watch its state and
// cursor from outside the window.
engine::Table& clients()
{
    return DataModule2->tabUsers;
}

// Reads the table's cursor rather than the window's id box, so that a test can compare the two.
int currentId()
{
    return clients().fieldByName("Id_users").asInteger();
}

// The phone of a client as the table file holds it (null for none), read after the window closed.
QVariant storedPhone(int id)
{
    engine::Table& table = clients();
    table.open();
    const bool found = table.locate("Id_users", id);
    // A missing client gives a marker text instead of null, so a row that was never saved cannot
    // pass for a client without a phone.
    const QVariant phone = found ? table.fieldByName("Phone").value() : QVariant(QStringLiteral("<no such client>"));
    table.close();
    return phone;
}

// Writes a phone straight into the table, past the window's mask, so that a test can start from
// text the box would not produce. Call it while the window is closed, since it closes the table
// when done. A failed ASSERT ends this function but not the calling test.
void setStoredPhone(int id, const QVariant& phone)
{
    engine::Table& table = clients();
    table.open();
    ASSERT_TRUE(table.locate("Id_users", id));
    table.edit();
    table.fieldByName("Phone").setValue(phone);
    table.post();
    table.close();
}

}  // namespace

// Expectations about the window belong inside the lambda given to openClients; expectations about
// stored rows belong after it.
class ClientsWindowTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        pickAlias(0);
    }

    // Opens the clients window from the menu; `whileShown` runs while it is on the screen.
    void openClients(const std::function<void()>& whileShown)
    {
        // The script must be in place before the action fires. When trigger() returns, the window
        // has been shown and closed again, which is what lets a test read the table right after
        // openClients.
        dialogs.setModalScript([&](QDialog&) { whileShown(); });
        Form1->Clients->trigger();
        // The script captured whileShown by reference, so it is dropped before that reference
        // ends.
        dialogs.setModalScript({});
    }

    // Returns the text with the mask's blanks, so a client without a phone reads "____ ___ ___"
    // and not an empty string.
    static QString phoneShown() { return formClients->MaskEdit1->displayText(); }
};

TEST_F(ClientsWindowTest, ShowsTheFirstClientAndItsPhoneAndClosesTheTable)
{
    openClients([&] {
        EXPECT_TRUE(clients().isActive());
        EXPECT_EQ(formClients->dbeId->text(), "1");
        EXPECT_EQ(formClients->dbeName->text(), "Аптека «Здоровье»");
        EXPECT_EQ(formClients->dbeAddress->text(), "ул. Профсоюзная, д. 45, корп. 2");
        EXPECT_EQ(formClients->MaskEdit1->editMask(), "#### ### ###");
        EXPECT_EQ(phoneShown(), "8495 127 430");
        // As the default button, Exit is pressed by Enter in an edit box whenever it is enabled.
        // The test of the disabled Exit depends on this.
        EXPECT_EQ(formClients->defaultButton(), formClients->BitBtn1);
        EXPECT_TRUE(formClients->BitBtn1->isEnabled());
        EXPECT_EQ(formClients->sbFirst->toolTip(), "На первую запись");
        EXPECT_EQ(formClients->sb1->toolTip(), "На предыдущую запись");
        EXPECT_EQ(formClients->sbNext->toolTip(), "На следующую запись");
        EXPECT_EQ(formClients->sbLast->toolTip(), "На последнюю запись");
        // Looks the widgets up by object name, apart from the member pointers used above, so a
        // renamed widget fails here and the failure prints the name.
        for (const char* name : {"dbeId", "dbeName", "dbeContactFIO", "dbeCity", "dbEmail", "dbeAddress", "MaskEdit1",
                                 "sbFirst", "sb1", "sbNext", "sbLast", "BitBtnRefresh", "btnEdit", "btnPost", "btnCancel",
                                 "btnDelete", "btnInsert", "BitBtn1"})
            EXPECT_NE(formClients->findChild<QWidget*>(name), nullptr) << name;
    });
    // Nothing in the test closes the table, so leaving the window must have done it.
    EXPECT_FALSE(clients().isActive());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(ClientsWindowTest, TheButtonsMoveAndThePhoneFollows)
{
    openClients([&] {
        struct Step {
            const char* name;
            QAbstractButton* button;
            int id;
            const char* phone;
        };
        // The steps share one window and each starts where the last one ended: from client 1 to 2,
        // to the last (14), back to 13, then to 1, where refresh stays.
        const Step steps[] = {
            {"next", formClients->sbNext, 2, "8343 355 218"},
            {"last, no phone", formClients->sbLast, 14, "____ ___ ___"},
            {"previous", formClients->sb1, 13, "____ ___ ___"},
            {"first", formClients->sbFirst, 1, "8495 127 430"},
            {"refresh", formClients->BitBtnRefresh, 1, "8495 127 430"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            s.button->click();
            EXPECT_EQ(currentId(), s.id);
            EXPECT_EQ(formClients->dbeId->text(), QString::number(s.id));
            // The phone box needs its own check because it does not simply follow the table: an
            // insertion, for one, leaves it unchanged while the bound boxes go blank.
            EXPECT_EQ(phoneShown(), s.phone);
        }
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(ClientsWindowTest, AnInsertedClientGetsThePhoneStillInTheBox)
{
    openClients([&] {
        // Brings the phone of client 2 into the box, which is the phone that the new client 100 is
        // then saved with.
        formClients->sbNext->click();
        formClients->btnInsert->click();
        EXPECT_EQ(clients().state(), DataSetState::Insert);
        EXPECT_EQ(phoneShown(), "8343 355 218");  // inserting does not show the phone
        QTest::keyClicks(formClients->dbeId, "100");
        QTest::keyClicks(formClients->dbeCity, "Kazan");
        formClients->btnPost->click();
        EXPECT_EQ(clients().state(), DataSetState::Browse);

        // A phone typed into the box is what the next save writes.
        formClients->btnInsert->click();
        QTest::keyClicks(formClients->dbeId, "101");
        formClients->MaskEdit1->selectAll();
        QTest::keyClicks(formClients->MaskEdit1, "8912");
        formClients->btnPost->click();
    });
    EXPECT_EQ(storedPhone(100), "8343 355 218");
    // Only the first block was typed, and the empty places are stored as spaces: 4 digits and 8
    // spaces fill the 12 places of "#### ### ###".
    EXPECT_EQ(storedPhone(101), "8912        ");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(ClientsWindowTest, SavingAPhoneTheUserDidNotTouchWritesItBackAsStored)
{
    setStoredPhone(2, QStringLiteral("8343355218"));   // not in the mask's form
    setStoredPhone(3, QStringLiteral("+7 (342) 290"));
    struct Case {
        int id;
        QVariant stored;
        const char* shown;
    };
    // For client 3 the box shows less than is stored: the brackets and the 2 of 342 are missing.
    // Writing the shown text back would lose them, so an untouched box has to leave the stored
    // text alone.
    const Case cases[] = {
        {1, QStringLiteral("8495 127 430"), "8495 127 430"},
        {2, QStringLiteral("8343355218"), "8343 355 218"},
        {3, QStringLiteral("+7 (342) 290"), "+7__ _34 290"},
        {13, QVariant(), "____ ___ ___"},  // no phone stays no phone
    };
    openClients([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            ASSERT_TRUE(clients().locate("Id_users", c.id));
            formClients->BitBtnRefresh->click();  // shows the phone of the client the cursor is on
            EXPECT_EQ(phoneShown(), c.shown);
            formClients->btnEdit->click();
            // Changes another field, so the save has a real edit to write while the phone box
            // stays untouched.
            QTest::keyClicks(formClients->dbeCity, "X");
            formClients->btnPost->click();
        }
    });
    // Client 13 must come back as null, not as a text of blanks, which is why whole QVariants are
    // compared.
    for (const Case& c : cases)
        EXPECT_EQ(storedPhone(c.id), c.stored) << c.id;

    // Once the user changes the box, its reading is written.
    openClients([&] {
        formClients->sbNext->click();
        formClients->btnEdit->click();
        // Place 9 is the first of the last block, so the 9 replaces the 2 of 218 and the box reads
        // 8343 355 918. The stored 8343355218 now gives way to the spaced form.
        formClients->MaskEdit1->setCursorPosition(9);
        QTest::keyClicks(formClients->MaskEdit1, "9");
        formClients->btnPost->click();
    });
    EXPECT_EQ(storedPhone(2), "8343 355 918");
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

// Another workstation saves client 1's phone while this window shows the old one. A phone
// the user did not touch is not written: the save neither fails nor overwrites the other's
// phone, whenever the edit began. A phone the user typed over the old one is refused with the
// engine's error, the edit kept pending.
TEST_F(ClientsWindowTest, APhoneAnotherWorkstationSavedIsNeitherOverwrittenNorARefusalUnlessTypedOver)
{
    const QString theirs = QStringLiteral("1111 222 333");
    struct Case {
        const char* what;
        bool editBeforeTheirSave;
        const char* typedPhone;  // nullptr: the box is left as shown
        QString refusal;         // empty: saved
        QVariant storedPhone;
    };
    const Case cases[] = {
        {"untouched, edit begun after their save", false, nullptr, {}, theirs},
        {"untouched, edit begun before their save", true, nullptr, {}, theirs},
        {"typed over, nobody else saved", true, "8912", {}, QStringLiteral("8912        ")},
        {"typed over the phone they changed, edit begun before", true, "8912",
         "tabUsers: Record was changed by another user", theirs},
        {"typed over the phone they changed, edit begun after", false, "8912",
         "tabUsers: Record was changed by another user", theirs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        OtherWorkstation other(config(), password);
        const bool theySave = c.typedPhone == nullptr || !c.refusal.isEmpty();
        openClients([&] {
            ASSERT_EQ(phoneShown(), "8495 127 430");
            if (!c.editBeforeTheirSave && theySave)
                other.change("ap_users.DB", "Id_users", 1, "Phone", theirs);
            formClients->btnEdit->click();
            QTest::keyClicks(formClients->dbeCity, "X");
            if (c.editBeforeTheirSave && theySave)
                other.change("ap_users.DB", "Id_users", 1, "Phone", theirs);
            if (c.typedPhone) {
                formClients->MaskEdit1->selectAll();
                QTest::keyClicks(formClients->MaskEdit1, c.typedPhone);
            }
            dialogs.clear();
            formClients->btnPost->click();
            EXPECT_EQ(dialogs.messages(), c.refusal.isEmpty() ? QStringList{} : QStringList{c.refusal});
            EXPECT_EQ(clients().state(), c.refusal.isEmpty() ? DataSetState::Browse : DataSetState::Edit);
            EXPECT_EQ(formClients->BitBtn1->isEnabled(), c.refusal.isEmpty());
            if (c.refusal.isEmpty()) {
                EXPECT_EQ(clients().fieldByName("City").asString(), "XМосква");  // the save happened
            }
            clients().cancel();
        });
        EXPECT_EQ(storedPhone(1), c.storedPhone);
        EXPECT_EQ(clients().isActive(), false);
    }
}

// Another workstation renames client 1 while this window shows the old name; typing into the
// name box begins the edit then. The text typed stands on the old name, so the save is refused
// instead of overwriting the new one; a box nobody else changed saves.
TEST_F(ClientsWindowTest, TypingIntoABoxWhoseFieldAnotherWorkstationChangedIsRefusedAtTheSave)
{
    struct Case {
        const char* what;
        bool theyRename;
        QString refusal;  // empty: saved
        QString stored;
    };
    const Case cases[] = {
        {"renamed there", true, "tabUsers: Record was changed by another user", "Аптека «Новая»"},
        {"nobody else changed it", false, {}, "XАптека «Здоровье»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        OtherWorkstation other(config(), password);
        openClients([&] {
            ASSERT_EQ(formClients->dbeName->text(), "Аптека «Здоровье»");
            if (c.theyRename)
                other.change("ap_users.DB", "Id_users", 1, "Name", QStringLiteral("Аптека «Новая»"));
            formClients->dbeName->setCursorPosition(0);
            QTest::keyClicks(formClients->dbeName, "X");
            dialogs.clear();
            formClients->btnPost->click();
            EXPECT_EQ(dialogs.messages(), c.refusal.isEmpty() ? QStringList{} : QStringList{c.refusal});
            clients().cancel();
        });
        engine::Table& table = other.table("ap_users.DB");
        table.refresh();
        ASSERT_TRUE(table.locate("Id_users", 1));
        EXPECT_EQ(table.fieldByName("Name").asString(), c.stored);
    }
}

TEST_F(ClientsWindowTest, ExitIsDisabledFromEditUntilSaveOrCancel)
{
    // Declared outside the lambdas because the button and its enabled state outlive one opening of
    // the window; the last part of the test uses the same pointer again.
    QPushButton* exit = nullptr;
    openClients([&] {
        exit = formClients->BitBtn1;
        formClients->btnEdit->click();
        EXPECT_FALSE(exit->isEnabled());
        EXPECT_EQ(clients().state(), DataSetState::Edit);
        QTest::keyClick(formClients->dbeCity, Qt::Key_Return);  // Enter presses only an enabled default button
        EXPECT_TRUE(formClients->isVisible());
        formClients->btnCancel->click();
        EXPECT_TRUE(exit->isEnabled());

        // A move during an edit saves the changed box (not the phone) and leaves Exit disabled.
        formClients->btnEdit->click();
        formClients->dbeCity->selectAll();
        QTest::keyClicks(formClients->dbeCity, "Tula");
        formClients->MaskEdit1->selectAll();
        QTest::keyClicks(formClients->MaskEdit1, "1111");
        // The move fills the phone box with the phone of client 2, so the 1111 typed for client 1
        // is gone. The reads after the window closes confirm that client 1 got the new city and
        // kept its old phone.
        formClients->sbNext->click();
        EXPECT_EQ(clients().state(), DataSetState::Browse);
        EXPECT_EQ(currentId(), 2);
        EXPECT_EQ(phoneShown(), "8343 355 218");
        EXPECT_FALSE(exit->isEnabled());
        // The move did not enable Exit, so a further edit is begun and saved to bring it back
        // before the next part.
        formClients->btnEdit->click();
        formClients->btnPost->click();
        EXPECT_TRUE(exit->isEnabled());

        // An edit begun by typing leaves Exit enabled, and Enter presses it.
        QTest::keyClicks(formClients->dbeName, "!");
        // The bound box began this edit by itself. Exit is disabled by the click on btnEdit, which
        // did not happen here.
        EXPECT_EQ(clients().state(), DataSetState::Edit);
        EXPECT_TRUE(exit->isEnabled());
        QTest::keyClick(formClients->dbeName, Qt::Key_Return);
        EXPECT_FALSE(formClients->isVisible());
    });
    // The window has closed by now, so these reads show the saved rows and not the edit that was
    // pending when Enter was pressed.
    engine::Table& table = clients();
    table.open();
    ASSERT_TRUE(table.locate("Id_users", 1));
    EXPECT_EQ(table.fieldByName("City").asString(), "Tula");
    EXPECT_EQ(table.fieldByName("Phone").asString(), "8495 127 430");
    ASSERT_TRUE(table.locate("Id_users", 2));
    EXPECT_EQ(table.fieldByName("Name").asString(), "Городская поликлиника № 3");  // closing abandoned the typing
    table.close();

    // Closed by its frame during an edit: the edit is gone and Exit stays disabled.
    openClients([&] {
        formClients->btnEdit->click();
        QTest::keyClicks(formClients->dbeCity, "Z");
        formClients->close();
    });
    openClients([&] {
        EXPECT_EQ(clients().state(), DataSetState::Browse);
        EXPECT_EQ(formClients->dbeCity->text(), "Tula");
        // Opening the window again does not reset the button: the table is browsing, yet Exit is
        // still disabled from the last opening. Cancel enables it even though there is no edit to
        // abandon.
        EXPECT_FALSE(exit->isEnabled());
        formClients->btnCancel->click();
        EXPECT_TRUE(exit->isEnabled());
    });
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.describe().toStdString();
}

TEST_F(ClientsWindowTest, EngineErrorsReachTheDefaultErrorReport)
{
    openClients([&] {
        // Saving outside an edit fails at the phone; Exit stays as it was.
        formClients->btnPost->click();
        EXPECT_TRUE(formClients->BitBtn1->isEnabled());

        // Delete asks nothing; during an insertion it abandons the new row.
        const int count = clients().recordCount();
        formClients->btnInsert->click();
        formClients->btnDelete->click();
        EXPECT_EQ(clients().state(), DataSetState::Browse);
        EXPECT_EQ(clients().recordCount(), count);
        for (int i = 0; i < count; ++i)
            formClients->btnDelete->click();
        EXPECT_TRUE(clients().isEmpty());
        // One delete more than there are rows raises the empty dataset error, the second message
        // expected below.
        formClients->btnDelete->click();

        // Edit on an empty table begins a new row.
        formClients->btnEdit->click();
        EXPECT_EQ(clients().state(), DataSetState::Insert);
        QTest::keyClicks(formClients->dbeId, "7");
        formClients->btnPost->click();
        EXPECT_EQ(clients().recordCount(), 1);
    });
    // Comparing the whole list also shows that the abandoned insertion, the deletions in between
    // and the final save reported nothing.
    EXPECT_EQ(dialogs.messages(), (QStringList{"tabUsers: Dataset not in edit or insert mode",
                                               "tabUsers: Cannot perform this operation on an empty dataset"}))
        << dialogs.describe().toStdString();
    EXPECT_EQ(storedPhone(7), "8495 127 430");  // the box still showed the first client's phone
}
