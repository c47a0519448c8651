// lorvak-report: a printable report of an alias's tables, as a PDF file.
#include "tools/CommandLine.h"
#include "tools/PasswordFile.h"
#include "tools/UserAliases.h"

#include "engine/Stores.h"
#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/OutputFile.h"
#include "engine/dataset/Session.h"
#include "reports/PageSetup.h"
#include "reports/PdfFile.h"
#include "reports/PharmacySettings.h"
#include "reports/ReportPrinter.h"
#include "reports/Reports.h"

#include <QDir>
#include <QGuiApplication>
#include <iostream>

namespace {

// The first list names the options that take a value, the second those that stand alone. Neither
// says which are compulsory: run demands --alias and --output itself.
const tools::CommandSyntax Syntax{
    "lorvak-report",
    "usage: lorvak-report price-list|stock|clients --alias NAME --output FILE.pdf [--password-file FILE]\n"
    "                    [--paper A4|A5|Letter|Legal|...] [--landscape]\n"
    "price-list  the medicines by category with their prices\n"
    "stock       the stock on hand of every medicine, and the medicines not in stock\n"
    "clients     the clients with their contacts\n"
    "  --alias NAME          the alias of the tables, as the program's engine.ini names it\n"
    "  --output FILE.pdf     the PDF file to write (replaced only once it is complete, readable by\n"
    "                        its owner alone), or - for the standard output\n"
    "  --password-file FILE  the tables' password, on the first line of FILE\n"
    "  --paper SIZE          the paper: A4 (the default), A5, A3, Letter, Legal, ...\n"
    "  --landscape           the pages turned sideways\n"
    "  -h, --help            show this text\n"
    "  --version             show the version\n"
    "Exit status: 0 written, 1 the report could not be made or written, 2 a wrong command line.\n",
    {"--alias", "--output", "--password-file", "--paper"},
    {"--landscape"},
};

// Works in two stages: first the whole command line is checked, then the session is opened and the
// report written. A wrong report name or paper size is thus refused as a usage error before the
// configuration or a password is read.
int run(const tools::CommandLine& line)
{
    tools::requireWords(line, 1, QStringLiteral("REPORT"));
    const auto kind = reports::kindFromCommand(line.words[0]);
    if (!kind)
        throw tools::UsageError(QStringLiteral("unknown report %1").arg(line.words[0]));
    tools::requireOption(line, "--alias");
    tools::requireOption(line, "--output");
    const QString alias = line.value("--alias");
    const QString output = line.value("--output");
    const QString paper = line.optionalValue("--paper").value_or(QStringLiteral("A4"));
    // Gives nothing for a paper name it does not know. The check below must stay ahead of the
    // dereference in the call of writePdf.
    const auto pageSetup = reports::pageSetupFor(paper, line.has("--landscape"));
    if (!pageSetup)
        throw tools::UsageError(QStringLiteral("no paper size is named '%1'").arg(paper));

    engine::Session session(tools::loadUserAliases("lorvak-report"), engine::locateStore);
    // Called only for its exception; the location it returns is not used. Asking here reports a
    // mistyped alias before the password file is read.
    session.aliasDirectory(alias);  // throws "Unknown alias: NAME"
    const QString passwordFile = line.value("--password-file");
    if (!passwordFile.isEmpty())
        session.addPassword(tools::readPasswordFile(passwordFile));
    // The password and the prompt are both set before open(), so they are in place for any table
    // the session opens.
    tools::PasswordFileRefusal refusal(passwordFile);
    session.setPasswordPrompt(&refusal);
    session.open();

    const auto report = reports::makeReport(*kind, session, alias);
    // The pharmacy's name and address from the program's settings; nothing else of them.
    const auto pharmacy = reports::PharmacySettings::load(engine::EngineConfig::defaultConfigDirectory() +
                                                          QStringLiteral("/lorvak.ini"));
    const reports::ReportHeader header{alias, QDateTime::currentDateTime(), pharmacy.name, pharmacy.address};
    // Only a bare hyphen means the standard output; a file of that name can still be written as
    // "./-". The flag is kept because it also decides below where the closing note goes and what
    // it says.
    const bool toStandardOutput = output == u'-';
    engine::OutputFile out = toStandardOutput ? engine::OutputFile::standardOutput() : engine::OutputFile(output);
    const int pages = reports::writePdf(*report, header, out, nullptr, *pageSetup);
    // The standard output holds the PDF: the note goes beside it.
    (toStandardOutput ? std::cerr : std::cout)
        << "Wrote " << pages << (pages == 1 ? " page" : " pages") << " to "
        << (toStandardOutput ? std::string("the standard output") : QDir::toNativeSeparators(output).toStdString())
        << '\n';
    return tools::Succeeded;
}

}  // namespace

int main(int argc, char** argv)
{
    engine::keepOutOfCoreDumps();  // it may read a table password
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes argc by reference and removes the arguments Qt itself understands, so runCommand sees
    // what is left. The object must live until runCommand returns, as the report is drawn inside
    // that call.
    QGuiApplication app(argc, argv);
    return tools::runCommand(argc, argv, Syntax, run);
}
