/*
 * Gives a test its own sample tables, in a temporary folder or a schema on the test server, then
 * moves the process into a scratch working directory and swaps in the recording dialogs. Whether
 * server_ is set decides where "rariz5" points for config(), aliasStore() and the program alike.
 * TearDown takes the program down before its tables and then restores the process-wide state.
 */
#include "ProgramFixture.h"

#include "controls/Application.h"
#include "engine/Stores.h"
#include "sample/SampleDatabase.h"
#include "shell/AliasComboBox.h"
#include "shell/Unit1.h"

#include <QDir>
#include <QFile>
#include <QTest>

void ProgramFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    if (testsupport::tablesOnTestServer()) {
        // Must come before aliasLocation() is called, which gives the folder path as long as
        // server_ is null.
        server_ = serverUri.isEmpty() ? std::make_unique<testsupport::TestServerSchema>()
                                      : std::make_unique<testsupport::TestServerSchema>(serverUri);
        sample::createSampleTables(aliasLocation(), password, engine::TableStore::HashCost::Minimal);
    } else {
        sample::createSampleDatabase(aliasDirectory(), password, engine::TableStore::HashCost::Minimal);
    }
    ASSERT_TRUE(QDir().mkpath(workingDirectory()));
    QFile description(workingDirectory() + QStringLiteral("/Opisanie4.txt"));
    ASSERT_TRUE(description.open(QIODevice::WriteOnly));
    description.write("Description\r\n");
    description.close();
    previousWorkingDirectory_ = QDir::currentPath();
    QDir::setCurrent(workingDirectory());
    auto& app = controls::Application::instance();
    previousDialogs_ = &app.dialogs();
    app.setDialogs(&dialogs);
    if (startProgramInSetUp)
        startProgram();
}

void ProgramFixture::TearDown()
{
    program.reset();
    server_.reset();
    controls::Application::instance().setDialogs(previousDialogs_);
    // Empty when an assertion ended SetUp before the directory was changed.
    if (!previousWorkingDirectory_.isEmpty())
        QDir::setCurrent(previousWorkingDirectory_);
}

engine::EngineConfig ProgramFixture::config() const
{
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("rariz5"), aliasLocation());
    return config;
}

std::unique_ptr<engine::StoreLocation> ProgramFixture::aliasStore() const
{
    return engine::locateStore(QStringLiteral("rariz5"), aliasLocation());
}

QString ProgramFixture::aliasLocation() const
{
    return server_ ? server_->aliasLocation() : aliasDirectory();
}

void ProgramFixture::startProgram()
{
    program = shell::createProgram(config(), password);
    Form1->show();
}

void ProgramFixture::pickAlias(int index)
{
    Form1->cbAliases->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, so setCurrentIndex alone would not reach slots
    // connected to it.
    emit Form1->cbAliases->activated(index);
}
