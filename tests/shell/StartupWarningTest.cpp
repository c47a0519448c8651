// The program's start tells the user once when other users could change its configuration.
#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "shell/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole text a start is expected to show: heading, one path a line, a blank line, then the
// advice. Tests compare it exactly, so `paths` must stand in the order in which the program names
// them.
QString warningNaming(const QStringList& paths)
{
    return QStringLiteral("Настройки программы могут изменить другие пользователи:\n") + paths.join(u'\n') +
           QStringLiteral("\n\nЗапретите им запись (например, chmod go-w) и проверьте, что настройки не подменены.");
}

class StartupWarning : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but GoogleTest still calls TearDown().
    void SetUp() override
    {
        // The program reads its description file from the working directory.
        QFile description(dir_.filePath("Opisanie4.txt"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.close();
        previousDirectory_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        previous_ = &controls::Application::instance().dialogs();
        controls::Application::instance().setDialogs(&dialogs_);
    }
    void TearDown() override
    {
        // The program goes while the recording dialogs are still installed, so a message on
        // closing would open no real window. The directory is left last, before `dir_` deletes it.
        program_.reset();
        controls::Application::instance().setDialogs(previous_);
        QDir::setCurrent(previousDirectory_);
    }

    // Joins every recorded dialog, so a second one would add a "---" line and fail the comparison:
    // this is how "once" is checked.
    std::string messages() const { return dialogs_.messages().join("\n---\n").toStdString(); }

    void start()
    {
        // The old program closes before the record is cleared, so messages() holds only what the
        // new start said.
        program_.reset();
        dialogs_.clear();
        program_ = shell::startProgram(configDir_, dataDir_, engine::TableStore::HashCost::Minimal);
        EXPECT_TRUE(program_);
    }
    // chmod sets exactly these bits, whatever the umask. A failed assertion returns from this
    // function only; the caller goes on.
    static void setMode(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    }

    // Members are initialised in the order declared: `dir_` must precede the paths built from it,
    // and `configDir_` the two ini paths.
    QTemporaryDir dir_;
    const QString configDir_ = dir_.filePath("config/lorvak");
    const QString dataDir_ = dir_.filePath("data/lorvak");
    const QString engineIni_ = configDir_ + "/engine.ini";
    const QString settingsIni_ = configDir_ + "/lorvak.ini";
    controls::RecordingDialogs dialogs_;
    controls::Dialogs* previous_ = nullptr;
    QString previousDirectory_;
    std::unique_ptr<shell::Program> program_;
};

TEST_F(StartupWarning, NamesOnceWhatOthersCouldChange)
{
    // The first start makes it all private: nothing to say then, nor at the next start.
    start();
    EXPECT_EQ(messages(), "");
    start();
    EXPECT_EQ(messages(), "");

    struct Case {
        const char* what;
        std::function<void()> loosen;
        // In the order of the message; an empty list means that no dialog may appear.
        QStringList named;
    };
    const Case cases[] = {
        {"a folder the group may write to", [&] { setMode(configDir_, 0770); }, {configDir_}},
        {"an engine.ini anyone may write", [&] { setMode(engineIni_, 0606); }, {engineIni_}},
        {"a lorvak.ini the group may write", [&] { setMode(settingsIni_, 0620); }, {settingsIni_}},
        {"all of them",
         [&] {
             setMode(configDir_, 0777);
             setMode(engineIni_, 0666);
             setMode(settingsIni_, 0660);
         },
         {configDir_, engineIni_, settingsIni_}},
        {"an engine.ini of another user, private as it is",
         [&] {
             // Only root can give a file away. For another user this case changes nothing and
             // expects silence; for root the mode stays 0600 and the owner alone must draw the
             // warning.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(engineIni_).constData(), 65534, 65534), 0);
             }
         },
         ::geteuid() == 0 ? QStringList{engineIni_} : QStringList{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from private modes, so that what an earlier one loosened is not named
        // again.
        setMode(configDir_, 0700);
        setMode(engineIni_, 0600);
        setMode(settingsIni_, 0600);
        // Taking the file back lets the ownership case stand anywhere in the list. For a user who
        // already owns it, this changes nothing.
        ASSERT_EQ(::chown(QFile::encodeName(engineIni_).constData(), ::geteuid(), ::getegid()), 0);
        c.loosen();
        start();
        EXPECT_EQ(messages(), c.named.isEmpty() ? std::string() : warningNaming(c.named).toStdString());
    }
}

}  // namespace
