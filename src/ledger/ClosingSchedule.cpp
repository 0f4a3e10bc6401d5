/*
 * Reads a side's closings for a schedule by due date and prints them, in two separate steps:
 * LoadClosingSchedule turns one SELECT into ScheduleRow values, and PrintClosingSchedule writes
 * the rows it is given without sorting or filtering them. The row-making lambda reads columns by
 * number and serves both database engines, so it and the SELECT list must change together. While
 * printing, a frame is drawn at the start of a page and the rows are then written at fixed
 * positions inside it.
 */
#include "ledger/ClosingSchedule.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/ListStatement.h"
#include "data/FoundInfo.h"
#include "data/SqliteBind.h"
#include "data/SqliteGroupSums.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <QHash>

QList<ScheduleRow> LoadClosingSchedule(Db &db, const ClosingRunSide &side, const QDate &start, qint64 partnerId,
                                       bool withDone)
{
    // COALESCE brings in the closings whose flag is NULL; a bare comparison with 0 would drop
    // them, because NULL = 0 is not true in SQL.
    const QString flag = QStringLiteral("COALESCE(M.%1, 0) = 0").arg(side.doneFlagColumn);
    // Both joins are LEFT joins so that a closing whose partner or payment method is not found
    // still appears, with those texts empty. An inner join would drop it from the schedule.
    QString sql = QStringLiteral("SELECT M.ID, M.%1, M.SihaDate, M.SimeDate, P.%2, M.ZenClaim, M.%3, M.ConTotal, "
                                 "M.ConClaim, M.%4, H.HowtoNo, H.Bunrui, H.HowtoName "
                                 "FROM %5 M LEFT JOIN %6 P ON P.ID = M.%1 LEFT JOIN HowToTo H ON H.HowtoNo = P.Fix_4 ")
                      .arg(side.partnerColumn, side.partnerNameColumn, side.paidColumn, side.doneFlagColumn,
                           side.closingMast, side.partnerTable);
    // The brackets are needed because AND binds tighter than OR: without them the partner clause
    // would limit only the date test, and pending closings of other partners would be listed too.
    sql += withDone ? QStringLiteral("WHERE (%1 OR M.SimeDate >= ?)").arg(flag) : QStringLiteral("WHERE ") + flag;
    if (partnerId > 0)
        sql += QStringLiteral(" AND M.%1 = ?").arg(side.partnerColumn);
    sql += QStringLiteral(" ORDER BY M.SihaDate, M.%1, M.SimeDate, M.ID").arg(side.partnerColumn);
    QVariantList params;
    // The date's question mark is in the text whenever withDone is set, so an invalid start still
    // needs a value. The date goes in before the partner, as in the statement.
    if (withDone)
        params << DbValue::param(start.isValid() ? start : QDate(1900, 1, 1));
    if (partnerId > 0)
        params << DbValue::param(partnerId);
    QList<ScheduleRow> rows;
    // The name and the method come from the partner's row: read once per partner, its texts shared
    // by all its closings rather than held again by each.
    struct PartnerTexts {
        QString name;
        QString method;
    };
    QHash<qint64, PartnerTexts> partners;
    // The parameter is auto because the two engines hand over readers of different types; both
    // must offer the same access by column number.
    const auto add = [&](const auto &q) {
        ScheduleRow &r = rows.emplace_back();
        r.ID = q.int64(0);
        r.partnerId = q.int64(1);
        r.SihaDate = q.date(2);
        r.SimeDate = q.date(3);
        // Looked up afresh for each row, since an insert may rehash the table and end the life of
        // earlier iterators.
        auto texts = partners.constFind(r.partnerId);
        if (texts == partners.constEnd()) {
            PartnerTexts t;
            t.name = q.text(4);
            const QVariant method = q.value(10);
            // Null when no HowToTo row matches the partner's Fix_4. Both ends of the range are
            // excluded, so 299 and 400 do show their word. HowtoName is only tested for being
            // filled; the text shown is Bunrui.
            if (!method.isNull()) {
                const int code = DbValue::toInt(method);
                if (!(code >= 300 && code <= 399) && !q.text(12).isEmpty())
                    t.method = q.text(11);
            }
            texts = partners.insert(r.partnerId, t);
        }
        r.partnerName = texts->name;
        r.method = texts->method;
        r.ZenClaim = q.money(5);
        r.payments = q.money(6);
        r.ConTotal = q.money(7);
        r.ConClaim = q.money(8);
        r.done = q.boolean(9);
    };
    if (db.isSqlite()) {
        // Only the columns a row needs are made values, rather than all thirteen of every row.
        SqliteRowReader q(db, sql, params);
        // Made once over the reader's statement and read after each next(), so it must not be used
        // before the first next() or after q is gone.
        const SqliteStatementRow values(q.statement());
        while (q.next())
            add(values);
        return rows;
    }
    // On PostgreSQL the whole result as libpq reads it, each value made as it is asked for.
    ListStatement q(db, sql, params);
    while (q.next())
        add(q);
    return rows;
}

namespace {

// Forty rows of 59 fill the body exactly: 279 + 40 * 59 = 2639. drawScheduleFrame has both ends as
// literals, to be changed along with these.
constexpr int ScheduleRows = 40;
constexpr int SchedulePitch = 59;

void scheduleFont(TPrevX &canvas, const QString &face, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, face, size, bold, underline);
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
}

void drawScheduleFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const ScheduleLayout &layout, const QString &selection, const QDate &today, int page, int pages)
{
    const QString face = settings.FontName();
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsSolid;
    canvas.PageCanvas().Brush.Color = settings.HeaderColor();
    canvas.FillRect(0, 220, 1800, 279);
    SetPagePen(canvas, settings.Pen(3));
    // The border is made of single lines, so the solid brush left from the band has no area to
    // fill.
    DrawPageLine(canvas, 0, 220, 1800, 220);
    DrawPageLine(canvas, 0, 2639, 1800, 2639);
    DrawPageLine(canvas, 0, 220, 0, 2639);
    DrawPageLine(canvas, 1800, 220, 1800, 2639);
    DrawPageLine(canvas, 0, 279, 1800, 279);
    SetPagePen(canvas, settings.Pen());
    for (int k = 1; k < ScheduleRows; ++k)
        DrawPageLine(canvas, 0, 279 + SchedulePitch * k, 1800, 279 + SchedulePitch * k);
    // The row texts in PrintClosingSchedule start 10 to the right of these edges, written there as
    // literals, and the method is centred between 1570 and 1720.
    static const int edges[] = {0, 180, 360, 850, 1030, 1210, 1390, 1570, 1720, 1800};
    for (int c = 1; c < 9; ++c)
        DrawPageLine(canvas, edges[c], 220, edges[c], 2639);
    scheduleFont(canvas, face, 20, true);
    canvas.TextOutCentered(0, 1800, 0, layout.title);
    scheduleFont(canvas, face, 10);
    canvas.TextOutAt(0, 128, StoreLine(company.StoreNo, company.StoreName));
    canvas.TextOutAt(0, 177, selection);
    scheduleFont(canvas, face, 10, false, true);
    canvas.TextOutAt(1580, 128, Fmt(u"Page:%3d/%3d", page, pages));
    scheduleFont(canvas, face, 10);
    canvas.TextOutAt(1230, 177, CreatedLine(today, u"%32.32s"));
    scheduleFont(canvas, face, 9, true);
    for (int c = 0; c < 9; ++c)
        canvas.TextOutCentered(edges[c], edges[c + 1], 236, layout.captions.value(c));
}

} // namespace

bool PrintClosingSchedule(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const ScheduleLayout &layout, const QList<ScheduleRow> &rows, bool withDone,
                          bool allPartners, const QDate &today)
{
    if (rows.isEmpty())
        return false;
    // An empty layout.allPartners switches off both partner texts, so onePartner is not written
    // either, even when it is filled.
    QString selection = withDone ? layout.withDoneMark : layout.pendingMark;
    if (!layout.allPartners.isEmpty())
        selection += allPartners ? layout.allPartners : layout.onePartner;
    const ReportPager pager(int(rows.size()), ScheduleRows);
    BeginReportDocument(canvas, settings, layout.reportName, A4Portrait);
    const QString face = settings.FontName();
    for (int i = 0; i < pager.rows(); ++i) {
        if (pager.startsPage(i))
            drawScheduleFrame(canvas, settings, company, layout, selection, today, pager.page(i), pager.pageCount());
        const ScheduleRow &r = rows[i];
        // Slot 0 gives 295, 16 below the heading rule, and slot 39 gives 295 + 59 * 39 = 2596,
        // above the bottom rule at 2639.
        const int y = 295 + SchedulePitch * pager.slot(i);
        scheduleFont(canvas, face, 9);
        canvas.TextOutAt(10, y, Fmt(u"%-10.10s", ShortDateText(r.SihaDate)));
        canvas.TextOutAt(190, y, Fmt(u"%-10.10s", ShortDateText(r.SimeDate)));
        canvas.TextOutAt(370, y, Fmt(u"%-28.28s", r.partnerName));
        canvas.TextOutAt(860, y, Fmt(u"%10.0n", r.ZenClaim));
        canvas.TextOutAt(1040, y, Fmt(u"%10.0n", r.payments));
        canvas.TextOutAt(1220, y, Fmt(u"%10.0n", r.ConTotal));
        canvas.TextOutAt(1400, y, Fmt(u"%10.0n", r.ConClaim));
        canvas.TextOutCentered(1570, 1720, y, r.method);
        canvas.TextOutAt(1730, y, Fmt(u"%3s", r.done ? QStringLiteral("済") : QString()));
        if (pager.breaksAfter(i))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}
