/*
 * Keeps the line starts and the longest line in step with the text, scanning only the added part
 * on an append.
 */
#include "controls/LineText.h"

#include <algorithm>

namespace controls {

void LineText::setText(QString text)
{
    text_ = std::move(text);
    starts_.assign(1, 0);
    longest_ = 0;
    indexFrom(0);
}

void LineText::append(const QString& line)
{
    if (text_.isEmpty()) {
        setText(line);
        return;
    }
    const qsizetype from = text_.size();
    text_ += u'\n';
    text_ += line;
    indexFrom(from);
}

void LineText::clear()
{
    setText(QString());
}

qsizetype LineText::lineLength(int line) const
{
    const qsizetype end = line + 1 < lineCount() ? lineStart(line + 1) - 1 : text_.size();
    return end - lineStart(line);
}

int LineText::lineOf(qsizetype position) const
{
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
    return int(after - starts_.begin()) - 1;
}

// Records the lines that start after `from` (a line end or the start of the text).
void LineText::indexFrom(qsizetype from)
{
    const int firstChanged = lineCount() - 1;  // the line `from` lies on
    const char16_t* chars = reinterpret_cast<const char16_t*>(text_.constData());
    const qsizetype size = text_.size();
    for (qsizetype at = from; at < size; ++at) {
        if (chars[at] == u'\n')
            starts_.push_back(at + 1);
    }
    for (int line = firstChanged; line < lineCount(); ++line) {
        if (lineLength(line) > lineLength(longest_))
            longest_ = line;
    }
}

}  // namespace controls
