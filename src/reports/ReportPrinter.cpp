/*
 * Lays a report out on a paged device straight from its source, holding none of its lines. After
 * prepare() the same scan runs three times into different sinks: one measures the columns, one
 * counts the pages, one paints. Each sink forwards lines to its helper and leaves the progress to
 * the common base class. The passes depend on each other's results, so their order is fixed.
 */
#include "reports/ReportPrinter.h"

#include "engine/dataset/EngineError.h"
#include "reports/ColumnWidths.h"
#include "reports/PageLayout.h"
#include "reports/ReportProgress.h"
#include "reports/ReportSource.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>

namespace reports {

namespace {

// Counts the rows read for the progress; the passes below add what they do with the lines.
class CountingSink : public ReportSink {
public:
    CountingSink(ReportProgress* progress, qint64& done, qint64 total)
        : progress_(progress), done_(done), total_(total)
    {
    }
    // Lines are ignored here, so this class can serve prepare() as it is, and a derived sink
    // overrides just the kinds it needs.
    void heading(const QString&) override {}
    void row(const QStringList&) override {}
    void note(const QString&) override {}
    void rowsRead(qint64 count) override
    {
        done_ += count;
        if (progress_) {
            // step() is virtual, so the stage shown is that of the pass now running.
            progress_->describe(step());
            progress_->advance(done_, total_);
        }
    }

protected:
    virtual ReportStep step() const { return {ReportStep::Reading, done_, total_}; }

private:
    ReportProgress* progress_;
    // Refers to printReport's one counter, so progress goes on rising from pass to pass instead of
    // starting again.
    qint64& done_;
    qint64 total_;
};

// The first pass: how wide each column's texts are.
class MeasuringSink : public CountingSink {
public:
    MeasuringSink(ColumnWidths& widths, ReportProgress* progress, qint64& done, qint64 total)
        : CountingSink(progress, done, total), widths_(widths)
    {
    }
    void row(const QStringList& cells) override { widths_.measureRow(cells); }

protected:
    ReportStep step() const override { return {ReportStep::Measuring, widths_.rowsMeasured(), 0}; }

private:
    ColumnWidths& widths_;
};

// The second and third passes: the lines placed on pages, painted when there is a painter.
class PagingSink : public CountingSink {
public:
    // `rows`: the report's rows; `pageCount`: its pages, when they are being painted.
    PagingSink(PageLayout& pages, qint64 rows, int pageCount, ReportProgress* progress, qint64& done, qint64 total)
        : CountingSink(progress, done, total), pages_(pages), rows_(rows), pageCount_(pageCount)
    {
    }
    void heading(const QString& text) override { pages_.heading(text); }
    void row(const QStringList& cells) override { pages_.row(cells); }
    void note(const QString& text) override { pages_.note(text); }

protected:
    ReportStep step() const override
    {
        // The counting pass is given 0 pages, which tells it from painting. The max() keeps the
        // display from naming page 0 before the first page is started.
        if (pageCount_ > 0)
            return {ReportStep::Painting, std::max(1, pages_.pagesStarted()), pageCount_};
        return {ReportStep::Paging, pages_.rowsSeen(), rows_};
    }

private:
    PageLayout& pages_;
    qint64 rows_;
    int pageCount_;
};

}  // namespace

int printReport(ReportSource& source, QPagedPaintDevice& device, const ReportHeader& header, ReportProgress* progress)
{
    source.open();
    // With 1010 rows to prepare and 500 to scan, the total is 1010 + 3 * 500 = 2510.
    const qint64 total = source.prepareLength() + 3 * source.scanLength();
    qint64 done = 0;
    if (progress)
        progress->advance(0, total);

    CountingSink preparing(progress, done, total);
    source.prepare(preparing);

    const PageStyle style(device);
    ColumnWidths widths(style, source.columns());
    MeasuringSink measuring(widths, progress, done, total);
    source.scan(measuring);
    // Needs the widths from the complete measuring scan, and must precede both layouts, which have
    // to see the same final columns.
    widths.fitInto(style.pageWidth());

    const PageText text{source.title(), header, widths};
    // Without a painter the lines are only placed; the page total is still unknown, hence 0.
    PageLayout counting(style, text, nullptr, 0);
    PagingSink countingSink(counting, widths.rowsMeasured(), 0, progress, done, total);
    source.scan(countingSink);
    const int pages = counting.finish();

    QPainter painter;
    // The painter starts only after the counting, so a cancel during the earlier passes comes
    // before any painting.
    if (!painter.begin(&device))
        throw engine::EngineError(QStringLiteral("Cannot start printing"));
    // Uses the same style, text and lines as the counting layout, so that the page breaks fall
    // alike and `pages` holds true for the painted pages.
    PageLayout painting(style, text, &painter, pages);
    PagingSink paintingSink(painting, widths.rowsMeasured(), pages, progress, done, total);
    source.scan(paintingSink);
    painting.finish();
    painter.end();
    return pages;
}

}  // namespace reports
