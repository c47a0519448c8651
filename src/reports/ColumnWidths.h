#pragma once

#include "reports/ReportSource.h"

#include <algorithm>
#include <vector>

namespace reports {

class PageStyle;

// The widths of a report's columns: each as wide as its widest text (heading included),
// and, when together they are wider than the page, the text columns share what the one-line
// columns leave: each at least as wide as its widest word, a narrow one keeping its width and
// the wide ones an equal share of the rest. Only when the widest words of all columns cannot
// fit side by side are the widest of them broken, at the one width that breaks the fewest.
class ColumnWidths {
public:
    ColumnWidths(const PageStyle& style, QList<ReportColumn> columns);

    // Measures the next row; its cells' widths are kept for the later passes, which see
    // the same rows in the same order.
    void measureRow(const QStringList& cells);
    // The one-line widths of the cells of row `row` (counted from 0 in the order measured).
    const float* cellWidths(qint64 row) const { return &cellWidths_[std::size_t(row) * std::size_t(count())]; }
    qint64 rowsMeasured() const { return qint64(cellWidths_.size()) / std::max(1, count()); }
    void fitInto(qreal pageWidth);

    const QList<ReportColumn>& columns() const { return columns_; }
    int count() const { return int(columns_.size()); }
    // Valid after fitInto: the column's box and the room for its text inside.
    qreal width(int column) const { return widths_[std::size_t(column)]; }
    qreal textWidth(int column) const;
    qreal left(int column) const;

private:
    qreal widestWord(const QString& text, qreal width) const;

    const PageStyle& style_;
    QList<ReportColumn> columns_;
    std::vector<qreal> natural_;   // widest text so far
    std::vector<qreal> minimum_;   // the widest word of the heading and the texts
    std::vector<qreal> widths_;
    std::vector<float> cellWidths_;  // count() per row
};

}  // namespace reports
