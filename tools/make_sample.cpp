// lorvak-make-sample DIRECTORY --password-file FILE [--replace] [--fast-hash]
//
// Creates the five sample tables in DIRECTORY, protected by a password. A folder that holds
// any of them already is refused unless --replace is given: they may hold the user's work. The password never
// travels on the command line, where other users could read it, and is never printed: it is
// read from FILE, or generated and written there (mode 0600) when FILE does not exist yet.
// --fast-hash uses the cheapest password hash, for tests only.
#include "sample/SampleDatabase.h"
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
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using engine::EngineError;

struct Options {
    QString directory;
    QString passwordFile;
    bool fastHash = false;
    bool replace = false;
};

const char* const Usage = "usage: lorvak-make-sample DIRECTORY --password-file FILE [--replace] [--fast-hash]\n";

std::optional<Options> parseArguments(const QStringList& args) {
    Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--password-file") && i + 1 < args.size())
            options.passwordFile = args[++i];
        else if (arg == QLatin1String("--fast-hash"))
            options.fastHash = true;
        else if (arg == QLatin1String("--replace"))
            options.replace = true;
        else if (!arg.startsWith(u'-') && options.directory.isEmpty())
            options.directory = arg;
        else
            return std::nullopt;
    }
    if (options.directory.isEmpty() || options.passwordFile.isEmpty())
        return std::nullopt;
    return options;
}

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

int run(const Options& options) {
    if (const QStringList found = tablesIn(options.directory); !found.isEmpty() && !options.replace) {
        throw EngineError(QStringLiteral("%1 already holds %2: give --replace to replace %3")
                              .arg(options.directory, found.join(QStringLiteral(", ")),
                                   found.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    QString password;
    if (QFile::exists(options.passwordFile)) {
        password = tools::readPasswordFile(options.passwordFile);
    } else {
        password = sample::generatePassword();
        writePassword(options.passwordFile, password);
    }
    const auto cost = options.fastHash ? engine::TableStore::HashCost::Minimal
                                       : engine::TableStore::HashCost::Interactive;
    sample::createSampleDatabase(options.directory, password, cost);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    engine::keepOutOfCoreDumps();  // it may read a table password
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<Options> options = parseArguments(args);
    if (!options) {
        std::cerr << Usage;
        return 1;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::cerr << "lorvak-make-sample: " << e.what() << '\n';
        return 1;
    }
}
