#pragma once

#include <QString>
#include <QStringList>

class TPrevX;
struct PrintSettings;

// The printed import report: the report's lines as a list, 40 lines a page, headed by the
// target's name. False (nothing drawn) without lines.
inline const QString ImportReportName = QStringLiteral("普通紙Ａ４（レポート）");
bool DrawImportReport(TPrevX &canvas, const PrintSettings &settings, const QString &targetName,
                      const QStringList &lines);
