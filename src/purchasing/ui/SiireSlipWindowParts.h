#pragma once

// What the pieces of the purchase slip window (SiireSlipWindow*.cpp) share: the state words, the
// report names, the line grid's row bounds and how amounts show.
#include "common/Currency.h"
#include "common/NumberPicture.h"
#include "common/TextFormat.h"
#include "purchasing/PurchaseRows.h"
#include "purchasing/PurchaseState.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

namespace SiireSlipParts {

inline const QString OnHold = QString::fromUtf16(PurchaseCard::OnHold);
inline const QString Ordered = QString::fromUtf16(PurchaseCard::Ordered);
inline const QString SlipListReport = QStringLiteral("普通紙Ａ４（仕入伝票一覧表）");
inline const QString OrderSheetReport = QStringLiteral("普通紙Ａ４（発注書）");
constexpr int MinRowCount = 100; // the line grid's rows, the title row included
constexpr int MaxRowCount = PurchaseLineCode::LastFoodLine + 1;

inline QString moneyText(Currency v)
{
    return v.toString();
}

inline QString contentsText(double number, const QString &unit)
{
    return Fmt(u"%6s %-4.4s", FormatFloatPicture(number, u"###.###"), unit);
}

inline void setLabel(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace SiireSlipParts
