#include "reports/PagedReport.h"

#include "reports/ColumnWidths.h"
#include "reports/PageLayout.h"
#include "reports/ReportLines.h"
#include "reports/ReportProgress.h"
#include "reports/ReportSource.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <malloc.h>
#include <optional>

namespace reports {

namespace {

// A device to measure and lay out on: a PDF writer that is never painted, so nothing is
// written anywhere.
struct LayoutDevice {
    explicit LayoutDevice(const QPageLayout& pageSetup) : writer(&nowhere)
    {
        writer.setResolution(PagedReport::unitsPerInch);
        writer.setPageLayout(pageSetup);
    }
    QBuffer nowhere;
    QPdfWriter writer;
};

void feed(PageLayout& layout, const ReportLines::Line& line)
{
    switch (line.kind) {
    case ReportLines::Kind::Heading:
        layout.heading(line.cells.value(0));
        break;
    case ReportLines::Kind::Row:
        layout.row(line.cells);
        break;
    case ReportLines::Kind::Note:
        layout.note(line.cells.value(0));
        break;
    }
}

// The one pass over the source: every line kept, every row measured.
class RecordingSink : public ReportSink {
public:
    RecordingSink(ReportLines& lines, ColumnWidths& widths, ReportProgress* progress, qint64& done, qint64 total,
                  ReportStep::Stage stage)
        : lines_(lines), widths_(widths), progress_(progress), done_(done), total_(total), stage_(stage)
    {
    }
    void heading(const QString& text) override { lines_.add(ReportLines::Kind::Heading, {text}); }
    void row(const QStringList& cells) override
    {
        widths_.measureRow(cells);
        lines_.add(ReportLines::Kind::Row, cells);
    }
    void note(const QString& text) override { lines_.add(ReportLines::Kind::Note, {text}); }
    void rowsRead(qint64 count) override
    {
        done_ += count;
        if (!progress_)
            return;
        if (stage_ == ReportStep::Measuring)
            progress_->describe({stage_, widths_.rowsMeasured(), 0});
        else
            progress_->describe({stage_, done_, total_});
        progress_->advance(done_, total_);
    }

private:
    ReportLines& lines_;
    ColumnWidths& widths_;
    ReportProgress* progress_;
    qint64& done_;
    qint64 total_;
    ReportStep::Stage stage_;
};

// prepare() tells only how far it has come.
class PreparingSink : public RecordingSink {
public:
    using RecordingSink::RecordingSink;
    void heading(const QString&) override {}
    void row(const QStringList&) override {}
    void note(const QString&) override {}
};

}  // namespace

// What every layout of the report shares: its texts and the widths measured once.
struct PagedReport::Content {
    Content(QString title, ReportHeader header, const QList<ReportColumn>& columns)
        : title(std::move(title)), header(std::move(header)), device(QPageLayout()), style(device.writer),
          widths(style, columns)
    {
    }
    QString title;
    ReportHeader header;
    ReportLines lines;
    LayoutDevice device;  // for measuring; its page size plays no part
    PageStyle style;
    ColumnWidths widths;  // measured, not yet fitted to a page
};

// One layout: the page set-up, the columns fitted to it and where each page starts.
struct PagedReport::Pages {
    Pages(const Content& content, const QPageLayout& pageSetup)
        : pageSetup(pageSetup), device(pageSetup), style(device.writer), widths(content.widths), text{content.title, content.header, widths}
    {
        widths.fitInto(style.pageWidth());
    }
    QPageLayout pageSetup;
    LayoutDevice device;
    PageStyle style;
    ColumnWidths widths;
    PageText text;
    // Per page: the number of the line whose placing started it, and the layout just before.
    struct Start {
        qint64 line;
        PageLayout before;
    };
    std::vector<Start> starts;
};

std::unique_ptr<PagedReport> PagedReport::make(std::unique_ptr<ReportSource> owned, const ReportHeader& header,
                                               const QPageLayout& pageSetup, ReportProgress* progress)
{
    ReportSource& source = *owned;
    source.open();
    auto content = std::make_shared<Content>(source.title(), header, source.columns());
    // Reading, the one scan, then placing the lines (about one per row).
    const qint64 total = source.prepareLength() + 2 * source.scanLength();
    qint64 done = 0;
    if (progress) {
        progress->describe({ReportStep::Reading, 0, total});
        progress->advance(0, total);
    }
    PreparingSink preparing(content->lines, content->widths, progress, done, total, ReportStep::Reading);
    source.prepare(preparing);
    // What the sorting let go of goes back to the system before the lines take their room.
    malloc_trim(0);
    RecordingSink recording(content->lines, content->widths, progress, done, total, ReportStep::Measuring);
    source.scan(recording);
    content->lines.finish();
    const qint64 layoutTotal = std::max(total, done + content->lines.count());
    owned.reset();  // its sorted rows and tables are not needed any more

    std::unique_ptr<PagedReport> report(new PagedReport(std::move(content), pageSetup));
    report->layOut(progress, done, layoutTotal);
    return report;
}

std::unique_ptr<PagedReport> PagedReport::laidOutAgain(const QPageLayout& pageSetup, ReportProgress* progress) const
{
    std::unique_ptr<PagedReport> report(new PagedReport(content_, pageSetup));
    if (progress) {
        progress->describe({ReportStep::Paging, 0, content_->widths.rowsMeasured()});
        progress->advance(0, content_->lines.count());
    }
    report->layOut(progress, 0, content_->lines.count());
    return report;
}

PagedReport::PagedReport(std::shared_ptr<const Content> content, const QPageLayout& pageSetup)
    : content_(std::move(content)), pages_(std::make_unique<Pages>(*content_, pageSetup))
{
}

PagedReport::~PagedReport() = default;

void PagedReport::layOut(ReportProgress* progress, qint64 done, qint64 total)
{
    Pages& pages = *pages_;
    PageLayout layout(pages.style, pages.text, nullptr, 0);
    std::optional<PageLayout> before;
    qint64 number = 0;
    const auto placed = [&](qint64 line) {
        for (int page = int(pages.starts.size()) + 1; page <= layout.pagesStarted(); ++page)
            pages.starts.push_back({line, *before});
    };
    content_->lines.read(0, [&](const ReportLines::Line& line) {
        before.emplace(layout);
        feed(layout, line);
        placed(number++);
        if (progress) {
            progress->describe({ReportStep::Paging, layout.rowsSeen(), content_->widths.rowsMeasured()});
            progress->advance(++done, total);
        }
        return true;
    });
    before.emplace(layout);
    layout.finish();
    placed(number);
}

const QPageLayout& PagedReport::pageSetup() const
{
    return pages_->pageSetup;
}

int PagedReport::pageCount() const
{
    return int(pages_->starts.size());
}

QString PagedReport::title() const
{
    return content_->title;
}

void PagedReport::paintPage(int page, QPainter& painter) const
{
    if (page < 1 || page > pageCount())
        return;
    const Pages::Start& start = pages_->starts[std::size_t(page - 1)];
    painter.save();
    painter.translate(pageSetup().paintRectPixels(unitsPerInch).topLeft());
    PageLayout layout(start.before);
    layout.setPageTarget([&](int started) { return started == page ? &painter : nullptr; }, pageCount());
    bool pageEnded = false;
    content_->lines.read(start.line, [&](const ReportLines::Line& line) {
        feed(layout, line);
        pageEnded = layout.pagesStarted() > page;
        return !pageEnded;
    });
    if (!pageEnded)
        layout.finish();
    painter.restore();
}

bool PagedReport::paintAll(QPagedPaintDevice& device, ReportProgress* progress) const
{
    // Fonts take their size from the device they are painted on: it must work at the
    // layout's resolution.
    if (device.logicalDpiX() != unitsPerInch || device.logicalDpiY() != unitsPerInch)
        return false;
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    PageLayout layout(pages_->starts.empty() ? PageLayout(pages_->style, pages_->text, nullptr, 0)
                                             : pages_->starts.front().before);
    layout.setPageTarget(
        [&](int page) {
            if (page > 1)
                device.newPage();
            return &painter;
        },
        pageCount());
    // The first page starts at a later line when the lines before it wait for it (a heading
    // kept with its row): the layout copied there holds them.
    const qint64 lines = content_->lines.count();
    qint64 done = pages_->starts.empty() ? lines : pages_->starts.front().line;
    try {
        if (progress) {
            progress->describe({ReportStep::Painting, 1, pageCount()});
            progress->advance(done, lines);
        }
        content_->lines.read(done, [&](const ReportLines::Line& line) {
            feed(layout, line);
            if (progress) {
                progress->describe({ReportStep::Painting, std::max(1, layout.pagesStarted()), pageCount()});
                progress->advance(++done, lines);
            }
            return true;
        });
        layout.finish();
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
    return true;
}

}  // namespace reports
