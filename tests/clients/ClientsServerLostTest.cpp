#include "ProgramFixture.h"
#include "TestServer.h"
#include "clients/Unit4.h"
#include "controls/DBEdit.h"
#include "data/Unit2.h"
#include "shell/Unit1.h"

#include <QPushButton>
#include <QTest>
#include <memory>

using engine::DataSetState;

// The clients window when the server went away under an edit: one message for the save that
// could not be made, and the window still gives up the edit and closes.

namespace {

class ClientsServerLost : public ProgramFixture {
protected:
    void SetUp() override
    {
        if (testsupport::tablesOnTestServer()) {
            database = std::make_unique<testsupport::TestServerDatabase>();
            serverUri = database->uri();
        }
        ProgramFixture::SetUp();
        pickAlias(0);
    }
    void TearDown() override
    {
        ProgramFixture::TearDown();
        database.reset();
    }

    std::unique_ptr<testsupport::TestServerDatabase> database;
};

TEST_F(ClientsServerLost, ASaveThatCannotReconnectIsOneMessageAndCancelAndExitStillWork)
{
    if (!database)
        GTEST_SKIP() << "a server that is gone";
    engine::Table& clients = DataModule2->tabUsers;
    bool closed = false;
    dialogs.setModalScript([&](QDialog&) {
        formClients->btnEdit->click();
        formClients->dbeCity->selectAll();
        QTest::keyClicks(formClients->dbeCity, "Tula");
        QCoreApplication::processEvents();
        database->refuseConnections(true);
        database->dropConnections();
        QCoreApplication::processEvents();

        formClients->btnPost->click();
        ASSERT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
        // In Russian, with what to do; the engine's own text behind the details button.
        EXPECT_TRUE(dialogs.messages()[0].startsWith(
            QStringLiteral("Связь с сервером базы данных прервалась, и действие не выполнено.\n\nПопробуйте ещё раз.")))
            << dialogs.describe().toStdString();
        EXPECT_TRUE(dialogs.events().back().details.contains("a new one cannot be made")) << dialogs.describe().toStdString();
        EXPECT_EQ(clients.state(), DataSetState::Edit);
        QCoreApplication::processEvents();  // the windows repaint: no more messages

        formClients->btnCancel->click();
        EXPECT_EQ(clients.state(), DataSetState::Browse);
        EXPECT_TRUE(formClients->BitBtn1->isEnabled());
        formClients->BitBtn1->click();
        closed = !formClients->isVisible();
    });
    Form1->Clients->trigger();
    dialogs.setModalScript({});
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialogs.messages().size(), 1) << dialogs.describe().toStdString();
    EXPECT_FALSE(clients.isActive());
    database->refuseConnections(false);
}

}  // namespace
