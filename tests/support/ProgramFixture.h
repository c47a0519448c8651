#pragma once

#include "controls/RecordingDialogs.h"
#include "TestServer.h"
#include "engine/dataset/StoreLocation.h"
#include "shell/Startup.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The whole program over a fresh copy of the sample database, with the dialogs recorded.
// The alias "rariz5" names the sample's folder, or, when the test program runs with its tables
// on the test server (TestServer.h), a schema of its own there; `password` is the tables'
// password. The program runs in its own working directory, which holds a short description file.
// For a test that looks at the table files themselves, or reaches them past the engine: it runs
// on a folder alias only.
#define REQUIRE_FOLDER_ALIAS()                                                      \
    if (!aliasIsFolder())                                                           \
    GTEST_SKIP() << "looks at the table files themselves"

class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the six start-up objects (SetUp calls it unless `startProgramInSetUp` is false).
    void startProgram();
    // Picks the alias entry `index` in the main window as the user would.
    void pickAlias(int index = 0);

    // Where "rariz5" keeps its tables, as engine.ini names it.
    QString aliasLocation() const;
    // The sample's folder; only for tests that look at the table files themselves
    // (REQUIRE_FOLDER_ALIAS).
    QString aliasDirectory() const { return dir_.path() + QStringLiteral("/rariz5"); }
    bool aliasIsFolder() const { return !server_; }
    // The alias's tables past the program (another program at work).
    std::unique_ptr<engine::StoreLocation> aliasStore() const;
    QString workingDirectory() const { return dir_.path() + QStringLiteral("/work"); }
    engine::EngineConfig config() const;

    bool startProgramInSetUp = true;
    // The URI of the database the tables go to when they are on the test server (by default the
    // test server's own).
    QString serverUri;
    QString password = QStringLiteral("qwerty");
    controls::RecordingDialogs dialogs;
    std::unique_ptr<shell::Program> program;

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::TestServerSchema> server_;
    controls::Dialogs* previousDialogs_ = nullptr;
    QString previousWorkingDirectory_;
};
