#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;
class QString;

namespace reports {

// Fonts and measures of a report's pages, in the device's units.
class PageStyle {
public:
    explicit PageStyle(QPaintDevice& device);

    QPaintDevice& device() const { return device_; }
    qreal pageWidth() const;
    qreal pageHeight() const;
    qreal millimetres(qreal mm) const;

    QFont body, bold, groupHeading, title, small;
    qreal cellPadding;

    qreal width(const QFont& font, const QString& text) const;
    qreal lineHeight(const QFont& font) const;
    qreal ascent(const QFont& font) const;

    // The height `text` takes in `width`, wrapped at word boundaries, or anywhere inside a
    // word wider than the width, so nothing is cut. `natural` is its one-line width when
    // known (measuring costs more than anything else in a report), else negative.
    qreal wrappedHeight(const QFont& font, const QString& text, qreal width, qreal natural = -1) const;
    // Draws it so, left-aligned or right-aligned, from the top left corner of its box.
    void drawWrapped(QPainter& painter, const QFont& font, const QString& text, qreal x, qreal y, qreal width,
                     bool alignRight, qreal natural = -1) const;

private:
    // Metrics of the five fonts above, made once (the fonts are always these members).
    const QFontMetricsF& metrics(const QFont& font) const;

    QPaintDevice& device_;
    std::vector<std::pair<const QFont*, QFontMetricsF>> metrics_;
};

}  // namespace reports
