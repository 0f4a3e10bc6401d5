#pragma once

#include "common/Currency.h"

#include <QList>

// The figures of one item line of a slip as a save stores them.
struct TradeLineFigures {
    int itemNo = 0;
    double quantity = 0;
    Currency price;
    Currency amount;
};

// True when every line's figures are numbers the slip can hold: a finite quantity within the range
// of money, a price x quantity within it, and the sum of the amounts within it. Otherwise a warning
// names the first row and column that can't be held ("3行目の金額が範囲外です。")
// and the answer is false.
bool LineFiguresHold(const QList<TradeLineFigures> &lines);
