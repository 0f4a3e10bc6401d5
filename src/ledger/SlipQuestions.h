#pragma once

#include <QDate>
#include <QString>

// The question every slip's delete asks first: without a stored slip "削除する伝票はありません。"
// (warning) and false; else "伝票を削除します。よろしいですか？" (Yes/No), true for Yes.
bool AsksToDeleteSlip(bool hasStoredSlip);

// The dates a slip or a closing can hold: 1900/01/01 through 9999/12/31.
inline const QDate FirstSlipDate(1900, 1, 1);
inline const QDate LastSlipDate(9999, 12, 31);

// A date of a slip named by its caption ("販売日"): false, with "<caption>を入力して下さい。" when it
// is missing (and required) or with "<caption>は1900/01/01から9999/12/31までの日付で入力して下さい。"
// when it is outside that range (warning).
bool SlipDateAccepted(const QString &caption, const QDate &date, bool required = true);
