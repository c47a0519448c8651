#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace tools {

// A tool's arguments: words, options with a value ("--output FILE") and flags ("--replace").
struct CommandLine {
    QStringList words;
    std::map<QString, QString> values;
    QSet<QString> flags;

    QString value(const QString& option) const;  // empty when not given
    std::optional<QString> optionalValue(const QString& option) const;  // nullopt when not given
};

// nullopt for an unknown option, an option given twice or one that lacks its value.
std::optional<CommandLine> parseCommandLine(const QStringList& args, const QStringList& valueOptions,
                                            const QStringList& flagOptions);

// The arguments of main() as text.
QStringList argumentsOf(int argc, char** argv);

}  // namespace tools
