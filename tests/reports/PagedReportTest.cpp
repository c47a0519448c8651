// A report laid out once and painted page by page, in any order, as the preview paints it:
// each page the same as the command's PDF makes it; laid out again on other paper without
// its tables; printed in one walk.
#include "ReportFixture.h"

#include "reports/PageSetup.h"
#include "reports/PagedReport.h"
#include "reports/PdfFile.h"
#include "sample/SampleLayouts.h"

#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace {

using reports::PagedReport;
using reports::ReportKind;

const reports::ReportHeader header{QStringLiteral("test"), QDateTime(QDate(2026, 3, 1), QTime(9, 30))};

class PagedReportTest : public ReportFixture {
protected:
    // Medicines over several categories, some names long enough to wrap onto a second line,
    // so that pages end at headings, at wrapped rows and at the totals.
    void writeManyMedicines(int count)
    {
        std::vector<QVariantList> categories;
        for (int id = 1; id <= 7; ++id)
            categories.push_back({id, QStringLiteral("Категория %1").arg(QChar(u'А' + id))});
        writeTable(sample::categoriesLayout(), categories);
        std::vector<QVariantList> medicines, stock;
        for (int id = 1; id <= count; ++id) {
            const bool longNames = id % 9 == 0;  // the widest texts the fields hold, in words
            const QString name = longNames ? QStringLiteral("Длинное имя лекарства %1").arg(id, 6, 10, QChar(u'0'))
                                           : QStringLiteral("Лекарство %1").arg(id);
            const QString latin = longNames ? QStringLiteral("Medicamentum longissimum %1").arg(id, 4, 10, QChar(u'0'))
                                            : QStringLiteral("Latinum %1").arg(id);
            const QString form = longNames ? QStringLiteral("таблетки покрытые оболочкой по сто штук") : QString();
            medicines.push_back({id, id % 8, name, latin, form.isEmpty() ? QVariant() : form, id * 1.25});
            if (id % 3 != 0)
                stock.push_back({id, id * 7 % 100,
                                 longNames ? QStringLiteral("Поставщик лекарств и перевязочных средств")
                                           : QStringLiteral("Поставщик %1").arg(id % 5)});
        }
        writeTable(sample::medicinesLayout(), medicines);
        writeTable(sample::stockLayout(), stock);
    }

    // The pages painted one by one, in `order`, into a PDF read back as text.
    QStringList paintedPages(const PagedReport& report, const std::vector<int>& order)
    {
        const QString file = path(QStringLiteral("pages.pdf"));
        QPdfWriter pdf(file);
        pdf.setResolution(PagedReport::unitsPerInch);
        pdf.setPageLayout(report.pageSetup());
        QPainter painter(&pdf);
        bool first = true;
        for (int page : order) {
            if (!std::exchange(first, false))
                pdf.newPage();
            painter.save();
            painter.translate(-report.pageSetup().paintRectPixels(PagedReport::unitsPerInch).topLeft());
            report.paintPage(page, painter);
            painter.restore();
        }
        painter.end();
        return pdfPages(file);
    }

    QStringList commandPages(ReportKind kind, const QPageLayout& pageSetup)
    {
        const QString pdf = path(QStringLiteral("command.pdf"));
        const auto source = reports::makeReport(kind, session(), QStringLiteral("test"));
        reports::writePdf(*source, header, pdf, nullptr, pageSetup);
        return pdfPages(pdf);
    }
};

TEST_F(PagedReportTest, PagesPaintedOneByOneInAnyOrderAreThoseOfTheWholeReport)
{
    writeManyMedicines(700);
    for (ReportKind kind : {ReportKind::PriceList, ReportKind::Stock}) {
        SCOPED_TRACE(reports::commandName(kind).toStdString());
        const QStringList expected = commandPages(kind, reports::defaultPageSetup());
        ASSERT_GE(expected.size(), 8);
        // The tables are gone once it is made: the pages come from the report's own lines.
        const auto report =
            PagedReport::make(reports::makeReport(kind, session(), QStringLiteral("test")), header,
                              reports::defaultPageSetup());
        ASSERT_EQ(report->pageCount(), expected.size());
        std::vector<int> order;
        for (int page = report->pageCount(); page >= 1; page -= 2)
            order.push_back(page);
        for (int page = 2 - report->pageCount() % 2; page <= report->pageCount(); page += 2)
            order.push_back(page);
        const QStringList painted = paintedPages(*report, order);
        ASSERT_EQ(painted.size(), qsizetype(order.size()));
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(painted[qsizetype(i)], expected[order[i] - 1]) << "page " << order[i];
    }
}

TEST_F(PagedReportTest, OtherPaperIsLaidOutFromTheLinesAndTheFirstLayoutStays)
{
    writeManyMedicines(400);
    const auto portrait = PagedReport::make(reports::makeReport(ReportKind::PriceList, session(), QStringLiteral("test")),
                                            header, reports::defaultPageSetup());
    const int portraitPages = portrait->pageCount();
    const QStringList portraitText = paintedPages(*portrait, {1, portraitPages});

    const QPageLayout landscape = *reports::pageSetupFor(QStringLiteral("A5"), true);
    const auto turned = portrait->laidOutAgain(landscape);
    const QStringList expected = commandPages(ReportKind::PriceList, landscape);
    ASSERT_EQ(turned->pageCount(), expected.size());
    EXPECT_GT(turned->pageCount(), portraitPages);
    // Printed in one walk over the lines, as the preview prints and saves.
    const QString walked = path(QStringLiteral("walked.pdf"));
    reports::writePdf(*turned, walked);
    EXPECT_EQ(pdfPages(walked), expected);

    EXPECT_EQ(portrait->pageCount(), portraitPages);
    EXPECT_EQ(paintedPages(*portrait, {1, portraitPages}), portraitText);
}

TEST_F(PagedReportTest, AReportWithoutRowsHasOnePageSayingSo)
{
    writeEmptyTables();
    const auto report = PagedReport::make(reports::makeReport(ReportKind::Clients, session(), QStringLiteral("test")),
                                          header, reports::defaultPageSetup());
    ASSERT_EQ(report->pageCount(), 1);
    const QStringList pages = paintedPages(*report, {1});
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Нет данных")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Стр. 1 из 1")));
}

}  // namespace
