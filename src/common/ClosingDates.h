#pragma once

#include <QDate>

// Closing dates and payment (or collection) dates of slips from a partner's terms.
//
// Terms (`Customer`, `Supplier`, the defaults in `FoundInfo`):
//   deal kind (`Fix_0`, `TDealKind`): 0 cash, 1 credit settled per slip, 2 credit settled at closing;
//   condition 1: closing day `Fix_1` (1..31; a day beyond a month's length is its last day),
//     payment month `Fix_2` (`TPayMonth`: 0 the closing month, 1..6 that many months later,
//     7 "締後": a number of days after closing), payment day `Fix_3` (the day of that month, or the
//     number of days after closing);
//   condition 2 (`Fix21`, `Fix22`, `Fix23`), used only with `Fix2Uses`.
namespace DealKind {
inline constexpr int Cash = 0;
inline constexpr int CreditPerSlip = 1;
inline constexpr int CreditAtClosing = 2;
} // namespace DealKind

// A payment month of this value or more counts days after the closing date.
inline constexpr int PayMonthDaysAfterClosing = 7;

// The slip's closing date `SimeDate` and payment or collection date `SihaDate`:
//   cash: both are the slip date;
//   credit per slip: closing date = slip date, due date by condition 1;
//   credit at closing, one condition: the next closing day on or after the slip date, due by
//   condition 1;
//   credit at closing, two conditions: closing day 1 of the slip's month when the slip is not later,
//   else closing day 2 of that month when not later (condition 2), else closing day 1 of the next
//   month; the due date by the chosen condition;
//   any other deal kind: neither output is touched, and the result is true.
// False when a step fails (a closing or payment day of 0, a day above 65535, an invalid date or
// one beyond the calendar); outputs written before the failing step stay written.
bool CalcClosingDates(bool twoClosings, int dealType, int closingDay1, QDate date, int dueMonths1, int dueDay1,
                      int closingDay2, int dueMonths2, int dueDay2, QDate &closingDate, QDate &dueDate);

// Day `day` of date's month, clamped to the month's last day; invalid on failure.
QDate ClosingDayInMonth(int day, QDate date);
// The first closing day `day` on or after date; invalid on failure.
QDate NextClosingDate(int day, QDate date);
// The payment date of a closing: months >= 7: the closing date plus `day` days; otherwise day
// `day` (clamped) of the month `months` months after the closing month. Invalid on failure.
QDate CalcDueDate(int months, int day, QDate closingDate);
