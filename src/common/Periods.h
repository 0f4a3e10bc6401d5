#pragma once

#include <QDate>
#include <QString>

// The date ranges behind the period buttons and lists of the windows, and the first day of the
// display period of the slip lists. The fiscal year begins on the 1st of the company's start month;
// a start month outside 1..12 counts as January. "today" is the program's local date.

struct DateRange {
    QDate from;
    QDate to;
    bool operator==(const DateRange &) const = default;
};

// Period presets of the windows' period actions and lists.
enum PeriodPreset : int {
    PresetThisMonth = 101,
    PresetLastMonth = 102,
    PresetThisFiscalYear = 103,
    PresetThisYear = 104,
};

// The range of a preset, or `current` unchanged for 0 and 100:
//   1..60      today to N months on (day clamped to the month's end) minus one day
//   101        this month;  102 last month;  104 this calendar year
//   103, 213   the fiscal year that contains today
//   201..212   month (preset - 200) of this year
//   -60..-1    the 1st of the month N months back to today
//   any other  today moved N months (day clamped) plus one day, to today
DateRange GetPresetPeriod(int preset, int fiscalStartMonth, DateRange current, QDate today = QDate::currentDate());

// First day that slip lists show for a display-period choice (PeriodChoiceNames): 1 the start of the
// previous fiscal year, 2 of the current one, 3 1 January, 4 the 1st of last month, 5 the 1st of
// this month; 0 and any other choice give an invalid date (no lower bound).
QDate GetPeriodStartDate(int choice, int fiscalStartMonth, QDate today = QDate::currentDate());
// The status text of a display period: "今月以降 のデータを表示対象としています。".
QString PeriodStatusText(int periodChoice);

// The 1st and the last day of the date's month.
DateRange GetMonthBounds(QDate date);

// From the 1st of the month N + 1 months from this month to the last day of this month: N = -24
// gives the last 24 months including the current one.
DateRange GetMonthWindow(int n, QDate today = QDate::currentDate());

// The 1st day of the fiscal year that contains the date.
QDate FiscalYearStart(int fiscalStartMonth, QDate date);
