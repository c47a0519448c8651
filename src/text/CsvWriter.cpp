#include "CsvWriter.h"

namespace text {

namespace {

bool needsQuotes(const QString& cell) {
    for (const QChar c : cell) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

}  // namespace

QString CsvWriter::line(const QStringList& cells) {
    QString out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += u',';
        const QString& cell = cells[i];
        if (needsQuotes(cell)) {
            QString doubled = cell;
            doubled.replace(u'"', QStringLiteral("\"\""));
            out += u'"' + doubled + u'"';
        } else {
            out += cell;
        }
    }
    // A lone empty cell is quoted: a blank line would read as no row at the end of a file.
    if (cells.size() == 1 && cells.first().isEmpty())
        out += QStringLiteral("\"\"");
    out += QStringLiteral("\r\n");
    return out;
}

}  // namespace text
