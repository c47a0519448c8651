// The reports' targets: at 10,000 medicines the preview's first page after the menu item
// and the stock report's PDF; at 1,000,000 medicines the PDFs, how often the progress moves
// and how much the process's memory grows while a report builds.
//
// report_bench [--sizes=10000,1000000] [--smoke]   (run in build-bench; --smoke: 10,000 once)
#include "BenchData.h"

#include "controls/Application.h"
#include "controls/RecordingDialogs.h"
#include "data/Unit2.h"
#include "engine/Stores.h"
#include "engine/dataset/EngineConfig.h"
#include "engine/dataset/Session.h"
#include "engine/dataset/TableStore.h"
#include "reports/PagedReport.h"
#include "reports/PdfFile.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportProgress.h"
#include "reports/Reports.h"
#include "shell/AliasComboBox.h"
#include "shell/ReportPageView.h"
#include "shell/ReportPreview.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace bench;

// The second figure in statm is the resident size in pages, so it is multiplied by the page size
// and given in megabytes of a million bytes: 25,600 pages of 4,096 bytes are 104.9 MB. A failed
// read aborts, since a zero would pass for a real measurement.
double residentMB()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (!statm || std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        std::abort();
    std::fclose(statm);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The stock table for the benchmark's medicines: nine in ten have a row, stored shuffled.
void writeStock(const QString& cacheDir, const QString& workDir, int rows)
{
    // The row count is in the name, so each size keeps its own cached file. An existing file is
    // used as it is: a change to the rows written below needs another name to take effect.
    const QString cached = QDir(cacheDir).filePath(QStringLiteral("report-stock-v1-%1.db").arg(rows));
    if (!QFile::exists(cached)) {
        using engine::FieldType;
        // Built under another name and renamed when full, so that a run stopped halfway leaves no
        // partial table under the cached name.
        const QString building = cached + QStringLiteral(".new");
        engine::tableAt(building).create(
                                  {{QStringLiteral("Lek_id"), FieldType::Int32, 0, true},
                                   {QStringLiteral("Ostatok"), FieldType::Int32, 0, false},
                                   {QStringLiteral("Postavshik"), FieldType::Text, 40, false}},
                                  {{QString(), QStringLiteral("Lek_id"), engine::IndexOption::Primary | engine::IndexOption::Unique}});
        const auto file = engine::tableAt(building).open(engine::TableStore::LockMode::Exclusive);
        std::vector<QVariantList> batch;
        // The ids run downwards, opposite to the key's order, and every tenth is left out: 10,000
        // medicines give 9,000 stock rows.
        for (int id = rows; id >= 1; --id) {
            if (id % 10 == 0)
                continue;
            // Computed from the id alone, so every build gives the same rows: id 123 gets the
            // quantity 861 and supplier 23.
            batch.push_back({id, id * 7 % 1000, QStringLiteral("Поставщик № %1").arg(id % 50)});
            // Batches of 50,000 bound the memory held here. Id 1 is never skipped, so the last,
            // shorter batch is written when the loop reaches it.
            if (batch.size() == 50000 || id == 1) {
                file->insertRows(batch);
                batch.clear();
            }
        }
        file->insertRows(batch);
        QFile::rename(building, cached);
        QFile::remove(building + QStringLiteral(".lck"));
    }
    // QFile::copy does not overwrite, so without this removal the table of the size measured
    // before would stay in place.
    QFile::remove(QDir(workDir).filePath(QStringLiteral("sklad.db")));
    QFile::copy(cached, QDir(workDir).filePath(QStringLiteral("sklad.db")));
}

// Records the largest gap between the progress's calls and the peak resident size.
class Watch : public reports::ReportProgress {
public:
    // The clock starts with the object and last_ at 0, so the first gap runs from construction to
    // the first call and includes the making of the report.
    Watch() { clock_.start(); }
    void advance(qint64, qint64) override
    {
        const qint64 now = clock_.elapsed();
        maxGap_ = std::max(maxGap_, now - last_);
        last_ = now;
        // Reading /proc on every call would slow the work being timed, so the memory is sampled at
        // one call in 4,096.
        if (++calls_ % 4096 == 0)
            peakMB_ = std::max(peakMB_, residentMB());
    }
    qint64 maxGap_ = 0, last_ = 0, calls_ = 0;
    double peakMB_ = 0;
    QElapsedTimer clock_;
};

// Takes a copy to sort. Of five values it returns the third smallest, of an even number the upper
// of the middle two; the list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One PDF in this process: seconds, largest progress gap (ms), memory growth (MB).
void pdfOnce(const QString& dir, reports::ReportKind kind, const QString& output)
{
    engine::EngineConfig config;
    config.addAlias(QStringLiteral("bench"), dir);
    engine::Session session(config, engine::locateStore);
    // Taken once the session exists, so the session's own memory does not count as growth.
    const double before = residentMB();
    Watch watch;
    // Starting the peak at the baseline keeps the growth at zero or above.
    watch.peakMB_ = before;
    QElapsedTimer timer;
    timer.start();
    // Made after the timer starts: the seconds cover making the report as well as writing the PDF.
    const auto report = reports::makeReport(kind, session, QStringLiteral("bench"));
    const int pages = reports::writePdf(*report, {QStringLiteral("bench"), QDateTime::currentDateTime()}, output, &watch);
    const double seconds = timer.elapsed() / 1000.0;
    // The report is still alive here, so what it holds is counted even if too few progress calls
    // came for a sample.
    watch.peakMB_ = std::max(watch.peakMB_, residentMB());
    // pdfInChild reads these four fields by position, so their order and number must match there,
    // and nothing else may go to stdout in this mode.
    std::printf("%.3f %lld %.1f %d\n", seconds, watch.maxGap_, watch.peakMB_ - before, pages);
}

struct PdfResult {
    double seconds = 0, gapMs = 0, growthMB = 0;
    int pages = 0;
};

// In a fresh process each time, so one run's heap does not hide the next one's growth.
PdfResult pdfInChild(const QString& dir, reports::ReportKind kind)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--pdf-once"), dir, reports::commandName(kind), dir + QStringLiteral("/out.pdf")});
    // No time limit: the default of 30 seconds could cut off a PDF of a million medicines.
    child.waitForFinished(-1);
    const QStringList parts = QString::fromLatin1(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    // A child that could not start prints nothing, so the count of parts catches that as well.
    if (child.exitCode() != 0 || parts.size() != 4) {
        std::fprintf(stderr, "report_bench: the PDF run failed: %s\n", child.readAllStandardError().constData());
        std::exit(1);
    }
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toInt()};
}

// From the menu item to the preview shown with its pages, through the program's own windows,
// and the process's resident memory: before, at its peak while the preview is made and shown
// (paged through to its last page), and after it closed.
struct PreviewResult {
    // Stays at -1 until the script has seen a preview with pages; previewOnce takes that as a
    // failure.
    double seconds = -1, beforeMB = 0, peakMB = 0, afterMB = 0;
    int pages = 0;
};

PreviewResult previewOnce(QAction* item, controls::RecordingDialogs& dialogs)
{
    PreviewResult result;
    result.beforeMB = result.peakMB = residentMB();
    // The timer fires only while events are being processed, so the peak is also sampled by hand
    // after each page action and at the end.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { result.peakMB = std::max(result.peakMB, residentMB()); });
    sampler.start(20);
    QElapsedTimer timer;
    dialogs.setModalScript([&](QDialog& window) {
        auto* preview = qobject_cast<shell::ReportPreview*>(&window);
        QCoreApplication::processEvents();  // the first paint of the shown window
        if (!window.isVisible() || !preview || preview->report().pageCount() == 0)
            return;
        // Read before the paging below, which therefore counts towards the memory peak but not the
        // time.
        result.seconds = timer.elapsed() / 1000.0;
        result.pages = preview->report().pageCount();
        for (const char* action : {"nextPage", "nextPage", "lastPage", "zoomIn", "previousPage"}) {
            preview->findChild<QAction*>(QString::fromLatin1(action))->trigger();
            // Grabbing renders the view at once, so the sample after it includes what painting
            // this page took.
            preview->view()->grab();
            result.peakMB = std::max(result.peakMB, residentMB());
        }
    });
    timer.start();
    item->trigger();
    QCoreApplication::processEvents();
    result.peakMB = std::max(result.peakMB, residentMB());
    result.afterMB = residentMB();
    // A recorded message fails the run even when a preview was timed.
    if (result.seconds < 0 || !dialogs.messages().isEmpty()) {
        std::fprintf(stderr, "report_bench: the preview failed: %s\n", qPrintable(dialogs.describe()));
        std::exit(1);
    }
    return result;
}

}  // namespace

// Runs in one of two roles: with --pdf-once it makes a single PDF and prints its figures for the
// parent process, otherwise it goes through the sizes and prints the table.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which chooses its platform when constructed. A platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--pdf-once")) {
        pdfOnce(args[2], *reports::kindFromCommand(args[3]), args[4]);
        return 0;
    }
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const bool previewOnly = args.contains(QStringLiteral("--preview-only"));
    std::vector<int> sizes = {10000, 1000000};
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--sizes="))) {
            // The option replaces the default sizes instead of adding to them: --sizes=500,20000
            // measures just those two.
            sizes.clear();
            for (const QString& n : arg.mid(8).split(u','))
                sizes.push_back(n.toInt());
        }
    }
    // Comes after the options are read, so --smoke wins over --sizes.
    if (smoke)
        sizes = {10000};
    const int repeats = smoke ? 1 : 5;
    // Both folders are absolute, so the change of working directory further down does not move
    // them.
    const QString cacheDir = QDir::currentPath() + QStringLiteral("/bench-data");
    const QString workDir = QDir::currentPath() + QStringLiteral("/bench-reports");

    std::printf("| measure | medicines | result | target |\n|---|---:|---:|---:|\n");
    for (int rows : sizes) {
        data::prepare(cacheDir, workDir, rows);
        writeStock(cacheDir, workDir, rows);
        const QLocale locale;
        for (reports::ReportKind kind : {reports::ReportKind::Stock, reports::ReportKind::PriceList}) {
            std::vector<PdfResult> runs;
            if (previewOnly)
                break;
            // Above 100,000 medicines one run is enough to fill the table, and the median is then
            // that run's own time.
            for (int i = 0; i < (rows > 100000 ? 1 : repeats); ++i)
                runs.push_back(pdfInChild(workDir, kind));
            std::vector<double> seconds;
            for (const PdfResult& run : runs)
                seconds.push_back(run.seconds);
            // Only the seconds are a median; the pages, the pause and the growth are the last
            // run's.
            const PdfResult& last = runs.back();
            const char* name = kind == reports::ReportKind::Stock ? "stock" : "price list";
            const bool big = rows >= 1000000;
            std::printf("| PDF of the %s (%d pages) | %s | %.2f s | %s |\n", name, last.pages,
                        qPrintable(locale.toString(rows)), median(seconds), big ? "≤ 120 s" : (kind == reports::ReportKind::Stock && rows == 10000 ? "≤ 2 s" : "-"));
            std::printf("| longest pause of the progress, %s | %s | %.0f ms | %s |\n", name,
                        qPrintable(locale.toString(rows)), last.gapMs, big ? "≤ 1000 ms" : "-");
            std::printf("| memory growth while building, %s | %s | %.0f MB | %s |\n", name,
                        qPrintable(locale.toString(rows)), last.growthMB, big ? "≤ 200 MB" : "-");
            std::fflush(stdout);
        }
        // The preview through the program's windows, over the same tables.
        controls::RecordingDialogs dialogs;
        controls::Application::instance().setDialogs(&dialogs);
        engine::EngineConfig config;
        config.addAlias(QStringLiteral("rariz5"), workDir);
        // The program reads its description file from the working directory.
        const QString here = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(SAMPLE_DIR));
        auto program = shell::createProgram(config, QString());
        QDir::setCurrent(here);
        Form1->show();
        // Setting the index in code does not make a Qt combo box emit activated, which it keeps
        // for a user's choice, so the signal is sent by hand next.
        Form1->cbAliases->setCurrentIndex(0);
        emit Form1->cbAliases->activated(0);  // as the user picks the alias
        for (const auto& [item, name] : {std::pair{Form1->PriceList, "price list"}, std::pair{Form1->StockList, "stock"}}) {
            std::vector<double> seconds;
            PreviewResult last;
            // Unlike the PDFs, all previews of a size share this process, so the memory before a
            // later one includes whatever the earlier ones left behind.
            for (int i = 0; i < (rows > 100000 ? 1 : repeats); ++i) {
                last = previewOnce(item, dialogs);
                seconds.push_back(last.seconds);
            }
            std::printf("| preview of the %s shown (%d pages), from the menu item | %s | %.2f s | %s |\n", name,
                        last.pages, qPrintable(locale.toString(rows)), median(seconds), rows == 10000 ? "≤ 1 s" : "-");
            std::printf("| preview of the %s: resident before / peak / after closing | %s | %.0f / %.0f / %.0f MB | "
                        "peak ≤ 300 MB |\n",
                        name, qPrintable(locale.toString(rows)), last.beforeMB, last.peakMB, last.afterMB);
            std::fflush(stdout);
        }
        // The windows go while the dialogs object they were given through the application still
        // exists; it is destroyed at the end of this pass.
        program.reset();
    }
    return 0;
}
