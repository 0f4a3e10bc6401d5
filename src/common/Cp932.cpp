#include "common/Cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QStringEncoder &encoder()
{
    thread_local QStringEncoder e("windows-31j", QStringConverter::Flag::Stateless);
    return e;
}

} // namespace

QByteArray EncodeCp932(QStringView text)
{
    if (isAscii(text))
        return text.toLatin1();
    QStringEncoder &e = encoder();
    e.resetState();
    return e.encode(text);
}

QString DecodeCp932(const QByteArray &bytes)
{
    QStringDecoder d("windows-31j", QStringConverter::Flag::Stateless);
    return d.decode(bytes);
}

int Cp932ByteLength(QStringView text)
{
    int n = 0;
    bool simple = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F))
            ++n;
        else if (u >= 0xD800 && u <= 0xDFFF) {
            simple = false; // outside the code page; let the encoder count it
            break;
        } else
            n += 2;
    }
    if (simple)
        return n;
    return int(EncodeCp932(text).size());
}

bool CanEncodeCp932(QStringView text)
{
    return FirstNonCp932Char(text).isEmpty();
}

QString FirstNonCp932Char(QStringView text)
{
    if (isAscii(text))
        return QString();
    QStringEncoder &e = encoder();
    // Encode character by character so that the offender can be named.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView one = text.mid(i, len);
        if (one[0].unicode() >= 0x80) {
            e.resetState();
            (void)e.encode(one);
            if (e.hasError()) {
                e.resetState();
                return one.toString();
            }
        }
        i += len - 1;
    }
    return QString();
}
