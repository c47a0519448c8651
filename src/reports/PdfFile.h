#pragma once

#include "reports/PageSetup.h"

#include <QString>

namespace reports {

class PagedReport;
class ReportProgress;
class ReportSource;
struct ReportHeader;

// Writes the report as a PDF file of pages of `pageSetup`. The file is written beside its place
// under another name and renamed into place when complete, so a failure or a cancel
// (ReportCancelled from the progress) leaves no file, nor a half one, and an older file of
// that name stays as it was. Throws EngineError ("Cannot write FILE: why") and what
// printReport throws. Returns the number of pages.
int writePdf(ReportSource& source, const ReportHeader& header, const QString& path,
             ReportProgress* progress = nullptr, const QPageLayout& pageSetup = defaultPageSetup());

// The same for a report already laid out, on its page set-up; its pages are painted in one
// walk, nothing is read again.
int writePdf(const PagedReport& report, const QString& path, ReportProgress* progress = nullptr);

}  // namespace reports
