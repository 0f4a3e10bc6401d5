#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// The fixed value tables of the program. They never change at run time.

// Weather codes (TWeatherCode, the column tenki.tenki), 0 to 30; picture i of the weather images
// shows code i.
inline constexpr std::array<QStringView, 31> WeatherNames = {
    u"---",          u"晴",           u"晴れ時々曇り", u"晴れ時々雨",     u"晴れ時々雪",     u"晴れのち曇り",
    u"晴れのち雨",   u"晴れのち雪",   u"曇り",         u"曇り時々晴れ",   u"曇り時々雨",     u"曇り時々雪",
    u"曇りのち晴れ", u"曇りのち雨",   u"曇りのち雪",   u"雨",             u"雨時々晴れ",     u"雨時々止む(曇り)",
    u"雨時々雪",     u"雨のち晴れ",   u"雨のち曇り",   u"雨のち雪",       u"雨で暴風を伴う", u"雪",
    u"雪時々晴れ",   u"雪時々止む(曇り)", u"雪時々雨", u"雪のち晴れ",     u"雪のち曇り",     u"雪のち雨",
    u"暴風雪",
};

// Guest types of a sales slip (TGuestType, SaleMast.GuestType), 0 to 5.
inline constexpr std::array<QStringView, 6> GuestTypeNames = {
    u"シングル", u"カップル", u"ファミリー", u"ビジネス", u"グループ", u"その他",
};

// Guest age groups (TGuestAge, SaleMast.GuestAge), 0 to 5.
inline constexpr std::array<QStringView, 6> GuestAgeNames = {
    u"１０代", u"２０代", u"３０代", u"４０代", u"５０代", u"６０代以上",
};

// Display-period choices of the slip lists (GetPeriodStartDate, [Whole] oBetween), 0 to 5.
inline constexpr std::array<QStringView, 6> PeriodChoiceNames = {
    u"全期間", u"前年度以降", u"今年度以降", u"今年以降", u"先月以降", u"今月以降",
};

// Breakdowns of the guest analyses, 0 to 7 (0 none): the prefix of their report titles.
inline constexpr std::array<QStringView, 8> AnalysisKindNames = {
    u"", u"月別", u"日別", u"曜日別", u"客タイプ別", u"客年代別", u"分類別", u"時間帯別",
};

// Captions of the first column of those breakdowns, 0 to 6.
inline constexpr std::array<QStringView, 7> AnalysisAxisNames = {
    u"年月", u"月日", u"曜日", u"客タイプ", u"客年代", u"分類", u"時間帯",
};

// Adjustment reasons of stock in/out lines, in the order of their list.
inline constexpr std::array<QStringView, 8> AdjustReasonNames = {
    u"期間償却品", u"賞味期限切れ", u"不良品", u"店晒し", u"在庫調整", u"店舗移動", u"持ち帰り", u"廃棄処分",
};

// Keys of the program's version information, 0 to 11.
inline constexpr std::array<QStringView, 12> VersionInfoKeys = {
    u"Comments",        u"CompanyName",      u"FileDescription", u"FileVersion",
    u"InternalName",    u"LegalCopyright",   u"LegalTrademarks", u"OriginalFilename",
    u"PrivateBuild",    u"ProductName",      u"ProductVersion",  u"SpecialBuild",
};
inline constexpr int VersionInfoFileVersion = 3;
inline constexpr int VersionInfoProductVersion = 10;

// The name of entry index of a table, or an empty text outside it.
template <std::size_t N> QString FixedName(const std::array<QStringView, N> &table, int index)
{
    return index >= 0 && std::size_t(index) < N ? table[std::size_t(index)].toString() : QString();
}

// The whole table as a list, in order.
template <std::size_t N> QStringList FixedList(const std::array<QStringView, N> &table)
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (QStringView s : table)
        list.append(s.toString());
    return list;
}

// The list of adjustment reasons for the reason column of stock in/out slips.
QStringList FillAdjustReasons();

// One item of the program's version information by its index in VersionInfoKeys: the file and the
// product version are the program's version ("0.1.0"); the other items are empty, as is any index
// outside 0 to 11.
QString GetVersionInfoItem(int index);
