/*
 * Builds the field and index lists that the data module's set-up gives to its categories and
 * medicines tables before either is opened. Index entries name their fields as text, so renaming a
 * field means changing both of a table's lists.
 */
#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QList>

// The field definitions and index lists that the categories and medicines tables carry
// from the moment they are made.
namespace layouts {

inline QList<engine::FieldDef> kategoriiFields()
{
    using engine::FieldType;
    return {
        {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
        {QStringLiteral("Kategor"), FieldType::Text, 30, false},
    };
}

inline engine::IndexDefList kategoriiStoredIndexes()
{
    using engine::IndexOption;
    return {
        {QStringLiteral("tabKategorIndex1"), QStringLiteral("Id_kategor"), IndexOption::Primary | IndexOption::Unique},
        {QStringLiteral("I_kategor"), QStringLiteral("Kategor"), IndexOption::Descending},
    };
}

// Id_kategor has the same type as in the categories, because the medicines are linked to them
// through it.
inline QList<engine::FieldDef> lekListFields()
{
    using engine::FieldType;
    return {
        {QStringLiteral("Lek_id"), FieldType::Int16, 0, true},
        {QStringLiteral("Id_kategor"), FieldType::Int16, 0, true},
        {QStringLiteral("Nazvan1"), FieldType::Text, 30, false},
        {QStringLiteral("Nazvan2"), FieldType::Text, 30, false},
        {QStringLiteral("Nazvan3"), FieldType::Text, 40, false},
        {QStringLiteral("Cena"), FieldType::Money, 0, true},
    };
}

inline engine::IndexDefList lekListStoredIndexes()
{
    using engine::IndexOption;
    // The medicines' master link runs on this index, and the upkeep in DataModuleIndexes.cpp uses
    // the same name and field, so the three must change together.
    return {
        {QStringLiteral("tabLekarIndex1"), QStringLiteral("Lek_id"), IndexOption::Primary | IndexOption::Unique},
        {QStringLiteral("kat"), QStringLiteral("Id_kategor"), IndexOption::Descending},
    };
}

}  // namespace layouts
