/*
 * Turns a tool's argv into words, option values and flags, and turns the way the run ends into an
 * exit status. runCommand drives it: help and version requests are answered first, then the parsed
 * line goes to the tool's callback. The parser and the word and option checks report a wrong line
 * by throwing UsageError, which runCommand catches in one place.
 */
#include "CommandLine.h"

#include <iostream>

namespace tools {

// parseCommandLine refuses empty values, so on a line it built an empty result means the option
// was not given.
QString CommandLine::value(const QString& option) const {
    const auto it = values.find(option);
    return it == values.end() ? QString() : it->second;
}

std::optional<QString> CommandLine::optionalValue(const QString& option) const {
    const auto it = values.find(option);
    return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
}

CommandLine parseCommandLine(const QStringList& args, const CommandSyntax& syntax) {
    CommandLine line;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A negative number such as -5 is not a word: it goes on as an option name.
        if (arg == u'-' || !arg.startsWith(u'-')) {
            line.words << arg;
            continue;
        }
        // Splits at the first '=' only: "--filter=a=b" is "--filter" with "a=b", while "-o=x"
        // stays one name.
        const qsizetype equals = arg.startsWith(QLatin1String("--")) ? arg.indexOf(u'=') : -1;
        const QString name = equals < 0 ? arg : arg.left(equals);
        if (line.has(name))
            throw UsageError(QStringLiteral("%1 is given twice").arg(name));
        if (syntax.valueOptions.contains(name)) {
            // The next argument is taken even if it starts with a dash, and ++i keeps the loop
            // from parsing it again.
            const QString value = equals >= 0 ? arg.mid(equals + 1) : i + 1 < args.size() ? args[++i] : QString();
            if (value.isEmpty())
                throw UsageError(QStringLiteral("%1 needs a value").arg(name));
            line.values[name] = value;
        } else if (syntax.flagOptions.contains(name)) {
            if (equals >= 0)
                throw UsageError(QStringLiteral("%1 takes no value").arg(name));
            line.flags.insert(name);
        } else {
            throw UsageError(QStringLiteral("unknown option %1").arg(name));
        }
    }
    return line;
}

void requireWords(const CommandLine& line, qsizetype expected, const QString& shown) {
    if (line.words.size() > expected)
        throw UsageError(QStringLiteral("unexpected argument %1").arg(line.words[expected]));
    // Skips the names already filled: with "TABLE CSV_FILE" and one word given, "CSV_FILE" is
    // missing. Names must be separated by single spaces.
    if (line.words.size() < expected)
        throw UsageError(QStringLiteral("missing %1").arg(shown.section(u' ', int(line.words.size()))));
}

void refuseOption(const CommandLine& line, const QString& option, const QString& forWhat) {
    if (line.has(option))
        throw UsageError(QStringLiteral("%1 does not go with %2").arg(option, forWhat));
}

void requireOption(const CommandLine& line, const QString& option) {
    if (!line.has(option))
        throw UsageError(QStringLiteral("missing %1").arg(option));
}

int runCommand(int argc, char** argv, const CommandSyntax& syntax, const std::function<int(const CommandLine&)>& run) {
    const QStringList args = argumentsOf(argc, argv);
    // Asked for anywhere, whatever else the line holds.
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::cout << syntax.usage;
        return Succeeded;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::cout << syntax.tool << ' ' << LORVAK_VERSION << '\n';
        return Succeeded;
    }
    // UsageError is itself a std::exception, so its handler must come first or a wrong line would
    // exit 1 without the usage.
    try {
        return run(parseCommandLine(args, syntax));
    } catch (const UsageError& e) {
        std::cerr << syntax.tool << ": " << e.what() << '\n' << syntax.usage;
        return UsageFailed;
    } catch (const std::exception& e) {
        std::cerr << syntax.tool << ": " << e.what() << '\n';
        return RunFailed;
    }
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

}  // namespace tools
