#pragma once

#include "sample/TableLayout.h"

#include <QString>
#include <QVariantList>
#include <vector>

namespace sample {

// Rows of a table from CSV text whose header line names the layout's fields in order.
// An empty cell is null. Integers become qint32, text QString, money double (a point
// as decimal separator). Every value is checked against its field as the engine would
// on assignment; bad data throws EngineError naming `sourceName`, the line and the field.
std::vector<QVariantList> rowsFromCsv(const TableLayout& layout, const QString& csvText,
                                      const QString& sourceName);

// The sample rows of one of the five tables, from the compiled-in CSV file
// ":/sample/data/<file name without extension, in lower case>.csv".
std::vector<QVariantList> sampleRows(const TableLayout& layout);

}  // namespace sample
