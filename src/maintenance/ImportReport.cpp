/*
 * Wraps plain text lines in a one-column ListReport, one row per line, and leaves the drawing to
 * it.
 */
#include "maintenance/ImportReport.h"

#include "print/ListReport.h"

bool DrawImportReport(TPrevX &canvas, const PrintSettings &settings, const QString &targetName,
                      const QStringList &lines)
{
    ListReport report;
    report.title = ImportReportName;
    report.heading = targetName + QStringLiteral("　インポートレポート");
    // The format pads or cuts the text to 160, so a longer line loses its end.
    report.columns = {ListColumn{QStringLiteral("内容"), 0, 1800, QStringLiteral("%-160.160s")}};
    for (const QString &line : lines)
        report.rows.push_back({ReportCell(line)});
    return report.Draw(canvas, settings);
}
