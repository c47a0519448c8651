/*
 * Keeps report lines as bytes in separately compressed blocks, so that reading from the middle
 * unpacks only the blocks from there on. Each line is a kind byte, the number of cells, then each
 * cell's UTF-8 length and bytes; add() and read() must agree on this layout.
 */
#include "reports/ReportLines.h"

#include <algorithm>

namespace reports {

namespace {

// Big enough to compress well, small enough to unpack for one page in a blink.
constexpr qsizetype blockBytes = 128 * 1024;

// Seven bits go in each byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02.
void putLength(QByteArray& out, quint32 length)
{
    while (length >= 0x80) {
        out.append(char((length & 0x7f) | 0x80));
        length >>= 7;
    }
    out.append(char(length));
}

quint32 takeLength(const char*& in)
{
    quint32 length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = quint8(*in++);
        length |= quint32(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return length;
    }
}

}  // namespace

void ReportLines::add(Kind kind, const QStringList& cells)
{
    // Noted when a block gets its first line, so while a block is open blockFirstLine_ has one
    // entry more than blocks_.
    if (open_.isEmpty())
        blockFirstLine_.push_back(count_);
    open_.append(char(kind));
    putLength(open_, quint32(cells.size()));
    for (const QString& cell : cells) {
        const QByteArray text = cell.toUtf8();
        putLength(open_, quint32(text.size()));
        open_.append(text);
    }
    ++count_;
    // Checked after a whole line, so a line never spans two blocks and a block may exceed the
    // limit by part of a line.
    if (open_.size() >= blockBytes)
        closeBlock();
}

void ReportLines::finish()
{
    if (!open_.isEmpty())
        closeBlock();
}

void ReportLines::closeBlock()
{
    blocks_.push_back(qCompress(open_, 6));
    open_.clear();
    open_.squeeze();
}

void ReportLines::read(qint64 from, const std::function<bool(const Line&)>& visit) const
{
    if (from >= count_)
        return;
    auto block = std::size_t(std::upper_bound(blockFirstLine_.begin(), blockFirstLine_.end(), from) -
                             blockFirstLine_.begin() - 1);
    Line line;
    for (; block < blockFirstLine_.size(); ++block) {
        // The block still being filled has no compressed copy yet and is read as it is.
        const QByteArray data = block < blocks_.size() ? qUncompress(blocks_[block]) : open_;
        const char* in = data.constData();
        const char* end = in + data.size();
        for (qint64 number = blockFirstLine_[block]; in < end; ++number) {
            line.kind = Kind(*in++);
            const quint32 cells = takeLength(in);
            line.cells.clear();
            for (quint32 i = 0; i < cells; ++i) {
                const quint32 length = takeLength(in);
                // Lines before `from` are stepped over by their lengths, without decoding their
                // texts.
                if (number >= from)
                    line.cells.append(QString::fromUtf8(in, qsizetype(length)));
                in += length;
            }
            if (number >= from && !visit(line))
                return;
        }
    }
}

}  // namespace reports
