/*
 * Works out when a slip closes and when it falls due, with dayInMonthAfter as the one place where
 * a day number is clamped to a month. CalcClosingDates first picks the closing date and the
 * condition that goes with it, then hands both to CalcDueDate. Failure travels as an invalid QDate
 * until CalcClosingDates turns it into false.
 */
#include "common/ClosingDates.h"

#include <algorithm>

namespace {

constexpr int kMaxDay = 65535;

bool inCalendar(QDate d)
{
    return d.isValid() && d.year() >= 1 && d.year() <= 9999;
}

// Day `day` of the month that lies `months` months after date's month, clamped to its last day.
QDate dayInMonthAfter(int day, QDate date, int months)
{
    if (!inCalendar(date) || day < 1 || day > kMaxDay)
        return {};
    // Counting from the 1st keeps a short month from cutting the day: a closing on 28 February
    // with day 31, one month on, gives 31 March.
    const QDate first = QDate(date.year(), date.month(), 1).addMonths(months);
    if (!inCalendar(first))
        return {};
    return QDate(first.year(), first.month(), std::min(day, first.daysInMonth()));
}

} // namespace

QDate ClosingDayInMonth(int day, QDate date)
{
    return dayInMonthAfter(day, date, 0);
}

QDate NextClosingDate(int day, QDate date)
{
    const QDate b = ClosingDayInMonth(day, date);
    if (!b.isValid() || date <= b)
        return b;
    return dayInMonthAfter(day, date, 1);
}

QDate CalcDueDate(int months, int day, QDate closingDate)
{
    if (months >= PayMonthDaysAfterClosing) {
        // Day 0 is accepted here and means due on the closing date itself, while dayInMonthAfter
        // refuses it.
        if (!inCalendar(closingDate) || day < 0 || day > kMaxDay)
            return {};
        const QDate due = closingDate.addDays(day);
        return inCalendar(due) ? due : QDate();
    }
    return dayInMonthAfter(day, closingDate, months);
}

bool CalcClosingDates(bool twoClosings, int dealType, int closingDay1, QDate date, int dueMonths1, int dueDay1,
                      int closingDay2, int dueMonths2, int dueDay2, QDate &closingDate, QDate &dueDate)
{
    // Tested before the date, so an unlisted kind succeeds even with an invalid date.
    if (dealType != DealKind::Cash && dealType != DealKind::CreditPerSlip && dealType != DealKind::CreditAtClosing)
        return true;
    if (!inCalendar(date))
        return false;
    QDate closing;
    int months = dueMonths1;
    int day = dueDay1;
    if (dealType == DealKind::Cash) {
        closingDate = date;
        dueDate = date;
        return true;
    }
    if (dealType == DealKind::CreditPerSlip) {
        closing = date;
    } else if (!twoClosings) {
        closing = NextClosingDate(closingDay1, date);
    } else {
        const QDate c1 = ClosingDayInMonth(closingDay1, date);
        const QDate c2 = ClosingDayInMonth(closingDay2, date);
        if (!c1.isValid() || !c2.isValid())
            return false;
        // With closing days 10 and 25, a slip of 11 April closes on 25 April by condition 2, one
        // of 26 April on 10 May by condition 1.
        if (date <= c1) {
            closing = c1;
        } else if (date <= c2) {
            closing = c2;
            months = dueMonths2;
            day = dueDay2;
        } else {
            closing = dayInMonthAfter(closingDay1, date, 1);
        }
    }
    if (!closing.isValid())
        return false;
    closingDate = closing;
    const QDate due = CalcDueDate(months, day, closing);
    if (!due.isValid())
        return false;
    dueDate = due;
    return true;
}
