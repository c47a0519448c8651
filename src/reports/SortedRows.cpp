#include "reports/SortedRows.h"

#include "engine/dataset/Collation.h"

#include <algorithm>
#include <bit>

namespace reports {

namespace {

// Cells longer than a length unit can say are cut there: table texts are at most a few
// hundred characters, so this never happens to real data.
constexpr qsizetype maxCell = 0xFFFF;

}  // namespace

void SortedRows::add(quint32 group, const QStringList& cells)
{
    Entry entry{quint64(texts_.size()), group, quint32(cells.size()), {}};
    const QString key = engine::sortKey(cells.value(sortCell_), true);
    std::copy_n(key.utf16(), std::min<std::size_t>(prefixLength, std::size_t(key.size())), entry.keyPrefix.begin());
    entries_.push_back(entry);
    for (const QString& text : cells) {
        const qsizetype length = std::min(text.size(), maxCell);
        texts_.append(QChar(char16_t(length)));
        texts_.append(QStringView(text).left(length));
    }
}

QString SortedRows::cell(const Entry& entry, int index) const
{
    qsizetype at = qsizetype(entry.offset);
    for (int i = 0; i < index; ++i)
        at += 1 + texts_.at(at).unicode();
    return texts_.mid(at + 1, texts_.at(at).unicode());
}

bool SortedRows::less(const Entry& a, const Entry& b) const
{
    if (a.group != b.group)
        return a.group < b.group;
    // Sort keys order correctly as plain UTF-16 code units; a shorter key is padded with
    // zeros, which sort first, as a shorter prefix does.
    if (a.keyPrefix != b.keyPrefix)
        return a.keyPrefix < b.keyPrefix;
    return engine::compareText(cell(a, sortCell_), cell(b, sortCell_), true) < 0;
}

void SortedRows::sort(const std::function<void(qint64 rows)>& progress)
{
    // About n log2 n comparisons: one row's worth of progress per log2 n of them.
    const qint64 n = size();
    const qint64 perRow = std::max<qint64>(1, qint64(std::bit_width(quint64(n))));
    qint64 comparisons = 0, told = 0;
    std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
        if (progress && (++comparisons & 0x3FFF) == 0) {
            const qint64 rows = std::min(n, comparisons / perRow);
            progress(rows - told);
            told = rows;
        }
        return less(a, b);
    });
    if (progress)
        progress(n - told);
}

QStringList SortedRows::cells(qsizetype row) const
{
    const Entry& entry = entries_[std::size_t(row)];
    QStringList result;
    result.reserve(qsizetype(entry.cellCount));
    qsizetype at = qsizetype(entry.offset);
    for (quint32 i = 0; i < entry.cellCount; ++i) {
        const qsizetype length = texts_.at(at).unicode();
        result.append(texts_.mid(at + 1, length));
        at += 1 + length;
    }
    return result;
}

}  // namespace reports
