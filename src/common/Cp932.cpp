/*
 * Converts between Unicode text and code page 932 and answers questions about how text fits that
 * code page. EncodeCp932 and DecodeCp932 return whatever the converter yields, while the Strict
 * forms return nothing on an error and can report where it lies. To locate an offender the text is
 * first tried whole and then in small pieces, since the converter only tells that something
 * failed. The width checks and ToFullWidth work on character ranges alone and use no converter.
 */
#include "common/Cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iterator>

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// One encoder per thread is kept for reuse, so the reference must not be handed to another thread.
// EncodeCp932 resets it before each conversion because it carries state over from the last one.
QStringEncoder &encoder()
{
    thread_local QStringEncoder e("windows-31j", QStringConverter::Flag::Stateless);
    return e;
}

} // namespace

QByteArray EncodeCp932(QStringView text)
{
    // ASCII characters have the same single-byte values in the code page, so a plain copy replaces
    // the converter. An empty text takes this path too.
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

namespace {
// Where a decoder stumbles: the bytes of a code page 932 character are a lead byte (0x81-0x9F,
// 0xE0-0xFC) and a trail byte, or one byte; a line feed is never a trail byte, so the text is
// decoded line by line to find the line and then character by character within it.
bool decodesCleanly(const QByteArray &bytes)
{
    QStringDecoder d("windows-31j", QStringConverter::Flag::Stateless);
    const QString text = d.decode(bytes);
    // Code page 932 has no code for U+FFFD, so finding one in the result means that the decoder
    // replaced something.
    return !d.hasError() && !text.contains(QChar::ReplacementCharacter);
}

qsizetype firstBadByte(const QByteArray &bytes)
{
    qsizetype lineStart = 0;
    while (lineStart < bytes.size()) {
        qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        // The line feed stays part of its line, so lineStart moves past it and the offsets keep
        // matching the whole input.
        lineEnd = lineEnd < 0 ? bytes.size() : lineEnd + 1;
        const QByteArray line = bytes.mid(lineStart, lineEnd - lineStart);
        if (!decodesCleanly(line)) {
            for (qsizetype i = 0; i < line.size();) {
                const uchar b = uchar(line[i]);
                const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
                const qsizetype len = lead && i + 1 < line.size() ? 2 : 1;
                // Bytes below 0x80 are not tried on their own. After a first line of "ab" and a
                // line feed, lineStart is 3, and a bad character at i = 2 is reported as offset 5.
                if (b >= 0x80 && !decodesCleanly(line.mid(i, len)))
                    return lineStart + i;
                i += len;
            }
            // The line failed as a whole but none of its pieces did, so its start is the closest
            // position known.
            return lineStart;
        }
        lineStart = lineEnd;
    }
    return 0;
}
} // namespace

std::optional<QByteArray> EncodeCp932Strict(QStringView text, qsizetype *badOffset)
{
    if (isAscii(text))
        return text.toLatin1();
    QStringEncoder e("windows-31j", QStringConverter::Flag::Stateless);
    QByteArray bytes = e.encode(text);
    if (!e.hasError())
        return bytes;
    if (badOffset) {
        // FirstNonCp932Char returns the earliest offender, so its first occurrence is the place
        // sought. The offset counts UTF-16 units, and a null badOffset skips the search.
        const QString bad = FirstNonCp932Char(text);
        *badOffset = bad.isEmpty() ? 0 : text.indexOf(bad);
    }
    return std::nullopt;
}

std::optional<QString> DecodeCp932Strict(const QByteArray &bytes, qsizetype *badOffset)
{
    QStringDecoder d("windows-31j", QStringConverter::Flag::Stateless);
    QString text = d.decode(bytes);
    if (!d.hasError() && !text.contains(QChar::ReplacementCharacter))
        return text;
    // Here the offset counts bytes of the input, not characters of the decoded text.
    if (badOffset)
        *badOffset = firstBadByte(bytes);
    return std::nullopt;
}

// Counts by character range without encoding: ASCII and half-width katakana take one byte,
// everything else two, so "ABｱ漢" gives 1 + 1 + 1 + 2 = 5. Characters the code page lacks are
// counted as well, so the result does not prove that the text can be encoded.
int Cp932ByteLength(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F))
            ++n;
        else {
            n += 2;
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i; // one character, which no code page 932 text can hold anyway
        }
    }
    return n;
}

bool CanEncodeCp932(QStringView text)
{
    return FirstNonCp932Char(text).isEmpty();
}

namespace {
// A fresh encoder for each check: an encoder remembers its errors.
bool encodesCleanly(QStringView text)
{
    QStringEncoder e("windows-31j", QStringConverter::Flag::Stateless);
    const QByteArray bytes = e.encode(text);
    return !e.hasError() && !bytes.isNull();
}
} // namespace

QString FirstNonCp932Char(QStringView text)
{
    if (isAscii(text) || encodesCleanly(text))
        return QString();
    // Try character by character so that the offender can be named.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair has to be tried as one piece, because either half alone would fail.
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView one = text.mid(i, len);
        if (one[0].unicode() >= 0x80 && !encodesCleanly(one))
            return one.toString();
        i += len - 1;
    }
    return QString();
}

// Uses the same one-byte ranges as Cp932ByteLength, and the two must stay in step: when this is
// true, the byte length equals the number of characters. An empty text passes.
bool IsAllSingleByte(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)))
            return false;
    }
    return true;
}

// Compares ASCII ranges directly, so full-width digits and letters are refused; an empty text
// passes.
bool IsHalfWidthAlnum(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}

namespace {

// Full-width forms of the half-width katakana block U+FF61..U+FF9F.
constexpr char16_t kKatakana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, // ｡｢｣､･ｦｧｨｩｪｫ
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,                                                 // ｬｭｮｯｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA,                                                 // ｱｲｳｴｵ
    0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,                                                 // ｶｷｸｹｺ
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD,                                                 // ｻｼｽｾｿ
    0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8,                                                 // ﾀﾁﾂﾃﾄ
    0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE,                                                 // ﾅﾆﾇﾈﾉ
    0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB,                                                 // ﾊﾋﾌﾍﾎ
    0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2,                                                 // ﾏﾐﾑﾒﾓ
    0x30E4, 0x30E6, 0x30E8,                                                                 // ﾔﾕﾖ
    0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED,                                                 // ﾗﾘﾙﾚﾛ
    0x30EF, 0x30F3, 0x309B, 0x309C,                                                         // ﾜﾝﾞﾟ
};
// ToFullWidth indexes the table with the character minus 0xFF61, so a missing or extra entry would
// shift the later ones or read past the end.
static_assert(std::size(kKatakana) == 0xFF9F - 0xFF61 + 1);

bool takesVoicedMark(char16_t full)
{
    // In these rows Unicode puts the voiced form right after its base: カ is U+30AB and ガ U+30AC.
    // The test expects a base kana from the table; it would also accept forms that are already
    // voiced.
    return (full >= 0x30AB && full <= 0x30C8 && full != 0x30C3) // カ..ト (ッ excepted)
           || (full >= 0x30CF && full <= 0x30DB && (full - 0x30CF) % 3 == 0); // ハヒフヘホ
}

bool takesSemiVoicedMark(char16_t full)
{
    // The ハ row has three forms per base, such as ハ, バ and パ at U+30CF to U+30D1, hence the step
    // of 3.
    return full >= 0x30CF && full <= 0x30DB && (full - 0x30CF) % 3 == 0;
}

} // namespace

QString ToFullWidth(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // The blank needs its own case: the offset used for the other ASCII characters would turn
        // it into U+FF00 rather than the ideographic space.
        if (u == u' ') {
            out += QChar(0x3000);
        } else if (u > 0x20 && u < 0x7F) {
            // The full-width forms follow ASCII order: "A" is 0x41, and 0x41 - 0x21 + 0xFF01 gives
            // U+FF21.
            out += QChar(char16_t(u - 0x21 + 0xFF01));
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            char16_t full = kKatakana[u - 0xFF61];
            // A sound mark is a separate half-width character, so one character is read ahead; 0
            // at the end of the text matches no mark.
            const char16_t mark = i + 1 < n ? text[i + 1].unicode() : 0;
            // ウ is handled apart because its voiced form ヴ lies at U+30F4, not directly after it.
            if (mark == 0xFF9E && full == 0x30A6) { // ｳﾞ
                full = 0x30F4;
                ++i;
            } else if (mark == 0xFF9E && takesVoicedMark(full)) {
                // ｶﾞ becomes the single character ガ; the extra step of i consumes the mark, which
                // would otherwise be written again as ゛.
                full += 1;
                ++i;
            } else if (mark == 0xFF9F && takesSemiVoicedMark(full)) {
                // ﾊﾟ goes from U+30CF to U+30D1, two places on, since バ lies between them.
                full += 2;
                ++i;
            }
            out += QChar(full);
        } else {
            // These signs have full-width forms outside the ASCII offset, so they are mapped one
            // by one. Everything else, such as kanji, control characters and text already
            // full-width, passes unchanged.
            switch (u) {
            case 0x00A2: out += QChar(0xFFE0); break; // ¢
            case 0x00A3: out += QChar(0xFFE1); break; // £
            case 0x00AC: out += QChar(0xFFE2); break; // ¬
            case 0x00AF: out += QChar(0xFFE3); break; // ¯
            case 0x00A6: out += QChar(0xFFE4); break; // ¦
            case 0x00A5: out += QChar(0xFFE5); break; // ¥
            default: out += QChar(u); break;
            }
        }
    }
    return out;
}
