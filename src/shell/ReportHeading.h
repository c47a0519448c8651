#pragma once

#include "reports/PharmacySettings.h"
#include "reports/ReportPrinter.h"

namespace shell {

// The pharmacy the program's reports name at their top, as lorvak.ini said at start-up.
void setReportPharmacy(const reports::PharmacySettings& pharmacy);

// The top of a report made now over `alias`: the alias, the time, the pharmacy.
reports::ReportHeader reportHeader(const QString& alias);

}  // namespace shell
