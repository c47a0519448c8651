#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace text {

// Splits CSV text into rows of cells: cells are separated by commas, a cell in double quotes
// may hold commas, line ends and doubled quotes (""), and lines end with LF or CR LF.
// A blank last line is not a row (it only ends the one before). Throws ConversionError naming `sourceName` and the line
// for an unterminated quote or text after a closing quote.
class CsvParser {
public:
    // A row and the line it starts on (counted from 1); a quoted line end makes a row span lines.
    struct Record {
        int line = 0;
        QStringList cells;
        bool blank = false;  // the line held nothing at all (a quoted empty cell is not blank)

        bool operator==(const Record&) const = default;
    };

    static QList<Record> parseRecords(const QString& text, const QString& sourceName);
    static QList<QStringList> parse(const QString& text, const QString& sourceName);
};

}  // namespace text
