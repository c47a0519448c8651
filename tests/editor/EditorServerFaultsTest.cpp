#include "EditorFixture.h"

#include "TestServer.h"
#include "controls/StatusMessage.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "engine/storage/postgres/PgConnection.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The program's server connections cut from the server's side while the editor is shown, and its
// schema renamed so that a reconnection cannot help: each lookup of the editor is then an
// error, never one of its "not found" answers.
class EditorServerFaultsTest : public EditorFixture {
protected:
    void terminateTheProgramsConnections()
    {
        const QString schema = QUrlQuery(QUrl(aliasLocation())).queryItemValue(QStringLiteral("schema"));
        testsupport::TestServerSchema other;  // a connection of its own, on a schema of its own
        const QString terminated =
            other.connection()
                .exec(QStringLiteral("SELECT count(pg_terminate_backend(pid))::text FROM pg_stat_activity "
                                     "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                     "AND strpos(query, '\"%1\"') > 0")
                          .arg(schema))
                .text(0, 0);
        ASSERT_NE(terminated, QStringLiteral("0"));
        // Renamed meanwhile, so that a new connection cannot put things right either.
        renameSchema(other, schema, schema + QStringLiteral("_gone"));
    }
    void renameSchema(testsupport::TestServerSchema& on, const QString& from, const QString& to)
    {
        engine::PgConnection& connection = on.connection();
        connection.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2")
                            .arg(connection.quoteIdentifier(from), connection.quoteIdentifier(to)));
    }
    void schemaBack()
    {
        const QString schema = QUrlQuery(QUrl(aliasLocation())).queryItemValue(QStringLiteral("schema"));
        testsupport::TestServerSchema other;
        renameSchema(other, schema + QStringLiteral("_gone"), schema);
    }
};

TEST_F(EditorServerFaultsTest, ALostConnectionIsReportedByEveryLookupNeverAsNotFound)
{
    if (aliasIsFolder())
        GTEST_SKIP() << "a server's connection";
    const struct {
        const char* what;
        QPushButton* TForm7::*button;
    } cases[] = {
        {"go to a medicine", &TForm7::btnGoRecNo},
        {"insert: the category and id checks", &TForm7::btnInsert},
    };
    const QString unchanged = QStringLiteral("before");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openEditor([] {});
        pickAlias(0);  // a new session, connected afresh; the later showing lists every medicine
        openEditor([&] {
            engine::Table& medicines = DataModule2->tabLekar;
            Form7->edGORec->setText(QStringLiteral("76"));
            Form7->btnGoRecNo->click();
            ASSERT_EQ(Form7->stBar->currentMessage(), QStringLiteral("  Нашел ! Ура !"));
            Form7->edLek_id->setText(QStringLiteral("500"));
            Form7->edIdKategor->setText(QString::number(medicines.fieldByName(QStringLiteral("Id_kategor")).asInteger()));
            Form7->edNazv1->setText(QStringLiteral("Новое"));
            Form7->edCena->setText(QStringLiteral("10"));
            controls::setStatusText(*Form7->stBar, unchanged);
            dialogs.clear();

            terminateTheProgramsConnections();
            (Form7->*c.button)->click();

            const QStringList messages = dialogs.messages();
            ASSERT_EQ(messages.size(), 1) << dialogs.describe().toStdString();
            // The schema is gone for the new connection; or the reconnection itself failed.
            EXPECT_TRUE(messages[0].contains(QStringLiteral("does not exist")) ||
                        messages[0].contains(QStringLiteral("connection"), Qt::CaseInsensitive))
                << messages[0].toStdString();
            EXPECT_EQ(Form7->stBar->currentMessage(), unchanged);
        });
        // The editor closes, as any window must after a lost connection.
        EXPECT_FALSE(Form7->isVisible());
        schemaBack();
    }
}

}  // namespace
