#pragma once

#include <QPageLayout>
#include <QString>
#include <optional>

namespace reports {

// A4 portrait with the reports' margins: the page set-up until the user chooses another.
QPageLayout defaultPageSetup();
// The default set-up's margins on paper of `paperName` ("A4", "Letter", "A5", "Legal", …,
// as the paper sizes are commonly named, letter case ignored), upright or turned; nullopt
// for a name that names no paper size.
std::optional<QPageLayout> pageSetupFor(const QString& paperName, bool landscape);

}  // namespace reports
