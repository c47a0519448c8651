#pragma once

#include <QString>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace enginetest {

// The table_editor helper: another running copy of the program, in a process of its own.
class OtherCopy {
public:
    OtherCopy()
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execl(LORVAK_TABLE_EDITOR, "table_editor", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = ::fdopen(toChild[1], "w");
        output_ = ::fdopen(fromChild[0], "r");
    }
    ~OtherCopy()
    {
        if (input_)
            std::fclose(input_);  // the helper ends with its input
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_)
            std::fclose(output_);
    }
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    // Sends one command and returns its one-line reply.
    QString operator()(const QString& command)
    {
        send(command);
        return reply();
    }
    // The same in two halves, so that this process works while the copy runs the command.
    void send(const QString& command)
    {
        if (!input_)
            return;
        std::fputs((command + u'\n').toUtf8().constData(), input_);
        std::fflush(input_);
    }
    QString reply()
    {
        if (!input_ || !output_)
            return QStringLiteral("error no helper");
        char line[4096];
        if (!std::fgets(line, sizeof line, output_))
            return QStringLiteral("error the helper ended");
        return QString::fromUtf8(line).trimmed();
    }

    // Ends the copy at once, as a power cut or a crash would: nothing of it runs any more.
    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
};

}  // namespace enginetest
