/*
 * Prints the sales slips: a list of the slips in a date range, and single slips as a delivery note
 * or invoice on A4 or as an order slip on B5. Each document passes through three stages: a read
 * function fills plain structs from the database, a build step turns goods and saved taxes into
 * print lines, and draw functions place them on the canvas. Both slip documents share one paging
 * routine that draws the head and every line twice, once per half of the sheet. The draw functions
 * share the canvas pen, brush and font, so each sets what it needs before drawing.
 */
#include "sales/SalesSlipReports.h"

#include "common/Conversions.h"
#include "common/NumberPicture.h"
#include "common/Tax.h"
#include "common/TextFormat.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"
#include "sales/SalesSlip.h"
#include "sales/SalesSlipHeader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace {

// The slip documents always print in this face, whatever font the dialog names.
const QString SlipFace = QStringLiteral("ＭＳ ゴシック");

// Both slip forms are ruled for exactly this many rows: (1170 - 610) / 56 on the A4 note and (984
// - 534) / 45 on the order slip. Changing it means changing the row rules and frames too.
constexpr int LinesPerPage = 10;

// The pattern both pads and cuts: "%-40.40s" fills 40 columns from the left and drops the rest,
// and "%26.26s" does the same against the right edge.
QString upTo(const QString &text, QStringView pattern)
{
    return FormatCp932(pattern, {FmtArg(text)});
}

// ---- shared parts of the slip documents ---------------------------------------------------------

QString companyAddress(const FoundInfoRow &c)
{
    // Address0 is put in front only when the company's AreaCodeFlg is set. The order slip applies
    // the same flag to the customer's address.
    return c.AreaCodeFlg ? c.Address0 + c.Address1 : c.Address1;
}

// Builds "No.", then the store number if StoreCodeFlg is set, then the slip number shaped by the
// company's FukaFormat.
QString slipNumberText(const SlipDocument &doc)
{
    const FoundInfoRow &c = doc.company;
    const QString number = FormatNumOrMask(QString::number(doc.head.SalesNo), c.FukaFormat);
    return QStringLiteral("No.") + (c.StoreCodeFlg ? c.StoreNo : QString()) + number;
}

// Rectangles drawn after this are outlines only. The heads call it once their coloured bands are
// filled, because a frame drawn with a solid brush would paint over those bands.
void clearBrush(TPrevX &canvas)
{
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
}

void solidBrush(TPrevX &canvas, const QColor &color)
{
    TBrush &brush = canvas.PageCanvas().Brush;
    brush.Style = TBrushStyle::bsSolid;
    brush.Color = color;
}

// Keeps SlipFace in one place. Bold and underline are set on every call, so a style never carries
// over from the text before.
void font(TPrevX &canvas, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, SlipFace, size, bold, underline);
}

// The footnote of the reduced rate and the registration number, for a slip whose taxes follow the
// current rates; the same test marks its lines, so note and marks always appear together.
void drawTaxFootnote(TPrevX &canvas, const SlipDocument &doc, int y, int right)
{
    if (!SlipInNewTaxPeriod(doc))
        return;
    font(canvas, 9);
    // The two parts are independent: the note stands at the left and the registration number ends
    // at the right edge, and an empty one is left out without moving the other.
    if (!doc.company.ReduTaxNote.isEmpty())
        canvas.TextOutAt(0, y, doc.company.ReduTaxNote);
    if (!doc.company.RegNumber.isEmpty())
        canvas.TextOutRight(0, right, y, 0, QStringLiteral("登録番号：") + doc.company.RegNumber);
}

// Pages of ten lines with the head of each page drawn into both halves, then every line into both
// halves. A slip without lines still gets its page with the head and totals.
void drawTwoUpPages(TPrevX &canvas, int lowerOffset, const std::vector<SlipPrintLine> &lines,
                    const std::function<void(int half, int page, int pages)> &head,
                    const std::function<void(int half, int slot, const SlipPrintLine &line)> &line)
{
    const ReportPager pager(int(lines.size()), LinesPerPage);
    // Keeps the page total at one or more, so that a slip without lines reads "1/1".
    const int pages = std::max(pager.pageCount(), 1);
    if (lines.empty())
        DrawTwoUp(canvas, lowerOffset, [&](int half) { head(half, 1, pages); });
    // Twelve lines give two pages: indexes 0 to 9 fill the first, and 10 and 11 take the first two
    // slots of the second. The head goes down before the first line of its page, so the lines
    // print over its bands.
    for (int r = 0; r < int(lines.size()); ++r) {
        if (pager.startsPage(r))
            DrawTwoUp(canvas, lowerOffset, [&](int half) { head(half, pager.page(r), pages); });
        DrawTwoUp(canvas, lowerOffset, [&](int half) { line(half, pager.slot(r), lines[std::size_t(r)]); });
        if (pager.breaksAfter(r))
            canvas.NewPage();
    }
}

} // namespace

// ---- slip list -------------------------------------------------------------------------------------

std::vector<SlipListRow> ReadSlipList(Db &db, const QDate &from, const QDate &to)
{
    // A slip stands in an invoice when an invoice line names it; the invoice's collected mark
    // decides the collection column.
    const QString inInvoice = QStringLiteral("SELECT 1 FROM SaleClDel D JOIN SaleClMat M ON D.ID = M.ID "
                                             "WHERE D.Card = '1' AND D.CardID = S.ID");
    // One arg call replaces both %1 markers. EXISTS is used rather than a join so that a slip
    // named by several invoice lines still gives one row, and the LEFT JOIN keeps slips whose
    // customer record is gone. The ID ends the sort so that slips with the same date and number
    // keep a fixed order.
    DbQuery q(db, QStringLiteral("SELECT S.ID, S.SalesDate, S.SalesNo, C.CustomerName, S.SumTotal, S.Fix_0, S.SimeDate, "
                                 "CASE WHEN EXISTS (%1) THEN 1 ELSE 0 END, "
                                 "CASE WHEN EXISTS (%1 AND M.MinnFlg = ?) THEN 1 ELSE 0 END "
                                 "FROM SaleMast S LEFT JOIN Customer C ON C.ID = S.CustomerID "
                                 "WHERE S.SalesDate >= ? AND S.SalesDate <= ? "
                                 "ORDER BY S.SalesDate, S.SalesNo, S.ID")
                          .arg(inInvoice));
    // Parameters bind in the order of their marks in the text: the collected flag stands in the
    // SELECT list and therefore comes before the two dates. Both dates are inclusive.
    q.bind(0, true).bind(1, from).bind(2, to).exec();
    std::vector<SlipListRow> rows;
    while (q.next()) {
        SlipListRow r;
        r.ID = q.int64(0);
        r.SalesDate = q.date(1);
        r.SalesNo = q.int64(2);
        r.CustomerName = q.text(3);
        r.SumTotal = q.money(4);
        // Columns 7 and 8 are the two EXISTS results. With them, the deal kind and the closing
        // date, the billing texts come from the same rule that the slip header declares, so the
        // printed list need not repeat it.
        const SaleListState state = SaleListStateOf(q.integer(5), q.integer(7) != 0, q.integer(8) != 0, q.date(6));
        r.Bay = state.Bay;
        r.Sei = state.Sei;
        r.Inn = state.Inn;
        rows.push_back(r);
    }
    return rows;
}

bool DrawSlipList(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company, const QDate &from,
                  const QDate &to, const std::vector<SlipListRow> &rows, const QDate &today)
{
    ListReport r;
    r.title = QStringLiteral("売上伝票一覧表");
    r.paper = A4Portrait;
    r.store = StoreLine(company.StoreNo, company.StoreName);
    r.storeAt = {0, 133};
    r.period = PeriodLine(from, to);
    r.periodAt = {0, 177};
    r.pageAt = {1580, 133};
    r.createdOn = today;
    r.createdAt = {1230, 177};
    // The heading runs from 220 to 279, and forty rows of 59 below it reach 2639. Pitch, heading
    // height and rows per page have to be changed together.
    r.top = 220;
    r.headHeight = 59;
    r.pitch = 59;
    r.rowsPerPage = 40;
    r.textOffset = 16;
    r.framePen = 3;
    r.headRulePen = 2;
    r.columnRulesFromTop = false;
    // The centred columns pass -1 for textX and no format, as they are placed between left and
    // right. The left-aligned ones name the x where their text starts.
    const auto column = [](const char16_t *title, int left, int right, const char16_t *format, CellAlign align,
                           int textX) {
        ListColumn c;
        c.title = QString::fromUtf16(title);
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        c.align = align;
        c.textX = textX;
        return c;
    };
    // Each column's right edge is the next one's left edge, so moving a border means changing two
    // numbers.
    r.columns = {
        column(u"販売日", 0, 205, u"%-10.10s", CellAlign::Left, 15),
        column(u"伝票番号", 205, 370, u"%8.8s", CellAlign::Left, 220),
        column(u"得意先名", 370, 1150, u"%-40s", CellAlign::Left, 380),
        column(u"合計金額", 1150, 1440, u"%15.0n", CellAlign::Left, 1160),
        column(u"取引", 1440, 1560, u"", CellAlign::Center, -1),
        column(u"請求", 1560, 1680, u"", CellAlign::Center, -1),
        column(u"回収", 1680, 1800, u"", CellAlign::Center, -1),
    };
    for (const SlipListRow &s : rows) {
        // The cells follow the order of r.columns. The total stays a money value because its
        // column formats it as a number with "%15.0n". The last cell begins blank and is filled
        // only when there is a collection text.
        ReportRow row{ShortDateText(s.SalesDate), QString::number(s.SalesNo), s.CustomerName, s.SumTotal, s.Bay, s.Sei,
                      ReportCell()};
        if (!s.Inn.isEmpty())
            row[6] = s.Inn;
        r.rows.push_back(std::move(row));
    }
    return r.Draw(canvas, settings);
}

bool PrintSlipList(Db &db, TPrevX &canvas, const PrintSettings &settings, const QDate &today)
{
    // False means that nothing was printed: a date is missing, the range holds no slips, or an
    // error occurred. The first two cases give no message here.
    if (!settings.DateFrom.isValid() || !settings.DateTo.isValid())
        return false;
    try {
        const std::vector<SlipListRow> rows = ReadSlipList(db, settings.DateFrom, settings.DateTo);
        if (rows.empty())
            return false;
        return DrawSlipList(canvas, settings, ReadFoundInfo(db), settings.DateFrom, settings.DateTo, rows, today);
    } catch (const std::exception &e) {
        // Catches errors from reading and from drawing alike, so none of them leaves this function
        // as an exception.
        ReportDbError(e);
        return false;
    }
}

// Counts the customer's slips in the twelve months that end on the given date, both ends included:
// 2024-05-10 covers 2023-05-11 to 2024-05-10. An invalid date gives 0 without a query.
int CountCustomerSlips(Db &db, qint64 customerId, const QDate &date)
{
    if (!date.isValid())
        return 0;
    // addMonths clamps the day to the month's end: 2024-02-29 gives 2023-02-28, so 2023-03-01.
    const QDate start = date.addMonths(-12).addDays(1);
    try {
        DbQuery q(db, QStringLiteral("SELECT COUNT(*) AS mCOUNT FROM SaleMast "
                                     "WHERE CustomerID = ? AND SalesDate >= ? AND SalesDate <= ?"));
        q.bind(0, customerId).bind(1, start).bind(2, date);
        return q.first() ? q.integer(0) : 0;
    } catch (const std::exception &) {
        // A failed count is not reported and gives 0, so a document being read goes on without it.
        return 0;
    }
}

// ---- slip documents --------------------------------------------------------------------------------

std::optional<SlipDocument> ReadSlipDocument(Db &db, qint64 slipId, bool okonomi)
{
    // A slip that cannot be loaded gives nothing. Errors raised by the queries below are not
    // caught here and reach the caller.
    std::optional<SalesSlipEdit> slip = LoadSlip(db, slipId);
    if (!slip)
        return std::nullopt;
    SlipDocument doc;
    doc.head = slip->slip.head;
    doc.lines = slip->slip.lines;
    doc.okonomi = okonomi;
    DbQuery q(db, QStringLiteral("SELECT CustomerName, Person, Title, Address0, Address1, Address2, Tel "
                                 "FROM Customer WHERE ID = ?"));
    q.bind(0, doc.head.CustomerID);
    // Without a customer record the addressee fields stay empty and the document is still
    // returned.
    if (q.first()) {
        doc.CustomerName = q.text(0);
        doc.Person = q.text(1);
        doc.Title = q.text(2);
        doc.Address0 = q.text(3);
        doc.Address1 = q.text(4);
        doc.Address2 = q.text(5);
        doc.Tel = q.text(6);
    }
    q.finish();
    doc.company = ReadFoundInfo(db);
    // The count runs back from the slip's own sales date rather than from today, so a reprint
    // looks at the same twelve months.
    doc.visits = CountCustomerSlips(db, doc.head.CustomerID, doc.head.SalesDate);
    return doc;
}

// The closing date of the slip decides, not its sales date: a slip sold before the change of rates
// but closed after it counts as new. The marks, the tax rows and the footnote all rest on this
// test.
bool SlipInNewTaxPeriod(const SlipDocument &doc)
{
    return IsNewTaxPeriod(TaxCalendar(doc.company.TaxDate), doc.head.SimeDate);
}

// Turns the slip into the rows that are printed: Kind 1 for goods, then in the new tax period two
// rows of Kind 2 for the taxes. Those two take slots like any other row, so nine goods lines make
// eleven rows and need a second page.
std::vector<SlipPrintLine> BuildPrintLines(const SlipDocument &doc)
{
    const bool newPeriod = SlipInNewTaxPeriod(doc);
    std::vector<SlipPrintLine> out;
    for (const SaleDetlRow &l : doc.lines) {
        // Lines that are not goods are dropped here, so they neither print nor use up a slot.
        if (!l.isGoodsLine())
            continue;
        SlipPrintLine p;
        p.Kind = 1;
        p.Name = QString::number(l.GoodsNo) + QStringLiteral("）") + l.CostName;
        // The mark is part of the name, so it is cut off with it when the name is longer than its
        // column.
        if (newPeriod && l.Taxation == QStringView(TaxClassReduced))
            p.Name += QStringLiteral(" (※)");
        p.Remark = l.Bikou;
        // The quantity is kept in two forms: the A4 note prints the text in Quantity, while the
        // order slip formats Number itself.
        p.Number = l.Number;
        p.Quantity = FloatToStrSafe(l.Number);
        p.Unit = l.Unit;
        p.Price = l.Price;
        p.Amount = l.SubTotal;
        out.push_back(p);
    }
    if (newPeriod) {
        // The bases and taxes the slip was saved with: the rates or rounding of today must not
        // change what a reprinted slip says.
        SlipPrintLine standard;
        standard.Kind = 2;
        standard.Name = QStringLiteral("（標準税率10％対象）");
        // In a tax row Price carries the taxable base and Amount the tax, so they appear in the
        // unit price and amount columns. Both rows are added even when a base is zero.
        standard.Price = doc.head.SumPrice1;
        standard.Amount = doc.head.Tax1;
        // Copied for its Kind; the name and both figures are then replaced.
        SlipPrintLine reduced = standard;
        reduced.Name = QStringLiteral("（軽減税率 8％対象）");
        reduced.Price = doc.head.SumPrice2;
        reduced.Amount = doc.head.Tax2;
        out.push_back(standard);
        out.push_back(reduced);
    }
    return out;
}

// Gives the change from the smallest power of ten, 10 yen or more, that is greater than the total.
// For 3,480 the tendered sum grows 10, 100, 1,000, 10,000 and the change is 6,520; a total of
// exactly 1,000 also goes on to 10,000 and gives 9,000.
std::optional<Currency> ChangeFor(Currency total)
{
    // One yen in the raw units of Currency; adding half of it before the division rounds a
    // positive total to the nearest yen.
    const std::int64_t unit = Currency::fromYen(1).raw();
    // Whole yen, as the total is shown.
    const std::int64_t yen = (total.raw() + unit / 2) / unit;
    // The second test covers totals that round to nothing: 0.4 yen is positive but becomes 0.
    if (total.raw() <= 0 || yen <= 0)
        return std::nullopt;
    // The largest whole yen amount that Currency can hold. Testing against a tenth of it before
    // multiplying keeps both the product and its conversion to Currency within range.
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max() / unit;
    std::int64_t tendered = 10;
    while (tendered <= yen) {
        if (tendered > largest / 10)
            return std::nullopt;
        tendered *= 10;
    }
    return Currency::fromYen(tendered) - Currency::fromYen(yen);
}

// ---- A4 sheet of two documents -----------------------------------------------------------------------

namespace {

// What one half of the A4 sheet is. The kind sets the title and, through isInvoice, the greeting,
// the amount claimed and the bank details; the rest of the form is the same for all four.
enum class HalfKind { Delivery, Invoice, DeliveryCopy, InvoiceCopy };

QString halfTitle(HalfKind kind)
{
    switch (kind) {
    case HalfKind::Delivery: return QStringLiteral("納　品　書");
    case HalfKind::Invoice: return QStringLiteral("請　求　書");
    case HalfKind::DeliveryCopy: return QStringLiteral("納　品　書（控）");
    case HalfKind::InvoiceCopy: return QStringLiteral("請　求　書（控）");
    }
    // Reached only by a value outside the enumeration, which gets an empty title.
    return {};
}

bool isInvoice(HalfKind kind)
{
    return kind == HalfKind::Invoice || kind == HalfKind::InvoiceCopy;
}

// Draws all of one half except its item lines. The coordinates are those of the upper half; the
// paging routine hands the lower offset to DrawTwoUp. Fills come first, then frames and rules,
// then text, so that nothing drawn later is covered.
void drawNoteHead(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc, HalfKind kind, int page,
                  int pages)
{
    const FoundInfoRow &c = doc.company;
    const SaleMastRow &h = doc.head;
    const bool taxIncluded = h.TaxJob == SalesTaxMode::Included;

    // Frame.
    solidBrush(canvas, settings.HeaderColor());
    SetPagePen(canvas, settings.Pen(2));
    canvas.Rectangle(50, 0, 750, 80);
    canvas.FillRect(1050, 430, 1800, 490);
    canvas.FillRect(0, 550, 1800, 610);
    clearBrush(canvas);
    SetPagePen(canvas, settings.Pen(3));
    canvas.Rectangle(1050, 430, 1800, 550);
    canvas.Rectangle(0, 550, 1800, 1170);
    SetPagePen(canvas, settings.Pen(2));
    DrawPageLine(canvas, 1050, 490, 1800, 490);
    DrawPageLine(canvas, 0, 610, 1800, 610);
    SetPagePen(canvas, settings.Pen(1));
    // Nine rules 56 apart divide 610 to 1170 into ten rows; the last rule is at 1114 and the frame
    // closes the tenth row.
    for (int m = 1; m <= 9; ++m)
        DrawPageLine(canvas, 0, 610 + 56 * m, 1800, 610 + 56 * m);
    if (doc.okonomi)
        DrawPageLine(canvas, 770, 550, 770, 1170);
    // These two divide only the item table, whereas 1300 and 1550 below start at 430 because they
    // divide the totals box as well.
    for (int x : {1050, 1200})
        DrawPageLine(canvas, x, 550, x, 1170);
    for (int x : {1300, 1550})
        DrawPageLine(canvas, x, 430, x, 1170);

    // Captions.
    font(canvas, 16, true);
    canvas.TextOutCentered(50, 750, 12, halfTitle(kind));
    font(canvas, 10, true);
    canvas.TextOutCentered(0, doc.okonomi ? 790 : 1050, 565, QStringLiteral("商　品"));
    if (doc.okonomi)
        canvas.TextOutCentered(770, 1050, 565, QStringLiteral("摘　要"));
    canvas.TextOutCentered(1050, 1200, 565, QStringLiteral("数量"));
    canvas.TextOutCentered(1200, 1300, 565, QStringLiteral("単位"));
    canvas.TextOutCentered(1300, 1550, 565, QStringLiteral("単　価"));
    canvas.TextOutCentered(1550, 1800, 565, QStringLiteral("金　額"));
    canvas.TextOutCentered(1050, 1300, 445, taxIncluded ? QStringLiteral("合計(内税)") : QStringLiteral("合計(外税)"));
    canvas.TextOutCentered(1300, 1550, 445, taxIncluded ? QStringLiteral("内)消費税") : QStringLiteral("外)消費税"));
    canvas.TextOutCentered(1550, 1800, 445, QStringLiteral("税込合計額"));

    // Addressee.
    if (!doc.Person.isEmpty()) {
        // With a contact person the customer's name moves to a smaller line above, and the title
        // follows the person; otherwise the title follows the customer's name.
        font(canvas, 11);
        canvas.TextOutAt(50, 160, upTo(doc.CustomerName, u"%-40.40s"));
        font(canvas, 13);
        canvas.TextOutAt(50, 210, upTo(doc.Person + QStringLiteral("　　") + doc.Title, u"%-40.40s"));
    } else {
        font(canvas, 13);
        canvas.TextOutAt(50, 210, upTo(doc.CustomerName + QStringLiteral("　　") + doc.Title, u"%-40.40s"));
    }

    // Greetings, and on an invoice the amount claimed.
    font(canvas, 9);
    if (isInvoice(kind)) {
        canvas.TextOutAt(50, 380, upTo(c.SeikyuM1, u"%-60.60s"));
        canvas.TextOutAt(50, 415, upTo(c.SeikyuM2, u"%-60.60s"));
        SetPagePen(canvas, settings.Pen(2));
        DrawPageLine(canvas, 50, 455, 770, 455);
        DrawPageLine(canvas, 50, 530, 770, 530);
        font(canvas, 14, true);
        canvas.TextOutAt(50, 470, upTo(QStringLiteral("ご請求金額"), u"%-10.10s"));
        // The sign is taken off and written before the yen mark, so -1500 reads "-¥1,500" and not
        // "¥-1,500".
        const QString sign = h.Total.raw() < 0 ? QStringLiteral("-") : QString();
        const Currency amount = h.Total.raw() < 0 ? -h.Total : h.Total;
        canvas.TextOutCentered(350, 770, 470, sign + QStringLiteral("¥") + FormatNumber(amount, 0));
    } else {
        canvas.TextOutAt(50, 475, upTo(c.NouhinM1, u"%-60.60s"));
        canvas.TextOutAt(50, 510, upTo(c.NouhinM2, u"%-60.60s"));
    }

    // Issuer.
    font(canvas, 9);
    canvas.TextOutAt(1070, 0, LongDateText(h.SalesDate));
    canvas.TextOutRight(0, 1800, 0, 0, slipNumberText(doc));
    font(canvas, 9, false, true);
    canvas.TextOutRight(0, 1800, 40, 0, Fmt(u"Page:%2d/%2d", page, pages));
    font(canvas, 12);
    canvas.TextOutAt(1070, 90, upTo(c.StoreName, u"%-40.40s"));
    font(canvas, 10);
    if (!c.ZipCode.isEmpty())
        canvas.TextOutAt(1070, 145, upTo(QStringLiteral("〒") + c.ZipCode, u"%-40.40s"));
    canvas.TextOutAt(1070, 185, upTo(companyAddress(c), u"%-40.40s"));
    canvas.TextOutAt(1070, 225, upTo(c.Address2, u"%-40.40s"));
    // The company and the person share one line; the label for the person appears only when there
    // is one, and with both empty no line is printed.
    QString staff;
    if (!c.Companny.isEmpty() && !c.Person.isEmpty())
        staff = c.Companny + QStringLiteral("　担当：") + c.Person;
    else if (!c.Companny.isEmpty())
        staff = c.Companny;
    else if (!c.Person.isEmpty())
        staff = QStringLiteral("担当：") + c.Person;
    if (!staff.isEmpty())
        canvas.TextOutAt(1070, 265, upTo(staff, u"%-40.40s"));
    if (!c.Tel.isEmpty())
        canvas.TextOutAt(1070, 305, upTo(QStringLiteral("TEL:") + c.Tel, u"%-18.18s"));
    // Bank details belong to invoices only, and the first line controls both: SeikyuF2 prints only
    // when SeikyuF1 is filled. The blanks in the second pattern indent it under the first line's
    // text.
    if (isInvoice(kind) && !c.SeikyuF1.isEmpty()) {
        canvas.TextOutAt(1070, 350, upTo(c.SeikyuF1, u"お振込先:%-36.36s"));
        canvas.TextOutAt(1070, 390, upTo(c.SeikyuF2, u"　　　　 %-36.36s"));
    }

    // Totals: the figures once, on the first page.
    font(canvas, 10);
    const QString none = QStringLiteral("---");
    if (page == 1) {
        canvas.TextOutAt(1060, 505, Fmt(u"%13.0n", h.SumTotal));
        // For a slip taxed on the invoice only the sum is shown; dashes take the place of the tax
        // and the grand total.
        if (h.TaxJob == SalesTaxMode::OnInvoice) {
            canvas.TextOutCentered(1300, 1550, 505, none);
            canvas.TextOutCentered(1550, 1800, 505, none);
        } else {
            canvas.TextOutAt(1310, 505, Fmt(u"%13.0n", h.Tax));
            canvas.TextOutAt(1560, 505, Fmt(u"%13.0n", h.Total));
        }
    } else {
        // Later pages show dashes, so a figure is not taken for the total of that page.
        canvas.TextOutCentered(1050, 1300, 505, none);
        canvas.TextOutCentered(1300, 1550, 505, none);
        canvas.TextOutCentered(1550, 1800, 505, none);
    }

    drawTaxFootnote(canvas, doc, 1180, 1800);
}

void drawNoteLine(TPrevX &canvas, const SlipDocument &doc, int slot, const SlipPrintLine &line)
{
    // Slot 0 puts the text at 625, 15 below the rule at 610, and slot 9 at 1129, inside the last
    // row from 1114 to 1170.
    const int y = 625 + 56 * slot;
    font(canvas, 10);
    clearBrush(canvas);
    // Goods names start at the left and tax captions end at the right of the same field. The field
    // is shorter when the remarks column takes the space from 770 on.
    if (line.Kind == 1)
        canvas.TextOutAt(10, y, upTo(line.Name, doc.okonomi ? u"%-42.42s" : u"%-58.58s"));
    else
        canvas.TextOutAt(10, y, upTo(line.Name, doc.okonomi ? u"%42.42s" : u"%58.58s"));
    if (doc.okonomi)
        canvas.TextOutAt(780, y, upTo(line.Remark, u"%-14.14s"));
    // Tax rows have no quantity or unit, so those cells stay blank.
    if (line.Kind == 1) {
        canvas.TextOutAt(1060, y, upTo(line.Quantity, u"%7s"));
        canvas.TextOutCentered(1200, 1300, y, line.Unit);
    }
    canvas.TextOutAt(1310, y, Fmt(u"%13.0n", line.Price));
    canvas.TextOutAt(1560, y, Fmt(u"%13.0n", line.Amount));
}

} // namespace

// The variant picks the pair of halves: 0 is delivery note and invoice, 1 is delivery note and its
// copy, 2 is invoice and its copy.
bool DrawDeliveryNote(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc, int variant)
{
    static const std::array<std::array<HalfKind, 2>, 3> halves{{
        {HalfKind::Delivery, HalfKind::Invoice},
        {HalfKind::Delivery, HalfKind::DeliveryCopy},
        {HalfKind::Invoice, HalfKind::InvoiceCopy},
    }};
    // Tested before the document is begun, so an unknown variant leaves the canvas untouched.
    if (variant < 0 || variant > 2)
        return false;
    const std::array<HalfKind, 2> &kinds = halves[std::size_t(variant)];
    const std::vector<SlipPrintLine> lines = BuildPrintLines(doc);

    BeginReportDocument(canvas, settings, DeliveryInvoiceReportName, A4Portrait, 2);
    // The lower half starts at 1485, half of 2970, which is the height of A4 in tenths of a
    // millimetre. The half number, 0 or 1, indexes the pair of kinds; the lines look the same in
    // both halves.
    drawTwoUpPages(
        canvas, 1485, lines,
        [&](int half, int page, int pages) { drawNoteHead(canvas, settings, doc, kinds[std::size_t(half)], page, pages); },
        [&](int, int slot, const SlipPrintLine &line) { drawNoteLine(canvas, doc, slot, line); });
    canvas.EndDoc();
    return true;
}

// ---- B5 order slip ------------------------------------------------------------------------------------

namespace {

void drawOrderHead(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc, int half, int page,
                   int pages)
{
    const FoundInfoRow &c = doc.company;
    const SaleMastRow &h = doc.head;
    const bool taxIncluded = h.TaxJob == SalesTaxMode::Included;

    // Bands: the totals head, the column head and every second line.
    solidBrush(canvas, settings.HeaderColor());
    canvas.FillRect(920, 389, 1520, 434);
    // Bands are 45 high: i = 0 shades the column head from 489 to 534, and i = 2 to 10 shade the
    // second, fourth and so on to the tenth row, which ends on the frame at 984.
    for (int i = 0; i <= 10; i += 2)
        canvas.FillRect(0, 489 + 45 * i, 1520, 534 + 45 * i);
    clearBrush(canvas);
    SetPagePen(canvas, settings.Pen(3));
    canvas.Rectangle(920, 389, 1520, 489);
    canvas.Rectangle(0, 489, 1520, 984);
    SetPagePen(canvas, settings.Pen(2));
    DrawPageLine(canvas, 920, 434, 1520, 434);
    DrawPageLine(canvas, 0, 534, 1520, 534);
    SetPagePen(canvas, settings.Pen(1));
    // The remarks column takes 730 to 1030, which shortens the goods column and narrows the
    // quantity column from 200 to 90. The captions below repeat these edges and must follow any
    // change.
    if (doc.okonomi) {
        DrawPageLine(canvas, 730, 489, 730, 984);
        DrawPageLine(canvas, 1030, 489, 1030, 984);
    } else {
        DrawPageLine(canvas, 920, 489, 920, 984);
    }
    DrawPageLine(canvas, 1120, 389, 1120, 984);
    DrawPageLine(canvas, 1300, 389, 1300, 984);

    // Title and labels.
    font(canvas, 16, true);
    canvas.TextOutAt(100, 0, half == 0 ? QStringLiteral("ご注文伝票") : QStringLiteral("ご注文伝票（控）"));
    font(canvas, 7);
    canvas.TextOutAt(0, 175, QStringLiteral("お 名 前"));
    canvas.TextOutAt(0, 265, QStringLiteral("ご 住 所"));
    canvas.TextOutAt(0, 345, QStringLiteral("お 電 話"));

    // Captions.
    font(canvas, 9);
    canvas.TextOutCentered(920, 1120, 398, taxIncluded ? QStringLiteral("合計(税込)") : QStringLiteral("合計(税抜)"));
    canvas.TextOutCentered(1120, 1300, 398, taxIncluded ? QStringLiteral("内)消費税") : QStringLiteral("外)消費税"));
    canvas.TextOutCentered(1300, 1520, 398, QStringLiteral("税込合計額"));
    if (doc.okonomi) {
        canvas.TextOutCentered(0, 730, 495, QStringLiteral("商　品"));
        canvas.TextOutCentered(730, 1030, 495, QStringLiteral("摘　要"));
        canvas.TextOutCentered(1030, 1120, 495, QStringLiteral("数量"));
    } else {
        canvas.TextOutCentered(0, 920, 495, QStringLiteral("商　品"));
        canvas.TextOutCentered(920, 1120, 495, QStringLiteral("数量"));
    }
    canvas.TextOutCentered(1120, 1300, 495, QStringLiteral("単　価"));
    canvas.TextOutCentered(1300, 1520, 495, QStringLiteral("金　額"));

    // Addressee: the honorific ends the name line.
    font(canvas, 13);
    canvas.TextOutAt(120, 160, upTo(doc.CustomerName, u"%-22.22s"));
    SetPagePen(canvas, settings.Pen(1));
    DrawPageLine(canvas, 120, 209, 720, 209);
    // Printed from the same point as the name but right-aligned in 26 columns. The name is cut at
    // 22, so a title of up to four columns never touches it.
    canvas.TextOutAt(120, 160, upTo(doc.Title, u"%26.26s"));
    font(canvas, 10);
    canvas.TextOutAt(120, 260, upTo(c.AreaCodeFlg ? doc.Address0 + doc.Address1 : doc.Address1, u"%-40.40s"));
    canvas.TextOutAt(120, 300, upTo(doc.Address2, u"%-40.40s"));
    canvas.TextOutAt(120, 340, upTo(doc.Tel, u"%-40.30s"));

    // Greetings: the delivery note's above, the invoice's on the copy.
    font(canvas, 9);
    const QString greeting1 = half == 0 ? c.NouhinM1 : c.SeikyuM1;
    const QString greeting2 = half == 0 ? c.NouhinM2 : c.SeikyuM2;
    if (!greeting1.isEmpty())
        canvas.TextOutAt(0, 415, greeting1);
    if (!greeting2.isEmpty())
        canvas.TextOutAt(0, 450, greeting2);

    // Issuer.
    canvas.TextOutAt(920, 0, QStringLiteral("発行日：") + LongDateText(h.SalesDate));
    canvas.TextOutRight(0, 1520, 0, 0, slipNumberText(doc));
    font(canvas, 9, false, true);
    canvas.TextOutRight(0, 1520, 40, 0, Fmt(u"Page:%2d/%2d", page, pages));
    font(canvas, 11);
    canvas.TextOutAt(920, 120, upTo(c.StoreName, u"%-36.36s"));
    font(canvas, 9);
    if (!c.ZipCode.isEmpty())
        canvas.TextOutAt(920, 170, upTo(c.ZipCode, u"〒%-36.36s"));
    canvas.TextOutAt(920, 205, upTo(companyAddress(c), u"%-36.36s"));
    canvas.TextOutAt(920, 240, upTo(c.Address2, u"%-36.36s"));
    QString staff;
    // The separator is wanted only between two texts; with one or both empty, plain joining
    // already gives the right line.
    if (!c.Companny.isEmpty() && !c.Person.isEmpty())
        staff = c.Companny + QStringLiteral("　") + c.Person;
    else
        staff = c.Companny + c.Person;
    if (!staff.isEmpty())
        canvas.TextOutAt(920, 275, upTo(staff, u"%-38.38s"));
    canvas.TextOutAt(920, 310, upTo(c.Tel.isEmpty() ? QString() : QStringLiteral("TEL:") + c.Tel, u"%-36.36s"));
    font(canvas, 8);
    canvas.TextOutAt(920, 355,
                     upTo(doc.visits > 0 ? QStringLiteral("リピート: %1").arg(doc.visits) : QStringLiteral("新規"),
                          u"%-36.36s"));
    // Shares the line at 355 with the text at its left: this one is right-aligned in 40 columns.
    // It is left out when ChangeFor gives nothing, as for a zero or negative total.
    if (const std::optional<Currency> change = ChangeFor(h.Total))
        canvas.TextOutAt(920, 355, upTo(Fmt(u"釣銭：[%6.0n]", *change), u"%40.36s"));

    // Totals: the figures once, on the first page.
    font(canvas, 10);
    const QString none = Fmt(u"%7s", QStringLiteral("---"));
    // As on the A4 note, the figures stand on the first page only, and a slip taxed on the invoice
    // shows dashes for tax and grand total.
    if (page == 1) {
        canvas.TextOutAt(930, 445, Fmt(u"%10.0n", h.SumTotal));
        if (h.TaxJob == SalesTaxMode::OnInvoice) {
            canvas.TextOutAt(1130, 445, none);
            canvas.TextOutAt(1330, 445, none);
        } else {
            canvas.TextOutAt(1130, 445, Fmt(u"%9.0n", h.Tax));
            canvas.TextOutAt(1310, 445, Fmt(u"%11.0n", h.Total));
        }
    } else {
        canvas.TextOutAt(940, 445, none);
        canvas.TextOutAt(1130, 445, none);
        canvas.TextOutAt(1330, 445, none);
    }

    drawTaxFootnote(canvas, doc, 990, 1520);
}

void drawOrderLine(TPrevX &canvas, const SlipDocument &doc, int slot, const SlipPrintLine &line)
{
    // Slot 0 prints at 540, just under the rule at 534, and slot 9 at 945, inside the last row
    // from 939 to 984.
    const int y = 540 + 45 * slot;
    font(canvas, 10);
    clearBrush(canvas);
    if (line.Kind == 1)
        canvas.TextOutAt(10, y, upTo(line.Name, doc.okonomi ? u"%-40.40s" : u"%-50.50s"));
    else
        canvas.TextOutAt(10, y, upTo(line.Name, doc.okonomi ? u"%40.40s" : u"%50.50s"));
    if (doc.okonomi)
        canvas.TextOutAt(740, y, upTo(line.Remark, u"%-16.16s"));
    // The quantity prints without decimals and starts at 1030 in both layouts, as that point lies
    // inside the quantity column with or without remarks.
    if (line.Kind == 1)
        canvas.TextOutAt(1030, y, Fmt(u"%4.0f", line.Number));
    canvas.TextOutAt(1130, y, Fmt(u"%9.0n", line.Price));
    canvas.TextOutAt(1310, y, Fmt(u"%11.0n", line.Amount));
}

} // namespace

bool DrawOrderSlip(TPrevX &canvas, const PrintSettings &settings, const SlipDocument &doc)
{
    const std::vector<SlipPrintLine> lines = BuildPrintLines(doc);
    BeginReportDocument(canvas, settings, QStringLiteral("ご注文伝票・領収証"), B5Portrait, 2);
    // The lower half starts at 1285, half of 2570, the height of JIS B5 in tenths of a millimetre.
    // The half number goes on to the head, which titles the second one as the copy and changes its
    // greeting.
    drawTwoUpPages(
        canvas, 1285, lines,
        [&](int half, int page, int pages) { drawOrderHead(canvas, settings, doc, half, page, pages); },
        [&](int, int slot, const SlipPrintLine &line) { drawOrderLine(canvas, doc, slot, line); });
    canvas.EndDoc();
    return true;
}
