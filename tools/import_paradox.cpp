// lorvak-import-paradox: Paradox tables of a folder into table files of an alias folder.
#include "tools/CommandLine.h"
#include "tools/ParadoxImport.h"
#include "tools/PasswordFile.h"

#include "engine/dataset/CoreDumps.h"

#include <iostream>

namespace {

const char* const Usage =
    "usage: lorvak-import-paradox SOURCE_DIR ALIAS_DIR [--replace] [--password-file FILE] [--protect-with FILE]\n"
    "Imports every Paradox table (*.db) of SOURCE_DIR into a table of the same name in ALIAS_DIR,\n"
    "with its fields, primary key and the secondary indexes pxlib can read; text is Windows-1251.\n"
    "The tables are written beside ALIAS_DIR's own and put in their place together once all are\n"
    "written; a table that fails is left out. An import that was interrupted is finished (when all\n"
    "its tables were written) or undone by the next one.\n"
    "  --replace             replace tables that already exist in ALIAS_DIR (else they are refused)\n"
    "  --password-file FILE  the password of password-protected Paradox tables, on the first line of FILE\n"
    "  --protect-with FILE   protect the tables written with the password in FILE (else unprotected)\n"
    "  --fast-hash           the cheapest password hash, for tests only\n"
    "  --help                show this text\n";

int run(const tools::CommandLine& line) {
    tools::ImportOptions options;
    options.replace = line.flags.contains("--replace");
    if (!line.value("--password-file").isEmpty())
        options.sourcePassword = tools::readPasswordFile(line.value("--password-file"));
    if (!line.value("--protect-with").isEmpty())
        options.protectPassword = tools::readPasswordFile(line.value("--protect-with"));
    if (line.flags.contains("--fast-hash"))
        options.hashCost = engine::TableStore::HashCost::Minimal;

    const tools::ImportSummary summary = tools::importParadoxFolder(
        line.words[0], line.words[1], options, [](const QString& text, bool failure) {
            (failure ? std::cerr : std::cout) << text.toStdString() << std::endl;
        });
    std::cout << "Imported " << summary.imported << " of " << summary.imported + summary.failed << " tables, "
              << summary.rows << " rows.\n";
    if (!summary.notCarriedOver.isEmpty()) {
        std::cout << "Not carried over:\n";
        for (const QString& note : summary.notCarriedOver)
            std::cout << "  " << note.toStdString() << '\n';
    }
    return summary.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    engine::keepOutOfCoreDumps();  // it may read a table password
    const QStringList args = tools::argumentsOf(argc, argv);
    if (args.contains("--help")) {
        std::cout << Usage;
        return 0;
    }
    const auto line = tools::parseCommandLine(args, {"--password-file", "--protect-with"}, {"--replace", "--fast-hash"});
    if (!line || line->words.size() != 2) {
        std::cerr << Usage;
        return 1;
    }
    try {
        return run(*line);
    } catch (const std::exception& e) {
        std::cerr << "lorvak-import-paradox: " << e.what() << '\n';
        return 1;
    }
}
