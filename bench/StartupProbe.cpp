#include "ShownReport.h"

#include "controls/Application.h"
#include "controls/GuardedApplication.h"
#include "controls/QtTranslation.h"
#include "engine/dataset/EngineConfig.h"
#include "shell/FirstRun.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <cstdio>
#include <exception>

// The program's own start-up (as its main() does it), ending once the main window is shown.
// An error is printed rather than shown in a message box, which nobody would close here.
int main(int argc, char** argv)
{
    controls::GuardedApplication qtApp(argc, argv);
    const auto qtTexts = controls::installRussianQtTranslation();
    controls::Application::instance().setTitle(QStringLiteral("Лорвак"));
    std::unique_ptr<shell::Program> program;
    try {
        shell::StartupConfig config = shell::prepareConfiguration(engine::EngineConfig::defaultConfigDirectory(),
                                                                  engine::EngineConfig::defaultDataDirectory());
        program = shell::createProgram(config.engine, config.settings.tablesPassword());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start-up failed: %s\n", error.what());
        return 1;
    }
    Form1->show();
    bench::reportWhenShown(*Form1);
    return qtApp.exec();
}
