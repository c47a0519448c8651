#pragma once

#include "reports/Reports.h"

class QWidget;

namespace shell {

// The report's title as the menu and the preview show it.
QString reportTitle(reports::ReportKind kind);

// Makes the report over the data module's alias and shows it in Qt's print preview, with
// its printer choice, page set-up, zoom and page list, from which the user prints it or
// saves a PDF. The pages are made again for each page set-up, with the progress dialog. A
// cancel or a failure while the preview is being made closes the preview (a failure with its
// message); a PDF that is cancelled leaves no file, nor a half one, and an older file of
// that name as it was.
void previewReport(reports::ReportKind kind, QWidget* parent);

}  // namespace shell
