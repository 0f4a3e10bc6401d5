/*
 * Draws two paper forms: the order sheet sent to a supplier and the list of purchase slips. For
 * the sheet, LoadOrderSheetData collects slip, supplier, company and lines into one structure, and
 * DrawOrderSheet splits the lines into pages, drawing the blank form with drawOrderPage before
 * placing lines on it with drawOrderLine. The list is described as columns and rows and left to
 * ListReport. The drawing helpers share the canvas's font, pen and brush, which stay as last set,
 * so the order of calls matters.
 */
#include "purchasing/PurchaseReports.h"

#include "common/Conversions.h"
#include "common/NumberPicture.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/ListReport.h"
#include "print/PrevX.h"

#include <algorithm>

namespace {

const QString Gothic = QStringLiteral("ＭＳ ゴシック");

// The font holds for the texts that follow until the next call, so a text moved past a font call
// changes its look.
void font(TPrevX &canvas, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, Gothic, size, bold, underline);
}

// Fills with the header colour and then sets the brush back to clear, so that shapes drawn later
// do not cover what is already on the page.
void filledBox(TPrevX &canvas, const PrintSettings &settings, int x1, int y1, int x2, int y2, int pen)
{
    TPageCanvas &pc = canvas.PageCanvas();
    SetPagePen(canvas, settings.Pen(pen));
    pc.Brush.Style = TBrushStyle::bsSolid;
    pc.Brush.Color = settings.HeaderColor();
    canvas.Rectangle(x1, y1, x2, y2);
    pc.Brush.Style = TBrushStyle::bsClear;
}

// The clear brush keeps the inside of the rectangle as it is; this lets a frame go around a
// heading that was filled before.
void frame(TPrevX &canvas, const PrintSettings &settings, int x1, int y1, int x2, int y2, int pen)
{
    TPageCanvas &pc = canvas.PageCanvas();
    SetPagePen(canvas, settings.Pen(pen));
    pc.Brush.Style = TBrushStyle::bsClear;
    canvas.Rectangle(x1, y1, x2, y2);
}

void line(TPrevX &canvas, const PrintSettings &settings, int pen, int x1, int y1, int x2, int y2)
{
    SetPagePen(canvas, settings.Pen(pen));
    DrawPageLine(canvas, x1, y1, x2, y2);
}

// Without the area code flag, address0 is left off and address1 stands alone.
QString addressOf(bool areaCodeFlg, const QString &address0, const QString &address1)
{
    return areaCodeFlg ? address0 + address1 : address1;
}

// Draws everything on a page except its order lines: boxes and rules first, then the texts over
// them. Positions are fixed, so an empty field leaves a gap and nothing moves up. The caller
// starts the pages; this function does not.
void drawOrderPage(TPrevX &canvas, const PrintSettings &s, const OrderSheetData &d, int page, int pages)
{
    TPageCanvas &pc = canvas.PageCanvas();
    pc.Brush.Style = TBrushStyle::bsClear;
    // Frames
    filledBox(canvas, s, 1050, 0, 1800, 80, 2);
    for (int y : {550, 620, 690})
        line(canvas, s, 1, 0, y, 880, y);
    // The filled heading comes before the frame and the rules, since its fill would cover lines
    // drawn earlier.
    filledBox(canvas, s, 1050, 550, 1800, 610, 3);
    frame(canvas, s, 1050, 550, 1800, 690, 3);
    line(canvas, s, 2, 1050, 610, 1800, 610);
    for (int x : {1300, 1550})
        line(canvas, s, 1, x, 550, x, 690);
    filledBox(canvas, s, 0, 710, 1800, 770, 3);
    frame(canvas, s, 0, 710, 1800, 2570, 3);
    line(canvas, s, 2, 0, 770, 1800, 770);
    // Rules between the rows of the table. The heading takes 710 to 770, and thirty rows of 60
    // follow down to 770 + 30 x 60 = 2570, the lower edge of the frame. The loop draws 830 to
    // 2510; the line at 770 and the frame supply the outer two.
    for (int k = 2; k <= 30; ++k)
        line(canvas, s, 1, 0, 710 + 60 * k, 1800, 710 + 60 * k);
    // These column borders match the limits used for centring the headings below; changing a width
    // means changing both, and the text positions in drawOrderLine as well.
    for (int x : {1050, 1200, 1300, 1550})
        line(canvas, s, 1, x, 710, x, 2570);

    // Title and column headings
    font(canvas, 16, true);
    canvas.TextOutCentered(1050, 1800, 12, QStringLiteral("発　注　書"));
    font(canvas, 10, true);
    canvas.TextOutCentered(0, 1050, 725, QStringLiteral("商　品　名"));
    canvas.TextOutCentered(1050, 1200, 725, QStringLiteral("数　量"));
    canvas.TextOutCentered(1200, 1300, 725, QStringLiteral("単位"));
    canvas.TextOutCentered(1300, 1550, 725, QStringLiteral("単　価"));
    canvas.TextOutCentered(1550, 1800, 725, QStringLiteral("金　額"));

    // The supplier
    font(canvas, 14);
    canvas.TextOutAt(50, 130, Fmt(u"%-40.40s", d.supplierName + QStringLiteral("　") + d.supplierTitle));
    font(canvas, 10);
    // The postal mark is printed only with a code behind it, so an empty code leaves no lone "〒".
    if (!d.supplierZip.isEmpty())
        canvas.TextOutAt(50, 230, Fmt(u"%-40.40s", QStringLiteral("〒") + d.supplierZip));
    canvas.TextOutAt(50, 270, Fmt(u"%-40.40s", addressOf(d.areaCodeFlg, d.supplierAddress0, d.supplierAddress1)));
    canvas.TextOutAt(50, 310, Fmt(u"%-40.40s", d.supplierAddress2));
    canvas.TextOutAt(50, 350, Fmt(u"%-40.40s", d.supplierCompany + QStringLiteral("　") + d.supplierPerson));
    if (!d.supplierTel.isEmpty())
        canvas.TextOutAt(50, 390, Fmt(u"%-40.40s", QStringLiteral("TEL:") + d.supplierTel));

    // The order
    canvas.TextOutAt(20, 510, Fmt(u"%-32.32s", d.orderMessage));
    canvas.TextOutAt(20, 570, QStringLiteral("納 品 日："));
    canvas.TextOutAt(220, 570, Fmt(u"%-32.32s", LongDateText(d.arrivalDate)));
    canvas.TextOutAt(20, 640, QStringLiteral("摘　　要："));
    canvas.TextOutAt(220, 640, Fmt(u"%-32.32s", d.note.isEmpty() ? d.defaultNote : d.note));

    // The business
    font(canvas, 9);
    canvas.TextOutAt(1070, 100, Fmt(u"%-26.26s", QStringLiteral("発注日：") + LongDateText(d.orderDate)));
    // With the store code flag on, the store number goes directly before the slip number, inside
    // the same right-aligned text.
    const QString number = QStringLiteral("No.") + (d.storeCodeFlg ? d.storeNo : QString())
                           + FormatNumOrMask(QString::number(d.slipNo), d.numberFormat);
    canvas.TextOutRight(0, 1800, 100, 0, number);
    font(canvas, 9, false, true);
    // Both numbers take two places, so page 1 of 3 reads "Page: 1/ 3".
    canvas.TextOutRight(0, 1800, 140, 0, Fmt(u"Page:%2d/%2d", page, pages));
    font(canvas, 12);
    canvas.TextOutAt(1070, 240, Fmt(u"%-40.40s", d.storeName));
    font(canvas, 10);
    if (!d.zip.isEmpty())
        canvas.TextOutAt(1070, 300, Fmt(u"%-40.40s", QStringLiteral("〒") + d.zip));
    canvas.TextOutAt(1070, 340, Fmt(u"%-48.48s", addressOf(d.areaCodeFlg, d.address0, d.address1)));
    canvas.TextOutAt(1070, 380, Fmt(u"%-40.40s", d.address2));
    canvas.TextOutAt(1070, 420, Fmt(u"%-40.40s", d.company));
    if (!d.tel.isEmpty())
        canvas.TextOutAt(1070, 460, Fmt(u"TEL:%-16.16s", d.tel));
    if (!d.person.isEmpty())
        canvas.TextOutAt(1070, 500, Fmt(u"担当：%-16.16s", d.person));

    // Totals
    const bool included = d.taxMode == 0;
    font(canvas, 10, true);
    // The captions are printed even when prices are held back, leaving empty boxes below them.
    // Mode 2 shares the "外税" captions with mode 1.
    canvas.TextOutCentered(1050, 1300, 565, included ? QStringLiteral("合計(内税)") : QStringLiteral("合計(外税)"));
    canvas.TextOutCentered(1300, 1550, 565, included ? QStringLiteral("内)消費税") : QStringLiteral("外)消費税"));
    canvas.TextOutCentered(1550, 1800, 565, QStringLiteral("税込合計額"));
    if (!d.noPrices) {
        font(canvas, 10);
        // The figures are for the whole order, so they stand on the first page; later pages show
        // dashes and cannot be taken for page totals.
        if (page == 1) {
            canvas.TextOutAt(1055, 640, Fmt(u"%13.0n", d.sumTotal));
            // In mode 2 the slip carries no tax of its own, so just the sum is shown and the other
            // two boxes stay blank.
            if (d.taxMode != 2) {
                canvas.TextOutAt(1305, 640, Fmt(u"%13.0n", d.tax));
                canvas.TextOutAt(1555, 640, Fmt(u"%13.0n", d.total));
            }
        } else {
            canvas.TextOutCentered(1050, 1300, 640, QStringLiteral("-----"));
            canvas.TextOutCentered(1300, 1550, 640, QStringLiteral("-----"));
            canvas.TextOutCentered(1550, 1800, 640, QStringLiteral("-----"));
        }
    }
}

// Writes one line into a row of the form drawn by drawOrderPage, which has to be on the page
// already. The slot counts from 0 within the page and must stay below 30 to remain inside the
// frame.
void drawOrderLine(TPrevX &canvas, const OrderSheetData &d, const OrderSheetData::Line &l, int slot)
{
    // The table's first row starts at 770, and the text sits 15 below the top of its row: slot 0
    // gives 785 and slot 29 gives 2525, inside the last row from 2510 to 2570.
    const int y = 785 + 60 * slot;
    font(canvas, 10);
    QString name;
    // Chooses whether the food code stands before the name: none for 0, a field of 8 for 1, a
    // field of 13 for other values. A shorter code is padded, so the names line up.
    switch (d.codeno) {
    case 0: name = Fmt(u"%-50.50s", l.name); break;
    case 1: name = Fmt(u"%-8.8s%-50.50s", l.code, l.name); break;
    default: name = Fmt(u"%-13.13s%-50.50s", l.code, l.name); break;
    }
    canvas.TextOutAt(20, y, name);
    canvas.TextOutAt(1055, y, Fmt(u"%7s", OrderQuantityText(l.quantity)));
    canvas.TextOutCentered(1200, 1300, y, l.unit);
    if (!d.noPrices) {
        canvas.TextOutAt(1305, y, Fmt(u"%13.0n", l.price));
        canvas.TextOutAt(1555, y, Fmt(u"%13.0n", l.amount));
    }
}

} // namespace

// Drops decimals that say nothing: "2.500" becomes "2.5" and "3.000" becomes "3".
QString OrderQuantityText(double quantity)
{
    QString text = FormatNumber(quantity, 3, false);
    // Without a decimal point the zeros belong to the number; trimming them would turn "100" into
    // "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A tiny negative quantity such as -0.0004 rounds to "-0.000" and is trimmed to "-0"; the sign
    // is removed here.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

// Reads in three steps: the slip with its supplier, the company row, then the order lines. The
// result is empty only when the slip itself is not found; a slip whose supplier is gone still
// loads.
std::optional<OrderSheetData> LoadOrderSheetData(Db &db, qint64 slipId, int codeno)
{
    DbQuery h(db, QStringLiteral("SELECT M.SiireNo, M.HachuDate, M.SiireDate, M.SireNote, M.Taxjob, M.SumTotal, M.Tax, "
                                 "M.Total, S.SupplierName, S.Title, S.ZipCode, S.Address0, S.Address1, S.Address2, "
                                 "S.Companny, S.Person, S.Tel "
                                 "FROM SireMast M LEFT JOIN Supplier S ON S.ID = M.SupplierID WHERE M.ID = ?"));
    h.bind(0, slipId);
    if (!h.first())
        return std::nullopt;
    OrderSheetData d;
    // The indexes follow the SELECT list above, counted from 0; a column put in the middle shifts
    // the ones after it.
    d.slipNo = h.int64(0);
    d.orderDate = h.date(1);
    d.arrivalDate = h.date(2);
    d.note = h.text(3);
    d.taxMode = h.integer(4);
    d.sumTotal = h.money(5);
    d.tax = h.money(6);
    d.total = h.money(7);
    d.supplierName = h.text(8);
    d.supplierTitle = h.text(9);
    d.supplierZip = h.text(10);
    d.supplierAddress0 = h.text(11);
    d.supplierAddress1 = h.text(12);
    d.supplierAddress2 = h.text(13);
    d.supplierCompany = h.text(14);
    d.supplierPerson = h.text(15);
    d.supplierTel = h.text(16);
    // The head query is done with before further reads go through the same database object.
    h.finish();
    const FoundInfoRow f = ReadFoundInfo(db);
    d.storeNo = f.StoreNo;
    d.storeName = f.StoreName;
    d.company = f.Companny;
    d.zip = f.ZipCode;
    d.address0 = f.Address0;
    d.address1 = f.Address1;
    d.address2 = f.Address2;
    d.tel = f.Tel;
    d.person = f.Person;
    d.areaCodeFlg = f.AreaCodeFlg;
    d.storeCodeFlg = f.StoreCodeFlg;
    d.numberFormat = f.FukaFormat;
    d.orderMessage = f.HachuM1;
    d.defaultNote = f.HachuM2;
    d.noPrices = f.HachuKin;
    d.codeno = codeno;
    // "S" is the line table here, not the supplier as in the first query, and its ID is the slip's
    // ID. Rows numbered 9000 and up stay off the sheet. The left join keeps a line whose food is
    // no longer registered, though code, name and unit come from the food.
    DbQuery q(db, QStringLiteral("SELECT F.FoodsNo, F.FoodsName, S.Number, F.SiireUnit, S.Price, S.SubTotal "
                                 "FROM SireDetl S LEFT JOIN FoodsPri F ON S.FoodsID = F.ID "
                                 "WHERE S.ID = ? AND S.ItemNo < 9000 ORDER BY S.ItemNo"));
    q.bind(0, slipId).exec();
    while (q.next())
        d.lines << OrderSheetData::Line{q.text(0), q.text(1), q.real(2), q.text(3), q.money(4), q.money(5)};
    return d;
}

// Goes through the lines once, letting the pager tell where a page starts, which slot a line takes
// and where to break. With 31 lines, thirty fill page 1 and the last goes to slot 0 of page 2.
bool DrawOrderSheet(TPrevX &canvas, const PrintSettings &settings, const OrderSheetData &data)
{
    BeginReportDocument(canvas, settings, QStringLiteral("発注書"), A4Portrait);
    const ReportPager pager(int(data.lines.size()), 30);
    // An order without lines still counts as one page.
    const int pages = std::max(1, pager.pageCount());
    // The loop below does not run for an empty order, so its form is drawn here.
    if (data.lines.isEmpty())
        drawOrderPage(canvas, settings, data, 1, 1);
    for (int i = 0; i < data.lines.size(); ++i) {
        // The form has to go down before the page's first line, because its filled boxes would
        // cover text already there.
        if (pager.startsPage(i))
            drawOrderPage(canvas, settings, data, pager.page(i), pages);
        drawOrderLine(canvas, data, data.lines[i], pager.slot(i));
        if (pager.breaksAfter(i))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}

bool DrawPurchaseSlipList(TPrevX &canvas, const PrintSettings &settings, const QString &storeNo,
                          const QString &storeName, const QList<PurchaseListRow> &rows, const QDate &today)
{
    ListReport r;
    r.title = QStringLiteral("仕入伝票一覧表");
    r.store = StoreLine(storeNo, storeName);
    r.storeAt = {0, 133};
    r.pageAt = {1580, 133};
    r.createdOn = today;
    r.createdAt = {1230, 177};
    // The columns adjoin from 0 to 1800. Left-aligned ones start their text 10 inside the left
    // edge, so that a column beginning at 560 writes at 570; the centred ones have no format and
    // no text position.
    r.columns = {
        {QStringLiteral("発注日"), 0, 200, QStringLiteral("%-10s"), CellAlign::Left, 10},
        {QStringLiteral("入荷日"), 200, 400, QStringLiteral("%-10s"), CellAlign::Left, 210},
        {QStringLiteral("伝票番号"), 400, 560, QStringLiteral("%8s"), CellAlign::Left, 410},
        {QStringLiteral("仕入先名"), 560, 1120, QStringLiteral("%-30s"), CellAlign::Left, 570},
        {QStringLiteral("合計金額"), 1120, 1320, QStringLiteral("%10.0n"), CellAlign::Left, 1130},
        {QStringLiteral("伝票"), 1320, 1440, QString(), CellAlign::Center},
        {QStringLiteral("取引"), 1440, 1560, QString(), CellAlign::Center},
        {QStringLiteral("請求"), 1560, 1680, QString(), CellAlign::Center},
        {QStringLiteral("支払"), 1680, 1800, QString(), CellAlign::Center},
    };
    for (const PurchaseListRow &row : rows) {
        // Nine values in the order of the nine columns. The sum stays a Currency because its
        // column has a number format, while the slip number is turned into text for "%8s".
        r.rows.push_back({ShortDateText(row.HachuDate), ShortDateText(row.SiireDate), QString::number(row.SiireNo),
                          row.SupplierName, row.SumTotal, row.Card, row.marks.Bay, row.marks.Sei, row.marks.Inn});
    }
    return r.Draw(canvas, settings);
}

bool PrintPurchaseSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const QDate &today)
{
    const FoundInfoRow f = ReadFoundInfo(db);
    // The range comes from the print settings; a date that is not valid there leaves that end
    // open.
    const QList<PurchaseListRow> rows = LoadPurchaseList(db, settings.DateFrom, settings.DateTo);
    return DrawPurchaseSlipList(canvas, settings, f.StoreNo, f.StoreName, rows, today);
}
