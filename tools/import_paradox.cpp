// lorvak-import-paradox: Paradox tables of a folder into the tables of an alias.
#include "tools/CommandLine.h"
#include "tools/ParadoxImport.h"
#include "tools/PasswordFile.h"
#include "tools/UserAliases.h"

#include "engine/Stores.h"
#include "engine/dataset/CoreDumps.h"

#include <iostream>

namespace {

// The first list after the text holds the options that take a value, the second those that stand
// alone. A new option needs an entry in the right list as well as a line in the text.
const tools::CommandSyntax Syntax{
    "lorvak-import-paradox",
    "usage: lorvak-import-paradox SOURCE_DIR ALIAS_DIR [--replace] [--password-file FILE] [--protect-with FILE]\n"
    "       lorvak-import-paradox SOURCE_DIR --alias NAME [--replace] [--password-file FILE] [--protect-with FILE]\n"
    "Imports every Paradox table (*.db) of SOURCE_DIR into a table of the same name in ALIAS_DIR,\n"
    "or in the alias NAME of the program's engine.ini, with its fields, primary key and the\n"
    "secondary indexes pxlib can read; text is Windows-1251.\n"
    "Into a folder, the tables are written beside its own and put in their place together once all\n"
    "are written; a table that fails is left out. An import that was interrupted is finished (when\n"
    "all its tables were written) or undone by the next one. Into an alias on a database server,\n"
    "each table is created whole with its rows or not at all, and those imported stay.\n"
    "  --alias NAME          import into that alias (a folder or a database server) instead of ALIAS_DIR\n"
    "  --replace             replace tables that already exist there (else they are refused)\n"
    "  --password-file FILE  the password of password-protected Paradox tables, on the first line of FILE\n"
    "  --protect-with FILE   protect the tables written with the password in FILE (else unprotected)\n"
    "  --fast-hash           the cheapest password hash, for tests only\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "Exit status: 0 every table imported, 1 a failure or a table not imported, 2 a wrong command line.\n",
    {"--password-file", "--protect-with", "--alias"},
    {"--replace", "--fast-hash"},
};

// Checks the words, gathers the options, then imports into a folder or an alias and prints the
// summary. Failures that stop the run leave as exceptions; tables that fail singly are only
// counted in the summary.
int run(const tools::CommandLine& line) {
    // The tables go into ALIAS_DIR or into the alias, never both.
    if (line.has("--alias"))
        tools::requireWords(line, 1, QStringLiteral("SOURCE_DIR"));
    else
        tools::requireWords(line, 2, QStringLiteral("SOURCE_DIR ALIAS_DIR"));
    // The two passwords are independent: one opens protected Paradox tables, the other protects
    // the tables written. Both files are read before the import starts, so an unreadable one stops
    // the run before any table is written.
    tools::ImportOptions options;
    options.replace = line.flags.contains("--replace");
    if (!line.value("--password-file").isEmpty())
        options.sourcePassword = tools::readPasswordFile(line.value("--password-file"));
    if (!line.value("--protect-with").isEmpty())
        options.protectPassword = tools::readPasswordFile(line.value("--protect-with"));
    if (line.flags.contains("--fast-hash"))
        options.hashCost = engine::TableStore::HashCost::Minimal;

    // Failures go to the standard error, so they stay visible when the output is redirected.
    // std::endl flushes each line, which shows progress during a long import and keeps the two
    // streams in step.
    const tools::ImportProgress progress = [](const QString& text, bool failure) {
        (failure ? std::cerr : std::cout) << text.toStdString() << std::endl;
    };
    tools::ImportSummary summary;
    // The second word exists only when --alias is absent, as checked at the top, so words[1] may
    // be read only in the else branch.
    if (const std::optional<QString> alias = line.optionalValue("--alias")) {
        const engine::EngineConfig config = tools::loadUserAliases("lorvak-import-paradox");
        const auto store = engine::locateStore(*alias, tools::aliasLocation(config, *alias));
        summary = tools::importParadoxIntoAlias(line.words[0], *store, options, progress);
    } else {
        summary = tools::importParadoxFolder(line.words[0], line.words[1], options, progress);
    }
    // The total is the sum of both counts: 7 imported and 2 failed print as "Imported 7 of 9
    // tables".
    std::cout << "Imported " << summary.imported << " of " << summary.imported + summary.failed << " tables, "
              << summary.rows << " rows.\n";
    if (!summary.notCarriedOver.isEmpty()) {
        std::cout << "Not carried over:\n";
        for (const QString& note : summary.notCarriedOver)
            std::cout << "  " << note.toStdString() << '\n';
    }
    // A single failed table is enough for a failure status, even when others were imported. The
    // notes on what was not carried over do not affect it.
    return summary.failed == 0 ? tools::Succeeded : tools::RunFailed;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before runCommand, because run reads the password files.
    engine::keepOutOfCoreDumps();  // it may read a table password
    return tools::runCommand(argc, argv, Syntax, run);
}
