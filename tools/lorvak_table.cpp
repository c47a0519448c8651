// lorvak-table: a table (a file, or a table of an alias) as CSV and back, and what it holds; an alias's tables copied to another.
#include "tools/AliasCopy.h"
#include "tools/CommandLine.h"
#include "tools/OutputFile.h"
#include "tools/TableCommands.h"
#include "tools/PasswordFile.h"
#include "tools/TableCsv.h"
#include "tools/UserAliases.h"

#include "engine/Stores.h"

#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/EngineError.h"

#include <QFile>
#include <iostream>

namespace {

using engine::EngineError;

const char* const Usage =
    "usage: lorvak-table export TABLE [--alias NAME] [--output FILE] [--password-file FILE]\n"
    "       lorvak-table import TABLE CSV_FILE [--alias NAME] [--password-file FILE]\n"
    "       lorvak-table info TABLE [--alias NAME] [--password-file FILE]\n"
    "       lorvak-table copy-alias SOURCE_ALIAS TARGET_ALIAS [--replace] [--password-file FILE]\n"
    "export      writes the rows as CSV (UTF-8, a header of field names) to FILE or the standard output\n"
    "import      appends the rows of a CSV file with such a header: all of them, or none when a line is bad\n"
    "info        shows the fields, indexes and row count\n"
    "copy-alias  copies every table of an alias of the program's engine.ini to another alias: fields,\n"
    "            indexes, rows and password protection, each table whole or not at all\n"
    "TABLE is the path of a table file or, with --alias, the name of a table of that alias\n"
    "  --alias NAME          an alias of the program's engine.ini (a folder or a database server)\n"
    "  --replace             replaces the tables the target alias has already (else they are skipped)\n"
    "  --password-file FILE  the password of the protected tables, on the first line of FILE\n"
    "  --help                show this text\n";

// commit() is reached only when exportCsv returns. If that throws, out is destroyed without a
// commit.
void exportTable(const engine::TableStore& table, const QString& output) {
    tools::OutputFile out = output.isEmpty() ? tools::OutputFile::standardOutput() : tools::OutputFile(output);
    tools::exportCsv(table, out);
    out.commit();
}

// Exit status 0 when every table was copied or skipped.
int copyAlias(const tools::CommandLine& line) {
    // words[0] is the command itself, so the two aliases are words[1] and words[2]; main has
    // checked that there are three words.
    const engine::EngineConfig config = tools::loadUserAliases("lorvak-table");
    const QString& sourceAlias = line.words[1];
    const QString& targetAlias = line.words[2];
    const QString from = tools::aliasLocation(config, sourceAlias);
    const QString to = tools::aliasLocation(config, targetAlias);
    // Two ways to name the same tables are caught before a store is looked up: one alias in
    // different letter case, such as Stock and STOCK, and two aliases whose locations are the
    // same. With --replace, such a copy would be replacing the very tables it reads.
    if (sourceAlias.compare(targetAlias, Qt::CaseInsensitive) == 0 || tools::sameLocation(from, to))
        throw EngineError(QStringLiteral("%1 and %2 are the same tables (%3): nothing copied").arg(sourceAlias, targetAlias, from));
    tools::AliasCopyOptions options;
    options.targetAlias = targetAlias;
    options.replace = line.flags.contains("--replace");
    options.passwordFile = line.value("--password-file");
    if (!options.passwordFile.isEmpty())
        options.password = tools::readPasswordFile(options.passwordFile);
    const auto source = engine::locateStore(sourceAlias, from);
    const auto target = engine::locateStore(targetAlias, to);
    // Tables that were skipped because the target has them already do not count as failed, so they
    // leave the status at 0.
    return tools::copyAliasTables(*source, *target, options, std::cout).failed == 0 ? 0 : 1;
}

// Expects a command and word count that main has accepted. copy-alias branches off first because
// its words[1] is an alias, while for the other commands it is a table.
int run(const QString& command, const tools::CommandLine& line) {
    if (command == QLatin1String("copy-alias"))
        return copyAlias(line);
    const tools::NamedTable named = tools::findTable(line.words[1], line.optionalValue("--alias"), "lorvak-table");
    const auto table = tools::openTable(named, line.value("--password-file"));
    if (command == QLatin1String("export")) {
        exportTable(*table, line.value("--output"));
    } else if (command == QLatin1String("import")) {
        // Opened without the text flag, so the bytes reach importCsv unchanged, line ends
        // included. The file is read into memory whole, and its name is passed along to serve as
        // the source in messages about a bad line.
        QFile csv(line.words[2]);
        if (!csv.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Cannot read %1: %2").arg(csv.fileName(), csv.errorString()));
        const std::size_t rows = tools::importCsv(*table, csv.readAll(), csv.fileName());
        std::cout << "Appended " << rows << " rows to " << named.shownAs.toStdString() << '\n';
    } else {
        // main lets only four commands through, so what remains here is info.
        std::cout << tools::tableInfo(*table).toStdString();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    engine::keepOutOfCoreDumps();  // it may read a table password
    const QStringList args = tools::argumentsOf(argc, argv);
    if (args.contains("--help")) {
        std::cout << Usage;
        return 0;
    }
    const auto line = tools::parseCommandLine(args, {"--output", "--password-file", "--alias"}, {"--replace"});
    // Stays empty when parsing failed or no word was given. An empty command is not a known one,
    // and the test of known comes first in the condition below, which keeps line from being
    // dereferenced without a value.
    const QString command = line && !line->words.isEmpty() ? line->words[0] : QString();
    // The command counts as a word: "import TABLE CSV_FILE" has 3 and "export TABLE" has 2. An
    // unknown command gets 2 as well, but is refused by known.
    const qsizetype words = command == QLatin1String("import") || command == QLatin1String("copy-alias") ? 3 : 2;
    const bool known = command == QLatin1String("export") || command == QLatin1String("import") ||
                       command == QLatin1String("info") || command == QLatin1String("copy-alias");
    // The parser takes the same options for every command, so those that do not apply are refused
    // here instead of being ignored: "info TABLE --output FILE" gets the usage text, as does
    // --replace outside copy-alias. copy-alias refuses --alias because its aliases are plain
    // words.
    if (!known || line->words.size() != words || (command != QLatin1String("export") && line->values.count("--output")) ||
        (command != QLatin1String("copy-alias") && line->flags.contains("--replace")) ||
        (command == QLatin1String("copy-alias") && line->values.count("--alias"))) {
        std::cerr << Usage;
        return 1;
    }
    try {
        return run(command, *line);
    } catch (const std::exception& e) {
        std::cerr << "lorvak-table: " << e.what() << '\n';
        return 1;
    }
}
