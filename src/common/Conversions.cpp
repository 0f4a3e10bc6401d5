#include "common/Conversions.h"

#include <charconv>
#include <cmath>

std::optional<qint64> ParseInteger(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 32)
        return std::nullopt;
    char buffer[40] = {};
    qsizetype n = 0;
    qsizetype i = 0;
    if (text[0] == u'+')
        ++i;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        buffer[n++] = char(c);
    }
    qint64 value = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    if (ec != std::errc() || end != buffer + n || n == 0)
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    char buffer[72] = {};
    qsizetype n = 0;
    qsizetype i = 0;
    if (text[0] == u'+')
        ++i;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f)
            return std::nullopt;
        buffer[n++] = char(c);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    if (ec != std::errc() || end != buffer + n || n == 0 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatFloat(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer, end - buffer);
}
