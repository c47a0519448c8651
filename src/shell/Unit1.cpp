/*
 * Runs the main window: the user picks an alias, and the menus then open the other windows and the
 * reports. The pick reopens the data module's session on that alias and points the tables at it,
 * and only then do the two menus appear. The windows are reached through globals that must be set
 * before a menu item is used. The reports share one settings object kept here.
 */
#include "shell/Unit1.h"

#include "clients/Unit4.h"
#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "controls/MenuBarKeys.h"
#include "controls/PixelFont.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "linking/Unit5.h"
#include "shell/AliasComboBox.h"
#include "reports/PageSetup.h"
#include "shell/ReportPreview.h"
#include "shell/Unit3.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TForm1* Form1 = nullptr;

namespace {

QFont sansSerif(int pixels)
{
    return controls::pixelFont(QStringLiteral("MS Sans Serif"), pixels);
}

}  // namespace

// The password is needed twice, copied for the reports and moved into tablesPassword_ for the
// session. The copy has to come before the move, and members are initialised in the order in which
// the class declares them, not in the order of this list.
TForm1::TForm1(QString tablesPassword, QWidget* parent)
    : QMainWindow(parent),
      reportSettings{reports::defaultPageSetup(), tablesPassword},
      tablesPassword_(std::move(tablesPassword))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("   БД Лорвак. Лаб 4"));
    setFont(sansSerif(11));

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    Label1 = new QLabel(QStringLiteral("Сначала выбери алиас ( rariz5 )"), client);
    Label2 = new QLabel(QStringLiteral("тогда откроется доступ к формам"), client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    cbAliases = new AliasComboBox(client);
    cbAliases->setObjectName(QStringLiteral("cbAliases"));
    cbAliases->setText(QStringLiteral("cbAliases"));
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2), static_cast<QWidget*>(cbAliases)}) {
        w->setFont(sansSerif(16));
        layout->addWidget(w);
    }
    layout->addStretch();
    setCentralWidget(client);
    buildMenu();

    connect(cbAliases, &AliasComboBox::userChanged, this,
            [this] { controls::Application::instance().run([this] { cbAliasesChange(); }); });

    // Fixed single border: the client area keeps its size.
    client->setFixedSize(359, 126);
    // The size hint adds the menu bar to the fixed client area, so buildMenu has to run before
    // this.
    setFixedSize(sizeHint());
}

void TForm1::buildMenu()
{
    auto& app = controls::Application::instance();
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    N1 = menuBar()->addMenu(QStringLiteral("Формы приложения"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setFont(sansSerif(11));
    // This menu and the reports menu stay hidden until cbAliasesChange has an alias open. Exit and
    // the description can be used from the start.
    N1->menuAction()->setVisible(false);
    Clients = N1->addAction(QStringLiteral("Клиенты (Демо-навигатор)"));
    Svaz = N1->addAction(QStringLiteral("Связь таблиц"));
    Vvod = N1->addAction(QStringLiteral("Редактирование списка лекарств и списка категорий"));
    Otchety = menuBar()->addMenu(QStringLiteral("Отчёты"));
    Otchety->setObjectName(QStringLiteral("Otchety"));
    Otchety->setFont(sansSerif(11));
    Otchety->menuAction()->setVisible(false);
    PriceList = Otchety->addAction(shell::reportTitle(reports::ReportKind::PriceList));
    StockList = Otchety->addAction(shell::reportTitle(reports::ReportKind::Stock));
    ClientList = Otchety->addAction(shell::reportTitle(reports::ReportKind::Clients));
    Exit = menuBar()->addAction(QStringLiteral("Выход"));
    Opisanie = menuBar()->addAction(QStringLiteral("Описание"));
    const std::pair<QAction*, const char*> named[] = {
        {Clients, "Clients"}, {Svaz, "Svaz"}, {Vvod, "Vvod"}, {Exit, "Exit"}, {Opisanie, "Opisanie"},
        {PriceList, "PriceList"}, {StockList, "StockList"}, {ClientList, "ClientList"}};
    for (const auto& [action, name] : named)
        action->setObjectName(QString::fromLatin1(name));
    app.onTriggered(Clients, [this] { ClientsClick(); });
    app.onTriggered(Svaz, [this] { SvazClick(); });
    app.onTriggered(Vvod, [this] { VvodClick(); });
    app.onTriggered(Exit, [this] { ExitClick(); });
    app.onTriggered(Opisanie, [this] { OpisanieClick(); });
    app.onTriggered(PriceList, [this] { PriceListClick(); });
    app.onTriggered(StockList, [this] { StockListClick(); });
    app.onTriggered(ClientList, [this] { ClientListClick(); });
    controls::enableMenuBarKeys(menuBar());
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;  // shown again after being minimised: not a new showing
    // Centred on the first showing only, so a window the user has moved stays where it was put. A
    // 359-pixel wide window on a 1920-pixel wide area gets x = 959 - 179 = 780; the centre is in
    // desktop coordinates, so a second screen works too.
    if (!shown_) {
        shown_ = true;
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Runs at each real showing, not just the first, so the alias list is read afresh.
    controls::Application::instance().run([this] { FormShow(); });
}

void TForm1::FormShow()
{
    const QStringList aliases = DataModule2->ses1.aliasNames();
    cbAliases->setEntries(aliases);
    // The first alias is only put into the box; FormShow opens nothing itself. An empty list is
    // asked about first because it has no first element.
    cbAliases->setText(aliases.isEmpty() ? QString() : aliases.first());
}

void TForm1::cbAliasesChange()
{
    TDataModule2& dm = *DataModule2;
    // Comes before the text is read, so that the alias taken is the entry selected.
    cbAliases->showSelectedEntry();
    const QString alias = cbAliases->text();
    // The session is closed while the database changes its alias and is opened again on the new
    // one.
    dm.ses1.close();
    dm.Database1.setAliasName(alias);
    dm.ses1.open();
    // The alias serves as the database name as well. The tables find their database by this name,
    // and previewReport reads it back to know which alias to report on.
    dm.Database1.setDatabaseName(alias);
    for (engine::Table* table : {&dm.tabKategor, &dm.tabLekar, &dm.tabSklad, &dm.tabUsers, &dm.tabCountries})
        table->setDatabaseName(alias);
    // Reached only when the steps above have not thrown, so a failed first pick leaves both menus
    // hidden.
    N1->menuAction()->setVisible(true);
    Otchety->menuAction()->setVisible(true);
    // Added on each pick, after the session is open again. This method opens no table itself, so
    // the password can come last.
    dm.ses1.addPassword(tablesPassword_);
}

void TForm1::ClientsClick()
{
    // The window was made at start-up and is only shown and hidden, so it keeps its state between
    // visits. The same goes for the other windows opened from the menus.
    controls::Application::instance().dialogs().showModal(*formClients);
}

void TForm1::SvazClick()
{
    controls::Application::instance().dialogs().showModal(*FormKategorLekSklad);
}

void TForm1::VvodClick()
{
    controls::Application::instance().dialogs().showModal(*Form7);
}

void TForm1::ExitClick()
{
    TDataModule2& dm = *DataModule2;
    // The tables are closed before the session they work through. Nothing is destroyed here: quit
    // only ends the event loop, and the objects go with the Program that owns them.
    for (engine::Table* table : {&dm.tabLekar, &dm.tabSklad, &dm.tabKategor, &dm.tabUsers, &dm.tabCountries})
        table->close();
    dm.ses1.close();
    QApplication::quit();
}

void TForm1::OpisanieClick()
{
    controls::Application::instance().dialogs().showModal(*Form3);
}

void TForm1::PriceListClick()
{
    // All three reports pass the same reportSettings by reference, so paper chosen in one preview
    // is the starting paper of the next, whichever report that is.
    shell::previewReport(reports::ReportKind::PriceList, reportSettings, this);
}

void TForm1::StockListClick()
{
    shell::previewReport(reports::ReportKind::Stock, reportSettings, this);
}

void TForm1::ClientListClick()
{
    shell::previewReport(reports::ReportKind::Clients, reportSettings, this);
}
