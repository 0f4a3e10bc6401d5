#pragma once

#include <QDate>
#include <QString>

// The question every slip's delete asks first: without a stored slip "削除する伝票はありません。"
// (warning) and false; else "伝票を削除します。よろしいですか？" (Yes/No), true for Yes.
bool AsksToDeleteSlip(bool hasStoredSlip);

// A date of a slip named by its caption ("販売日"): false, with "<caption>を入力して下さい。" when it
// is missing (and required) or with "<caption>は1900/01/01から9999/12/31までの日付で入力して下さい。"
// when it is outside the dates the program takes (EarliestDate to LatestDate) (warning).
bool SlipDateAccepted(const QString &caption, const QDate &date, bool required = true);
