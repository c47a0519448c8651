#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace tools {

// Every tool's exit status: 0 done, 1 the run failed, 2 the command line was wrong.
enum ExitStatus : int { Succeeded = 0, RunFailed = 1, UsageFailed = 2 };

// What a tool accepts: options with a value ("--output FILE" or "--output=FILE") and flags
// ("--replace"). Adding an option is a name in one of the two lists and a line of the usage.
struct CommandSyntax {
    const char* tool;   // "lorvak-report": the front of its messages
    const char* usage;  // printed by --help, and after a usage error
    QStringList valueOptions;
    QStringList flagOptions;
};

// A tool's arguments: words, options with their values and flags.
struct CommandLine {
    QStringList words;
    std::map<QString, QString> values;
    QSet<QString> flags;

    QString value(const QString& option) const;  // empty when not given
    std::optional<QString> optionalValue(const QString& option) const;  // nullopt when not given
    bool has(const QString& option) const { return values.count(option) || flags.contains(option); }
};

// A command line the tool cannot run; the text names the argument ("unknown option --bogus").
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// Throws UsageError for an unknown option, one given twice, a value missing or given to a flag.
// "-" alone is a word.
CommandLine parseCommandLine(const QStringList& args, const CommandSyntax& syntax);

// Checks the words: `expected` of them, `shown` naming them in the message ("TABLE CSV_FILE").
void requireWords(const CommandLine& line, qsizetype expected, const QString& shown);
// An option this command does not take (`forWhat`: "copy-alias").
void refuseOption(const CommandLine& line, const QString& option, const QString& forWhat);
// An option the command cannot do without.
void requireOption(const CommandLine& line, const QString& option);

// A tool's main by the common conventions: -h/--help print the usage and exit 0, --version
// prints the version; a wrong command line (UsageError from the parsing or from `run`) is
// named with the usage on the error output, exit 2; any other failure is its message, exit 1.
// Otherwise what `run` returns.
int runCommand(int argc, char** argv, const CommandSyntax& syntax, const std::function<int(const CommandLine&)>& run);

// The arguments of main() as text.
QStringList argumentsOf(int argc, char** argv);

}  // namespace tools
