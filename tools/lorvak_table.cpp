// lorvak-table: a table (a file, or a table of an alias) as CSV and back, and what it holds; an alias's tables copied to another.
#include "tools/AliasCopy.h"
#include "tools/CommandLine.h"
#include "tools/TableCommands.h"
#include "tools/PasswordFile.h"
#include "tools/TableCsv.h"
#include "tools/UserAliases.h"

#include "engine/Stores.h"

#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/OutputFile.h"

#include <QFile>
#include <iostream>

namespace {

using engine::EngineError;

// The lists cover all the commands together: options with a value first, then those that stand
// alone. Which command accepts which option is decided in checkCommand.
const tools::CommandSyntax Syntax{
    "lorvak-table",
    "usage: lorvak-table export TABLE [--alias NAME] [--output FILE|-] [--password-file FILE]\n"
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
    "  --output FILE         export into FILE (replaced only once it is complete, readable by its\n"
    "                        owner alone); without it, or with -, the standard output\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "Exit status: 0 done, 1 a failure (or a table not copied), 2 a wrong command line.\n",
    {"--output", "--password-file", "--alias"},
    {"--replace"},
};

// The commit is reached only when every row was written. If exportCsv throws, the output is
// dropped uncommitted, and an existing file keeps its old content.
void exportTable(const engine::TableStore& table, const QString& output) {
    engine::OutputFile out =
        output.isEmpty() || output == u'-' ? engine::OutputFile::standardOutput() : engine::OutputFile(output);
    tools::exportCsv(table, out);
    out.commit();
}

// Exit status 0 when every table was copied or skipped.
int copyAlias(const tools::CommandLine& line) {
    const engine::EngineConfig config = tools::loadUserAliases("lorvak-table");
    const QString& sourceAlias = line.words[1];
    const QString& targetAlias = line.words[2];
    // Both locations are looked up before anything is opened or read, so a mistake in either name
    // ends the command with nothing changed.
    const QString from = tools::aliasLocation(config, sourceAlias);
    const QString to = tools::aliasLocation(config, targetAlias);
    // Comparing names is not enough, since two aliases may lead to the same place. Without this
    // check --replace could overwrite the very tables being read.
    if (sourceAlias.compare(targetAlias, Qt::CaseInsensitive) == 0 || tools::sameLocation(from, to))
        throw EngineError(QStringLiteral("%1 and %2 are the same tables (%3): nothing copied").arg(sourceAlias, targetAlias, from));
    tools::AliasCopyOptions options;
    options.targetAlias = targetAlias;
    options.replace = line.flags.contains("--replace");
    // The file's name is kept beside the password it holds. With no file given, the password stays
    // as AliasCopyOptions sets it.
    options.passwordFile = line.value("--password-file");
    if (!options.passwordFile.isEmpty())
        options.password = tools::readPasswordFile(options.passwordFile);
    const auto source = engine::locateStore(sourceAlias, from);
    const auto target = engine::locateStore(targetAlias, to);
    // Tables that fail are counted rather than thrown, so the others can still be copied; one
    // failure is enough for a failure status.
    return tools::copyAliasTables(*source, *target, options, std::cout).failed == 0 ? tools::Succeeded : tools::RunFailed;
}

// The command's words and options as its usage line gives them.
void checkCommand(const QString& command, const tools::CommandLine& line) {
    // The counts include the command itself: "import TABLE CSV_FILE" is 3 words. The last branch
    // refuses any other name, so run can rely on having one of these four commands and on the
    // words it indexes.
    if (command == QLatin1String("export") || command == QLatin1String("info"))
        tools::requireWords(line, 2, command + QStringLiteral(" TABLE"));
    else if (command == QLatin1String("import"))
        tools::requireWords(line, 3, command + QStringLiteral(" TABLE CSV_FILE"));
    else if (command == QLatin1String("copy-alias"))
        tools::requireWords(line, 3, command + QStringLiteral(" SOURCE_ALIAS TARGET_ALIAS"));
    else
        throw tools::UsageError(command.isEmpty() ? QStringLiteral("missing the command")
                                                  : QStringLiteral("unknown command %1").arg(command));
    if (command != QLatin1String("export"))
        tools::refuseOption(line, "--output", command);
    // copy-alias takes its aliases as words, so --alias would have no meaning there.
    // --password-file is not mentioned because all four commands accept it.
    if (command != QLatin1String("copy-alias"))
        tools::refuseOption(line, "--replace", command);
    else
        tools::refuseOption(line, "--alias", command);
}

int run(const tools::CommandLine& line) {
    // value(0) gives an empty string when there are no words at all, which checkCommand reports as
    // a missing command; an index would fail instead.
    const QString command = line.words.value(0);
    checkCommand(command, line);
    if (command == QLatin1String("copy-alias"))
        return copyAlias(line);
    // Declared before the opened table, and so destroyed after it. This order matters because the
    // table may use the location held in here for as long as it lives.
    const tools::NamedTable named = tools::findTable(line.words[1], line.optionalValue("--alias"), "lorvak-table");
    const auto table = tools::openTable(named, line.value("--password-file"));
    if (command == QLatin1String("export")) {
        exportTable(*table, line.value("--output"));
    } else if (command == QLatin1String("import")) {
        // The table is already open and its password checked by now, so trouble with the table is
        // reported ahead of trouble with the CSV file.
        QFile csv(line.words[2]);
        if (!csv.open(QIODevice::ReadOnly))
            throw EngineError(QStringLiteral("Cannot read %1: %2").arg(csv.fileName(), csv.errorString()));
        const std::size_t rows = tools::importCsv(*table, csv.readAll(), csv.fileName());
        std::cout << "Appended " << rows << " rows to " << named.shownAs.toStdString() << '\n';
    } else {
        // Only info is left at this point: copy-alias has returned and checkCommand has refused
        // unknown names. A new command needs a branch of its own, or it would end up here.
        std::cout << tools::tableInfo(*table).toStdString();
    }
    return tools::Succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede runCommand, since both run and copyAlias can lead to a password being read
    // into memory.
    engine::keepOutOfCoreDumps();  // it may read a table password
    return tools::runCommand(argc, argv, Syntax, run);
}
