#pragma once

#include "common/Currency.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <span>

// printf-like patterns for report columns, where every width and cut counts bytes of the code
// page 932 text (a full-width character takes two, a half-width katakana one):
//
//   %s          text; "%-40.40s" left-justified in 40 bytes and cut after 40, "%8s" right-justified
//   %d, %u      integer; "%4d" right-justified in 4, "%2.2d" at least two digits ("05")
//   %n          number with thousands commas; "%10.0n" no decimals, "%7.1n" one; "%n" two
//   %f          number without commas; "%8.2f"; "%f" two decimals
//   %x          hexadecimal integer (upper case)
//   %%          a percent sign
//
// The type letter may be upper case ("%-14.14S"). A "-" flag justifies left. Numbers are rounded
// half away from zero at the asked decimals (a double on its 15 significant digits, money exactly).
// A cut never splits a double-byte character (nor a surrogate pair): the character is left out and
// the column padded with a blank instead. A missing argument prints as blanks of the width; an
// argument of another kind is converted (a text read as a number, a number printed as its text).
// Any other "%" sequence is printed as written. Widths and cuts above 4096 and decimals above 30
// are taken as those limits.
class FmtArg {
public:
    enum class Kind { Text, Integer, Real, Money };
    FmtArg(const QString &v) : m_kind(Kind::Text), m_text(v) {}
    FmtArg(QStringView v) : m_kind(Kind::Text), m_text(v.toString()) {}
    FmtArg(const char16_t *v) : m_kind(Kind::Text), m_text(QString::fromUtf16(v)) {}
    FmtArg(const char *utf8) : m_kind(Kind::Text), m_text(QString::fromUtf8(utf8)) {}
    FmtArg(int v) : m_kind(Kind::Integer), m_int(v) {}
    FmtArg(unsigned v) : m_kind(Kind::Integer), m_int(v) {}
    FmtArg(long v) : m_kind(Kind::Integer), m_int(v) {}
    FmtArg(unsigned long v) : m_kind(Kind::Integer), m_int(qint64(v)) {}
    FmtArg(long long v) : m_kind(Kind::Integer), m_int(v) {}
    FmtArg(unsigned long long v) : m_kind(Kind::Integer), m_int(qint64(v)) {}
    FmtArg(double v) : m_kind(Kind::Real), m_real(v) {}
    FmtArg(Currency v) : m_kind(Kind::Money), m_int(v.raw()) {}

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    qint64 integer() const { return m_int; }
    double real() const { return m_real; }

private:
    Kind m_kind;
    QString m_text;
    qint64 m_int = 0;
    double m_real = 0;
};

// The pattern applied to the arguments in order (a row of stored cell values can be passed whole).
QString FormatCp932(QStringView pattern, std::span<const FmtArg> args);
inline QString FormatCp932(QStringView pattern, std::initializer_list<FmtArg> args)
{
    return FormatCp932(pattern, std::span<const FmtArg>(args.begin(), args.size()));
}

template <typename... Args> QString Fmt(QStringView pattern, const Args &...args)
{
    return FormatCp932(pattern, {FmtArg(args)...});
}

// The longest start of text that fits in maxBytes of code page 932 without splitting a character.
QString CutCp932(QStringView text, int maxBytes);
// text padded with blanks to width bytes, on the right (leftJustify) or on the left; longer text is
// returned whole.
QString PadCp932(QStringView text, int width, bool leftJustify);
// A number with the given decimals, rounded half away from zero (a double on its 15 significant
// digits), with thousands commas unless told otherwise.
QString FormatNumber(double value, int decimals, bool thousands = true);
QString FormatNumber(Currency value, int decimals, bool thousands = true);
