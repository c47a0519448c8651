/*
 * Keeps one copy of the pharmacy's details for the whole program: setReportPharmacy() replaces it,
 * and later reportHeader() calls read it afresh.
 */
#include "shell/ReportHeading.h"

namespace shell {

namespace {

reports::PharmacySettings& pharmacy()
{
    static reports::PharmacySettings settings;
    return settings;
}

}  // namespace

void setReportPharmacy(const reports::PharmacySettings& settings)
{
    pharmacy() = settings;
}

reports::ReportHeader reportHeader(const QString& alias)
{
    return {alias, QDateTime::currentDateTime(), pharmacy().name, pharmacy().address};
}

}  // namespace shell
