// Takes a picture of each window as a new user first sees it: the program starts offscreen
// on a fresh configuration in a scratch folder, so it sets up its sample database there, and
// the alias rariz5 is picked. Usage: lorvak_screenshots OUTPUT_DIR (run it in a folder that
// holds the description file, as the program itself).

#include "controls/Application.h"
#include "controls/GuardedApplication.h"
#include "controls/QtTranslation.h"
#include "controls/RecordingDialogs.h"
#include "shell/AliasComboBox.h"
#include "shell/FirstRun.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

bool save(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    if (window.grab().save(path))
        return true;
    QTextStream(stderr) << "Cannot write " << path << '\n';
    return false;
}

// Picks rariz5 in the main window as the user does: the session gets the tables' password.
void pickSampleAlias()
{
    Form1->cbAliases->setCurrentIndex(0);
    emit Form1->cbAliases->activated(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    controls::GuardedApplication qtApp(argc, argv);
    if (argc != 2) {
        std::fputs("usage: lorvak_screenshots OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const auto qtTexts = controls::installRussianQtTranslation();
    auto& app = controls::Application::instance();
    app.setTitle(QStringLiteral("Лорвак"));
    controls::RecordingDialogs dialogs;
    app.setDialogs(&dialogs);

    QTemporaryDir scratch;
    std::unique_ptr<shell::Program> program;
    app.run([&] {
        const shell::StartupConfig config = shell::prepareConfiguration(
            scratch.filePath(QStringLiteral("config")), scratch.filePath(QStringLiteral("data")));
        program = shell::createProgram(config.engine, config.settings.tablesPassword());
    });
    if (!program) {
        QTextStream(stderr) << dialogs.describe();
        return 1;
    }
    Form1->show();
    pickSampleAlias();

    bool saved = save(*Form1, output.filePath(QStringLiteral("main-window.png")));
    const std::pair<QAction*, const char*> windows[] = {
        {Form1->Vvod, "editor.png"},
        {Form1->Svaz, "linking.png"},
        {Form1->Clients, "clients.png"},
        {Form1->Opisanie, "description.png"},
    };
    for (const auto& [action, file] : windows) {
        pickSampleAlias();  // a working window closes the session, which forgets the password
        dialogs.setModalScript([&](QDialog& window) { saved = save(window, output.filePath(QLatin1String(file))) && saved; });
        action->trigger();
    }
    dialogs.setModalScript({});
    program.reset();
    // A message or a password prompt while the windows were shown would spoil the pictures.
    bool quiet = true;
    for (const auto& event : dialogs.events()) {
        if (event.kind != controls::RecordingDialogs::Event::Modal) {
            QTextStream(stderr) << controls::describeEvent(event) << '\n';
            quiet = false;
        }
    }
    return saved && quiet ? 0 : 1;
}
