#pragma once

#include "engine/dataset/Session.h"
#include "reports/Reports.h"
#include "sample/TableLayout.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// An alias "test" over a scratch directory where each test writes the tables it needs,
// and the reports' PDFs read back as text.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QString aliasDirectory() const { return dir_.path() + QStringLiteral("/tables"); }
    QString path(const QString& name) const { return dir_.path() + u'/' + name; }

    // Writes one table of the program's layouts with these rows (positional values).
    void writeTable(const sample::TableLayout& layout, const std::vector<QVariantList>& rows,
                    const QString& password = {});
    // All five tables, empty.
    void writeEmptyTables();

    engine::Session& session() { return *session_; }
    // Writes the report as a PDF into the scratch directory and returns its pages as text.
    QStringList reportPages(reports::ReportKind kind);
    // The pharmacy the next reports name at their top.
    void setPharmacy(const QString& name, const QString& address)
    {
        pharmacy_ = name;
        address_ = address;
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<engine::Session> session_;
    QString pharmacy_, address_;
};

// pdftotext -layout of a PDF file, one entry per page.
QStringList pdfPages(const QString& pdfPath);
// With the locale's no-break spaces made plain, as a reader sees them.
QString plainSpaces(QString text);
// The lines of a page's text that hold `needle`.
QStringList linesWith(const QString& page, const QString& needle);
