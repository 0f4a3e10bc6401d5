#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

class IniFile;

// What the print dialog hands to a report routine: the chosen report, printer, margins, pen-width
// factor, header colour, font and output period. A plain value: report routines and their tests
// make one without any window.
struct PrintSettings {
    QString Report;         // the report name chosen in the dialog
    QString Printer;        // [PRINT] Printer
    int MarginLeft = 15;    // [PRINT] MarginLeft, millimetres
    int MarginTop = 15;     // [PRINT] MarginTop, millimetres
    int PenRate = 3;        // [PRINT] PenRate, 0 to 10: the factor of every pen width
    int TBoxColor = 0xFFFFFF; // [PRINT] TBoxColor, colour value with red in the low byte
    int Font = 1;           // [PRINT] Font: 0 "ＭＳ 明朝", 1 "ＭＳ ゴシック"
    QDate DateFrom;         // the output period, for the reports that have one
    QDate DateTo;

    // The font face of the Font index.
    QString FontName() const;
    // The header colour.
    QColor HeaderColor() const;
    // The pen width `times` the pen-width factor.
    int Pen(int times = 1) const { return PenRate * times; }
    // The margins in tenths of a millimetre, as the page canvas takes them.
    int MarginLeftUnits() const { return MarginLeft * 10; }
    int MarginTopUnits() const { return MarginTop * 10; }

    bool operator==(const PrintSettings &) const = default;
};

inline constexpr int MaxPrintMargin = 100;
inline constexpr int MaxPenRate = 10;

// The items of the dialog's font list, in index order.
QStringList PrintFontNames();

// A colour value with red in the low byte, and back.
QColor ColorFromValue(int value);
int ColorToValue(const QColor &color);

// Reads the six keys of [PRINT] into settings (report and period stay as they are). A missing key,
// or one that does not read as an integer in its range, gives its default.
void ReadPrintSettings(const IniFile &ini, PrintSettings &settings);
// Writes the six keys of [PRINT].
void WritePrintSettings(IniFile &ini, const PrintSettings &settings);

// True for the six list reports whose period is chosen in the print dialog.
bool ReportUsesDateRange(const QString &reportName);
// The first and the last day of the month of `today`.
void CurrentMonth(const QDate &today, QDate &first, QDate &last);
