/*
 * Sets up the collection schedule as a ClosingScheduleWindow for the invoice side: the behaviour
 * comes from the base class, and the code here supplies the names, captions, colours and print
 * layout.
 */
#include "reports/ui/SaleRecoScheWindow.h"

#include "sales/IssuedInvoices.h"

namespace {

ScheduleWindowTexts texts()
{
    ScheduleWindowTexts t;
    t.windowClass = QStringLiteral("TfmSaleRecoSche");
    t.objectName = QStringLiteral("fmSaleRecoSche");
    t.caption = QStringLiteral("回収予定表");
    t.routine = QStringLiteral("PrintSchedule");
    t.partnerCaption = QStringLiteral("　得意先");
    t.allPartners = QStringLiteral("全得意先");
    t.withDone = QStringLiteral("回収済み含む");
    // The nine screen titles and the nine print titles further down are separate lists in the same
    // column order. They differ in the third, 得意先 on screen and 得意先名 on paper, and a change of
    // columns has to be made in both.
    t.titles = {QStringLiteral("回収期限"),   QStringLiteral("請求締日"), QStringLiteral("得意先"),
                QStringLiteral("前回請求額"), QStringLiteral("入金額"),   QStringLiteral("今回売上額"),
                QStringLiteral("回収予定額"), QStringLiteral("回収方法"), QStringLiteral("回収")};
    t.titleColor = QColor(0, 103, 153);
    t.claimColor = QColor(232, 249, 255);
    t.closingsWindow = QStringLiteral("TfmSaleClaimWri");
    t.layout = ScheduleLayout{CollectionScheduleReportName,
                              QStringLiteral("回収予定表"),
                              QStringLiteral("<未回収>"),
                              QStringLiteral("<回収済み含む>"),
                              QStringLiteral("全得意先"),
                              QStringLiteral("指定得意先"),
                              {QStringLiteral("回収期限"), QStringLiteral("請求締日"), QStringLiteral("得意先名"),
                               QStringLiteral("前回請求額"), QStringLiteral("入金額"), QStringLiteral("今回売上額"),
                               QStringLiteral("回収予定額"), QStringLiteral("回収方法"), QStringLiteral("回収")}};
    return t;
}

} // namespace

TfmSaleRecoSche::TfmSaleRecoSche(Services &services, Db &db, QWidget *parent)
    : ClosingScheduleWindow(services, db, InvoiceSide(), texts(), parent)
{
}
