/*
 * Builds a Paradox table by handing pxlib one fixed-size record per row, each assembled field by
 * field in a buffer that is reused for all rows. The key count and the password are set after the
 * file is created and before the first record goes in. The header's file type byte is overwritten
 * only once pxlib has closed the file. The gtest assertions return from this function alone, so a
 * caller that must stop as well has to check for a fatal failure itself.
 */
#include "ParadoxWriter.h"

#include "text/Cp1251.h"

#include <QFile>
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

namespace toolstest {

void writeParadoxTable(const QString& path, const std::vector<PxField>& fields, const std::vector<QVariantList>& rows,
                       const PxTableOptions& options) {
    pxdoc_t* doc = PX_new();
    ASSERT_NE(doc, nullptr);
    // pxlib frees the field list with the document.
    auto* pxFields = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "fields"));
    for (size_t i = 0; i < fields.size(); ++i)
        pxFields[i] = {PX_strdup(doc, fields[i].name), char(fields[i].type), fields[i].length, 0};
    const int type = options.primaryKeyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
    ASSERT_EQ(PX_create_file(doc, pxFields, int(fields.size()), QFile::encodeName(path).constData(), type), 0);
    if (options.primaryKeyFields > 0)
        PX_set_value(doc, "numprimkeys", float(options.primaryKeyFields));
    if (!options.password.isEmpty())
        PX_set_parameter(doc, "password", options.password.constData());

    QByteArray record(PX_get_recordsize(doc), '\0');
    for (const QVariantList& row : rows) {
        record.fill('\0');  // all zero bytes: null in every field
        char* data = record.data();
        for (size_t f = 0; f < fields.size(); ++f) {
            // A row shorter than the field list yields an invalid QVariant here, so its remaining
            // fields stay null.
            const QVariant& value = row.value(qsizetype(f));
            if (!value.isNull()) {
                switch (fields[f].type) {
                case pxfAlpha: {
                    QByteArray bytes = text::toCp1251(value.toString());
                    PX_put_data_alpha(doc, data, fields[f].length, bytes.data());
                    break;
                }
                case pxfShort:
                    PX_put_data_short(doc, data, fields[f].length, short(value.toInt()));
                    break;
                case pxfLong:
                case pxfAutoInc:
                    PX_put_data_long(doc, data, fields[f].length, value.toInt());
                    break;
                // A type code without a case of its own is stored as a double.
                default:
                    PX_put_data_double(doc, data, fields[f].length, value.toDouble());
                }
            }
            // Moves on for null fields too, since offsets are fixed: with lengths 2, 20 and 8 the
            // third field starts at byte 22.
            data += fields[f].length;
        }
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);

    if (options.fileType >= 0) {
        QFile file(path);
        // ReadWrite keeps the contents; WriteOnly alone would truncate the finished table.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(0x04);  // the file type byte of the header
        file.write(QByteArray(1, char(options.fileType)));
    }
}

}  // namespace toolstest
