/*
 * Builds one status bar line from a supplier's term codes by appending a text for each term in a
 * fixed order. A deal, tax or rounding code outside its known values gives a text of its own, so
 * the line keeps its shape.
 */
#include "purchasing/PurchaseTerms.h"

QString SlipSupplierTermsText(int dealKind, int closingDay, int payMonth, int payDay, int taxMode, int taxRounding)
{
    QString t = QStringLiteral("仕入先登録情報：");
    switch (dealKind) {
    case 0: t += QStringLiteral("【仕入形態】現金仕入"); break;
    case 1: t += QStringLiteral("【仕入形態】掛（都度支払）"); break;
    case 2: t += QStringLiteral("【仕入形態】掛（締め支払）"); break;
    default: t += QStringLiteral("【仕入形態】情報なし"); break;
    }
    // Closing and payment days have a meaning for closing payment alone. Closing day 31, month 1
    // and day 10 give "[末締.翌月.10日]".
    if (dealKind == 2) {
        t += closingDay == 31 ? QStringLiteral("[末締.") : QStringLiteral("[%1日締.").arg(closingDay);
        switch (payMonth) {
        case 0: t += QStringLiteral("今月."); break;
        case 1: t += QStringLiteral("翌月."); break;
        case 2: t += QStringLiteral("翌々月."); break;
        case 3:
        case 4:
        case 5:
        case 6: t += QStringLiteral("%1ヶ月後.").arg(payMonth); break;
        case 7: t += QStringLiteral("締後."); break;
        // An unknown month adds nothing; the bracket is still closed by the day below.
        default: break;
        }
        // Day 31 stands for the month's end; a day outside 1 to 31 shows as "**日]".
        if (payDay >= 1 && payDay <= 30)
            t += QStringLiteral("%1日]").arg(payDay);
        else if (payDay == 31)
            t += QStringLiteral("末日]");
        else
            t += QStringLiteral("**日]");
    }
    switch (taxMode) {
    case 0: t += QStringLiteral(" 【消費税】税込"); break;
    case 1: t += QStringLiteral(" 【消費税】税抜(伝票計)"); break;
    case 2: t += QStringLiteral(" 【消費税】税抜(請求計)"); break;
    default: t += QStringLiteral(" 【消費税】情報なし"); break;
    }
    switch (taxRounding) {
    case 0: t += QStringLiteral(" 【税端数処理】四捨五入"); break;
    case 1: t += QStringLiteral(" 【税端数処理】切り捨て"); break;
    case 2: t += QStringLiteral(" 【税端数処理】切り上げ"); break;
    default: t += QStringLiteral(" 【税端数処理】情報なし"); break;
    }
    return t;
}
