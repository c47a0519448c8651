#pragma once

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// An X server of our own (Xvfb) for the benchmarks run under X; it picks a free display
// itself. display() is empty when Xvfb could not be started.
class XServer {
public:
    XServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int fds[2];
        if (program.isEmpty() || pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const QByteArray path = QFile::encodeName(program);
            freopen("/dev/null", "w", stderr);
            execl(path.constData(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = pid_ > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        if (got > 0)
            display_ = u':' + QString::fromLatin1(number).trimmed();
    }
    ~XServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const QString& display() const { return display_; }

private:
    pid_t pid_ = -1;
    QString display_;
};

}  // namespace bench
