#include "sales/IssuedInvoices.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

std::optional<qint64> FindBillToCustomer(Db &db, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("SELECT ClaimCustID FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    if (!q.first() || q.isNull(0))
        return std::nullopt;
    return q.int64(0);
}

namespace {

std::optional<InvoiceAddressee> readAddressee(Db &db, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("SELECT CustomerName, Companny, Person, Title, ZipCode, Address0, Address1, Address2, Tel "
                                 "FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    if (!q.first())
        return std::nullopt;
    return InvoiceAddressee{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4),
                            q.text(5), q.text(6), q.text(7), q.text(8)};
}

} // namespace

InvoiceAddressee LoadInvoiceAddressee(Db &db, qint64 customerId)
{
    std::optional<InvoiceAddressee> own = readAddressee(db, customerId);
    if (!own)
        return {};
    if (const std::optional<qint64> billTo = FindBillToCustomer(db, customerId))
        if (std::optional<InvoiceAddressee> other = readAddressee(db, *billTo))
            return *other;
    return *own;
}

QString InvoiceClosingHeading(const QDate &closingDate)
{
    return closingDate.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("締切分");
}

namespace {

void setFont(TPrevX &canvas, const QString &face, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, face, size, bold, underline);
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
}

void setBrush(TPrevX &canvas, TBrushStyle style, const QColor &color = Qt::white)
{
    canvas.PageCanvas().Brush.Style = style;
    canvas.PageCanvas().Brush.Color = color;
}

// --- The invoice list ----------------------------------------------------------------------------

constexpr int ListRows = 30;
constexpr int ListPitch = 51;
constexpr int ListOffset = ListPitch / 5;
constexpr int ListWidth = 2670;
constexpr int ListTop = 194;
constexpr int ListHeadBottom = 245;
constexpr int ListBottom = 1775;

void drawListFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company, const QDate &today,
                   int page, int pages)
{
    const QString face = settings.FontName();
    setBrush(canvas, TBrushStyle::bsSolid, settings.HeaderColor());
    canvas.FillRect(0, ListTop, ListWidth, ListHeadBottom);
    setBrush(canvas, TBrushStyle::bsClear);
    SetPagePen(canvas, settings.Pen(3));
    canvas.Rectangle(0, ListTop, ListWidth, ListBottom);
    DrawPageLine(canvas, 0, ListHeadBottom, ListWidth, ListHeadBottom);
    SetPagePen(canvas, settings.Pen());
    for (int i = 1; i < ListRows; ++i)
        DrawPageLine(canvas, 0, ListHeadBottom + ListPitch * i, ListWidth, ListHeadBottom + ListPitch * i);
    static const int rules[] = {220, 440, 1570, 1770, 1970, 2170, 2370, 2570};
    for (int x : rules)
        DrawPageLine(canvas, x, ListTop, x, ListBottom);

    setFont(canvas, face, 20, true);
    canvas.TextOutCentered(0, ListWidth, 0, QStringLiteral("請求一覧表"));
    setFont(canvas, face, 10);
    canvas.TextOutAt(0, 102, StoreLine(company.StoreNo, company.StoreName));
    canvas.TextOutAt(0, 153, PeriodLine(settings.DateFrom, settings.DateTo));
    setFont(canvas, face, 10, false, true);
    canvas.TextOutAt(2455, 102, Fmt(u"Page:%3d/%3d", page, pages));
    setFont(canvas, face, 10);
    canvas.TextOutAt(2110, 153, CreatedLine(today, u"%32.32s"));

    static const int edges[] = {0, 220, 440, 1570, 1770, 1970, 2170, 2370, 2570, 2670};
    static const char16_t *const captions[] = {u"請求日",     u"回収予定日", u"得意先名", u"前回請求額", u"今回入金額",
                                               u"今回売上額", u"消費税等",   u"今回請求額", u"回収"};
    setFont(canvas, face, 10, true);
    for (int c = 0; c < 9; ++c)
        canvas.TextOutCentered(edges[c], edges[c + 1], ListTop + ListOffset, QString::fromUtf16(captions[c]));
}

// --- The invoice statement -----------------------------------------------------------------------

const QString StatementFace = QStringLiteral("ＭＳ ゴシック");
constexpr int StatementLines = 29;
constexpr int LinePitch = 60;
constexpr int LineOffset = 15;
constexpr int AmountsTop = 660;

QString addressOf(bool areaCode, const QString &address0, const QString &address1)
{
    return areaCode ? address0 + address1 : address1;
}

void drawStatementFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                        const InvoiceAddressee &to, const IssuedClosing &invoice, int page, int pages)
{
    const QColor head = settings.HeaderColor();
    SetPagePen(canvas, settings.Pen(2));
    setBrush(canvas, TBrushStyle::bsSolid, head);
    canvas.Rectangle(1000, 0, 1800, 80);
    SetPagePen(canvas, settings.Pen(3));
    setBrush(canvas, TBrushStyle::bsClear);
    canvas.Rectangle(0, 645, 1800, 765);
    setBrush(canvas, TBrushStyle::bsSolid, head);
    canvas.Rectangle(0, 645, 1800, 705);
    canvas.Rectangle(0, 825, 1800, 885);
    setBrush(canvas, TBrushStyle::bsClear);
    canvas.Rectangle(0, 825, 1800, 2625);
    SetPagePen(canvas, settings.Pen());
    for (int i = 1; i < StatementLines; ++i)
        DrawPageLine(canvas, 0, 885 + LinePitch * i, 1800, 885 + LinePitch * i);
    static const int amountEdges[] = {0, 257, 514, 771, 1028, 1285, 1542, 1800};
    for (int c = 1; c < 7; ++c)
        DrawPageLine(canvas, amountEdges[c], 645, amountEdges[c], 765);
    static const int lineEdges[] = {0, 110, 257, 1028, 1178, 1285, 1542, 1800};
    for (int c = 1; c < 7; ++c)
        DrawPageLine(canvas, lineEdges[c], 825, lineEdges[c], 2625);

    setFont(canvas, StatementFace, 16, true);
    canvas.TextOutCentered(1028, 1800, LineOffset, QStringLiteral("請　求　書"));
    static const char16_t *const amountCaptions[] = {u"前回請求額", u"今回入金額", u"繰越金額", u"御買上額",
                                                     u"消費税等",   u"御買上額計", u"今回請求額"};
    setFont(canvas, StatementFace, 9, true);
    for (int c = 0; c < 7; ++c)
        canvas.TextOutCentered(amountEdges[c], amountEdges[c + 1], AmountsTop, QString::fromUtf16(amountCaptions[c]));
    static const char16_t *const lineCaptions[] = {u"日付", u"伝票番号", u"商品名", u"数量", u"単位", u"単価", u"金額"};
    for (int c = 0; c < 7; ++c)
        canvas.TextOutCentered(lineEdges[c], lineEdges[c + 1], 840, QString::fromUtf16(lineCaptions[c]));

    // The addressee.
    setFont(canvas, StatementFace, 14);
    canvas.TextOutAt(50, 130, Fmt(u"%-40.40s", to.CustomerName + QStringLiteral("　") + to.Title));
    setFont(canvas, StatementFace, 10);
    if (!to.ZipCode.isEmpty())
        canvas.TextOutAt(50, 230, Fmt(u"%-40.40s", QStringLiteral("〒") + to.ZipCode));
    canvas.TextOutAt(50, 270, Fmt(u"%-40.40s", addressOf(company.AreaCodeFlg, to.Address0, to.Address1)));
    canvas.TextOutAt(50, 310, Fmt(u"%-40.40s", to.Address2));
    canvas.TextOutAt(50, 350, Fmt(u"%-40.40s", to.Companny + QStringLiteral("　") + to.Person));
    if (!to.Tel.isEmpty())
        canvas.TextOutAt(50, 390, Fmt(u"%-40.40s", QStringLiteral("TEL:") + to.Tel));
    setFont(canvas, StatementFace, 9);
    canvas.TextOutAt(50, 560, Fmt(u"%-80.52s", company.SeikyuM1));
    canvas.TextOutAt(50, 600, Fmt(u"%-80.52s", company.SeikyuM2));

    // The closing, the page and the company.
    setFont(canvas, StatementFace, 10);
    canvas.TextOutAt(1028, 90, Fmt(u"%-26.26s", LongDateText(invoice.SimeDate) + QStringLiteral(" 締切分")));
    setFont(canvas, StatementFace, 10, false, true);
    canvas.TextOutRight(1028, 1800, 90, 0, Fmt(u"Page:%3d/%3d", page, pages));
    setFont(canvas, StatementFace, 12);
    canvas.TextOutAt(1028, 190, Fmt(u"%-40.40s", company.StoreName));
    setFont(canvas, StatementFace, 10);
    if (!company.ZipCode.isEmpty())
        canvas.TextOutAt(1028, 260, Fmt(u"%-40.40s", QStringLiteral("〒") + company.ZipCode));
    canvas.TextOutAt(1028, 300, Fmt(u"%-48.48s", addressOf(company.AreaCodeFlg, company.Address0, company.Address1)));
    canvas.TextOutAt(1028, 340, Fmt(u"%-40.40s", company.Address2));
    canvas.TextOutAt(1028, 380, Fmt(u"%-40.40s", company.Companny));
    if (!company.Tel.isEmpty())
        canvas.TextOutAt(1028, 420, Fmt(u"TEL:%-16.16s", company.Tel));
    if (!company.Person.isEmpty())
        canvas.TextOutAt(1028, 460, Fmt(u"担当：%-16.16s", company.Person));
    if (!company.SeikyuF1.isEmpty()) {
        canvas.TextOutAt(1028, 510, Fmt(u"お振込先：%-30.30s", company.SeikyuF1));
        canvas.TextOutAt(1028, 550, Fmt(u"　　　　　%-30.30s", company.SeikyuF2));
    }
    const bool afterTaxDate = company.TaxDate.isValid() && invoice.SimeDate >= company.TaxDate;
    if (afterTaxDate && !company.RegNumber.isEmpty())
        canvas.TextOutAt(1028, 600, Fmt(u"登録番号：%-30.30s", company.RegNumber));

    // The amounts on the first page, dashes after it.
    if (page == 1) {
        const Currency amounts[] = {invoice.ZenClaim, invoice.payments, invoice.Kurikosi, invoice.ConPrice,
                                    invoice.ConTax,   invoice.ConTotal, invoice.ConClaim};
        for (int c = 0; c < 7; ++c)
            canvas.TextOutAt(amountEdges[c] + 10, 720, Fmt(u"%13.0n", amounts[c]));
    } else {
        for (int c = 0; c < 7; ++c)
            canvas.TextOutCentered(amountEdges[c], amountEdges[c + 1], 720, QStringLiteral("-----"));
    }
    if (afterTaxDate) {
        setFont(canvas, StatementFace, 9);
        canvas.TextOutAt(0, 2640, company.ReduTaxNote);
    }
}

QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

bool PrintInvoiceList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 customerId, const QDate &today)
{
    const QDate from = listStart.isValid() && listStart > settings.DateFrom ? listStart : settings.DateFrom;
    const QList<IssuedClosing> invoices = ListClosingsBetween(db, InvoiceSide(), from, settings.DateTo, customerId);
    if (invoices.isEmpty())
        return false;
    const ReportPager pager(int(invoices.size()), ListRows);
    BeginReportDocument(canvas, settings, InvoiceListReportName, A4Landscape);
    const QString face = settings.FontName();
    for (int r = 0; r < pager.rows(); ++r) {
        if (pager.startsPage(r))
            drawListFrame(canvas, settings, company, today, pager.page(r), pager.pageCount());
        const IssuedClosing &inv = invoices[r];
        const int y = ListHeadBottom + ListOffset + ListPitch * pager.slot(r);
        setFont(canvas, face, 10);
        canvas.TextOutAt(20, y, Fmt(u"%-10.10s", ShortDateText(inv.SimeDate)));
        canvas.TextOutAt(240, y, Fmt(u"%-10.10s", ShortDateText(inv.SihaDate)));
        canvas.TextOutAt(460, y, Fmt(u"%-40s", inv.partnerName));
        canvas.TextOutAt(1580, y, Fmt(u"%10.0n", inv.ZenClaim));
        canvas.TextOutAt(1780, y, Fmt(u"%10.0n", inv.payments));
        canvas.TextOutAt(1980, y, Fmt(u"%10.0n", inv.ConPrice));
        canvas.TextOutAt(2180, y, Fmt(u"%10.0n", inv.ConTax));
        canvas.TextOutAt(2380, y, Fmt(u"%10.0n", inv.ConClaim));
        canvas.TextOutAt(2585, y, Fmt(u"%3s", inv.flag ? QStringLiteral("済") : QString()));
        if (pager.breaksAfter(r))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}

bool PrintInvoiceStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 invoiceId)
{
    const std::optional<IssuedClosing> invoice = LoadClosing(db, InvoiceSide(), invoiceId);
    if (!invoice)
        return false;
    QList<ClosingLine> lines;
    for (const ClosingLine &l : LoadClosingLines(db, InvoiceSide(), invoiceId))
        if (l.Card != u"0")
            lines << l;
    const InvoiceAddressee to = LoadInvoiceAddressee(db, invoice->partnerId);
    const int pages = std::max(1, int((lines.size() + StatementLines - 1) / StatementLines));

    BeginReportDocument(canvas, settings, InvoiceStatementReportName, A4Portrait);
    int page = 1;
    drawStatementFrame(canvas, settings, company, to, *invoice, page, pages);
    int v = 1;
    const ClosingLine *before = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const ClosingLine &l = lines[i];
        const int y = 840 + LinePitch * v;
        setFont(canvas, StatementFace, 10);
        const bool sameSlip = before && before->Date == l.Date && before->Card == l.Card && before->CardID == l.CardID;
        if (!sameSlip) {
            canvas.TextOutAt(15, y, Fmt(u"%5.5s", l.Date.isValid() ? l.Date.toString(QStringLiteral("M/dd")) : QString()));
            if (l.CardNo != 0)
                canvas.TextOutAt(120, y, Fmt(u"%7.0d", l.CardNo));
        }
        canvas.TextOutAt(267, y, Fmt(IsRateBreakdown(l.ItemNo) ? u"%40s" : u"%-40s", l.name));
        if (l.Card == u"1" && l.ItemNo < 9000) {
            canvas.TextOutAt(1038, y, Fmt(u"%7s", numberText(l.Number)));
            canvas.TextOutCentered(1178, 1285, y, l.Unit);
        }
        const bool noPrice = l.Card == u"3" || l.ItemNo == 9101 || l.ItemNo == 9111 || l.ItemNo == 9201 || l.ItemNo == 9222;
        if (!noPrice)
            canvas.TextOutAt(1295, y, Fmt(u"%13.0n", l.Price));
        if (l.ItemNo != 9101)
            canvas.TextOutAt(1552, y, Fmt(u"%13.0n", l.SubTotal));
        before = &l;
        ++v;
        if (v > StatementLines && i + 1 < lines.size()) {
            canvas.NewPage();
            ++page;
            v = 1;
            drawStatementFrame(canvas, settings, company, to, *invoice, page, pages);
        }
    }
    canvas.EndDoc();
    return true;
}
