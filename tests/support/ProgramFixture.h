#pragma once

#include "controls/RecordingDialogs.h"
#include "shell/Startup.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The whole program over a fresh copy of the sample database, with the dialogs recorded.
// The alias "rariz5" names the sample's directory; `password` is the tables' password.
// The program runs in its own working directory, which holds a short description file.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the six start-up objects (SetUp calls it unless `startProgramInSetUp` is false).
    void startProgram();
    // Picks the alias entry `index` in the main window as the user would.
    void pickAlias(int index = 0);

    QString aliasDirectory() const { return dir_.path() + QStringLiteral("/rariz5"); }
    QString workingDirectory() const { return dir_.path() + QStringLiteral("/work"); }
    engine::EngineConfig config() const;

    bool startProgramInSetUp = true;
    QString password = QStringLiteral("qwerty");
    controls::RecordingDialogs dialogs;
    std::unique_ptr<shell::Program> program;

private:
    QTemporaryDir dir_;
    controls::Dialogs* previousDialogs_ = nullptr;
    QString previousWorkingDirectory_;
};
