#include "purchasing/PaymentStatements.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/ClosingReports.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

bool PrintPaymentList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 supplierId, const QDate &today)
{
    const ClosingListLayout layout{PaymentListReportName,
                                   QStringLiteral("支払一覧表"),
                                   {QStringLiteral("請求日"), QStringLiteral("支払予定日"), QStringLiteral("仕入先名"),
                                    QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("今回仕入額"),
                                    QStringLiteral("消費税等"), QStringLiteral("今回未払額"), QStringLiteral("支払")}};
    return PrintClosingList(db, PaymentSide(), layout, canvas, settings, company, listStart, supplierId, today);
}

bool PrintPaymentStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 statementId)
{
    ClosingStatementLayout layout;
    layout.reportName = PaymentStatementReportName;
    layout.title = QStringLiteral("支　払　明　細　書");
    layout.titleLeft = 1000;
    layout.amountCaptions = {QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("繰越金額"),
                             QStringLiteral("今回仕入額"), QStringLiteral("消費税等"),   QStringLiteral("今回仕入額計"),
                             QStringLiteral("今回未払額")};
    layout.storeNameFormat = QStringLiteral("%-30.30s");
    // Addressed to the statement's own supplier; an empty block when the supplier is gone.
    return PrintClosingStatement(db, PaymentSide(), layout, canvas, settings, company, statementId,
                                 [](Db &db, qint64 supplierId) {
                                     StatementParty party;
                                     DbQuery q(db, QStringLiteral("SELECT SupplierName, Title, ZipCode, Address0, "
                                                                  "Address1, Address2, Companny, Person, Tel "
                                                                  "FROM Supplier WHERE ID = ?"));
                                     q.bind(0, supplierId);
                                     if (q.first())
                                         party = StatementParty{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4),
                                                                q.text(5), q.text(6), q.text(7), q.text(8)};
                                     return party;
                                 });
}

QList<ScheduleRow> LoadPaymentSchedule(Db &db, const QDate &start, qint64 supplierId, bool withPaid)
{
    QString sql = QStringLiteral(
        "SELECT M.ID, M.SupplierID, M.SihaDate, M.SimeDate, S.SupplierName, M.ZenClaim, M.ConMoney, M.ConTotal, "
        "M.ConClaim, M.MoutFlg, H.HowtoNo, H.Bunrui, H.HowtoName "
        "FROM BuysClMat M LEFT JOIN Supplier S ON S.ID = M.SupplierID LEFT JOIN HowToTo H ON H.HowtoNo = S.Fix_4 ");
    sql += withPaid ? QStringLiteral("WHERE (COALESCE(M.MoutFlg, 0) = 0 OR M.SimeDate >= ?)")
                    : QStringLiteral("WHERE COALESCE(M.MoutFlg, 0) = 0");
    if (supplierId > 0)
        sql += QStringLiteral(" AND M.SupplierID = ?");
    sql += QStringLiteral(" ORDER BY M.SihaDate, M.SupplierID, M.SimeDate, M.ID");
    DbQuery q(db, sql);
    int p = 0;
    if (withPaid)
        q.bind(p++, start.isValid() ? start : QDate(1900, 1, 1));
    if (supplierId > 0)
        q.bind(p++, supplierId);
    q.exec();
    QList<ScheduleRow> rows;
    while (q.next()) {
        ScheduleRow r;
        r.ID = q.int64(0);
        r.SupplierID = q.int64(1);
        r.SihaDate = q.date(2);
        r.SimeDate = q.date(3);
        r.supplierName = q.text(4);
        r.ZenClaim = q.money(5);
        r.ConMoney = q.money(6);
        r.ConTotal = q.money(7);
        r.ConClaim = q.money(8);
        r.paid = q.boolean(9);
        const int method = q.integer(10);
        if (!q.isNull(10) && !(method >= 300 && method <= 399) && !q.text(12).isEmpty())
            r.method = q.text(11);
        rows << r;
    }
    return rows;
}

namespace {

constexpr int ScheduleRows = 40;
constexpr int SchedulePitch = 59;

void scheduleFont(TPrevX &canvas, const QString &face, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, face, size, bold, underline);
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
}

void drawScheduleFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company, bool withPaid,
                       const QDate &today, int page, int pages)
{
    const QString face = settings.FontName();
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsSolid;
    canvas.PageCanvas().Brush.Color = settings.HeaderColor();
    canvas.FillRect(0, 220, 1800, 279);
    SetPagePen(canvas, settings.Pen(3));
    DrawPageLine(canvas, 0, 220, 1800, 220);
    DrawPageLine(canvas, 0, 2639, 1800, 2639);
    DrawPageLine(canvas, 0, 220, 0, 2639);
    DrawPageLine(canvas, 1800, 220, 1800, 2639);
    DrawPageLine(canvas, 0, 279, 1800, 279);
    SetPagePen(canvas, settings.Pen());
    for (int k = 1; k < ScheduleRows; ++k)
        DrawPageLine(canvas, 0, 279 + SchedulePitch * k, 1800, 279 + SchedulePitch * k);
    static const int edges[] = {0, 180, 360, 850, 1030, 1210, 1390, 1570, 1720, 1800};
    for (int c = 1; c < 9; ++c)
        DrawPageLine(canvas, edges[c], 220, edges[c], 2639);
    scheduleFont(canvas, face, 20, true);
    canvas.TextOutCentered(0, 1800, 0, QStringLiteral("支払予定表"));
    scheduleFont(canvas, face, 10);
    canvas.TextOutAt(0, 128, StoreLine(company.StoreNo, company.StoreName));
    canvas.TextOutAt(0, 177, withPaid ? QStringLiteral("<支払済み含む>") : QStringLiteral("<未支払>"));
    scheduleFont(canvas, face, 10, false, true);
    canvas.TextOutAt(1580, 128, Fmt(u"Page:%3d/%3d", page, pages));
    scheduleFont(canvas, face, 10);
    canvas.TextOutAt(1230, 177, CreatedLine(today, u"%32.32s"));
    static const char16_t *const captions[] = {u"支払期限",   u"請求締日",   u"仕入先名", u"前回未払額", u"支払額",
                                               u"今回仕入額", u"支払予定額", u"支払方法", u"支払"};
    scheduleFont(canvas, face, 9, true);
    for (int c = 0; c < 9; ++c)
        canvas.TextOutCentered(edges[c], edges[c + 1], 236, QString::fromUtf16(captions[c]));
}

} // namespace

bool PrintPaymentSchedule(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const QList<ScheduleRow> &rows, bool withPaid, const QDate &today)
{
    if (rows.isEmpty())
        return false;
    const ReportPager pager(int(rows.size()), ScheduleRows);
    BeginReportDocument(canvas, settings, PaymentScheduleReportName, A4Portrait);
    const QString face = settings.FontName();
    for (int i = 0; i < pager.rows(); ++i) {
        if (pager.startsPage(i))
            drawScheduleFrame(canvas, settings, company, withPaid, today, pager.page(i), pager.pageCount());
        const ScheduleRow &r = rows[i];
        const int y = 295 + SchedulePitch * pager.slot(i);
        scheduleFont(canvas, face, 9);
        canvas.TextOutAt(10, y, Fmt(u"%-10.10s", ShortDateText(r.SihaDate)));
        canvas.TextOutAt(190, y, Fmt(u"%-10.10s", ShortDateText(r.SimeDate)));
        canvas.TextOutAt(370, y, Fmt(u"%-28.28s", r.supplierName));
        canvas.TextOutAt(860, y, Fmt(u"%10.0n", r.ZenClaim));
        canvas.TextOutAt(1040, y, Fmt(u"%10.0n", r.ConMoney));
        canvas.TextOutAt(1220, y, Fmt(u"%10.0n", r.ConTotal));
        canvas.TextOutAt(1400, y, Fmt(u"%10.0n", r.ConClaim));
        canvas.TextOutCentered(1570, 1720, y, r.method);
        canvas.TextOutAt(1730, y, Fmt(u"%3s", r.paid ? QStringLiteral("済") : QString()));
        if (pager.breaksAfter(i))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}
