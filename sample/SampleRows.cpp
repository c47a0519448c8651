/*
 * Turns CSV text into typed rows that fit a table layout. sampleRows finds the compiled-in file
 * for a layout and passes its text to rowsFromCsv, which checks the header and then sends each
 * cell through checkedCell and parseCell. The first bad cell ends the whole conversion with an
 * EngineError, so a caller gets all rows or none.
 */
#include "sample/SampleRows.h"

#include "engine/dataset/EngineError.h"
#include "engine/dataset/Field.h"
#include "text/ConversionError.h"
#include "text/CsvParser.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

// The resources live in a static library: nothing would pull them in without this.
static bool registerSampleResources() {
    // Q_INIT_RESOURCE declares an external function, so it has to be used outside any namespace;
    // inside `sample` the name would not resolve at link time.
    Q_INIT_RESOURCE(sample);
    return true;
}

namespace sample {

using engine::EngineError;
using engine::FieldDef;
using engine::FieldType;

namespace {

// An empty cell becomes null for text fields too, so CSV data cannot express an empty string that
// differs from null.
QVariant parseCell(const FieldDef& field, const QString& cell) {
    if (cell.isEmpty())
        return QVariant();
    bool ok = false;
    switch (field.type) {
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32: {
        // The 16-bit types are parsed as 32-bit as well: 40000 in an Int16 field passes here and
        // is left to Field::checkedValue.
        const qint32 value = cell.toInt(&ok);
        if (ok)
            return value;
        break;
    }
    case FieldType::Money: {
        const double value = cell.toDouble(&ok);  // always the C locale
        if (ok && std::isfinite(value))
            return value;
        break;
    }
    case FieldType::Text:
        return cell;
    }
    throw EngineError(QStringLiteral("'%1' is not a value of this field's type").arg(cell));
}

// Nulls are settled here, by the field's required flag, and do not reach Field::checkedValue.
QVariant checkedCell(const FieldDef& field, const QString& cell) {
    const QVariant value = parseCell(field, cell);
    if (value.isNull()) {
        if (field.required)
            throw EngineError(QStringLiteral("the field is required"));
        return value;
    }
    return engine::Field::checkedValue(field, value);
}

}  // namespace

std::vector<QVariantList> rowsFromCsv(const TableLayout& layout, const QString& csvText,
                                      const QString& sourceName) {
    QList<QStringList> lines;
    try {
        lines = text::CsvParser::parse(csvText, sourceName);
    } catch (const text::ConversionError& e) {
        // Rethrown as EngineError so that callers have one exception type to handle.
        throw EngineError(e.message());
    }
    QStringList fieldNames;
    for (const FieldDef& field : layout.fields)
        fieldNames.append(field.name);
    // The empty test comes first because first() needs an element; it also keeps the size() - 1
    // below from going negative.
    if (lines.isEmpty() || lines.first() != fieldNames)
        throw EngineError(QStringLiteral("%1: the header line must be \"%2\"")
                              .arg(sourceName, fieldNames.join(u',')));

    std::vector<QVariantList> rows;
    rows.reserve(lines.size() - 1);
    for (qsizetype lineIndex = 1; lineIndex < lines.size(); ++lineIndex) {
        const QStringList& cells = lines[lineIndex];
        const QString where = QStringLiteral("%1, row %2").arg(sourceName).arg(lineIndex);
        if (cells.size() != layout.fields.size())
            throw EngineError(QStringLiteral("%1: %2 cells, the table has %3 fields")
                                  .arg(where).arg(cells.size()).arg(layout.fields.size()));
        QVariantList row;
        for (qsizetype f = 0; f < cells.size(); ++f) {
            const FieldDef& field = layout.fields[f];
            try {
                row.append(checkedCell(field, cells[f]));
            } catch (const EngineError& e) {
                // Adds the place to a message that knows only the value, as in
                // ":/sample/data/sklad.csv, row 3, field Ostatok: 'x' is not a value of this
                // field's type".
                throw EngineError(QStringLiteral("%1, field %2: %3").arg(where, field.name, e.message()));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<QVariantList> sampleRows(const TableLayout& layout) {
    // A local static is initialised once, even with several threads calling, and before the
    // resource is opened below.
    [[maybe_unused]] static const bool registered = registerSampleResources();
    // Resource paths are case-sensitive, hence the lower case: "lek_list.DB" reads
    // ":/sample/data/lek_list.csv".
    const QString resource = QStringLiteral(":/sample/data/%1.csv")
                                 .arg(QFileInfo(layout.fileName).completeBaseName().toLower());
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("No sample data for table %1").arg(layout.fileName));
    return rowsFromCsv(layout, QString::fromUtf8(file.readAll()), resource);
}

}  // namespace sample
