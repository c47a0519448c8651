/*
 * Tests the engine's list of aliases, each a name with a directory: how it is read from an ini
 * file, how it is saved, and where the default directories lie. The file tests work in a temporary
 * directory of their own and mostly judge a save by loading the file again. Others look at the
 * file modes and at what is left on disk after a failure.
 */
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/EngineError.h"
#include "FileModes.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// GoogleTest finds PrintTo through the namespace of its argument. QString is in the global one, so
// this has to stand outside the unnamed namespace below.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using engine::EngineConfig;
using engine::EngineError;

namespace {

// GoogleTest builds a new fixture object for each test, so each starts with an empty directory,
// which QTemporaryDir removes afterwards.
class EngineConfigFile : public ::testing::Test {
protected:
    // The bytes are written as given, without text mode, so the byte order mark and the \r\n reach
    // the loader. The file is flushed and closed when `file` goes out of scope, before the caller
    // loads it.
    QString writeIni(const QByteArray& text) const
    {
        const QString path = dir_.filePath("engine.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir dir_;
};

// Only lines in the aliases section count, and the section is found behind a byte order mark and a
// comment. Names and directories are trimmed, and a line without an equals sign or without a name
// is skipped. Just the first equals sign divides a line, and ; or # inside a directory is part of
// it, hence /data/a=b;c#d.
TEST_F(EngineConfigFile, LoadKeepsAliasOrderAndSkipsWhatIsNotAnAlias)
{
    const EngineConfig config = EngineConfig::load(writeIni(
        "\xEF\xBB\xBF; written by hand\n"
        "[Drivers]\n"
        "ignored = /nowhere\n"
        "[aliases]\n"
        "  zeta=/data/zeta  \n"
        "# a comment\n"
        "rariz5 =   /home/apteka/База данных\r\n"
        "no equals sign\n"
        " = /no/name\n"
        "alpha = /data/a=b;c#d\n"
        "RARIZ5 = /data/again\n"
        "[Other]\n"
        "late = /nowhere\n"));
    // RARIZ5 repeats rariz5 in another case: it replaces the directory but keeps the first
    // spelling and the place in the order.
    EXPECT_EQ(config.aliasNames(), (QStringList{"zeta", "rariz5", "alpha"}));
    EXPECT_EQ(config.directoryOf("zeta"), "/data/zeta");
    EXPECT_EQ(config.directoryOf("Rariz5"), "/data/again");  // a later line wins, in place
    EXPECT_EQ(config.directoryOf("ALPHA"), "/data/a=b;c#d");
    EXPECT_EQ(config.directoryOf("late"), std::nullopt);
    EXPECT_EQ(config.directoryOf("ignored"), std::nullopt);
}

TEST_F(EngineConfigFile, SaveAndLoadRoundTripIntoANewDirectory)
{
    EngineConfig config;
    config.addAlias("rariz5", "/home/apteka/База данных");
    config.addAlias("Аптека", "/srv/apteka");
    config.addAlias("a", "/srv/x");
    // Neither new nor deeper exists yet, so save has to create both.
    const QString path = dir_.filePath("new/deeper/engine.ini");
    config.save(path);

    const EngineConfig loaded = EngineConfig::load(path);
    // The size comes first, because the loop indexes both lists up to it.
    ASSERT_EQ(loaded.aliases().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.aliases()[i].name, config.aliases()[i].name);
        EXPECT_EQ(loaded.aliases()[i].directory, config.aliases()[i].directory);
    }
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(QDir(dir_.filePath("new/deeper")).entryList(QDir::Files | QDir::Hidden), QStringList{"engine.ini"});
}

TEST_F(EngineConfigFile, DirectoriesAndTheFileItWritesArePrivateWhateverTheUmask)
{
    // A umask of 0 takes no permission away, so the private modes below can only come from save
    // itself.
    const filemodes::UmaskScope permissive(0);
    ASSERT_TRUE(QDir().mkdir(dir_.filePath("home")));
    ASSERT_TRUE(QFile::setPermissions(dir_.filePath("home"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                 QFile::ReadOther | QFile::ExeOther));
    const QString ini = dir_.filePath("home/.config/lorvak/engine.ini");
    EngineConfig().save(ini);
    EXPECT_EQ(filemodes::fileMode(dir_.filePath("home/.config")), 0700);
    EXPECT_EQ(filemodes::fileMode(dir_.filePath("home/.config/lorvak")), 0700);
    EXPECT_EQ(filemodes::fileMode(dir_.filePath("home")), 0705);  // there already: left as it was
    EXPECT_EQ(filemodes::fileMode(ini), 0600);

    // One that others could change becomes private when it is written again.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    EngineConfig config;
    config.addAlias("rariz5", dir_.filePath("data"));
    // The file is now 0606. Writing it again must not carry that mode over to the new contents.
    config.save(ini);
    EXPECT_EQ(filemodes::fileMode(ini), 0600);
    EXPECT_EQ(EngineConfig::load(ini).aliasNames(), QStringList{"rariz5"});
}

TEST_F(EngineConfigFile, UnreadableOrUnwritableFilesThrow)
{
    EXPECT_THROW(EngineConfig::load(dir_.filePath("missing.ini")), EngineError);
    // A plain file where a directory is needed makes the save fail even for root, whom permissions
    // would not stop.
    QFile blocker(dir_.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(EngineConfig().save(dir_.filePath("file/engine.ini")), EngineError);
}

// A full disk must not cost the user his aliases: the save fails and the old file stays.
TEST_F(EngineConfigFile, ASaveOnAFullDiskThrowsAndKeepsTheOldFile)
{
    testsupport::SmallDisk disk(dir_.filePath("disk"), "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    const QString ini = disk.folder() + "/engine.ini";
    EngineConfig old;
    old.addAlias("rariz5", "/srv/apteka");
    // Saved while there is still room; this is the version that must survive.
    old.save(ini);

    disk.fill();
    EngineConfig grown = old;
    grown.addAlias("copy", "/srv/copy");  // a few bytes: they wait in a buffer until the commit
    // Caught by hand and not with EXPECT_THROW, because the message is checked too: it has to name
    // the file.
    try {
        grown.save(ini);
        ADD_FAILURE() << "saving on a full disk reported success";
    } catch (const EngineError& error) {
        EXPECT_TRUE(error.message().contains(ini)) << error.message().toStdString();
    }
    // Loaded while the disk is still full, so the old file must be whole at that moment.
    EXPECT_EQ(EngineConfig::load(ini).aliasNames(), QStringList{"rariz5"});
    disk.makeRoom();
    // Nothing but the ini file may remain; a temporary file left by the failed save would show up
    // here.
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"engine.ini"});
}

TEST_F(EngineConfigFile, DefaultDirectoriesFollowXdgRules)
{
    struct Case {
        const char* variable;
        QString (*directory)();
        const char* homeFallback;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", &EngineConfig::defaultConfigDirectory, "/.config/lorvak"},
        {"XDG_DATA_HOME", &EngineConfig::defaultDataDirectory, "/.local/share/lorvak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        // qgetenv returns an empty value both for an unset variable and for an empty one, so
        // whether it was set is kept separately.
        const QByteArray saved = qgetenv(c.variable);
        const bool wasSet = qEnvironmentVariableIsSet(c.variable);

        qputenv(c.variable, QFile::encodeName(dir_.path()));
        EXPECT_EQ(c.directory(), dir_.path() + "/lorvak");
        qputenv(c.variable, "relative/dir");  // not absolute: ignored, as XDG says
        EXPECT_EQ(c.directory(), QDir::homePath() + c.homeFallback);
        qunsetenv(c.variable);
        EXPECT_EQ(c.directory(), QDir::homePath() + c.homeFallback);

        // If it was not set before, nothing needs restoring, as the variable has just been unset.
        if (wasSet)
            qputenv(c.variable, saved);
    }
}

}  // namespace
