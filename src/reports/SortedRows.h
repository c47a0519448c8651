#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>
#include <vector>

namespace reports {

// Rows of text cells kept for printing in an order of their own: by group, then by one of
// their cells in Russian order (ё beside е, letter case ignored), then in the order they were
// added. All texts share one buffer and each row has a small entry, so a million rows cost
// their characters and little more.
class SortedRows {
public:
    explicit SortedRows(int sortCell) : sortCell_(sortCell) {}

    void add(quint32 group, const QStringList& cells);
    // Sorting a million rows takes seconds: `progress` is told along the way, in steps that
    // add up to size() (so a caller can count the sort as one more pass over the rows).
    void sort(const std::function<void(qint64 rows)>& progress = {});

    qsizetype size() const { return qsizetype(entries_.size()); }
    quint32 group(qsizetype row) const { return entries_[std::size_t(row)].group; }
    QStringList cells(qsizetype row) const;

private:
    // The first units of the sort key decide most comparisons; only rows whose first units
    // are equal compare their whole keys, made afresh then (keeping every key would double
    // the memory).
    static constexpr std::size_t prefixLength = 8;
    struct Entry {
        quint64 offset;  // of the first cell in `texts_`
        quint32 group;
        quint32 cellCount;
        std::array<char16_t, prefixLength> keyPrefix;
    };
    QString cell(const Entry& entry, int index) const;
    bool less(const Entry& a, const Entry& b) const;

    int sortCell_;
    QString texts_;  // per row, each cell as its length (one unit) and its text
    std::vector<Entry> entries_;
};

}  // namespace reports
