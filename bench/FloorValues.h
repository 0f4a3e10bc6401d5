#pragma once

// Values of a floor's rows read from the engine's text (SQLite's text of a date, libpq's text of any
// value), without going through QString.

#include <QByteArrayView>
#include <QDate>

#include <charconv>

namespace floors {

// "yyyy-MM-dd" at the start of the n bytes at p; an invalid date when shorter (libpq's NULL is an
// empty text).
inline QDate IsoDayOfText(const char *p, qsizetype n)
{
    if (!p || n < 10)
        return QDate();
    const auto digits = [p](int at, int count) {
        int v = 0;
        for (int i = at; i < at + count; ++i)
            v = v * 10 + (p[i] - '0');
        return v;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2));
}

// A whole number's text; 0 for an empty one.
inline qint64 WholeOfText(QByteArrayView v)
{
    qint64 n = 0;
    std::from_chars(v.data(), v.data() + v.size(), n);
    return n;
}

} // namespace floors
