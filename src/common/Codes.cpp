/*
 * Independent helpers without shared state: each derives its result from its argument alone and
 * raises no error for unexpected input.
 */
#include "common/Codes.h"

QString NormalizeZipCode(QStringView zip)
{
    QString code;
    code.reserve(8);
    for (QChar c : zip)
        if (c != u'-')
            code += c;
    while (code.size() < 7)
        code += u'0';
    return code;
}

// Counts the characters without reading them: "980" gives 1000, and a separator would count as a
// digit.
Currency NextPowerOfTen(QStringView digits)
{
    const qsizetype n = digits.size();
    if (n < 1 || n > 6)
        return Currency();
    std::int64_t yen = 1;
    for (qsizetype i = 0; i < n; ++i)
        yen *= 10;
    return Currency::fromYen(yen);
}

QString FoodCodeCaption(int codeNo)
{
    switch (codeNo) {
    case 0:
        return QStringLiteral("材料ID");
    case 1:
        return QStringLiteral("材料コード");
    case 2:
        return QStringLiteral("JAN CODE");
    default:
        return QString();
    }
}
