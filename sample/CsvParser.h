#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace sample {

// Splits CSV text into rows of cells: cells are separated by commas, a cell in double quotes
// may hold commas, line ends and doubled quotes (""), and lines end with LF or CR LF.
// A blank last line is not a row. Throws EngineError naming `sourceName` and the line
// for an unterminated quote or text after a closing quote.
class CsvParser {
public:
    static QList<QStringList> parse(const QString& text, const QString& sourceName);
};

}  // namespace sample
