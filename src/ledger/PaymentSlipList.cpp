/*
 * Reads the slips of one side in a date range, turns each into a row of a ListReport and has the
 * report draw itself on the canvas. The wording comes from the caller, while the layout is fixed
 * here.
 */
#include "ledger/PaymentSlipList.h"

#include "common/Conversions.h"
#include "data/FoundInfo.h"
#include "print/ListReport.h"

bool PrintPaymentSlipList(Db &db, const PaymentSlipSide &side, const PaymentListWords &words, TPrevX &canvas,
                          const PrintSettings &settings, const FoundInfoRow &company, const QDate &from,
                          const QDate &to, const QDate &today)
{
    const QList<PaymentListRow> slips = ListPaymentSlips(db, side, from, to);
    ListReport r;
    r.title = words.reportName;
    r.heading = words.heading;
    r.paper = A4Landscape;
    r.width = 2670;
    r.titleFontName = QStringLiteral("ＭＳ ゴシック");
    r.store = StoreLine(company.StoreNo, company.StoreName);
    r.storeAt = {0, 153};
    r.pageAt = {2455, 102};
    r.createdOn = today;
    r.createdAt = {2110, 148};
    r.top = 194;
    r.headHeight = 51;
    r.pitch = 51;
    r.rowsPerPage = 30;
    r.textOffset = 10;
    const auto column = [](const QString &title, int left, int right, const char16_t *format) {
        ListColumn c;
        c.title = title;
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        return c;
    };
    // Each column starts where the one before ends, and the last must end at r.width: 220 + 220 +
    // 880 + 250 + 5 × 220 = 2670.
    r.columns = {
        column(words.dateCaption, 0, 220, u"%-10.10s"),
        column(QStringLiteral("伝票番号"), 220, 440, u"%11.0d"),
        column(words.partnerCaption, 440, 1320, u"%-40.30s"),
        column(words.sumCaption, 1320, 1570, u"%13.0n"),
        column(QStringLiteral("現金"), 1570, 1790, u"%11.0n"),
        column(QStringLiteral("振込"), 1790, 2010, u"%11.0n"),
        column(QStringLiteral("手数料"), 2010, 2230, u"%11.0n"),
        column(QStringLiteral("手形"), 2230, 2450, u"%11.0n"),
        column(QStringLiteral("その他"), 2450, 2670, u"%11.0n"),
    };
    r.columns[0].textX = 20;
    // Values go in by position, so their order must match r.columns: byClass[0] lands under 現金 and
    // byClass[4] under その他.
    for (const PaymentListRow &s : slips)
        r.rows.push_back({ShortDateText(s.date), s.CardNo, s.partnerName, s.SumMoney, s.byClass[0], s.byClass[1],
                          s.byClass[2], s.byClass[3], s.byClass[4]});
    // An empty list is not caught earlier; the result is whatever Draw returns.
    return r.Draw(canvas, settings);
}
