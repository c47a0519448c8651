#pragma once

#include "reports/ReportSource.h"

#include <QString>
#include <memory>
#include <optional>

namespace engine {
class Session;
}

namespace reports {

enum class ReportKind { PriceList, Stock, Clients };

// The report's name on the command line: "price-list", "stock", "clients".
QString commandName(ReportKind kind);
std::optional<ReportKind> kindFromCommand(const QString& name);

// The report over the tables of `databaseName`, read through components of its own on the
// session (so a protected table's password comes from the session, as for any opening).
std::unique_ptr<ReportSource> makeReport(ReportKind kind, engine::Session& session, const QString& databaseName);

}  // namespace reports
