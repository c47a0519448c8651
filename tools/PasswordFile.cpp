/*
 * Reads a table password from a file and, when a session asks for one, refuses with an error that
 * depends on whether a password file was given.
 */
#include "PasswordFile.h"

#include "engine/dataset/EngineError.h"

#include <QFile>

namespace tools {

QString readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw engine::EngineError(QStringLiteral("Cannot read the password file %1: %2").arg(path, file.errorString()));
    QString password = QString::fromUtf8(file.readAll());
    // Without a line feed indexOf gives -1, and left(-1) keeps the whole text, so a file with no
    // final newline works too.
    password = password.left(password.indexOf(u'\n'));  // the first line only
    if (password.endsWith(u'\r'))
        password.chop(1);
    if (password.isEmpty())
        throw engine::EngineError(QStringLiteral("The password file %1 holds no password").arg(path));
    return password;
}

}  // namespace tools

namespace tools {

// Both paths throw, so no optional is ever returned.
std::optional<QString> PasswordFileRefusal::askPassword(const QString&, const QString&) {
    if (passwordFile_.isEmpty())
        throw engine::EngineError(engine::EngineError::Kind::PasswordMissing,
                                  QStringLiteral("password-protected: give its password with --password-file"));
    throw engine::EngineError(engine::EngineError::Kind::PasswordRefused,
                              QStringLiteral("the password in %1 does not open it").arg(passwordFile_));
}

}  // namespace tools
