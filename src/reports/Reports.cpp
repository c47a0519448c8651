/*
 * Ties each report kind to its command name and to the source that produces it.
 */
#include "reports/Reports.h"

#include "reports/ClientsReport.h"
#include "reports/PriceListReport.h"
#include "reports/StockReport.h"

namespace reports {

QString commandName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::PriceList:
        return QStringLiteral("price-list");
    case ReportKind::Stock:
        return QStringLiteral("stock");
    // Clients leaves the switch and is answered by the last return, so every path gives a name;
    // makeReport() does likewise.
    case ReportKind::Clients:
        break;
    }
    return QStringLiteral("clients");
}

std::optional<ReportKind> kindFromCommand(const QString& name)
{
    // Searches by commandName(), so each name is spelled once. A kind absent from this list is
    // never recognised.
    for (ReportKind kind : {ReportKind::PriceList, ReportKind::Stock, ReportKind::Clients}) {
        if (commandName(kind) == name)
            return kind;
    }
    // The comparison is case-sensitive: "Stock" gives no kind, "stock" does.
    return std::nullopt;
}

std::unique_ptr<ReportSource> makeReport(ReportKind kind, engine::Session& session, const QString& databaseName)
{
    switch (kind) {
    case ReportKind::PriceList:
        return std::make_unique<PriceListReport>(session, databaseName);
    case ReportKind::Stock:
        return std::make_unique<StockReport>(session, databaseName);
    case ReportKind::Clients:
        break;
    }
    return std::make_unique<ClientsReport>(session, databaseName);
}

}  // namespace reports
