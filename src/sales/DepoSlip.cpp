#include "sales/DepoSlip.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "masters/Customer.h"
#include "print/ListReport.h"

const PaymentSlipSide &CustomerPaymentSide()
{
    static const PaymentSlipSide side = [] {
        PaymentSlipSide s;
        s.side = PartnerSide::Customer;
        s.mastTable = QStringLiteral("MInnMast");
        s.detlTable = QStringLiteral("MInnDetl");
        s.dateColumn = QStringLiteral("MInnDate");
        s.partnerColumn = QStringLiteral("CustomerID");
        s.partnerTable = QStringLiteral("Customer");
        s.partnerNoColumn = QStringLiteral("CustomerNo");
        s.partnerNameColumn = QStringLiteral("CustomerName");
        s.closingMast = QStringLiteral("SaleClMat");
        s.closingDetl = QStringLiteral("SaleClDel");
        s.noPartnerMessage = QStringLiteral("得意先の入力が必要です。");
        s.noCodeMessage = QStringLiteral("入金方法（コード）の入力が必要です。");
        s.valueWithoutCodeMessage = QStringLiteral("回収方法（コード）の入力が必要です。");
        s.closedAfterMessage = QStringLiteral("すでに入金日以降に請求締切を行っています。入金日を先送りするか、"
                                              "発行済み請求書の取消しを行う必要があります。");
        s.heldChangeMessage = QStringLiteral("請求締切済みの伝票は変更できません。発行済み請求書の取消しを行う必要があります。");
        s.heldDeleteMessage = QStringLiteral("請求締切済みの伝票は削除できません。発行済み請求書の取消しを行う必要があります。");
        return s;
    }();
    return side;
}

QList<CustomerChoice> ReadCustomerChoices(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT ID, CustomerNo, CustomerName FROM Customer ORDER BY CustomerNo, ID"));
    q.exec();
    QList<CustomerChoice> out;
    while (q.next())
        out << CustomerChoice{q.int64(0), q.text(1), q.text(2)};
    return out;
}

QList<ClaimHistoryRow> LoadClaimHistory(Db &db, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("SELECT SimeDate, SihaDate, ZenClaim, ConInMoney, ConTotal, ConClaim FROM SaleClMat "
                                 "WHERE CustomerID = ? ORDER BY SimeDate, SihaDate, ID"));
    q.bind(0, customerId).exec();
    QList<ClaimHistoryRow> rows;
    while (q.next())
        rows << ClaimHistoryRow{q.date(0), q.date(1), q.money(2), q.money(3), q.money(4), q.money(5)};
    return rows;
}

Currency PasteAmount(HistoryPaste paste, const ClaimHistoryRow &invoice, const QStringList &otherRows)
{
    switch (paste) {
    case HistoryPaste::Sales:
        return invoice.ConTotal;
    case HistoryPaste::Balance:
        return invoice.ConClaim;
    case HistoryPaste::BalanceLessOthers:
        break;
    }
    Currency rest = invoice.ConClaim;
    for (const QString &cell : otherRows)
        if (!cell.trimmed().isEmpty())
            rest -= StrToCurrSafe(cell.trimmed());
    return rest;
}

CustomerTermsText DescribeCustomerTerms(Db &db, const CustomerRow &c)
{
    CustomerTermsText t;
    const auto monthText = [](int m) -> QString {
        switch (m) {
        case 0: return QStringLiteral("今月　");
        case 1: return QStringLiteral("翌月　");
        case 2: return QStringLiteral("翌々月　");
        default: break;
        }
        if (m >= 3 && m <= 6)
            return QString::number(m) + QStringLiteral("ヶ月後　");
        return QStringLiteral("締後　");
    };
    const auto dayText = [](int d) -> QString {
        if (d >= 1 && d <= 30)
            return QString::number(d) + QStringLiteral("日");
        if (d == 31)
            return QStringLiteral("末日");
        return QStringLiteral("**日");
    };
    switch (c.Fix_0) {
    case 0:
        t.deal = QStringLiteral("現金販売");
        t.closing = t.collection = QStringLiteral("----");
        break;
    case 1:
        t.deal = QStringLiteral("掛（都度請求）");
        t.closing = QStringLiteral("販売当日");
        t.collection = monthText(c.Fix_2) + dayText(c.Fix_3);
        break;
    case 2:
        t.deal = QStringLiteral("掛（締め請求）");
        t.closing = c.Fix_1 == 31 ? QStringLiteral("末日締") : QString::number(c.Fix_1) + QStringLiteral("日締");
        t.collection = monthText(c.Fix_2) + dayText(c.Fix_3);
        break;
    default:
        t.deal = QStringLiteral("情報なし");
        t.closing = t.collection = QStringLiteral("----");
        break;
    }
    t.method = QStringLiteral("----");
    if (c.Fix_4 > 100) {
        DbQuery q(db, QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = ?"));
        q.bind(0, c.Fix_4);
        const QString name = q.first() ? q.text(0) : QString();
        t.method = QStringLiteral("［") + PayMethodClassWord(PayMethodClassOf(c.Fix_4)) + QStringLiteral("］") + name;
    }
    return t;
}

bool PrintDepoSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &from, const QDate &to, const QDate &today)
{
    const QList<PaymentListRow> slips = ListDepoSlips(db, from, to);
    ListReport r;
    r.title = DepoSlipListReportName;
    r.heading = QStringLiteral("入金伝票一覧表");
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
    const auto column = [](const char16_t *title, int left, int right, const char16_t *format) {
        ListColumn c;
        c.title = QString::fromUtf16(title);
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        return c;
    };
    r.columns = {
        column(u"入金日", 0, 220, u"%-10.10s"),    column(u"伝票番号", 220, 440, u"%11.0d"),
        column(u"得意先名", 440, 1320, u"%-40.30s"), column(u"入金合計", 1320, 1570, u"%13.0n"),
        column(u"現金", 1570, 1790, u"%11.0n"),     column(u"振込", 1790, 2010, u"%11.0n"),
        column(u"手数料", 2010, 2230, u"%11.0n"),   column(u"手形", 2230, 2450, u"%11.0n"),
        column(u"その他", 2450, 2670, u"%11.0n"),
    };
    r.columns[0].textX = 20;
    for (const PaymentListRow &s : slips)
        r.rows.push_back({ShortDateText(s.date), s.CardNo, s.partnerName, s.SumMoney, s.byClass[0], s.byClass[1],
                          s.byClass[2], s.byClass[3], s.byClass[4]});
    return r.Draw(canvas, settings);
}
