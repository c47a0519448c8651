#pragma once

#include <QString>

namespace reports {

class ReportProgress;
class ReportSource;
struct ReportHeader;

// Writes the report as a PDF file of A4 portrait pages. The file is written beside its place
// under another name and renamed into place when complete, so a failure or a cancel
// (ReportCancelled from the progress) leaves no file, nor a half one, and an older file of
// that name stays as it was. Throws EngineError ("Cannot write FILE: why") and what
// printReport throws. Returns the number of pages.
int writePdf(ReportSource& source, const ReportHeader& header, const QString& path,
             ReportProgress* progress = nullptr);

}  // namespace reports
