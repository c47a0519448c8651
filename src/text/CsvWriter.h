#pragma once

#include <QString>
#include <QStringList>

namespace text {

// Writes CSV that CsvParser and spreadsheets read back cell for cell: cells separated by
// commas, a cell that holds a comma, a double quote or a line end put in double quotes with
// its quotes doubled, each line ended by CR LF.
class CsvWriter {
public:
    static QString line(const QStringList& cells);
};

}  // namespace text
