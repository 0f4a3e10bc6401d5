/*
 * Works out date ranges and first days from a preset or choice number, the fiscal start month and
 * a given day. The ranges include both ends and are built from whole months where possible, by
 * going to the 1st before moving by months.
 */
#include "common/Periods.h"

#include "common/FixedLists.h"

namespace {

QDate firstOfMonth(QDate d)
{
    return QDate(d.year(), d.month(), 1);
}

QDate lastOfMonth(QDate d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

} // namespace

QDate FiscalYearStart(int fiscalStartMonth, QDate date)
{
    const int month = fiscalStartMonth >= 1 && fiscalStartMonth <= 12 ? fiscalStartMonth : 1;
    // With start month 4, 10 February 2024 lies before 1 April 2024, so its fiscal year began on 1
    // April 2023.
    const QDate thisYears(date.year(), month, 1);
    return date >= thisYears ? thisYears : thisYears.addYears(-1);
}

DateRange GetPresetPeriod(int preset, int fiscalStartMonth, DateRange current, QDate today)
{
    if (preset == 0 || preset == 100)
        return current;
    // One day comes off because both ends count: preset 1 on 15 March gives 15 March to 14 April.
    if (preset >= 1 && preset <= 60)
        return {today, today.addMonths(preset).addDays(-1)};
    if (preset == PresetThisMonth)
        return GetMonthBounds(today);
    if (preset == PresetLastMonth)
        return GetMonthBounds(firstOfMonth(today).addMonths(-1));
    if (preset == PresetThisFiscalYear || preset == 213) {
        const QDate start = FiscalYearStart(fiscalStartMonth, today);
        return {start, lastOfMonth(start.addMonths(11))};
    }
    if (preset == PresetThisYear)
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    if (preset >= 201 && preset <= 212)
        return GetMonthBounds(QDate(today.year(), preset - 200, 1));
    // Preset -1 on 15 March gives 1 February to 15 March.
    if (preset >= -60 && preset <= -1)
        return {firstOfMonth(firstOfMonth(today).addMonths(preset)), today};
    return {today.addMonths(preset).addDays(1), today};
}

QDate GetPeriodStartDate(int choice, int fiscalStartMonth, QDate today)
{
    switch (choice) {
    case 1:
        return FiscalYearStart(fiscalStartMonth, today).addYears(-1);
    case 2:
        return FiscalYearStart(fiscalStartMonth, today);
    case 3:
        return QDate(today.year(), 1, 1);
    case 4:
        return firstOfMonth(today).addMonths(-1);
    case 5:
        return firstOfMonth(today);
    default:
        return QDate();
    }
}

DateRange GetMonthBounds(QDate date)
{
    if (!date.isValid())
        return {};
    return {firstOfMonth(date), lastOfMonth(date)};
}

DateRange GetMonthWindow(int n, QDate today)
{
    const QDate first = firstOfMonth(today);
    // In March 2024, n = -24 moves 23 months back to 1 April 2022, which makes 24 whole months up
    // to 31 March 2024.
    return {first.addMonths(n + 1), lastOfMonth(today)};
}

QString PeriodStatusText(int periodChoice)
{
    // A choice outside the list takes the name at index 0.
    const int i = periodChoice >= 0 && periodChoice < int(PeriodChoiceNames.size()) ? periodChoice : 0;
    return PeriodChoiceNames[std::size_t(i)].toString() + QStringLiteral(" のデータを表示対象としています。");
}
