/*
 * Holds the report's fonts and measures and draws text for one paint device. Text that fits its
 * width is handled as a single line through the font metrics, and only wider text goes through the
 * slower QTextLayout. wrappedHeight() and drawWrapped() choose between the two by the same test,
 * so the height reserved for a text matches what is drawn.
 */
#include "reports/PageStyle.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace reports {

namespace {

QFont reportFont(qreal points, bool bold)
{
    // Arial's metric twin; fontconfig substitutes where it is not installed, and glyphs
    // it lacks (the rouble sign) come from another font.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A column is as wide as its widest text: that text fits, whatever the rounding of the sums.
constexpr qreal fitTolerance = 0.01;

// Lays the text out in lines of the width; the layout draws them or tells their height.
void layOut(QTextLayout& layout, qreal width, bool alignRight)
{
    QTextOption option(alignRight ? Qt::AlignRight : Qt::AlignLeft);
    // Breaks between words where possible; a single word wider than the column is broken inside
    // instead of running into the next column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

}  // namespace

PageStyle::PageStyle(QPaintDevice& device)
    : body(reportFont(9, false)),
      bold(reportFont(9, true)),
      groupHeading(reportFont(10.5, true)),
      title(reportFont(15, true)),
      small(reportFont(8, false)),
      device_(device)
{
    cellPadding = millimetres(1.0);
    for (const QFont* font : {&body, &bold, &groupHeading, &title, &small})
        metrics_.emplace_back(font, QFontMetricsF(*font, &device_));
}

// Fonts are recognised by address, not by value. Callers must pass one of this object's own five
// fonts; an equal copy would match nothing and reach the unreachable end.
const QFontMetricsF& PageStyle::metrics(const QFont& font) const
{
    for (const auto& [known, fontMetrics] : metrics_) {
        if (known == &font)
            return fontMetrics;
    }
    Q_UNREACHABLE();
}

qreal PageStyle::pageWidth() const
{
    return device_.width();
}

qreal PageStyle::pageHeight() const
{
    return device_.height();
}

qreal PageStyle::millimetres(qreal mm) const
{
    // An inch is 25.4 mm, so at 254 dots per inch 3 mm come to 30 device units.
    return mm * device_.logicalDpiY() / 25.4;
}

qreal PageStyle::width(const QFont& font, const QString& text) const
{
    return metrics(font).horizontalAdvance(text);
}

qreal PageStyle::lineHeight(const QFont& font) const
{
    return metrics(font).height();
}

qreal PageStyle::ascent(const QFont& font) const
{
    return metrics(font).ascent();
}

qreal PageStyle::wrappedHeight(const QFont& font, const QString& text, qreal width, qreal natural) const
{
    if (natural < 0)
        natural = this->width(font, text);
    // A text of 120.004 in a column of 120 still counts as one line, so rounding does not wrap the
    // very text that set the column's width.
    if (natural <= width + fitTolerance)
        return lineHeight(font);
    QTextLayout layout(text, font, &device_);
    layOut(layout, width, false);
    return layout.boundingRect().height();
}

void PageStyle::drawWrapped(QPainter& painter, const QFont& font, const QString& text, qreal x, qreal y, qreal width,
                            bool alignRight, qreal natural) const
{
    if (natural < 0)
        natural = this->width(font, text);
    if (natural <= width + fitTolerance) {
        painter.setFont(font);
        // drawText() wants the baseline, hence the ascent added to the top. Right-aligned text of
        // width 30 in a box of 100 at x = 10 starts at 80 and ends at 110.
        painter.drawText(QPointF(alignRight ? x + width - natural : x, y + ascent(font)), text);
        return;
    }
    QTextLayout layout(text, font, &device_);
    layOut(layout, width, alignRight);
    layout.draw(&painter, QPointF(x, y));
}

}  // namespace reports
