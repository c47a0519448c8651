#pragma once

#include "reports/ColumnWidths.h"
#include "reports/PageStyle.h"
#include "reports/ReportPrinter.h"

#include <functional>

class QPainter;

namespace reports {

// What every page repeats.
struct PageText {
    QString title;
    ReportHeader header;
    const ColumnWidths& columns;
};

// Places a report's lines on pages, one after another, starting a page when the next line
// does not fit; a group heading goes to the next page rather than stand alone at the bottom.
// With a painter it also paints them; without one it only counts the pages, by the same
// decisions, so the count is the one the painted pages show.
//
// A copy holds the whole state of the layout: a copy taken before the line that starts a page
// and given the same lines again makes that page exactly as the first run made it. So the
// preview keeps one copy per page and paints any page on its own (setPageTarget).
class PageLayout {
public:
    PageLayout(const PageStyle& style, const PageText& text, QPainter* painter, int pageCount);

    // From now on each page as it starts asks `target` for the painter of its number (null:
    // that page is only counted); the target turns the device's page itself. `pageCount`
    // is the M of «Стр. N из M».
    using PageTarget = std::function<QPainter*(int page)>;
    void setPageTarget(PageTarget target, int pageCount);
    // The pages started so far.
    int page() const { return page_; }

    void heading(const QString& text);
    void row(const QStringList& cells);
    void note(const QString& text);
    // Ends the report (with «Нет данных» when it had no rows); returns the page count.
    int finish();

private:
    void place(qreal height, qreal keepWithNext);
    void startPage();
    qreal rowHeight(const QStringList& cells, const QFont& font, const float* widths) const;
    void paintRow(const QStringList& cells, const QFont& font, qreal height, const float* widths);
    void paintRule(qreal y, qreal width);

    const PageStyle& style_;
    const PageText& text_;
    QPainter* painter_;
    PageTarget target_;
    int pageCount_;
    int page_ = 0;
    bool anyRow_ = false;
    qint64 rows_ = 0;  // rows placed so far
    qreal y_ = 0;
    qreal bodyTop_ = 0, bodyBottom_ = 0, tableWidth_ = 0, headingsHeight_ = 0;
};

}  // namespace reports
