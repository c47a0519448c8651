/*
 * Splits CSV text in a single pass, one character or one quoted run at a time. parseRecords
 * gathers characters into a cell, cells into a row and rows into records that carry their starting
 * line; parse runs it and keeps only the cells.
 */
#include "CsvParser.h"

#include "ConversionError.h"

namespace text {

namespace {

[[noreturn]] void fail(const QString& sourceName, int line, const QString& what) {
    throw ConversionError(QStringLiteral("%1, line %2: %3").arg(sourceName).arg(line).arg(what));
}

}  // namespace

QList<CsvParser::Record> CsvParser::parseRecords(const QString& text, const QString& sourceName) {
    const qsizetype n = text.size();
    // Length of the line end at `pos`: 1 for LF, 2 for CR LF, 0 for none.
    auto lineEndAt = [&](qsizetype pos) -> int {
        if (pos < n && text[pos] == u'\n')
            return 1;
        if (pos + 1 < n && text[pos] == u'\r' && text[pos + 1] == u'\n')
            return 2;
        return 0;
    };

    QList<Record> rows;
    QStringList row;
    QString cell;
    bool rowStarted = false;  // something of the current line has been read
    int line = 1;
    int rowLine = 1;          // where the current row began
    // Adds the pending cell even when it is empty, so "a,b," gives three cells and a blank line
    // gives one empty cell with the blank flag set.
    auto endRow = [&] {
        row.append(cell);
        rows.append({rowLine, row, !rowStarted});
        row.clear();
        cell.clear();
        rowStarted = false;
    };

    qsizetype i = 0;
    while (i < n) {
        if (const int lineEnd = lineEndAt(i)) {
            endRow();
            i += lineEnd;
            rowLine = ++line;
            continue;
        }
        rowStarted = true;
        const QChar c = text[i];
        // A quote opens a quoted cell only while the cell is empty; in ab"c it is ordinary text. A
        // CR without an LF is ordinary text too.
        if (c == u',') {
            row.append(cell);
            cell.clear();
            ++i;
        } else if (c == u'"' && cell.isEmpty()) {
            // Kept apart because line moves on inside the quotes, and the error should name where
            // the quote opened.
            const int quoteLine = line;
            for (++i;; ++i) {
                if (i >= n)
                    fail(sourceName, quoteLine, QStringLiteral("unterminated quoted cell"));
                if (text[i] == u'"') {
                    // Two quotes stand for one and the cell goes on: "a""b" reads as a"b.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        cell.append(u'"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Counting LF alone makes a quoted CR LF one line, though both characters stay in
                // the cell.
                if (text[i] == u'\n')
                    ++line;
                cell.append(text[i]);
            }
            if (i < n && text[i] != u',' && !lineEndAt(i))
                fail(sourceName, line, QStringLiteral("text after a closing quote"));
        } else {
            cell.append(c);
            ++i;
        }
    }
    // The last line may lack its line end.
    if (rowStarted)
        endRow();
    return rows;
}

QList<QStringList> CsvParser::parse(const QString& text, const QString& sourceName) {
    QList<QStringList> rows;
    for (Record& record : parseRecords(text, sourceName))
        rows.append(std::move(record.cells));
    return rows;
}

}  // namespace text
