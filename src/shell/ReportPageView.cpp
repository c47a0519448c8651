/*
 * Shows a report as a column of pages on a grey desk, at a zoom set directly or derived from the
 * viewport's size. Report and zoom give the page size, the page size gives the scroll ranges, and
 * the scroll position gives the current page, so changes are applied in that order. Painting takes
 * the visible pages from a cache of rendered images, which is emptied when the zoom or the report
 * changes.
 */
#include "shell/ReportPageView.h"

#include "reports/PagedReport.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace shell {

namespace {

constexpr int gap = 12;  // pixels around and between the pages
const QColor desk(140, 140, 140);

}  // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ReportPages"));
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

void ReportPageView::setReport(const reports::PagedReport* report)
{
    const int page = currentPage_;
    report_ = report;
    cache_.clear();
    applyFit();
    updateScrollBars();
    // Zero matches no page, so the page is announced even when its number is the same as in the
    // previous report.
    currentPage_ = 0;
    showPage(std::max(1, page));
    viewport()->update();
}

qreal ReportPageView::scale() const
{
    return zoom_ * logicalDpiX() / reports::PagedReport::unitsPerInch;
}

QSize ReportPageView::pageSize() const
{
    if (!report_)
        return {};
    const QSize units = report_->pageSetup().fullRectPixels(reports::PagedReport::unitsPerInch).size();
    return (QSizeF(units) * scale()).toSize();
}

int ReportPageView::pageTop(int page) const
{
    return gap + (page - 1) * (pageSize().height() + gap);
}

void ReportPageView::setZoom(qreal zoom)
{
    // Cleared before the early return, so a zoom set directly ends the fitting even when its value
    // is the current one.
    fit_ = Fit::None;
    zoom = std::clamp(zoom, 0.1, 4.0);
    if (zoom == zoom_)
        return;
    // A new scroll range can move the position and, through scrollContentsBy(), currentPage_, so
    // the page is noted first.
    const int page = currentPage_;
    zoom_ = zoom;
    cache_.clear();
    updateScrollBars();
    showPage(page);
    viewport()->update();
    emit zoomChanged(zoom_);
}

void ReportPageView::fitWidth()
{
    fit_ = Fit::Width;
    applyFit();
}

void ReportPageView::fitPage()
{
    fit_ = Fit::Page;
    applyFit();
}

void ReportPageView::applyFit()
{
    if (!report_ || fit_ == Fit::None)
        return;
    const QSizeF inches = report_->pageSetup().fullRectPoints().size() / 72.0;
    const QSizeF atOne = inches * qreal(logicalDpiX());
    const QSize room = viewport()->size() - QSize(2 * gap, 2 * gap);
    // Letter paper is 612 points or 8.5 inches wide, 816 pixels at 96 dpi; a viewport 840 wide
    // leaves 816 between the gaps, so the zoom is 1.
    qreal zoom = room.width() / atOne.width();
    if (fit_ == Fit::Page)
        zoom = std::min(zoom, room.height() / atOne.height());
    // setZoom() resets fit_ to None, so the mode is put back afterwards for the next resize.
    const Fit fit = fit_;
    setZoom(std::max(zoom, 0.1));
    fit_ = fit;
}

void ReportPageView::updateScrollBars()
{
    const int pages = report_ ? report_->pageCount() : 0;
    const QSize page = pageSize();
    // Three pages 1000 pixels high need 3 * 1012 + 12 = 3048; 64 bits keep a long report from
    // overflowing before the clamp.
    const qint64 height = qint64(pages) * (page.height() + gap) + gap;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(20, page.height() / 20));
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * gap - viewport()->width()));
}

void ReportPageView::showPage(int page)
{
    if (!report_ || report_->pageCount() == 0)
        return;
    page = std::clamp(page, 1, report_->pageCount());
    verticalScrollBar()->setValue(pageTop(page) - gap);
    // At the end of the scroll range the page asked for may not reach the top.
    if (currentPage_ != page) {
        // Ten pages 100 high in a view 600 high scroll to 532 at most: asked for page 9 (at 896),
        // the scrolling above can report page 7, and this sets 9.
        currentPage_ = page;
        emit currentPageChanged(page);
    }
}

void ReportPageView::updateCurrentPage()
{
    if (!report_ || report_->pageCount() == 0)
        return;
    // The page under the upper third of the view.
    const int y = verticalScrollBar()->value() + viewport()->height() / 3;
    const int page = std::clamp(y / (pageSize().height() + gap) + 1, 1, report_->pageCount());
    if (page != currentPage_) {
        currentPage_ = page;
        emit currentPageChanged(page);
    }
}

void ReportPageView::scrollContentsBy(int, int)
{
    updateCurrentPage();
    viewport()->update();
}

void ReportPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = currentPage_;
    applyFit();
    updateScrollBars();
    if (page > 0)
        showPage(page);
}

// Needs a report to be set. The reference holds until the entry is evicted or the cache cleared.
const QImage& ReportPageView::pageImage(int page)
{
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->page == page) {
            // Moves the entry to the front without copying its image, so the back holds the page
            // unused for longest.
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().image;
        }
    }
    QImage image(pageSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Fonts sized as on paper: the image counts as dense as the layout, the painter scales.
    const int dotsPerMetre = qRound(reports::PagedReport::unitsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale(), scale());
    report_->paintPage(page, painter);
    painter.end();
    cache_.push_front({page, std::move(image)});
    // The pages on screen stay; the oldest others go once the cache is over its budget.
    while (cache_.size() > 1 && cachedBytes() > cacheBudget)
        cache_.pop_back();
    return cache_.front().image;
}

qsizetype ReportPageView::cachedBytes() const
{
    qsizetype bytes = 0;
    for (const CachedPage& cached : cache_)
        bytes += cached.image.sizeInBytes();
    return bytes;
}

void ReportPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), desk);
    if (!report_ || report_->pageCount() == 0)
        return;
    const QSize page = pageSize();
    const int top = verticalScrollBar()->value();
    const int left = std::max(gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // Skips the pages above the view by division: at top 1100 with pages 1000 high, 1088 / 1012 +
    // 1 gives page 2.
    const int first = std::max(1, (top - gap) / (page.height() + gap) + 1);
    for (int n = first; n <= report_->pageCount(); ++n) {
        const int y = pageTop(n) - top;
        if (y >= viewport()->height())
            break;
        const QRect box(QPoint(left, y), page);
        // Tested before pageImage(), so a page outside the area to repaint is not rendered.
        if (!box.intersects(event->rect()))
            continue;
        painter.fillRect(box.translated(3, 3), QColor(90, 90, 90));
        painter.drawImage(box.topLeft(), pageImage(n));
    }
}

}  // namespace shell
