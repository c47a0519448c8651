// lorvak-make-sample DIRECTORY --password-file FILE [--replace] [--fast-hash]
//
// Creates the five sample tables in DIRECTORY, protected by a password. A folder that holds
// any of them already is refused unless --replace is given: they may hold the user's work. The password never
// travels on the command line, where other users could read it, and is never printed: it is
// read from FILE, or generated and written there (mode 0600) when FILE does not exist yet.
// --fast-hash uses the cheapest password hash, for tests only.
#include "sample/SampleDatabase.h"
#include "tools/CommandLine.h"
#include "tools/PasswordFile.h"

#include "engine/Stores.h"
#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/EngineError.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::EngineError;

const tools::CommandSyntax Syntax{
    "lorvak-make-sample",
    "usage: lorvak-make-sample DIRECTORY --password-file FILE [--replace] [--fast-hash]\n"
    "Creates the five sample tables in DIRECTORY, protected by the password in FILE (generated and\n"
    "written there, readable by its owner alone, when FILE does not exist yet).\n"
    "  --password-file FILE  the tables' password, on the first line of FILE\n"
    "  --replace             replace the sample's tables DIRECTORY holds already (else refused)\n"
    "  --fast-hash           the cheapest password hash, for tests only\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "Exit status: 0 made, 1 a failure, 2 a wrong command line.\n",
    {"--password-file"},
    {"--replace", "--fast-hash"},
};

// Creates the file with mode 0600 before writing a byte; refuses to replace an existing one.
void writePassword(const QString& path, const QString& password) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EngineError(QStringLiteral("Cannot create the password file %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QByteArray text = password.toUtf8() + '\n';
    const bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.constData(), text.size()) == text.size() &&
                    ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw EngineError(QStringLiteral("Cannot write the password file %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// The sample's tables that are in the folder already.
QStringList tablesIn(const QString& directory) {
    QStringList found;
    for (const sample::TableLayout& layout : sample::sampleLayouts()) {
        if (engine::tableAt(QDir(directory).filePath(layout.fileName)).exists())
            found << layout.fileName;
    }
    return found;
}

int run(const tools::CommandLine& line) {
    tools::requireWords(line, 1, QStringLiteral("DIRECTORY"));
    tools::requireOption(line, "--password-file");
    const QString directory = line.words[0];
    const QString passwordFile = line.value("--password-file");
    if (const QStringList found = tablesIn(directory); !found.isEmpty() && !line.has("--replace")) {
        throw EngineError(QStringLiteral("%1 already holds %2: give --replace to replace %3")
                              .arg(directory, found.join(QStringLiteral(", ")),
                                   found.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    QString password;
    if (QFile::exists(passwordFile)) {
        password = tools::readPasswordFile(passwordFile);
    } else {
        password = sample::generatePassword();
        writePassword(passwordFile, password);
    }
    const auto cost = line.has("--fast-hash") ? engine::TableStore::HashCost::Minimal
                                       : engine::TableStore::HashCost::Interactive;
    sample::createSampleDatabase(directory, password, cost);
    return tools::Succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    engine::keepOutOfCoreDumps();  // it may read a table password
    return tools::runCommand(argc, argv, Syntax, run);
}
