/*
 * Sorts a tool's arguments into words, options with values and flags, using the caller's two lists
 * of known names, and looks up the values afterwards.
 */
#include "CommandLine.h"

namespace tools {

QString CommandLine::value(const QString& option) const {
    const auto it = values.find(option);
    return it == values.end() ? QString() : it->second;
}

std::optional<QString> CommandLine::optionalValue(const QString& option) const {
    const auto it = values.find(option);
    // Keeps an option given with an empty value apart from one not given, which value() cannot do.
    return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
}

std::optional<CommandLine> parseCommandLine(const QStringList& args, const QStringList& valueOptions,
                                            const QStringList& flagOptions) {
    CommandLine line;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (valueOptions.contains(arg)) {
            if (i + 1 >= args.size() || line.values.count(arg))
                return std::nullopt;
            // The next argument is consumed whatever it looks like: if "--output" takes a value,
            // "--output --replace" stores "--replace" and sets no flag.
            line.values[arg] = args[++i];
        } else if (flagOptions.contains(arg)) {
            if (line.flags.contains(arg))
                return std::nullopt;
            line.flags.insert(arg);
        } else if (arg.startsWith(u'-')) {
            return std::nullopt;
        } else {
            line.words << arg;
        }
    }
    return line;
}

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

}  // namespace tools
