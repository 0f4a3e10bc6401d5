/*
 * Turns fields of COPY's text output into values and tells whether a field can be used as it
 * stands. A field's COPY escapes have to be undone by unescapeCopy before fromCopyText sees it,
 * since a bytea carries a second layer of escapes of its own. The pattern and digit helpers work
 * on the raw characters without allocating, and digitsOf checks nothing itself, so fieldLike has
 * to accept the field first.
 */
#include "data/backup/CopyText.h"

#include "data/DbQuery.h"
#include "data/backup/StorageKeys.h"

#include <cctype>
#include <cstring>

namespace backup {

QByteArray unescapeCopy(const char *p, qsizetype n)
{
    QByteArray out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (p[i] != '\\' || i + 1 >= n) {
            out += p[i];
            continue;
        }
        const char c = p[++i];
        switch (c) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < n && std::isxdigit(static_cast<unsigned char>(p[i + 1]))) {
                value = value * 16 + QByteArray(1, p[++i]).toInt(nullptr, 16);
                ++digits;
            }
            out += char(value);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // Up to three octal digits make one byte: for \101 the value goes 1, 8, 65, which
                // is 'A'.
                int value = c - '0', digits = 1;
                while (digits < 3 && i + 1 < n && p[i + 1] >= '0' && p[i + 1] <= '7') {
                    value = value * 8 + (p[++i] - '0');
                    ++digits;
                }
                out += char(value);
            } else {
                out += c;
            }
        }
    }
    return out;
}

// bytea as the server writes it: hex ("\x" and two digits a byte) or, as the Qt driver asks for on
// its connections, escaped (most bytes as they are, "\\" for a backslash, "\ooo" in octal).
static QByteArray decodeBytea(const QByteArray &text)
{
    if (text.startsWith("\\x"))
        return QByteArray::fromHex(text.mid(2));
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size()) {
            // Each octal digit gives three bits: \101 becomes 64 | 0 | 1 = 65.
            out += char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
        }
    }
    return out;
}

QVariant fromCopyText(const QByteArray &text, ColType type)
{
    if (holdsInteger(type)) {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        // Text that is no 64-bit integer is left to DbValue::toInt64 to convert.
        return ok ? QVariant(qlonglong(v)) : DbValue::param(DbValue::toInt64(QVariant(QString::fromLatin1(text))));
    }
    switch (type) {
    case ColType::VarChar:
    case ColType::Memo: return QVariant(QString::fromUtf8(text));
    case ColType::Float: return DbValue::param(text.toDouble());
    case ColType::Date: return DbValue::param(DbValue::toDate(QVariant(QString::fromLatin1(text))));
    // Twelve characters hold 12:34:56.789, so digits beyond the milliseconds are cut; for a
    // timestamp the date and a blank add eleven, hence 23.
    case ColType::Time: return DbValue::param(DbValue::toTime(QVariant(QString::fromLatin1(text.left(12)))));
    case ColType::Timestamp: return DbValue::param(DbValue::toTimestamp(QVariant(QString::fromLatin1(text.left(23)))));
    case ColType::Blob:
    case ColType::Graphic: {
        QByteArray bytes = decodeBytea(text);
        // An empty bytea is a value, not a NULL: should decoding leave a null array, an empty one
        // that is not null takes its place.
        if (bytes.isNull())
            bytes = QByteArray("", 0);
        return QVariant(bytes);
    }
    default: break;
    }
    return QVariant(QString::fromUtf8(text));
}

bool couldBeNumber(const char *p, qsizetype n)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    while (i < n && blank(p[i]))
        ++i;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    bool digits = false;
    for (; i < n && digit(p[i]); ++i)
        digits = true;
    if (i < n && p[i] == '.')
        ++i;
    for (; i < n && digit(p[i]); ++i)
        digits = true;
    // A digit is needed on at least one side of the point: "5." and ".5" pass, "." and "-" do not.
    if (!digits)
        return false;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        while (i < n && digit(p[i]))
            ++i;
    }
    while (i < n && blank(p[i]))
        ++i;
    return i == n;
}

bool fieldLike(const char *p, qsizetype n, const char *pattern)
{
    // Once the lengths are equal, the loop below can index both strings without running past
    // either.
    if (qsizetype(std::strlen(pattern)) != n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (pattern[i] == '9' ? !(p[i] >= '0' && p[i] <= '9') : p[i] != pattern[i])
            return false;
    return true;
}

int digitsOf(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

} // namespace backup
