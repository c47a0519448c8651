/*
 * Exercises the program's start-up preparation on empty, partly filled and complete folders. Each
 * test has its own temporary root, and a second call to prepare() plays the part of the next
 * program start, with the files on disk linking the two. The password has to reach the settings
 * file before the tables are made, and the engine configuration must not exist while the tables
 * are missing; the retry test depends on both. Tables, settings and aliases already present must
 * come through unchanged.
 */
#include "shell/FirstRun.h"

#include "TableRows.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineError.h"
#include "sample/SampleDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using engine::EngineConfig;
using engine::TableStore;
using sampletest::fileMode;
using shell::prepareConfiguration;

namespace {

// Both folders inside one temporary directory, neither of them made yet.
class FirstRun : public ::testing::Test {
protected:
    // The tests start the program's preparation through this one call, so the paths and the hash
    // cost are the same each time.
    shell::StartupConfig prepare() { return prepareConfiguration(configDir, dataDir, TableStore::HashCost::Minimal); }

    // Declared first because the paths below are built from it in declaration order: root, then
    // the two folders, then the tables folder and the ini files.
    QTemporaryDir root;
    const QString configDir = root.path() + "/config/lorvak";
    const QString dataDir = root.path() + "/data/lorvak";
    const QString tablesDir = dataDir + "/rariz5";
    const QString engineIni = configDir + "/engine.ini";
    const QString settingsIni = configDir + "/lorvak.ini";
};

TEST_F(FirstRun, SetsUpTheAliasTheSettingsAndTheProtectedSampleTables) {
    const shell::StartupConfig config = prepare();

    // This value is the reference for the rest of the test: the settings file must hold it and
    // each sample table must accept it.
    const QString password = config.settings.tablesPassword();
    EXPECT_TRUE(QRegularExpression("^[a-z]{6}$").match(password).hasMatch());
    // An ASSERT rather than an EXPECT, since the next lines index element 0 and must not run on an
    // empty list.
    ASSERT_EQ(config.engine.aliases().size(), 1);
    EXPECT_EQ(config.engine.aliases()[0].name, "rariz5");
    EXPECT_EQ(config.engine.aliases()[0].directory, tablesDir);

    // What was written is what was returned.
    const EngineConfig saved = EngineConfig::load(engineIni);
    ASSERT_EQ(saved.aliases().size(), 1);
    EXPECT_EQ(saved.aliases()[0].name, "rariz5");
    EXPECT_EQ(saved.aliases()[0].directory, tablesDir);
    EXPECT_EQ(fileMode(settingsIni), 0600);
    EXPECT_EQ(shell::AppSettings::load(settingsIni).tablesPassword(), password);

    for (const sample::TableLayout& layout : sample::sampleLayouts()) {
        SCOPED_TRACE(layout.fileName.toStdString());
        const auto table = engine::tableAt(tablesDir + "/" + layout.fileName).open(TableStore::LockMode::Shared);
        EXPECT_TRUE(table->isProtected());
        EXPECT_TRUE(table->checkPassword(password));
        EXPECT_GT(table->rowCount(), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(tablesDir + ".new"));  // the scratch directory is gone
}

TEST_F(FirstRun, FoldersAndTablesArePrivateWhateverTheUmask) {
    // With a mask of 0, a folder made with the usual 0777 would stay open to everyone. The parents
    // "config" and "data" are checked as well, so creating them as a side effect of a deeper path
    // is not enough.
    const sampletest::UmaskScope permissive(0);
    prepare();
    for (const QString& folder : {root.path() + "/config", configDir, root.path() + "/data", dataDir, tablesDir})
        EXPECT_EQ(fileMode(folder), 0700) << folder.toStdString();
    // Hidden entries are listed too, so a lock file whose name starts with a dot would still be
    // counted. Five tables with one lock file each make the 10 expected below.
    const QStringList files = QDir(tablesDir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 10) << files.join(", ").toStdString();  // the tables and their lock files
    for (const QString& file : files)
        EXPECT_EQ(fileMode(tablesDir + "/" + file), 0600) << file.toStdString();
}

TEST_F(FirstRun, LaterStartsLoadWithoutTouchingAnything) {
    const QString password = prepare().settings.tablesPassword();
    // A user's change to the tables must survive the next start.
    engine::tableAt(tablesDir + "/countries.DB").open(TableStore::LockMode::Exclusive)->insertRow({99, "Грузия"});

    // The engine configuration exists by now, so this call has to take the loading path. Building
    // the tables again would lose row 99, and a new password would no longer open them.
    const shell::StartupConfig again = prepare();
    EXPECT_EQ(again.settings.tablesPassword(), password);
    ASSERT_EQ(again.engine.aliases().size(), 1);
    EXPECT_EQ(again.engine.aliases()[0].directory, tablesDir);
    EXPECT_EQ(sampletest::readAllRows(tablesDir + "/countries.DB").back().at(1).toString(),
              QString::fromUtf8("Грузия"));
}

TEST_F(FirstRun, LaterStartsLoadAnEngineConfigurationTheUserEdited) {
    prepare();
    // Built from an empty configuration, so the saved file holds exactly these two aliases. If the
    // start wrote its own configuration again, "archive" would vanish; the comparison also fixes
    // their order.
    EngineConfig edited;
    edited.addAlias("rariz5", tablesDir);
    edited.addAlias("archive", root.path() + "/old");
    edited.save(engineIni);

    const QStringList names = prepare().engine.aliasNames();
    EXPECT_EQ(names, QStringList({"rariz5", "archive"}));
}

TEST_F(FirstRun, AFailedFirstRunIsRetriedWithTheSamePassword) {
    // A file where the data folder should be makes the table creation fail.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/data"));
    // The parent folder is made first because opening a QFile does not create folders. The data
    // folder's own path is then taken by a regular file, so no directory can be made there.
    QFile blocker(dataDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_THROW(prepare(), engine::EngineError);
    // An engine configuration left behind here would name a folder without tables, and the next
    // start would load it instead of trying again.
    EXPECT_FALSE(QFileInfo::exists(engineIni));
    // The password was saved before the failure, so the retry can pick it up rather than generate
    // another.
    const QString firstPassword = shell::AppSettings::load(settingsIni).tablesPassword();
    EXPECT_FALSE(firstPassword.isEmpty());

    // With the blocking file gone the same call succeeds, and the tables must accept the password
    // from the failed attempt.
    ASSERT_TRUE(QFile::remove(dataDir));
    const shell::StartupConfig config = prepare();
    EXPECT_EQ(config.settings.tablesPassword(), firstPassword);
    EXPECT_TRUE(engine::tableAt(tablesDir + "/lek_list.DB").open(TableStore::LockMode::Shared)->checkPassword(firstPassword));
    EXPECT_TRUE(QFileInfo::exists(engineIni));
}

TEST_F(FirstRun, AnUnfinishedScratchDirectoryIsBuiltAnew) {
    // Only the ".new" directory exists, not the final one, which is the state left when a start
    // stops while building the tables.
    ASSERT_TRUE(QDir().mkpath(tablesDir + ".new"));
    QFile leftover(tablesDir + ".new/kategorii.db");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    // These bytes are not a table, so merely renaming the scratch directory would make the later
    // open or password check fail.
    leftover.write("half a table");
    leftover.close();

    const QString password = prepare().settings.tablesPassword();
    EXPECT_TRUE(engine::tableAt(tablesDir + "/kategorii.db").open(TableStore::LockMode::Shared)->checkPassword(password));
    EXPECT_FALSE(QFileInfo::exists(tablesDir + ".new"));
}

TEST_F(FirstRun, NeverReplacesTablesAlreadyInTheDataFolder) {
    // A configuration lost, the user's tables still there.
    ASSERT_TRUE(QDir().mkpath(tablesDir));
    // Only one of the sample tables is put in place, without a password and with a single row of
    // its own.
    const auto layout = sample::categoriesLayout();
    engine::tableAt(tablesDir + "/kategorii.db").create(layout.fields, layout.indexes);
    engine::tableAt(tablesDir + "/kategorii.db").open(TableStore::LockMode::Exclusive)->insertRow({1, "Своя категория"});

    const shell::StartupConfig config = prepare();
    EXPECT_EQ(config.engine.aliases()[0].directory, tablesDir);
    const auto rows = sampletest::readAllRows(tablesDir + "/kategorii.db");
    // One row means that no sample rows were added to the user's table. The missing lek_list.DB
    // checked below shows that a folder already there is not filled up with the other tables
    // either.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at(1).toString(), QString::fromUtf8("Своя категория"));
    EXPECT_FALSE(QFileInfo::exists(tablesDir + "/lek_list.DB"));
}

TEST_F(FirstRun, KeepsAPasswordAlreadyInTheSettings) {
    // The folder has to exist beforehand, since saving settings into a missing folder throws.
    ASSERT_TRUE(QDir().mkpath(configDir));
    shell::AppSettings settings;
    settings.setTablesPassword("mypass");
    settings.save(settingsIni);

    EXPECT_EQ(prepare().settings.tablesPassword(), "mypass");
    EXPECT_TRUE(engine::tableAt(tablesDir + "/sklad.db").open(TableStore::LockMode::Shared)->checkPassword("mypass"));
}

}  // namespace
