/*
 * Builds the program's data module and windows and takes them down again. startProgram prepares
 * the configuration and the report heading, then createProgram makes the objects one by one, each
 * also reachable through a global pointer.
 */
#include "shell/Startup.h"

#include "clients/Unit4.h"
#include "data/Unit2.h"
#include "editor/Unit7.h"
#include "linking/Unit5.h"
#include "shell/ConfigurationAccess.h"
#include "shell/FirstRun.h"
#include "shell/ReportHeading.h"
#include "shell/Unit1.h"
#include "shell/Unit3.h"

namespace shell {

namespace {

template <typename T, typename... Args>
std::unique_ptr<T> make(T*& global, Args&&... args)
{
    // The global is set only once the constructor has finished, so a constructor can use the
    // objects made before it but not find itself there.
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    global = object.get();
    return object;
}

}  // namespace

Program::Program() = default;

Program::~Program()
{
    // The windows go before the data module, whose tables and session they use.
    form7.reset();
    formKategorLekSklad.reset();
    formClients.reset();
    form3.reset();
    form1.reset();
    dataModule.reset();
    Form7 = nullptr;
    FormKategorLekSklad = nullptr;
    formClients = nullptr;
    Form3 = nullptr;
    Form1 = nullptr;
    DataModule2 = nullptr;
}

std::unique_ptr<Program> startProgram(const QString& configDir, const QString& dataDir,
                                      engine::TableStore::HashCost cost)
{
    warnWhenOthersMayChangeConfiguration(configDir);
    StartupConfig config = prepareConfiguration(configDir, dataDir, cost);
    setReportPharmacy(reports::PharmacySettings::load(AppSettings::pathIn(configDir)));
    return createProgram(std::move(config.engine), config.settings.tablesPassword());
}

std::unique_ptr<Program> createProgram(engine::EngineConfig config, const QString& tablesPassword)
{
    // If a later constructor throws, this pointer destroys the Program and with it what was
    // already made.
    auto program = std::make_unique<Program>();
    program->dataModule = make(DataModule2, std::move(config));
    program->form1 = make(Form1, tablesPassword);
    program->form3 = make(Form3);
    program->formClients = make(::formClients);
    program->formKategorLekSklad = make(FormKategorLekSklad);
    program->form7 = make(Form7);
    return program;
}

}  // namespace shell
