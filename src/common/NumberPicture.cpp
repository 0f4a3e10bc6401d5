/*
 * Turns numbers and texts into their printed form. A number picture is split at its semicolons,
 * each part it needs is parsed into a list of items with digit counts, and the rounded decimal
 * text of the magnitude is then laid over those items. An edit mask is handled separately: its
 * option fields are cut off first, one pass counts places and literals, and a second pass writes
 * the output. FormatNumOrMask picks between the two by looking at the characters of the text.
 */
#include "common/NumberPicture.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"

#include <QList>

#include <cmath>

namespace {

// Splits a picture at the ";" outside quotes.
QList<QStringView> pictureSections(QStringView picture)
{
    // The result holds at least one view, which may be empty, so callers may read element 0
    // unchecked. The views point into the picture and are valid only as long as its text. An
    // unclosed quote hides every later semicolon.
    QList<QStringView> sections;
    qsizetype start = 0;
    char16_t quote = 0;
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const char16_t c = picture[i].unicode();
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(picture.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(picture.mid(start));
    return sections;
}

// One step of the output. Text is filled for literals alone, and the two flags matter for digits
// alone.
struct Item {
    enum Kind { Literal, Digit, Point } kind;
    QString text;        // Literal
    bool zero = false;   // Digit: "0" (else "#")
    bool fraction = false;
};

// The parsed section keeps its items in picture order, with the counts that layOut needs before it
// prints the first digit. For "#,##0.0#" they are intPlaces 4, minIntDigits 1, fracPlaces 2 and
// minFracDigits 1, with thousands set.
struct Section {
    QList<Item> items;
    int intPlaces = 0;
    int minIntDigits = 0; // places from the first "0" to the point
    int fracPlaces = 0;
    int minFracDigits = 0; // up to the last "0" after the point
    bool thousands = false;
};

Section parseSection(QStringView s)
{
    Section sec;
    bool afterPoint = false;
    int firstZero = -1;
    // Neighbouring literal characters are joined into one item.
    auto literal = [&sec](QStringView text) {
        if (!sec.items.isEmpty() && sec.items.last().kind == Item::Literal)
            sec.items.last().text += text;
        else
            sec.items.append({Item::Literal, text.toString()});
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = s.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the section as literal text. Otherwise i lands
            // on the closing quote and the loop's own step passes over it.
            const qsizetype stop = end < 0 ? s.size() : end;
            literal(s.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'0' || c == u'#') {
            Item item{Item::Digit, QString(), c == u'0', afterPoint};
            if (afterPoint) {
                ++sec.fracPlaces;
                if (item.zero)
                    sec.minFracDigits = sec.fracPlaces;
            } else {
                if (item.zero && firstZero < 0)
                    firstZero = sec.intPlaces;
                ++sec.intPlaces;
            }
            sec.items.append(item);
        } else if (c == u'.') {
            if (!afterPoint) {
                afterPoint = true;
                sec.items.append({Item::Point, QString()});
            }
        } else if (c == u',') {
            if (!afterPoint)
                sec.thousands = true;
        } else {
            literal(s.mid(i, 1));
        }
    }
    // Every place from the first "0" on must print, even one written "#": "#0#" has firstZero 1
    // and 3 places, so at least 2 digits appear.
    sec.minIntDigits = firstZero < 0 ? 0 : sec.intPlaces - firstZero;
    return sec;
}

// |value| laid into one section; negative adds a "-" in front.
QString layOut(const Section &sec, double magnitude, bool negative)
{
    // Rounding happens here, before the digits are split, so a carry such as 9.99 to 10.0 at one
    // decimal already shows in the integer digits.
    const QString fixed = FormatNumber(magnitude, sec.fracPlaces, false);
    const qsizetype point = fixed.indexOf(u'.');
    QString intDigits = point < 0 ? fixed : fixed.left(point);
    QString fracDigits = point < 0 ? QString() : fixed.mid(point + 1);
    // A lone zero is no digit to print; the padding below puts it back where the picture has a
    // "0". So 0.5 gives ".5" with "#.0" and "0.5" with "0.0".
    if (intDigits == u"0")
        intDigits.clear();
    while (fracDigits.size() > sec.minFracDigits && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    // the integer digits that are printed: at least minIntDigits, zeros in front
    const int shown = std::max<int>(int(intDigits.size()), sec.minIntDigits);
    if (intDigits.size() < shown)
        intDigits = QString(shown - intDigits.size(), u'0') + intDigits;

    QString out;
    if (negative)
        out += u'-';
    int place = sec.intPlaces; // integer places still to come, counted down to the point
    int next = 0;              // next integer digit to print
    int frac = 0;              // next fraction digit
    auto emitDigit = [&](int index) {
        out += intDigits[index];
        // The comma depends on the digits that remain, not on where the comma stands in the
        // picture, so digits beyond the picture's places are grouped too.
        const int toTheRight = int(intDigits.size()) - 1 - index;
        if (sec.thousands && toTheRight > 0 && toTheRight % 3 == 0)
            out += u',';
    };
    for (const Item &item : sec.items) {
        switch (item.kind) {
        case Item::Literal:
            out += item.text;
            break;
        case Item::Point:
            // a picture without integer places still shows the integer part, before the point
            for (; sec.intPlaces == 0 && next < intDigits.size(); ++next)
                emitDigit(next);
            if (!fracDigits.isEmpty())
                out += u'.';
            break;
        case Item::Digit:
            if (item.fraction) {
                if (frac < fracDigits.size())
                    out += fracDigits[frac];
                ++frac;
                break;
            }
            // this place prints the digit that has `place - 1` digits to its right; the first place
            // also takes every digit beyond the picture's places
            --place;
            // With "#,##0" and 1234567 the first place leaves place at 3 and prints "1,234,"; the
            // other three print 5, 6 and 7. With 5 the first three places print nothing and the
            // last prints the digit.
            while (next < intDigits.size() && int(intDigits.size()) - next > place)
                emitDigit(next++);
            break;
        }
    }
    return out;
}

// Tests the rounded text, not the value, so -0.004 at two decimals counts as zero and does not
// print as "-0.00".
bool isZeroAt(double magnitude, int decimals)
{
    const QString fixed = FormatNumber(magnitude, decimals, false);
    for (QChar c : fixed)
        if (c != u'0' && c != u'.')
            return false;
    return true;
}

} // namespace

QString FormatFloatPicture(double value, QStringView picture)
{
    if (!std::isfinite(value))
        return QString();
    const QList<QStringView> sections = pictureSections(picture);
    if (sections[0].isEmpty() && sections.size() == 1)
        return FloatToStrSafe(value);
    const Section positive = parseSection(sections[0]);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const bool hasNegative = sections.size() > 1 && !sections[1].isEmpty();
    const bool hasZero = sections.size() > 2 && !sections[2].isEmpty();
    // The section is chosen by sign before the zero test because its own decimals decide what
    // rounds to zero.
    const Section chosen = negative && hasNegative ? parseSection(sections[1]) : positive;
    if (isZeroAt(magnitude, chosen.fracPlaces)) {
        if (hasZero)
            return layOut(parseSection(sections[2]), 0.0, false);
        return layOut(chosen, 0.0, false);
    }
    // A negative section of its own must carry its sign or brackets, as no "-" is added for it.
    return layOut(chosen, magnitude, negative && !hasNegative);
}

QString FormatMaskText(QStringView mask, QStringView text)
{
    // fields: the mask, whether literals are in the text, the blank character
    QStringView body = mask;
    bool literalsInText = true;
    QChar blank = u' ';
    {
        // Finds the last two semicolons that no backslash escapes; earlier ones stay in the mask
        // as literals. "000-0000;0;_" gives the mask "000-0000" and a text without literals. With
        // a single semicolon, what follows it is the keep-literals field.
        qsizetype last = -1, before = -1;
        for (qsizetype i = 0; i < mask.size(); ++i) {
            if (mask[i] == u'\\') {
                ++i;
                continue;
            }
            if (mask[i] == u';') {
                before = last;
                last = i;
            }
        }
        if (last >= 0) {
            if (before >= 0) {
                body = mask.left(before);
                // Only "0" means that the text lacks the literals; an empty field means that it
                // holds them.
                literalsInText = mask.mid(before + 1, last - before - 1).trimmed() != u"0";
                if (last + 1 < mask.size())
                    blank = mask[last + 1];
            } else {
                body = mask.left(last);
                literalsInText = mask.mid(last + 1).trimmed() != u"0";
            }
        }
    }
    Q_UNUSED(blank); // the blank character marks empty places while editing; printed, they are blanks
    if (body.isEmpty())
        return text.toString();

    // All place characters act alike here: the text is not checked against the kind of place.
    auto isPlace = [](QChar c) {
        switch (c.unicode()) {
        case u'0': case u'9': case u'#': case u'L': case u'l': case u'A': case u'a': case u'C': case u'c':
            return true;
        default:
            return false;
        }
    };
    // count the places and literals and see whether "!" is there
    int places = 0, literals = 0;
    bool rightFill = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\\') {
            ++i;
            ++literals;
        } else if (c == u'!') {
            rightFill = true;
        } else if (c == u'>' || c == u'<') {
            if (c == u'<' && i + 1 < body.size() && body[i + 1] == u'>')
                ++i;
        } else if (isPlace(c)) {
            ++places;
        } else {
            ++literals;
        }
    }
    QString data = text.toString();
    // The padding must cover what the second pass will consume, so literals count only when the
    // text holds them. "!000-0000;0" with "12345" has 7 places, gets two blanks in front and
    // prints as "  1-2345".
    const int expected = literalsInText ? places + literals : places;
    if (rightFill && data.size() < expected)
        data = QString(expected - data.size(), u' ') + data;

    QString out;
    qsizetype t = 0;
    int caseMode = 0; // 1 upper, -1 lower
    for (qsizetype i = 0; i < body.size(); ++i) {
        QChar c = body[i];
        if (c == u'!')
            continue;
        if (c == u'>') {
            caseMode = 1;
            continue;
        }
        if (c == u'<') {
            if (i + 1 < body.size() && body[i + 1] == u'>') {
                ++i;
                caseMode = 0;
            } else {
                caseMode = -1;
            }
            continue;
        }
        if (isPlace(c)) {
            // Once the text has run out, places print blanks; text left over after the last place
            // is dropped.
            QChar ch = t < data.size() ? data[t++] : QChar(u' ');
            if (caseMode > 0)
                ch = ch.toUpper();
            else if (caseMode < 0)
                ch = ch.toLower();
            out += ch;
            continue;
        }
        // An escaped character is printed as it is, while a bare "_" stands for a blank.
        if (c == u'\\' && i + 1 < body.size())
            c = body[++i];
        else if (c == u'_')
            c = u' ';
        out += c;
        // The text moves on only when its character equals the literal, so under "000-0000" both
        // "123-4567" and "1234567" print as "123-4567".
        if (literalsInText && t < data.size() && data[t] == c)
            ++t;
    }
    return out;
}

QString FormatNumOrMask(QStringView text, QStringView fmt)
{
    // An empty text goes through the mask. The range test keeps out digits other than ASCII ones,
    // which isDigit also accepts.
    bool numeric = !text.isEmpty();
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 0x80) && c != u'+' && c != u'-' && c != u'.')
            numeric = false;
    if (!numeric)
        return FormatMaskText(fmt, text);
    const std::optional<double> value = ParseFloat(text);
    if (!value)
        return text.toString();
    return FormatFloatPicture(*value, fmt);
}
