// The program and the tools that may hold a table password keep themselves out of core dumps
// from the start: looked at from outside, in the running process.
#include "ToolRun.h"

#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using engine::TableStore;
using toolstest::toolPath;

namespace {

// Root sees every process as its own; a process of an ordinary user shows whether it may be
// dumped: the system hands its /proc files to root once it may not.
constexpr uid_t kOrdinaryUser = 65534;

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// The soft and hard core size limits of a running process, as /proc shows them.
QString coreLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QStringLiteral("<gone>");
    const QRegularExpression line(QStringLiteral("^Max core file size\\s+(\\S+)\\s+(\\S+)"),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(limits.readAll()));
    return match.hasMatch() ? match.captured(1) + u' ' + match.captured(2) : QStringLiteral("<no line>");
}

// Whether a process of the ordinary user has been made non-dumpable.
bool procFilesHandedToRoot(qint64 pid)
{
    struct stat status;
    return ::stat(QStringLiteral("/proc/%1/status").arg(pid).toLocal8Bit().constData(), &status) == 0 &&
           status.st_uid == 0;
}

class CoreDumps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);
        ASSERT_TRUE(QDir().mkdir(home_));
        engine::tableAt(table_).create({{"Id", engine::FieldType::Int32, 0, true}}, {}, {}, QStringLiteral("qwerty"),
                          TableStore::HashCost::Minimal);
        // lorvak-report finds its alias in the configuration before it reads the password.
        engine::EngineConfig config;
        config.addAlias(QStringLiteral("here"), home_);
        config.save(home_ + "/config/lorvak/engine.ini");
        if (runningAsRoot()) {
            for (const QString& path : {home_, table_, home_ + "/config", home_ + "/config/lorvak",
                                        home_ + "/config/lorvak/engine.ini"})
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOrdinaryUser, kOrdinaryUser), 0);
        }
    }

    // Starts the program as the ordinary user when the tests run as root, its input left open
    // (where the tools read a password file from it, they wait there).
    void start(QProcess& process, const QString& program, const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_);
        environment.insert("XDG_CONFIG_HOME", home_ + "/config");
        environment.insert("XDG_DATA_HOME", home_ + "/data");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home_);
        if (runningAsRoot()) {
            process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)
                    ::_exit(126);
            });
        }
        process.start(program, args);
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    }

    QTemporaryDir dir_;
    const QString home_ = dir_.filePath("home");
    const QString table_ = home_ + "/lek_list.DB";
};

TEST_F(CoreDumps, TheProgramAndTheToolsHoldingAPasswordTurnThemOff)
{
    struct Case {
        const char* what;
        QString program;
        QStringList args;
    };
    const QString fromInput = QStringLiteral("/dev/stdin");
    const Case cases[] = {
        {"the program", toolPath("lorvak", LORVAK_PROGRAM), {}},
        {"lorvak-make-sample", toolPath("lorvak-make-sample", LORVAK_MAKE_SAMPLE),
         {home_ + "/sample", "--password-file", fromInput, "--fast-hash"}},
        {"lorvak-import-paradox", toolPath("lorvak-import-paradox", LORVAK_IMPORT_PARADOX),
         {home_, home_ + "/imported", "--password-file", fromInput}},
        {"lorvak-table", toolPath("lorvak-table", LORVAK_TABLE_TOOL), {"info", table_, "--password-file", fromInput}},
        {"lorvak-report", toolPath("lorvak-report", LORVAK_REPORT_TOOL),
         {"stock", "--alias", "here", "--output", home_ + "/stock.pdf", "--password-file", fromInput}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        start(process, c.program, c.args);
        const qint64 pid = process.processId();
        // Until main has run its first lines, the process is as dumpable as any.
        QElapsedTimer waited;
        waited.start();
        const auto protectedNow = [&] {
            return coreLimits(pid) == "0 0" && (!runningAsRoot() || procFilesHandedToRoot(pid));
        };
        while (!protectedNow() && process.state() == QProcess::Running && waited.elapsed() < 20000)
            QThread::msleep(20);
        EXPECT_EQ(coreLimits(pid).toStdString(), "0 0");
        if (runningAsRoot()) {
            EXPECT_TRUE(procFilesHandedToRoot(pid));
        }
        EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace
