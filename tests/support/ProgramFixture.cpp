#include "ProgramFixture.h"

#include "controls/Application.h"
#include "sample/SampleDatabase.h"
#include "shell/AliasComboBox.h"
#include "shell/Unit1.h"

#include <QTest>

void ProgramFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    sample::createSampleDatabase(aliasDirectory(), password, engine::TableFile::HashCost::Minimal);
    auto& app = controls::Application::instance();
    previousDialogs_ = &app.dialogs();
    app.setDialogs(&dialogs);
    if (startProgramInSetUp)
        startProgram();
}

void ProgramFixture::TearDown()
{
    program.reset();
    controls::Application::instance().setDialogs(previousDialogs_);
}

engine::EngineConfig ProgramFixture::config() const
{
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("rariz5"), aliasDirectory());
    return config;
}

void ProgramFixture::startProgram()
{
    program = shell::createProgram(config(), password);
    Form1->show();
}

void ProgramFixture::pickAlias(int index)
{
    Form1->cbAliases->setCurrentIndex(index);
    emit Form1->cbAliases->activated(index);
}
