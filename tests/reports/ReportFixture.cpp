/*
 * Builds a throwaway folder of tables, writes reports from it and turns the PDFs back into text
 * the tests can search. SetUp() must run before anything else, since it makes the folder and the
 * session over it. Reading back relies on the external pdftotext program, whose output is split
 * into pages and then into lines.
 */
#include "ReportFixture.h"

#include "engine/Stores.h"
#include "reports/PdfFile.h"
#include "reports/ReportPrinter.h"
#include "sample/SampleLayouts.h"

#include <QDir>
#include <QProcess>

void ReportFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir().mkpath(aliasDirectory()));
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("test"), aliasDirectory());
    // Holds no password yet; a test that locks its tables adds one to the session.
    session_ = std::make_unique<engine::Session>(config, engine::locateStore);
}

void ReportFixture::writeTable(const sample::TableLayout& layout, const std::vector<QVariantList>& rows,
                               const QString& password)
{
    engine::tableAt(aliasDirectory() + u'/' + layout.fileName).create(layout.fields, layout.indexes, rows, password,
                              engine::TableStore::HashCost::Minimal);
}

void ReportFixture::writeEmptyTables()
{
    for (const sample::TableLayout& layout : sample::sampleLayouts())
        writeTable(layout, {});
}

QStringList ReportFixture::reportPages(reports::ReportKind kind)
{
    const QString pdf = path(reports::commandName(kind) + QStringLiteral(".pdf"));
    const auto report = reports::makeReport(kind, *session_, QStringLiteral("test"));
    // The fixed date and time keep the printed header the same on every run.
    reports::writePdf(*report, {QStringLiteral("test"), QDateTime(QDate(2026, 3, 1), QTime(9, 30)), pharmacy_, address_},
                      pdf);
    return pdfPages(pdf);
}

QStringList pdfPages(const QString& pdfPath)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext (poppler-utils) is needed";
    QStringList pages = plainSpaces(QString::fromUtf8(pdftotext.readAllStandardOutput())).split(u'\f');
    // pdftotext ends each page with a form feed, so one page splits into its text and an empty
    // remainder, which is dropped.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString plainSpaces(QString text)
{
    return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

QStringList linesWith(const QString& page, const QString& needle)
{
    QStringList found;
    for (const QString& line : page.split(u'\n')) {
        if (line.contains(needle))
            found.append(line);
    }
    return found;
}
