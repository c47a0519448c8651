#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace controls {

// A text held as one string with the start of each of its lines ('\n' ends a line), so a
// million lines cost the text and one number each. An empty text is one empty line.
class LineText {
public:
    LineText() { clear(); }

    void setText(QString text);
    // Adds `line` as a new last line; into an empty text it becomes the text.
    void append(const QString& line);
    void clear();

    const QString& text() const { return text_; }
    qsizetype size() const { return text_.size(); }
    int lineCount() const { return int(starts_.size()); }
    qsizetype lineStart(int line) const { return starts_[size_t(line)]; }
    qsizetype lineLength(int line) const;
    QStringView line(int line) const { return QStringView(text_).mid(lineStart(line), lineLength(line)); }
    // The line a position (0 to size()) lies on.
    int lineOf(qsizetype position) const;
    // A line with the most characters (the widest in a fixed-pitch font).
    int longestLine() const { return longest_; }

private:
    void indexFrom(qsizetype from);

    QString text_;
    std::vector<qsizetype> starts_;
    int longest_ = 0;
};

}  // namespace controls
