#pragma once

#include "reports/ColumnWidths.h"
#include "reports/PageStyle.h"
#include "reports/ReportPrinter.h"

#include <functional>
#include <optional>

class QPainter;

namespace reports {

// What every page repeats.
struct PageText {
    QString title;
    ReportHeader header;
    const ColumnWidths& columns;
};

// Places a report's lines on pages, one after another, starting a page when the next line
// does not fit. A group heading goes to the next page with its first row, however many
// lines that row takes, rather than stand alone at the bottom; a page that goes on with a
// group starts with «GROUP (продолжение)»; the notes after the rows (totals) stay together,
// with the last row above them. To decide so, a heading, the last row and the notes wait
// until the line after them comes.
// With a painter it also paints them; without one it only counts the pages, by the same
// decisions, so the count is the one the painted pages show.
//
// A copy holds the whole state of the layout (what waits included): a copy taken before the
// line that starts a page and given the same lines again makes that page exactly as the first
// run made it. So the preview keeps one copy per page and paints any page on its own.
class PageLayout {
public:
    PageLayout(const PageStyle& style, const PageText& text, QPainter* painter, int pageCount);

    // From now on each page as it starts asks `target` for the painter of its number (null:
    // that page is only counted); the target turns the device's page itself. `pageCount`
    // is the M of «Стр. N из M».
    using PageTarget = std::function<QPainter*(int page)>;
    void setPageTarget(PageTarget target, int pageCount);

    void heading(const QString& text);
    void row(const QStringList& cells);
    void note(const QString& text);
    // Ends the report (with «Нет данных» when it had no rows); returns the page count.
    int finish();

    // For the progress: the pages begun and the rows given so far.
    int pagesStarted() const { return page_; }
    qint64 rowsSeen() const { return rows_; }

private:
    struct Row {
        QStringList cells;
        const float* widths;  // measured one-line widths, or null
        qreal height;
    };
    // Places what waits: the heading and the row (kept with `keepWithNext` more), then the notes.
    void flush();
    void placeRow(const Row& row, qreal keepWithNext);
    void placeHeading(const QString& text, qreal keepWithNext);
    void placeNotes();
    // Starts a new page when `height` and what must stay with it do not fit; a row that
    // starts one repeats its group's heading first.
    void place(qreal height, qreal keepWithNext, bool isRow = false);
    void startPage();
    qreal headingHeight(const QString& text) const;
    qreal notesHeight() const;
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
    qint64 rows_ = 0;  // rows seen so far
    std::optional<QString> waitingHeading_;
    std::optional<Row> waitingRow_;
    QStringList waitingNotes_;
    QString group_;  // the heading the rows being placed belong to
    qreal y_ = 0;
    qreal pageTop_ = 0;  // where the page's first line went
    qreal bodyTop_ = 0, bodyBottom_ = 0, tableWidth_ = 0, headingsHeight_ = 0;
    qreal letterheadHeight_ = 0;  // the pharmacy's lines above the title
};

}  // namespace reports
