#pragma once

#include "engine/dataset/FieldType.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace engine {
class OutputFile;
class TableStore;
}

namespace tools {

// A table's rows as CSV: UTF-8, a header line of field names, one line per row, an empty
// cell for null, numbers with a decimal point.

// Writes the header and every row, in primary key order when the table has one.
// Throws EngineError when writing fails, saying what happened to which file.
void exportCsv(const engine::TableStore& table, engine::OutputFile& out);

// Rows read from CSV for a table with `fields`, each with the line it starts on.
struct CsvRows {
    std::vector<QVariantList> rows;
    std::vector<int> lines;
};

// Reads UTF-8 CSV (a byte order mark is allowed) whose header names each field once, in any
// order and letter case; every value is checked as the table checks it. Throws EngineError
// "SOURCE, line N: why" for the first line that cannot be read.
CsvRows readCsvRows(const QList<engine::FieldDef>& fields, const QByteArray& bytes, const QString& sourceName);

// Appends the rows of the CSV to the table in one transaction: all of them, or on the first
// bad line none, with that line's error. Returns the number of rows appended.
std::size_t importCsv(engine::TableStore& table, const QByteArray& bytes, const QString& sourceName);

}  // namespace tools
