#pragma once

#include "common/Currency.h"
#include "common/Periods.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// Sales of a period broken down by customer segment, from the sales slip headers alone: per guest
// (a slip's guests are COALESCE(Man,0) + COALESCE(Woman,0)) or per party (every slip is one party).
// Each breakdown is one grouped query; its total row is summed in C++ from the groups' unrounded
// sums, so it covers the same slips as the detail rows, except on 分類別, where the total covers
// every slip of the period and the rows only the slips of a customer whose class exists.

enum class SegmentUnit { Guest, Party };

// The breakdowns, numbered as their tabs and reports (1 月別 .. 7 時間帯別).
enum class SegmentKind : int {
    Monthly = 1,
    Daily = 2,
    Weekday = 3,
    GuestType = 4,
    GuestAge = 5,
    CustomerClass = 6,
    Hourly = 7,
};

// The measure of the day-part columns: 0 sales, 1 guests (parties), 2 the sum of each slip's own
// spend per guest (per party: its sales). Any other index reads 0.
int SegmentMeasureIndex(int index);
QStringList SegmentMeasureNames(SegmentUnit unit);  // "売上高", "客数", "客単価" / "組数", "組単価"
QStringList SegmentColumnNames(SegmentUnit unit);   // the eight captions of columns 2 to 9
QString SegmentUnitSuffix(SegmentUnit unit);        // "（客単価）" / "（組単価）"

// Day parts by arrival hour h: モーニング 8..10, ランチ 11..13, カフェ 14..16, ディナー 17..19, ナイト
// 20..23 and 0..7. A slip without an arrival time, or with both times 0:00:00, is in none.
inline constexpr int DayPartCount = 5;

struct SegmentRow {
    bool total = false;
    // Axis: 月別 the 1st of the month; 日別 the sales date.
    QDate date;
    // 日別: the day's weather code, none without a weather row.
    std::optional<int> weather;
    // 曜日別 1 (Monday) .. 7; 客タイプ別 / 客年代別 the stored value; 時間帯別 8 .. 31.
    int code = 0;
    QString clsCode;  // 分類別
    QString axisText; // column 1 as the grid shows it
    Currency sumPrice;
    qint64 numGuest = 0;
    std::optional<qint64> custPrice; // truncated to whole yen; none without guests
    std::array<qint64, DayPartCount> dayParts{}; // each truncated toward zero
};

struct SegmentResult {
    SegmentKind kind = SegmentKind::Monthly;
    SegmentUnit unit = SegmentUnit::Guest;
    int measure = 0;
    DateRange period;
    // The total row first, then the detail rows in order; empty when the period has no slip.
    std::vector<SegmentRow> rows;
    bool isEmpty() const { return rows.empty(); }
    int detailCount() const { return rows.empty() ? 0 : int(rows.size()) - 1; }
};

// The month window of 月別: [Analysis] Between months back including the current one.
DateRange SegmentMonthWindow(int between, QDate today);

// Runs one breakdown over the period (月別: the month window; the others: a month, 1st to last).
SegmentResult QuerySegments(Db &db, SegmentUnit unit, SegmentKind kind, int measure, const DateRange &period);

// The texts of one breakdown's grid: row 0 titles are the window's; rows[0] the total row
// ("合計 "), rows[1] the average row ("平均 "), then one per detail row. Each row holds columns 0..9
// (column 0 left empty, the hourly breakdown fills 0..4). max[c] is the largest positive detail
// value of column c (2..9), 0 when there is none; weather[i] the weather code of detail row i.
struct SegmentGridText {
    std::vector<QStringList> rows;
    std::array<double, 10> max{};
    std::vector<std::optional<int>> weather;
};
SegmentGridText FillSegmentGrid(const SegmentResult &result);

// The date as the month grid keeps it in column 1 ("yyyy/MM/dd") and the month it chooses from
// that text: the zero date (1899-12-30) when the text is no date.
QDate SelectedMonthOf(const QString &cellText);
QString SelectedMonthText(QDate month); // "yyyy年 m月"

// The A4 landscape report of one breakdown: the total and average lines and 24 detail rows on the
// first page, 26 on every further one.
struct SegmentReportInput {
    const SegmentResult *result = nullptr;
    QString storeNo;
    QString storeName;
    QDate today;
    DateRange monthWindow;        // 月別
    QString selectedMonthText;    // the others
    QString measureName;          // the measure list's text
    QColor borderColor{0, 114, 168};
    QColor stripeColor{219, 234, 242};
    std::function<QImage(int code)> weatherPicture; // 日別
};
int SegmentReportPageCount(int detailRows);
QString SegmentReportTitle(SegmentUnit unit, SegmentKind kind);
bool PrintSegmentReport(TPrevX &canvas, const PrintSettings &settings, const SegmentReportInput &input);
