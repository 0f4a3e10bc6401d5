#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// The refusal of a slip dated on or before the cleared-up-to date `cleared`:
// 「"cleared"までの伝票は<adverb>削除済みです。<lineBreak>"the day after"以降の伝票入力のみ有効です。」
// lineBreak is "\n", "\r\n" or nothing and adverb "すでに" or nothing, as each window has always
// worded it.
QString ClearedPeriodRefusal(QDate cleared, QStringView lineBreak = {}, QStringView adverb = {});
