/*
 * Joins the refusal from fixed pieces and two dates; an invalid cleared date leaves both pairs of
 * quotes empty.
 */
#include "common/ClearedPeriod.h"

#include "common/Conversions.h"

QString ClearedPeriodRefusal(QDate cleared, QStringView lineBreak, QStringView adverb)
{
    QString text = u'"' + ShortDateText(cleared) + QStringLiteral("\"までの伝票は");
    text += adverb;
    text += QStringLiteral("削除済みです。");
    text += lineBreak;
    text += u'"' + ShortDateText(cleared.addDays(1)) + QStringLiteral("\"以降の伝票入力のみ有効です。");
    return text;
}
