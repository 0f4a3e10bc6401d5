/*
 * Moves PrintSettings to and from the [PRINT] section of the ini file and turns its stored numbers
 * into a font name and a colour. Reading and writing use the same key names, so a key changed in
 * one must be changed in the other. Two further helpers tell which reports need an output period
 * and work out a whole month for it.
 */
#include "print/PrintSettings.h"

#include "common/IniFile.h"

namespace {
const QString Section = QStringLiteral("PRINT");
}

QStringList PrintFontNames()
{
    return {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ ゴシック")};
}

QString PrintSettings::FontName() const
{
    const QStringList names = PrintFontNames();
    // An index outside the list, possible in settings built by hand, falls back to the second
    // name.
    return names.value(Font, names.at(1));
}

QColor ColorFromValue(int value)
{
    // Red comes from the lowest byte, the reverse of QRgb: 0x0000FF is pure red here, 0xFF0000
    // pure blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ColorToValue(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QColor PrintSettings::HeaderColor() const
{
    return ColorFromValue(TBoxColor);
}

void ReadPrintSettings(const IniFile &ini, PrintSettings &s)
{
    // A default-constructed value supplies the fallbacks, so the defaults are stated only in the
    // struct's member initialisers.
    const PrintSettings d;
    s.Printer = ini.readString(Section, QStringLiteral("Printer"), d.Printer);
    s.MarginLeft = ini.readInteger(Section, QStringLiteral("MarginLeft"), d.MarginLeft, 0, MaxPrintMargin);
    s.MarginTop = ini.readInteger(Section, QStringLiteral("MarginTop"), d.MarginTop, 0, MaxPrintMargin);
    s.PenRate = ini.readInteger(Section, QStringLiteral("PenRate"), d.PenRate, 0, MaxPenRate);
    s.TBoxColor = ini.readInteger(Section, QStringLiteral("TBoxColor"), d.TBoxColor, 0, 0xFFFFFF);
    // The upper limit follows the font list: two names allow 0 and 1.
    s.Font = ini.readInteger(Section, QStringLiteral("Font"), d.Font, 0, int(PrintFontNames().size()) - 1);
}

void WritePrintSettings(IniFile &ini, const PrintSettings &s)
{
    ini.writeString(Section, QStringLiteral("Printer"), s.Printer);
    ini.writeInteger(Section, QStringLiteral("MarginLeft"), s.MarginLeft);
    ini.writeInteger(Section, QStringLiteral("MarginTop"), s.MarginTop);
    ini.writeInteger(Section, QStringLiteral("PenRate"), s.PenRate);
    ini.writeInteger(Section, QStringLiteral("TBoxColor"), s.TBoxColor);
    ini.writeInteger(Section, QStringLiteral("Font"), s.Font);
}

bool ReportUsesDateRange(const QString &reportName)
{
    static const QStringList names = {
        QStringLiteral("普通紙Ａ４（売上伝票一覧表）"), QStringLiteral("普通紙Ａ４（入金伝票一覧表）"),
        QStringLiteral("普通紙Ａ４（請求一覧表）"),     QStringLiteral("普通紙Ａ４（仕入伝票一覧表）"),
        QStringLiteral("普通紙Ａ４（支払伝票一覧表）"), QStringLiteral("普通紙Ａ４（支払一覧表）"),
    };
    // The whole name must match, including its full-width characters and brackets.
    return names.contains(reportName);
}

void CurrentMonth(const QDate &today, QDate &first, QDate &last)
{
    first = QDate(today.year(), today.month(), 1);
    // Going back a day from the next month's first handles month lengths and leap years: 10
    // February 2024 gives 1 March, then 29 February.
    last = first.addMonths(1).addDays(-1);
}
