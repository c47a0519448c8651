// paradox_fuzz_seeds DIR: writes a few valid Paradox files into DIR, one of each shape the
// import meets (keyed and not, one and several blocks, encrypted, every field type).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

// One column of a seed table: `type` is a pxlib pxf code and `length` is the field's size in bytes
// within a record, from which write() computes the record layout.
struct Field {
    const char* name;
    int type;
    int length;
};

// Creates one table and fills it with values derived from the row number, so equal arguments give
// equal field values. It returns false when the document or the file cannot be created.
bool write(const std::string& path, const std::vector<Field>& fields, int rows, int keyFields, const char* password) {
    pxdoc_t* doc = PX_new();
    if (!doc)
        return false;
    // pxlib frees the field list with the document.
    auto* pxFields = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "fields"));
    int recordSize = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // PX_strdup takes the name's copy from the document's allocator, like the list it goes
        // into.
        pxFields[i] = {PX_strdup(doc, fields[i].name), char(fields[i].type), fields[i].length, 0};
        recordSize += fields[i].length;
    }
    // A keyed table needs two steps: the file type chosen here marks it as indexed, and
    // "numprimkeys" below says how many leading fields form the key.
    if (PX_create_file(doc, pxFields, int(fields.size()), path.c_str(),
                       keyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return false;
    }
    if (keyFields > 0)
        PX_set_value(doc, "numprimkeys", float(keyFields));
    if (password)
        PX_set_parameter(doc, "password", password);
    // Fields lie back to back without padding: `categories` needs 2 + 30 = 32 bytes, `everyType`
    // 96.
    std::vector<char> record(static_cast<size_t>(recordSize));
    for (int r = 0; r < rows; ++r) {
        // The buffer is reused, so every row starts from zeros and the types the switch leaves out
        // stay zero.
        std::memset(record.data(), 0, record.size());
        char* data = record.data();
        for (const Field& field : fields) {
            char text[] = "Aspirin";
            switch (field.type) {
            case pxfAlpha: PX_put_data_alpha(doc, data, field.length, text); break;
            // The keyed tables have their short field first, so the row number gives unique,
            // ascending keys: 0, 1, 2 for three rows.
            case pxfShort: PX_put_data_short(doc, data, field.length, short(r)); break;
            case pxfLong:
            case pxfAutoInc: PX_put_data_long(doc, data, field.length, r * 1000); break;
            case pxfCurrency:
            // Quarters give fractional values too: rows 0, 1 and 2 hold 0, 0.25 and 0.5.
            case pxfNumber: PX_put_data_double(doc, data, field.length, r / 4.0); break;
            default: break;  // zero bytes: null
            }
            data += field.length;
        }
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paradox_fuzz_seeds DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::vector<Field> categories = {{"Id_kategor", pxfShort, 2}, {"Kategor", pxfAlpha, 30}};
    const std::vector<Field> everyType = {
        {"Name", pxfAlpha, 20},    {"Day", pxfDate, 4},         {"Count", pxfShort, 2},
        {"Big", pxfLong, 4},       {"Price", pxfCurrency, 8},   {"Weight", pxfNumber, 8},
        {"Yes", pxfLogical, 1},    {"Memo", pxfMemoBLOb, 11},   {"At", pxfTime, 4},
        {"When", pxfTimestamp, 8}, {"No", pxfAutoInc, 4},       {"Exact", pxfBCD, 17},
        {"Raw", pxfBytes, 5},
    };
    // The chain stops at the first table that fails. The encrypted one uses the password that the
    // fuzzer tries, so its password check can succeed on this seed.
    const bool written = write(dir + "/one.db", {{"Name", pxfAlpha, 10}}, 1, 0, nullptr) &&
                         write(dir + "/kategorii.db", categories, 3, 1, nullptr) &&
                         write(dir + "/blocks.db", categories, 200, 1, nullptr) &&
                         write(dir + "/protected.db", categories, 200, 1, "tajna") &&
                         write(dir + "/types.db", everyType, 3, 0, nullptr);
    if (!written) {
        std::fprintf(stderr, "paradox_fuzz_seeds: pxlib could not write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
