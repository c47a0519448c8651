#include "WindowScenario.h"

#include "ProgramData.h"

#include "clients/Unit4.h"
#include "controls/Application.h"
#include "controls/DBGrid.h"
#include "controls/DBNavigator.h"
#include "controls/RecordingDialogs.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "engine/ServerRoundTrips.h"
#include "linking/Unit5.h"
#include "shell/AliasComboBox.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

// One run of the program's windows, driven in this process as a user would drive them: each
// action is timed from its click (the handler the click runs) to the end of its handling and
// of the repaint it asked for. Answers to questions and the password prompt are scripted, so
// the time a user takes to read them is not counted.

namespace bench::windows {

namespace {

double residentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void report(const char* kind, const char* id, double value)
{
    std::printf("%s\t%s\t%.9g\n", kind, id, value);
    std::fflush(stdout);
}

// What an action cost: its time, and on a server its round trips (the calls the program
// waited for, the connections it made, and those the proxy saw on the wire when there is one).
class Cost {
public:
    explicit Cost(const std::function<long()>& wire) : wire_(wire) { start(); }
    void start()
    {
        trips_ = engine::serverRoundTrips();
        wireTrips_ = wire_ ? wire_() : 0;
        clock_.start();
    }
    void report(const char* id, bool timed = true) const
    {
        if (timed)
            bench::windows::report("time", id, double(clock_.nsecsElapsed()) / 1e9);
        const engine::ServerRoundTrips trips = engine::serverRoundTrips() - trips_;
        bench::windows::report("calls", id, double(trips.calls));
        bench::windows::report("connections", id, double(trips.connections));
        if (wire_)
            bench::windows::report("wire", id, double(wire_() - wireTrips_));
    }

private:
    std::function<long()> wire_;
    engine::ServerRoundTrips trips_;
    long wireTrips_ = 0;
    QElapsedTimer clock_;
};

// The window system's events and the repaints they and the action asked for. A window just
// shown is first waited for until it is exposed (on an X server that is a round trip).
void settle(QWidget* window)
{
    QElapsedTimer waited;
    waited.start();
    while (window && (!window->windowHandle() || !window->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class Scenario {
public:
    Scenario(controls::RecordingDialogs& dialogs, int medicines, std::function<long()> wire)
        : dialogs_(dialogs), medicines_(medicines), wire_(std::move(wire))
    {
    }

    void run()
    {
        Form1->show();
        settle(Form1);
        pickAlias("pick-alias");
        memory("memory-main");

        openModal("editor-first", [] { Form1->Vvod->trigger(); }, [&](QDialog& w) { firstEditorVisit(w); });
        memory("memory-editor");
        pickAlias("pick-alias-again");
        openModal("editor-later", [] { Form1->Vvod->trigger(); }, [&](QDialog& w) { laterEditorVisit(w); });
        memory("memory-editor-later");
        // Not picked again: the session asks for the password, and it is given.
        dialogs_.scriptPassword(programdata::password);
        openModal("editor-later-prompted", [] { Form1->Vvod->trigger(); }, [&](QDialog& w) { close(w); });

        pickAlias(nullptr);
        openModal("linking-first", [] { Form1->Svaz->trigger(); }, [&](QDialog& w) { linkingVisit(w); });
        memory("memory-linking");
        pickAlias(nullptr);
        openModal("editor-after-linking", [] { Form1->Vvod->trigger(); }, [&](QDialog& w) { close(w); });
        pickAlias(nullptr);
        openModal("linking-later", [] { Form1->Svaz->trigger(); }, [&](QDialog& w) { close(w); });

        // The index buttons close the window themselves.
        pickAlias(nullptr);
        openModal("linking-again", [] { Form1->Svaz->trigger(); },
                  [&](QDialog&) { click("index-kat-drop", FormKategorLekSklad->btnDeleteKat); });
        pickAlias(nullptr);
        openModal("linking-again", [] { Form1->Svaz->trigger(); },
                  [&](QDialog&) { click("index-kat-create", FormKategorLekSklad->btnCreateKat); });

        pickAlias(nullptr);
        openModal("clients-open", [] { Form1->Clients->trigger(); }, [&](QDialog& w) { clientsVisit(w); });
        memory("memory-clients");
    }

private:
    // Settles `window`, or the main window when the action closed it.
    template <typename Action>
    void timed(const char* id, QWidget* window, Action action)
    {
        Cost cost(wire_);
        action();
        settle(window->isVisible() ? window : Form1);
        if (!dialogs_.messages().isEmpty())
            throw std::runtime_error(std::string(id ? id : "an action") + ": " + dialogs_.describe().toStdString());
        if (id)
            cost.report(id);
    }

    void memory(const char* id) { report("memory", id, residentBytes()); }

    void pickAlias(const char* id)
    {
        timed(id, Form1, [] {
            Form1->cbAliases->setCurrentIndex(0);
            emit Form1->cbAliases->activated(0);
        });
    }

    // Times the opening from the click to the shown and painted window, then runs `inside`.
    void openModal(const char* id, const std::function<void()>& click, const std::function<void(QDialog&)>& inside)
    {
        Cost cost(wire_);
        bool shown = false;
        dialogs_.setModalScript([&](QDialog& window) {
            settle(&window);
            cost.report(id);
            if (std::string_view(id) == "editor-first")
                checkShownWhole(window);
            shown = true;
            dialogs_.setModalScript({});
            inside(window);
        });
        cost.start();
        click();
        dialogs_.setModalScript({});
        if (!shown)
            throw std::runtime_error(std::string(id) + ": the window was not shown: " + dialogs_.describe().toStdString());
        settle(Form1);
        if (!dialogs_.messages().isEmpty())
            throw std::runtime_error(std::string(id) + ": " + dialogs_.describe().toStdString());
        dialogs_.clear();
    }

    void close(QDialog& window, const char* id = nullptr)
    {
        timed(id, Form1, [&] { window.close(); });
    }

    void click(const char* id, QAbstractButton* button)
    {
        timed(id, button->window(), [button] { button->click(); });
    }

    // Medicines follow the categories: moves through them, the stock buttons.
    void firstEditorVisit(QDialog& window)
    {
        click("editor-category-next", Form7->DBNavigator2->button(controls::DBNavigator::Next));
        click("editor-category-last", Form7->DBNavigator2->button(controls::DBNavigator::Last));
        click("editor-medicine-next", Form7->sbNext);
        memory("memory-before-stock-list");
        click("stock-list", Form7->btnShowOstat);
        memory("memory-stock-list");
        Form7->Memo1->clear();
        settle(&window);
        click("stock-quantity-search", Form7->btnFind0);
        close(window, "editor-close");
    }

    // Every medicine shows: a jump, then a medicine deleted with its stock row and put back.
    void laterEditorVisit(QDialog& window)
    {
        const int victim = std::min(medicines_ / 2, 20000);  // the editor takes ids up to 32000
        Form7->edGORec->setText(QString::number(victim));
        click("editor-go-to-medicine", Form7->btnGoRecNo);
        click("editor-copy-to-boxes", Form7->btnEdit);
        dialogs_.scriptAnswer(true);  // "Удалить или нет лекарство из обоих списков?"
        click("medicine-delete", Form7->btnDel);
        dialogs_.scriptAnswer(true);  // "Это лекарство можно добавить в список лекарств склада"
        click("medicine-insert", Form7->btnInsert);
        if (!dialogs_.messages().isEmpty() || DataModule2->tabLekar.fieldByName(QStringLiteral("Lek_id")).asInteger() != victim)
            throw std::runtime_error("editor: the medicine was not deleted and inserted again: " +
                                     dialogs_.describe().toStdString());
        close(window);
    }

    // The price filter typed in, the index switched, the link made and dropped.
    void linkingVisit(QDialog& window)
    {
        TFormKategorLekSklad& form = *FormKategorLekSklad;
        form.edFiltr->setText(QStringLiteral("1"));
        click("filter-on", form.cbFiltr);
        timed("filter-keystroke", &window, [&] { form.edFiltr->insert(QStringLiteral("0")); });  // Cena < 10
        timed("filter-keystroke-more", &window, [&] { form.edFiltr->insert(QStringLiteral("0")); });  // < 100
        click("filter-off", form.cbFiltr);
        click("linking-index-kat", form.btnActIndex);
        click("linking-index-primary", form.btnDeactIndex);
        click("linking-link", form.btnSvaz);
        click("linking-category-next", form.DBNavigator1->button(controls::DBNavigator::Next));
        click("linking-unlink", form.btnDelSvaz);
        close(window, "linking-close");
    }

    void clientsVisit(QDialog& window)
    {
        click("clients-next", formClients->sbNext);
        click("clients-last", formClients->sbLast);
        close(window, "clients-close");
    }

    // Whether the window showed its grids whole when it was first painted: the event loop
    // after it should read nothing more, and a grid painted afresh in a new user action should
    // read its rows in a block or two, not one by one. Counted in round trips (so the server's
    // latency changes nothing; a folder makes none) and reported as actions of their own.
    void checkShownWhole(QDialog& window)
    {
        Cost later(wire_);
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        later.report("editor-first-after-shown", false);
        for (controls::DBGrid* grid : window.findChildren<controls::DBGrid*>()) {
            const std::string id = "editor-repaint-" + grid->objectName().toStdString();
            QCoreApplication::processEvents();  // a new user action: the rows read are forgotten
            Cost painted(wire_);
            grid->viewport()->repaint();
            painted.report(id.c_str());
            const int first = grid->rowAt(0);
            const int last = grid->rowAt(grid->viewport()->height() - 1);
            report("rows", id.c_str(), first < 0 ? 0 : (last < 0 ? grid->model()->rowCount() - 1 : last) - first + 1);
        }
    }

    controls::RecordingDialogs& dialogs_;
    int medicines_;
    std::function<long()> wire_;
};

}  // namespace

int runScenario(const QString& location, int medicines, std::function<long()> wireRoundTrips)
{
    controls::RecordingDialogs dialogs;
    controls::Application::instance().setDialogs(&dialogs);
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("rariz5"), location);
    try {
        Cost cost(wireRoundTrips);
        auto program = shell::createProgram(config, programdata::password);
        cost.report("program-start");
        Scenario(dialogs, medicines, std::move(wireRoundTrips)).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window scenario failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace bench::windows
