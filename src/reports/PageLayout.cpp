/*
 * Stacks a report's lines from top to bottom, holding back a heading, the latest row and the notes
 * until it is known what must stay together. Released lines go through place, which may begin a
 * page, are painted at y_ if there is a painter, and then move y_ down by their height. Page
 * breaks depend on heights and not on the painter, so counting and painting runs break alike.
 * finish must come last, since it releases what still waits.
 */
#include "reports/PageLayout.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <utility>

namespace reports {

namespace {

const QColor ruleColour(150, 150, 150);
const QColor headingsBackground(230, 230, 230);

}  // namespace

// The columns must already be fitted to the page, because their edges and text widths are read
// here. Style and text are held by reference and must outlive this layout and its copies.
PageLayout::PageLayout(const PageStyle& style, const PageText& text, QPainter* painter, int pageCount)
    : style_(style), text_(text), painter_(painter), pageCount_(pageCount)
{
    const ColumnWidths& columns = text_.columns;
    tableWidth_ = columns.left(columns.count());
    QStringList headings;
    for (const ReportColumn& column : columns.columns())
        headings.append(column.heading);
    headingsHeight_ = rowHeight(headings, style_.bold, nullptr);
    if (!text_.header.pharmacy.isEmpty())
        letterheadHeight_ += style_.lineHeight(style_.groupHeading);
    if (!text_.header.address.isEmpty())
        letterheadHeight_ += style_.lineHeight(style_.small);
    if (letterheadHeight_ > 0)
        letterheadHeight_ += style_.millimetres(2);
    bodyTop_ = letterheadHeight_ + style_.lineHeight(style_.title) + style_.lineHeight(style_.small) +
               style_.millimetres(3) + headingsHeight_;
    bodyBottom_ = style_.pageHeight() - style_.lineHeight(style_.small) - style_.millimetres(3);
}

qreal PageLayout::rowHeight(const QStringList& cells, const QFont& font, const float* widths) const
{
    qreal height = style_.lineHeight(font);
    const ColumnWidths& columns = text_.columns;
    const int n = std::min(columns.count(), int(cells.size()));
    // The tallest cell decides: with a line height of 100, one cell wrapped to 300 and a padding
    // of 10, the row is 320 high. Without known widths, -1 tells the style that the one-line width
    // is unknown.
    for (int i = 0; i < n; ++i)
        height = std::max(height, style_.wrappedHeight(font, cells[i], columns.textWidth(i), widths ? widths[i] : -1));
    return height + 2 * style_.cellPadding;
}

void PageLayout::place(qreal height, qreal keepWithNext, bool isRow)
{
    // page_ is 0 before the first line, so that line opens page 1. With bodyBottom_ 6000, y_ 5700,
    // height 200 and keepWithNext 150 the sum is 6050, so the row moves to a new page although it
    // would fit alone.
    if (page_ > 0 && (y_ + height + keepWithNext <= bodyBottom_ || y_ <= pageTop_))
        return;
    // The fit is not tested again after this, so a line taller than the body is still placed, on a
    // fresh page.
    startPage();
    if (isRow && !group_.isEmpty()) {
        const QString continued = group_ + QStringLiteral(" (продолжение)");
        if (painter_)
            style_.drawWrapped(*painter_, style_.groupHeading, continued, 0, y_ + style_.millimetres(2), tableWidth_, false);
        y_ += headingHeight(continued);
    }
    pageTop_ = y_;
}

void PageLayout::setPageTarget(PageTarget target, int pageCount)
{
    target_ = std::move(target);
    pageCount_ = pageCount;
    // Nothing is painted until the next page starts and asks the target; lines that still go on
    // the page already begun only move y_.
    painter_ = nullptr;
}

void PageLayout::startPage()
{
    ++page_;
    y_ = bodyTop_;
    // The target is asked again for each page, and a null answer stops painting until a later page
    // gets a painter. Without a target the page is turned here, which requires the style's device
    // to be a QPagedPaintDevice.
    if (target_)
        painter_ = target_(page_);
    else if (painter_ && page_ > 1)
        static_cast<QPagedPaintDevice&>(style_.device()).newPage();
    if (!painter_)
        return;
    QPainter& p = *painter_;
    p.setPen(Qt::black);
    const qreal width = style_.pageWidth();

    // The pharmacy and its address, when set.
    qreal top = 0;
    if (!text_.header.pharmacy.isEmpty()) {
        p.setFont(style_.groupHeading);
        p.drawText(QPointF(0, style_.ascent(style_.groupHeading)), text_.header.pharmacy);
        top += style_.lineHeight(style_.groupHeading);
    }
    if (!text_.header.address.isEmpty()) {
        p.setFont(style_.small);
        p.drawText(QPointF(0, top + style_.ascent(style_.small)), text_.header.address);
    }

    // Title; below it the alias on the left and the time the report was made on the right.
    p.setFont(style_.title);
    p.drawText(QPointF(0, letterheadHeight_ + style_.ascent(style_.title)), text_.title);
    const qreal infoTop = letterheadHeight_ + style_.lineHeight(style_.title);
    const QString alias = QStringLiteral("Алиас: ") + text_.header.alias;
    const QString madeAt =
        QStringLiteral("Составлен: ") + QLocale(QLocale::Russian).toString(text_.header.madeAt, QStringLiteral("dd.MM.yyyy HH:mm"));
    p.setFont(style_.small);
    const qreal infoBaseline = infoTop + style_.ascent(style_.small);
    p.drawText(QPointF(0, infoBaseline), alias);
    p.drawText(QPointF(width - style_.width(style_.small, madeAt), infoBaseline), madeAt);

    // The column headings, repeated on every page.
    QStringList headings;
    for (const ReportColumn& column : text_.columns.columns())
        headings.append(column.heading);
    const qreal headingsTop = bodyTop_ - headingsHeight_;
    p.fillRect(QRectF(0, headingsTop, tableWidth_, headingsHeight_), headingsBackground);
    // paintRow takes its top edge from y_, so y_ points at the headings for this call and returns
    // to the body's start afterwards.
    y_ = headingsTop;
    paintRow(headings, style_.bold, headingsHeight_, nullptr);
    y_ = bodyTop_;
    paintRule(headingsTop, tableWidth_);

    // The page number.
    const QString number = QStringLiteral("Стр. %1 из %2").arg(page_).arg(pageCount_);
    p.setFont(style_.small);
    p.drawText(QPointF((width - style_.width(style_.small, number)) / 2,
                       style_.pageHeight() - style_.lineHeight(style_.small) + style_.ascent(style_.small)),
               number);
}

void PageLayout::paintRow(const QStringList& cells, const QFont& font, qreal height, const float* widths)
{
    const ColumnWidths& columns = text_.columns;
    const int n = std::min(columns.count(), int(cells.size()));
    for (int i = 0; i < n; ++i) {
        style_.drawWrapped(*painter_, font, cells[i], columns.left(i) + style_.cellPadding, y_ + style_.cellPadding,
                           columns.textWidth(i), columns.columns()[i].alignRight(), widths ? widths[i] : -1);
    }
    paintRule(y_ + height, tableWidth_);
}

void PageLayout::paintRule(qreal y, qreal width)
{
    painter_->save();
    painter_->setPen(QPen(ruleColour, style_.millimetres(0.15)));
    painter_->drawLine(QPointF(0, y), QPointF(width, y));
    painter_->restore();
}

qreal PageLayout::headingHeight(const QString& text) const
{
    // The 2 mm above the text match the offset used where headings are drawn; change both
    // together, or the text leaves the space counted for it.
    return style_.millimetres(2) + style_.wrappedHeight(style_.groupHeading, text, tableWidth_) + style_.cellPadding;
}

qreal PageLayout::notesHeight() const
{
    qreal height = 0;
    for (const QString& text : waitingNotes_)
        height += style_.wrappedHeight(style_.bold, text, tableWidth_) + style_.cellPadding;
    return height;
}

void PageLayout::heading(const QString& text)
{
    flush();
    waitingHeading_ = text;
}

void PageLayout::row(const QStringList& cells)
{
    anyRow_ = true;
    // Notes that follow the waiting row should share its page, so flush places them together;
    // otherwise that row has nothing more to keep with it. If neither notes nor a row wait, a
    // waiting heading stays for this row.
    if (!waitingNotes_.isEmpty())
        flush();
    else if (waitingRow_)
        placeRow(*std::exchange(waitingRow_, std::nullopt), 0);
    // The widths measured in the first pass, while this pass sees the same rows.
    const float* widths = rows_ < text_.columns.rowsMeasured() ? text_.columns.cellWidths(rows_) : nullptr;
    ++rows_;
    waitingRow_ = Row{cells, widths, rowHeight(cells, style_.body, widths)};
}

void PageLayout::note(const QString& text)
{
    waitingNotes_.append(text);
}

void PageLayout::flush()
{
    const qreal notes = notesHeight();
    // placeRow brings the waiting heading along, so a heading is placed by itself only when no row
    // followed it. The exchange empties the slot first, so the same line is not placed twice.
    if (waitingRow_)
        placeRow(*std::exchange(waitingRow_, std::nullopt), notes);
    else if (waitingHeading_)
        placeHeading(*std::exchange(waitingHeading_, std::nullopt), notes);
    placeNotes();
}

void PageLayout::placeRow(const Row& row, qreal keepWithNext)
{
    // The heading asks for the row's and the notes' room as well, so when they do not all fit
    // below it, the heading moves to the new page with them.
    if (waitingHeading_)
        placeHeading(*std::exchange(waitingHeading_, std::nullopt), row.height + keepWithNext);
    place(row.height, keepWithNext, true);
    if (painter_)
        paintRow(row.cells, style_.body, row.height, row.widths);
    y_ += row.height;
}

void PageLayout::placeHeading(const QString& text, qreal keepWithNext)
{
    group_.clear();  // a page this heading starts does not go on with the group before
    const qreal height = headingHeight(text);
    place(height, keepWithNext);
    if (painter_)
        style_.drawWrapped(*painter_, style_.groupHeading, text, 0, y_ + style_.millimetres(2), tableWidth_, false);
    y_ += height;
    group_ = text;
}

void PageLayout::placeNotes()
{
    if (waitingNotes_.isEmpty())
        return;
    group_.clear();  // the totals belong to the whole report
    place(notesHeight(), 0);
    for (const QString& text : std::exchange(waitingNotes_, {})) {
        const qreal height = style_.wrappedHeight(style_.bold, text, tableWidth_) + style_.cellPadding;
        if (painter_)
            style_.drawWrapped(*painter_, style_.bold, text, 0, y_ + style_.cellPadding, tableWidth_, false);
        y_ += height;
    }
}

int PageLayout::finish()
{
    flush();
    // Headings and notes do not set anyRow_, so a report with only those gets this line too. Even
    // an empty report thus starts a page, and the count returned is at least 1.
    if (!anyRow_) {
        const qreal height = style_.lineHeight(style_.body) + 2 * style_.cellPadding;
        place(height, 0);
        if (painter_)
            style_.drawWrapped(*painter_, style_.body, QStringLiteral("Нет данных"), style_.cellPadding,
                               y_ + style_.cellPadding, tableWidth_, false);
        y_ += height;
    }
    return page_;
}

}  // namespace reports
