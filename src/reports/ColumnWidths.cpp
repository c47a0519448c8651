#include "reports/ColumnWidths.h"

#include "reports/PageStyle.h"

#include <algorithm>
#include <numeric>

namespace reports {

ColumnWidths::ColumnWidths(const PageStyle& style, QList<ReportColumn> columns)
    : style_(style), columns_(std::move(columns))
{
    for (const ReportColumn& column : columns_) {
        natural_.push_back(style_.width(style_.bold, column.heading));
        qreal widestWord = 0;
        for (const QString& word : column.heading.split(u' ', Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, style_.width(style_.bold, word));
        minimum_.push_back(widestWord);
    }
}

void ColumnWidths::measureRow(const QStringList& cells)
{
    const int n = std::min(count(), int(cells.size()));
    for (int i = 0; i < count(); ++i) {
        const auto at = std::size_t(i);
        const qreal width = i < n ? style_.width(style_.body, cells[i]) : 0;
        cellWidths_.push_back(float(width));
        natural_[at] = std::max(natural_[at], width);
        // The widest word, so a column is not made so narrow that words break; a cell no
        // wider than the widest word so far cannot hold a wider one.
        if (width > minimum_[at] && columns_[i].wraps())
            minimum_[at] = std::max(minimum_[at], widestWord(cells[i], width));
    }
}

qreal ColumnWidths::widestWord(const QString& text, qreal width) const
{
    if (!text.contains(u' '))
        return width;
    qreal widest = 0;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, style_.width(style_.body, word));
    return widest;
}

void ColumnWidths::fitInto(qreal pageWidth)
{
    const qreal padding = 2 * style_.cellPadding;
    widths_.assign(std::size_t(count()), 0);
    std::vector<std::size_t> text;
    qreal needed = 0;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        widths_[i] = natural_[i] + padding;
        needed += widths_[i];
        if (columns_[qsizetype(i)].wraps())
            text.push_back(i);
    }
    if (text.empty())
        return;
    if (needed <= pageWidth) {
        // Room to spare: the text columns grow in proportion, so the table fills the width.
        qreal textNeeded = 0;
        for (std::size_t i : text)
            textNeeded += widths_[i];
        const qreal grow = (pageWidth - needed) / textNeeded;
        for (std::size_t i : text)
            widths_[i] += widths_[i] * grow;
        return;
    }
    qreal room = pageWidth;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        if (!columns_[qsizetype(i)].wraps())
            room -= widths_[i];
    }
    // Each text column first gets room for its widest word, so that words wrap whole. When
    // even that does not fit, the widest words give way, all down to one width (the least
    // breaking there can be), and only words wider than that break.
    std::vector<qreal> least(widths_.size(), 0);
    for (std::size_t i : text)
        least[i] = minimum_[i] + padding;
    std::vector<std::size_t> byLeast = text;
    std::sort(byLeast.begin(), byLeast.end(), [&](std::size_t a, std::size_t b) { return least[a] < least[b]; });
    qreal leastTotal = 0;
    for (std::size_t k = 0; k < byLeast.size(); ++k) {
        const std::size_t i = byLeast[k];
        const qreal level = std::max(padding, (room - leastTotal) / qreal(byLeast.size() - k));
        least[i] = std::min(least[i], level);
        leastTotal += least[i];
    }
    room -= leastTotal;
    // Then what is left is shared, narrowest want first: a column wanting less than an equal
    // share takes what it wants, the others split the rest equally.
    std::sort(text.begin(), text.end(),
              [&](std::size_t a, std::size_t b) { return widths_[a] - least[a] < widths_[b] - least[b]; });
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::size_t i = text[k];
        const qreal share = std::max<qreal>(0, room / qreal(text.size() - k));
        const qreal want = std::max<qreal>(0, widths_[i] - least[i]);
        widths_[i] = least[i] + std::min(want, share);
        room -= std::min(want, share);
    }
}

qreal ColumnWidths::textWidth(int column) const
{
    return width(column) - 2 * style_.cellPadding;
}

qreal ColumnWidths::left(int column) const
{
    return std::accumulate(widths_.begin(), widths_.begin() + column, qreal(0));
}

}  // namespace reports
