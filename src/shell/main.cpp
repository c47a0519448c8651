#include "controls/Application.h"
#include "controls/Dialogs.h"
#include "controls/GuardedApplication.h"
#include "controls/QtTranslation.h"
#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/EngineConfig.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

int main(int argc, char** argv)
{
    engine::keepOutOfCoreDumps();  // the tables' password and the clients' data live in memory
    controls::GuardedApplication qtApp(argc, argv);
    const auto qtTexts = controls::installRussianQtTranslation();  // English ones when missing
    auto& app = controls::Application::instance();
    app.setTitle(QStringLiteral("Лорвак"));

    std::unique_ptr<shell::Program> program;
    app.run([&] {
        program = shell::startProgram(engine::EngineConfig::defaultConfigDirectory(),
                                      engine::EngineConfig::defaultDataDirectory());
    });
    if (!program)
        return 1;  // the error has been shown
    Form1->show();
    return qtApp.exec();
}
