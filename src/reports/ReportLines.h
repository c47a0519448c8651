#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

namespace reports {

// The lines of a report as one pass over its tables gave them, kept so that the report can be
// laid out and painted again without its tables. They are packed in blocks of a few dozen
// kilobytes, each compressed once full: a million rows cost a few dozen megabytes.
class ReportLines {
public:
    enum class Kind : char { Heading, Row, Note };
    struct Line {
        Kind kind;
        QStringList cells;  // a heading or a note: its one text
    };

    void add(Kind kind, const QStringList& cells);
    // Ends the last block; no line is added afterwards.
    void finish();
    qint64 count() const { return count_; }

    // Gives `visit` the lines from number `from` on, in order, until it returns false.
    void read(qint64 from, const std::function<bool(const Line&)>& visit) const;

private:
    void closeBlock();

    std::vector<QByteArray> blocks_;      // compressed
    std::vector<qint64> blockFirstLine_;  // the number of each block's first line
    QByteArray open_;                     // the block being filled
    qint64 count_ = 0;
};

}  // namespace reports
