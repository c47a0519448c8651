#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <list>

namespace reports {
class PagedReport;
}

namespace shell {

// The pages of a laid-out report one under another, as paper on a grey desk. Only the pages
// on screen are painted, when they come into view, into a small cache of page pictures at
// the zoom in force (a few dozen megabytes at most), so a report of any length costs the
// same here.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);

    // The report shown (not owned; null: nothing); the page in view stays where it can.
    void setReport(const reports::PagedReport* report);

    // 1: the paper at its real size on this screen.
    qreal zoom() const { return zoom_; }
    void setZoom(qreal zoom);
    // The zoom that keeps following the view's width or the whole page as the view resizes.
    void fitWidth();
    void fitPage();

    int currentPage() const { return currentPage_; }
    // Scrolls page `page` (from 1) to the top of the view.
    void showPage(int page);

    qsizetype cachedBytes() const;
    int cachedPages() const { return int(cache_.size()); }
    static constexpr qsizetype cacheBudget = 64 * 1024 * 1024;

signals:
    void currentPageChanged(int page);
    void zoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Fit { None, Width, Page };
    // Screen pixels per layout unit.
    qreal scale() const;
    QSize pageSize() const;
    int pageTop(int page) const;
    void applyFit();
    void updateScrollBars();
    void updateCurrentPage();
    const QImage& pageImage(int page);

    const reports::PagedReport* report_ = nullptr;
    qreal zoom_ = 1;
    Fit fit_ = Fit::Width;
    int currentPage_ = 0;
    struct CachedPage {
        int page;
        QImage image;
    };
    std::list<CachedPage> cache_;  // the most recently shown first
};

}  // namespace shell
