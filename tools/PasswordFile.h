#pragma once

#include "engine/dataset/PasswordPrompt.h"

#include <QString>
#include <utility>

namespace tools {

// A table password travels only in a file, never on a command line where other users could
// read it. The first line of the file is the password (a CR before its LF is dropped).
// Throws EngineError naming the file when it cannot be read or holds no password.
QString readPasswordFile(const QString& path);

// A tool's answer when its session asks for a table's password: there is nobody to ask, so
// the password file given (empty: none) did not open the table. Throws EngineError saying
// so, as the session's opening reports it ("… of alias A: the password in FILE does not open
// it", or that it is password-protected and wants --password-file).
class PasswordFileRefusal : public engine::PasswordPrompt {
public:
    explicit PasswordFileRefusal(QString passwordFile) : passwordFile_(std::move(passwordFile)) {}
    std::optional<QString> askPassword(const QString& caption, const QString& label) override;

private:
    QString passwordFile_;
};

}  // namespace tools
