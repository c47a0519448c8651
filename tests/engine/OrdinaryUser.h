#pragma once

#include "engine/dataset/EngineError.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Root may read and write whatever the mode bits say, so when the tests run as root the
// cases of another user run in a child process that has become nobody, on files handed over
// to nobody.
namespace ordinaryuser {

constexpr uid_t kOrdinaryUser = 65534;

inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

inline void handToOrdinaryUser(const QString& path)
{
    if (runningAsRoot()) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kOrdinaryUser, kOrdinaryUser), 0) << path.toStdString();
    }
}

// Runs `action` in a child process as an ordinary user; returns its text, or "error " and
// the engine's message.
inline QString asOrdinaryUser(const std::function<QString()>& action)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString result;
        if (runningAsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)) {
            result = QStringLiteral("cannot become an ordinary user");
        } else {
            try {
                result = action();
            } catch (const engine::EngineError& error) {
                result = "error " + error.message();
            }
        }
        const QByteArray bytes = result.toUtf8();
        const ssize_t written = ::write(channel[1], bytes.constData(), size_t(bytes.size()));
        ::_exit(written == bytes.size() ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray bytes;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(bytes);
}

}  // namespace ordinaryuser
