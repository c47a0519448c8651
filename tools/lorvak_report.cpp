// lorvak-report: a printable report of an alias's tables, as a PDF file.
#include "tools/CommandLine.h"
#include "tools/PasswordFile.h"
#include "tools/UserAliases.h"

#include "engine/Stores.h"
#include "engine/dataset/CoreDumps.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/Session.h"
#include "reports/PageSetup.h"
#include "reports/PdfFile.h"
#include "reports/ReportPrinter.h"
#include "reports/Reports.h"

#include <QDir>
#include <QGuiApplication>
#include <iostream>

namespace {

const char* const Usage =
    "usage: lorvak-report price-list|stock|clients --alias NAME --output FILE.pdf [--password-file FILE]\n"
    "                    [--paper A4|A5|Letter|Legal|...] [--landscape]\n"
    "price-list  the medicines by category with their prices\n"
    "stock       the stock on hand of every medicine, and the medicines not in stock\n"
    "clients     the clients with their contacts\n"
    "  --alias NAME          the alias of the tables, as the program's engine.ini names it\n"
    "  --output FILE.pdf     the PDF file to write (replaced only once it is complete)\n"
    "  --password-file FILE  the tables' password, on the first line of FILE\n"
    "  --paper SIZE          the paper: A4 (the default), A5, A3, Letter, Legal, ...\n"
    "  --landscape           the pages turned sideways\n"
    "  --help                show this text\n";

// Failures of the command: bad arguments, an unknown alias, a table that cannot be read, an
// output that cannot be written.
constexpr int Failed = 2;

int run(reports::ReportKind kind, const tools::CommandLine& line, const QPageLayout& pageSetup)
{
    const QString alias = line.value("--alias");
    engine::Session session(tools::loadUserAliases("lorvak-report"), engine::locateStore);
    session.aliasDirectory(alias);  // throws "Unknown alias: NAME"
    if (!line.value("--password-file").isEmpty())
        session.addPassword(tools::readPasswordFile(line.value("--password-file")));
    session.open();

    const auto report = reports::makeReport(kind, session, alias);
    const int pages = reports::writePdf(*report, {alias, QDateTime::currentDateTime()}, line.value("--output"),
                                        nullptr, pageSetup);
    std::cout << "Wrote " << pages << (pages == 1 ? " page" : " pages") << " to "
              << QDir::toNativeSeparators(line.value("--output")).toStdString() << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    engine::keepOutOfCoreDumps();  // it may read a table password
    // Fonts need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = tools::argumentsOf(argc, argv);
    if (args.contains("--help")) {
        std::cout << Usage;
        return 0;
    }
    const auto line = tools::parseCommandLine(args, {"--alias", "--output", "--password-file", "--paper"}, {"--landscape"});
    const auto kind = line && line->words.size() == 1 ? reports::kindFromCommand(line->words[0]) : std::nullopt;
    if (!kind || line->value("--alias").isEmpty() || line->value("--output").isEmpty()) {
        std::cerr << Usage;
        return Failed;
    }
    const QString paper = line->optionalValue("--paper").value_or(QStringLiteral("A4"));
    const auto pageSetup = reports::pageSetupFor(paper, line->flags.contains("--landscape"));
    if (!pageSetup) {
        std::cerr << "lorvak-report: no paper size is named '" << paper.toStdString() << "'\n" << Usage;
        return Failed;
    }
    try {
        return run(*kind, *line, *pageSetup);
    } catch (const std::exception& e) {
        std::cerr << "lorvak-report: " << e.what() << '\n';
        return Failed;
    }
}
