#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

// The dates the program takes, in every date box and on every slip and closing: 1900/01/01 through
// 9999/12/31.
inline const QDate EarliestDate(1900, 1, 1);
inline const QDate LatestDate(9999, 12, 31);

// A date typed part by part into a box of a display format ("yyyy/MM/dd", "yyyy/MM/dd (ddd)",
// "yyyy年M月d日", "yyyy年MM月"): the text read by the format's numbers, and the judge of a finished
// text. No widget: the date box types with these, and so may anything else that reads such a text.

enum class DatePart { Year, Month, Day };

// The number parts of a display format, in its order.
std::vector<DatePart> DateFormatParts(const QString &format);
// How many digits a part holds: 4 for the year, 2 for the month and the day.
int DatePartDigits(DatePart part);

// A text read by a display format: the digits of each number part and where they stand. Not ok when
// the text does not follow the format (a literal missing or changed).
struct DateTextReading {
    bool ok = false;
    std::vector<DatePart> kinds;
    QStringList parts;
    QList<int> starts, ends;
};
DateTextReading ReadDateText(const QString &format, const QString &text);

// The text of a format holding these digits for its number parts; a name part (the weekday) is
// written in `locale` when the parts make a date, else left empty.
QString RenderDateText(const QString &format, const QStringList &parts, const QLocale &locale);

// Full-width digits and slashes (typed through an input method, or pasted) as their ASCII kin.
QString NarrowedDateText(const QString &text);
// The runs of ASCII digits of a text, in order.
QStringList DigitRunsOf(const QString &text);
// The parts of a whole date pasted: its numbers (2026/4/15), or its digits without separators cut
// by the widths of the parts (20260415); none when it is neither.
QStringList PartsOfPastedDate(const std::vector<DatePart> &kinds, const QStringList &runs);

// The reason a finished text is no date, or empty when it is one: the text read by the display
// format's numbers, or by its runs of digits when it does not follow the format.
QString ImpossibleDateReason(const QString &format, const QString &text);

// Judges the parts of a finished text: the date they make when it exists and lies within
// [first, last] (a box of a year and a month keeps keptDay as far as the month has it), else the
// reason, with `date` left alone.
QString JudgeDateParts(const std::vector<DatePart> &kinds, const QStringList &parts, int keptDay, const QDate &first,
                       const QDate &last, QDate *date);
