/*
 * Turns a table's rows into CSV text and CSV text back into rows. On the way out, each value
 * becomes a cell through cellOf, and the lines are gathered into blocks before they are written.
 * On the way in, the bytes are decoded, split into records and matched to the fields by the
 * header, and each cell is converted by valueOf; the table is touched only after the whole text
 * has been read. Errors found in a line are raised through failAt, which puts the source name and
 * line number in front.
 */
#include "TableCsv.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/OutputFile.h"
#include "engine/dataset/FieldValue.h"
#include "engine/dataset/TableStore.h"
#include "text/ConversionError.h"
#include "text/CsvParser.h"
#include "text/CsvWriter.h"

#include <QLocale>
#include <QStringDecoder>
#include <cmath>
#include <map>
#include <utility>

namespace tools {

using engine::EngineError;
using engine::FieldDef;
using engine::FieldType;
using engine::TableStore;

namespace {

// Marked noreturn because decodeUtf8 ends in this call and has no value to return after it.
[[noreturn]] void failAt(const QString& sourceName, int line, const QString& why) {
    throw EngineError(QStringLiteral("%1, line %2: %3").arg(sourceName).arg(line).arg(why));
}

QString cellOf(const QVariant& value, FieldType type) {
    if (value.isNull())
        return QString();
    switch (type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Money:
        // The shortest digits that read back as the same double: 0.1 is written as 0.1, without a
        // tail of rounding digits, and valueOf gets the identical number from it.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString::number(value.toLongLong());
    }
}

// The order rows are written in: the primary key's fields, else the order they were stored in.
std::vector<int> primaryKeyOrder(const TableStore& table) {
    // Stays empty when no index is primary. A key over "Code;Lot", with Code at position 3 and Lot
    // at 0, gives {3, 0}: the order of the key, not of the fields.
    std::vector<int> order;
    for (const engine::IndexDef& index : table.readIndexDefs()) {
        if (!index.options.testFlag(engine::IndexOption::Primary))
            continue;
        for (const QString& name : index.fields.split(u';', Qt::SkipEmptyParts))
            order.push_back(table.fieldIndex(name));
    }
    return order;
}

// The text of UTF-8 bytes; a file in another encoding is refused at its first bad line
// rather than read as garbled text.
QString decodeUtf8(QByteArrayView bytes, const QString& sourceName) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder whole(QStringDecoder::Utf8);
    const QString text = whole.decode(bytes);
    if (!whole.hasError())
        return text;
    // The whole text failed, so its lines are decoded one by one to find a number for the message.
    // Cutting at the newline byte cannot split a character, since UTF-8 uses no byte below 0x80
    // inside a longer sequence.
    int line = 1;
    for (qsizetype start = 0; start < bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() does its work only when its result is converted to a QString, so without this
        // unused variable hasError() would have nothing to report.
        [[maybe_unused]] const QString part = decoder.decode(bytes.sliced(start, end - start));
        if (decoder.hasError())
            break;
        start = end + 1;
    }
    failAt(sourceName, line, QStringLiteral("the text is not UTF-8 (a Windows-1251 file must be converted first)"));
}

// For each column of the header, the field it names.
std::vector<int> columnsOf(const QList<FieldDef>& fields, const QStringList& header, const QString& sourceName) {
    // Indexed by column, holding field positions: for the fields Id, Name, Price and the header
    // "price,ID,Name" the result is {2, 0, 1}.
    std::vector<int> columns;
    std::vector<bool> named(size_t(fields.size()), false);
    for (const QString& name : header) {
        int field = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                field = i;
        }
        if (field < 0)
            failAt(sourceName, 1, QStringLiteral("the table has no field '%1'").arg(name));
        if (named[size_t(field)])
            failAt(sourceName, 1, QStringLiteral("field '%1' is named twice").arg(name));
        named[size_t(field)] = true;
        columns.push_back(field);
    }
    // With repeated names refused above, passing this loop means that each field has exactly one
    // column. readCsvRows relies on that to fill every place of a row.
    for (int i = 0; i < fields.size(); ++i) {
        if (!named[size_t(i)])
            failAt(sourceName, 1, QStringLiteral("the header lacks field '%1'").arg(fields[i].name));
    }
    return columns;
}

// A cell as the field stores it. Numbers are read with a decimal point whatever the locale.
QVariant valueOf(const FieldDef& field, const QString& cell) {
    // An empty cell is null for every type, text included, which mirrors what cellOf writes for
    // null.
    if (cell.isEmpty()) {
        if (field.required)
            throw EngineError(QStringLiteral("Field '%1' must have a value").arg(field.name));
        return QVariant();
    }
    bool ok = false;
    switch (field.type) {
    case FieldType::Text:
        return engine::FieldValue::checked(field, cell);
    case FieldType::Money: {
        const double number = cell.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            throw EngineError(QStringLiteral("'%1' is not a number for field '%2'").arg(cell, field.name));
        return engine::FieldValue::checked(field, number);
    }
    default: {
        // Serves all the integer types. Text such as "12.0" or a number beyond 64 bits fails here;
        // a number too large only for the field's own type still converts, and goes on to
        // FieldValue::checked with its field.
        const qint64 number = cell.toLongLong(&ok);
        if (!ok)
            throw EngineError(QStringLiteral("'%1' is not a whole number for field '%2'").arg(cell, field.name));
        return engine::FieldValue::checked(field, number);
    }
    }
}

}  // namespace

void exportCsv(const TableStore& table, engine::OutputFile& out) {
    const QList<FieldDef>& fields = table.fields();
    // Lines gathered into blocks: one system call per line would cost more than reading the row.
    QByteArray block;
    // Sends the block out once it holds 65536 bytes or more and starts an empty one. Whatever
    // remains after the last row is written at the end of exportCsv.
    const auto write = [&](const QStringList& cells) {
        block += text::CsvWriter::line(cells).toUtf8();
        if (block.size() >= 64 * 1024)
            out.write(std::exchange(block, {}));
    };
    QStringList header;
    for (const FieldDef& field : fields)
        header << field.name;
    write(header);

    TableStore::RowQuery query;
    query.orderFields = primaryKeyOrder(table);
    for (const qint64 rowId : table.selectRowIds(query)) {
        const QVariantList values = table.readRow(rowId);
        QStringList cells;
        for (int i = 0; i < fields.size(); ++i)
            cells << cellOf(values.value(i), fields[i].type);
        write(cells);
    }
    // Without this the last rows, or the whole of a small table, would stay in the block.
    // Committing the output is left to the caller.
    out.write(block);
}

CsvRows readCsvRows(const QList<FieldDef>& fields, const QByteArray& bytes, const QString& sourceName) {
    QList<text::CsvParser::Record> records;
    // Only the parser's ConversionError needs translating; the EngineError that decodeUtf8 throws
    // passes through with its line number already in it.
    try {
        records = text::CsvParser::parseRecords(decodeUtf8(bytes, sourceName), sourceName);
    } catch (const text::ConversionError& e) {
        throw EngineError(e.message());
    }
    // Blank lines at the end, as editors leave them, hold no row.
    while (!records.isEmpty() && records.last().blank)
        records.removeLast();
    // A file of nothing but blank lines ends here too. The check must come before first() and the
    // size minus one below, which need at least one record.
    if (records.isEmpty())
        throw EngineError(QStringLiteral("%1: no header line").arg(sourceName));
    const std::vector<int> columns = columnsOf(fields, records.first().cells, sourceName);

    CsvRows result;
    result.rows.reserve(size_t(records.size() - 1));
    result.lines.reserve(size_t(records.size() - 1));
    for (qsizetype r = 1; r < records.size(); ++r) {
        const text::CsvParser::Record& record = records[r];
        // Blank lines between rows were not removed above, so they are held to the same count as
        // any other line.
        if (record.cells.size() != qsizetype(columns.size())) {
            failAt(sourceName, record.line, QStringLiteral("%1 values, the header has %2")
                                                .arg(record.cells.size())
                                                .arg(columns.size()));
        }
        // Built in field order, whatever the header's order: with the columns {2, 0, 1}, the line
        // "9.5,7,Soap" puts 9.5 at place 2, 7 at 0 and Soap at 1.
        QVariantList row;
        row.resize(fields.size());
        try {
            for (size_t c = 0; c < columns.size(); ++c)
                row[columns[c]] = valueOf(fields[columns[c]], record.cells[qsizetype(c)]);
        } catch (const EngineError& e) {
            failAt(sourceName, record.line, e.message());
        }
        result.rows.push_back(std::move(row));
        result.lines.push_back(record.line);
    }
    return result;
}

std::size_t importCsv(TableStore& table, const QByteArray& bytes, const QString& sourceName) {
    const CsvRows csv = readCsvRows(table.fields(), bytes, sourceName);
    std::size_t failedRow = csv.rows.size();
    try {
        table.insertAllRows(csv.rows, &failedRow);
    } catch (const EngineError& e) {
        if (failedRow < csv.rows.size())
            failAt(sourceName, csv.lines[failedRow], e.message());
        throw;
    }
    return csv.rows.size();
}

}  // namespace tools
