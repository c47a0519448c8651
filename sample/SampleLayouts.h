#pragma once

#include "sample/TableLayout.h"

#include <QList>

namespace sample {

// The program's five tables. The primary keys are unnamed, as a table file reports them.
TableLayout categoriesLayout();  // "kategorii.db"
TableLayout medicinesLayout();   // "lek_list.DB"
TableLayout stockLayout();       // "sklad.db"
TableLayout clientsLayout();     // "ap_users.DB"
TableLayout countriesLayout();   // "countries.DB"

// All five, in the order the sample database creates them.
QList<TableLayout> sampleLayouts();

}  // namespace sample
