/*
 * Sets up the shared closing schedule window for payments to suppliers: the constructor passes
 * PaymentSide() and the texts, colours and print layout gathered here to ClosingScheduleWindow.
 */
#include "purchasing/ui/SireRecoScheWindow.h"

#include "purchasing/PaymentStatements.h"

namespace {

ScheduleWindowTexts texts()
{
    ScheduleWindowTexts t;
    t.windowClass = QStringLiteral("TfmSireRecoSche");
    t.objectName = QStringLiteral("fmSireRecoSche");
    t.caption = QStringLiteral("支払予定表");
    t.routine = QStringLiteral("PrintPaymentSchedule");
    t.partnerCaption = QStringLiteral("　仕入先");
    t.allPartners = QStringLiteral("全仕入先");
    t.withDone = QStringLiteral("支払済み含む");
    t.titles = {QStringLiteral("支払期限"),   QStringLiteral("請求締日"),   QStringLiteral("仕入先"),
                QStringLiteral("前回未払額"), QStringLiteral("支払額"),     QStringLiteral("今回仕入額"),
                QStringLiteral("支払予定額"), QStringLiteral("支払方法"),   QStringLiteral("支払")};
    t.titleColor = QColor(64, 121, 55);
    t.claimColor = QColor(235, 245, 233);
    // The same string that the statements window gives as its own windowClass; a change to one
    // belongs in the other as well.
    t.closingsWindow = QStringLiteral("TfmSireClaimWri");
    t.layout = PaymentScheduleLayout();
    return t;
}

} // namespace

TfmSireRecoSche::TfmSireRecoSche(Services &services, Db &db, QWidget *parent)
    : ClosingScheduleWindow(services, db, PaymentSide(), texts(), parent)
{
}
