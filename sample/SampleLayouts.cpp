/*
 * Builds the table descriptions from which the sample tables are created and their CSV rows
 * checked. Small helpers fill in the field and index definitions, and each layout function returns
 * a new value, so no state is shared. Field names and their order are a contract with the CSV
 * data: rowsFromCsv compares the header line with them exactly, and rows are stored by position.
 */
#include "sample/SampleLayouts.h"

namespace sample {

using engine::FieldDef;
using engine::FieldType;
using engine::IndexDef;
using engine::IndexOption;

namespace {

// Size 0 because only text fields carry a length here; the final true makes checkedCell reject an
// empty cell.
FieldDef required(const QString& name, FieldType type) { return {name, type, 0, true}; }
FieldDef optional(const QString& name, FieldType type) { return {name, type, 0, false}; }
FieldDef text(const QString& name, int size) { return {name, FieldType::Text, size, false}; }

// The index name stays empty, and `fields` must name a field of the same layout.
IndexDef primaryKey(const QString& fields) {
    return {QString(), fields, IndexOption::Primary | IndexOption::Unique};
}

}  // namespace

TableLayout categoriesLayout() {
    return {"kategorii.db",
            {required("Id_kategor", FieldType::Int16), text("Kategor", 30)},
            {primaryKey("Id_kategor"), {"I_kategor", "Kategor", IndexOption::Descending}}};
}

TableLayout medicinesLayout() {
    return {"lek_list.DB",
            {required("Lek_id", FieldType::Int16), required("Id_kategor", FieldType::Int16),
             text("Nazvan1", 30), text("Nazvan2", 30), text("Nazvan3", 40),
             required("Cena", FieldType::Money)},
            {primaryKey("Lek_id"), {"kat", "Id_kategor", IndexOption::Descending}}};
}

TableLayout stockLayout() {
    return {"sklad.db",
            {required("Lek_id", FieldType::Int16), optional("Ostatok", FieldType::Int32),
             text("Postavshik", 40)},
            {primaryKey("Lek_id")}};
}

TableLayout clientsLayout() {
    return {"ap_users.DB",
            {required("Id_users", FieldType::Int32), text("Name", 40), text("Contactfio", 40),
             text("City", 30), text("Email", 40), text("Paddress", 60), text("Phone", 12),
             optional("Id_country", FieldType::Int16)},
            {primaryKey("Id_users")}};
}

TableLayout countriesLayout() {
    return {"countries.DB",
            {required("Id_country", FieldType::Int16), text("Country", 30)},
            {primaryKey("Id_country")}};
}

QList<TableLayout> sampleLayouts() {
    return {categoriesLayout(), medicinesLayout(), stockLayout(), clientsLayout(), countriesLayout()};
}

}  // namespace sample
