/*
 * Draws a paged list of closings, and the statement of a single closing, on a TPrevX canvas at
 * fixed coordinates. The Print functions read the data and hand it to the Draw functions, which
 * begin the document, draw a full frame for a page and then write the rows over it. Pen, brush and
 * font are state that the canvas carries from one call to the next, so the order of setting and
 * drawing matters. An empty list or a closing that is not found returns false before a document is
 * begun.
 */
#include "ledger/ClosingReports.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/FoundInfo.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

namespace {

// Changes the brush as well as the font: a solid brush set earlier for a band is gone after this
// call and must be set again before the next fill.
void setFont(TPrevX &canvas, const QString &face, double size, bool bold = false, bool underline = false)
{
    SetPageFont(canvas, face, size, bold, underline);
    // Texts stand on the bands and boxes without hiding them.
    canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
}

void setBrush(TPrevX &canvas, TBrushStyle style, const QColor &color = Qt::white)
{
    canvas.PageCanvas().Brush.Style = style;
    canvas.PageCanvas().Brush.Color = color;
}

// --- The list ------------------------------------------------------------------------------------

constexpr int ListRows = 30;
constexpr int ListPitch = 51;
// Integer division makes this 10, the gap between a row's upper rule and its text.
constexpr int ListOffset = ListPitch / 5;
constexpr int ListWidth = 2670;
constexpr int ListTop = 194;
constexpr int ListHeadBottom = 245;
// The header's bottom plus thirty pitches: 245 + 30 * 51 = 1775. It is not computed, so a change
// of ListRows or ListPitch has to be carried over here by hand.
constexpr int ListBottom = 1775;

void drawListFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                   const ClosingListLayout &layout, const QDate &today, int page, int pages)
{
    const QString face = settings.FontName();
    // The band is filled first so that the rules lie on top of it. The brush then goes clear,
    // because the outer Rectangle starts at the same top and would paint over the band with a
    // solid one.
    setBrush(canvas, TBrushStyle::bsSolid, settings.HeaderColor());
    canvas.FillRect(0, ListTop, ListWidth, ListHeadBottom);
    setBrush(canvas, TBrushStyle::bsClear);
    SetPagePen(canvas, settings.Pen(3));
    canvas.Rectangle(0, ListTop, ListWidth, ListBottom);
    DrawPageLine(canvas, 0, ListHeadBottom, ListWidth, ListHeadBottom);
    SetPagePen(canvas, settings.Pen());
    // Stops at 29: a thirtieth rule would fall on 245 + 51 * 30 = 1775, the bottom edge the
    // rectangle has already drawn.
    for (int i = 1; i < ListRows; ++i)
        DrawPageLine(canvas, 0, ListHeadBottom + ListPitch * i, ListWidth, ListHeadBottom + ListPitch * i);
    // Ten edges bound nine columns; only the eight inner ones are drawn below, the outer two being
    // the rectangle's sides. DrawClosingList writes its texts at literal positions 10 to 20 to the
    // right of these edges, so a column moved here must be moved there too.
    static const int edges[] = {0, 220, 440, 1570, 1770, 1970, 2170, 2370, 2570, 2670};
    for (int c = 1; c < 9; ++c)
        DrawPageLine(canvas, edges[c], ListTop, edges[c], ListBottom);

    setFont(canvas, face, 20, true);
    canvas.TextOutCentered(0, ListWidth, 0, layout.title);
    setFont(canvas, face, 10);
    canvas.TextOutAt(0, 102, StoreLine(company.StoreNo, company.StoreName));
    canvas.TextOutAt(0, 153, PeriodLine(settings.DateFrom, settings.DateTo));
    setFont(canvas, face, 10, false, true);
    canvas.TextOutAt(2455, 102, Fmt(u"Page:%3d/%3d", page, pages));
    setFont(canvas, face, 10);
    canvas.TextOutAt(2110, 153, CreatedLine(today, u"%32.32s"));
    setFont(canvas, face, 10, true);
    // value() gives an empty text past the end of the list, so a layout with fewer than nine
    // captions leaves headings blank instead of failing.
    for (int c = 0; c < 9; ++c)
        canvas.TextOutCentered(edges[c], edges[c + 1], ListTop + ListOffset, layout.captions.value(c));
}

// --- The statement -------------------------------------------------------------------------------

const QString StatementFace = QStringLiteral("ＭＳ ゴシック");
// The body of the statement runs from 885 to 2625, which is 29 * 60 = 1740. drawStatementFrame has
// both ends as literals, so they change together with these two constants.
constexpr int StatementLines = 29;
constexpr int LinePitch = 60;
constexpr int LineOffset = 15;
constexpr int AmountsTop = 660;
constexpr int amountEdges[] = {0, 257, 514, 771, 1028, 1285, 1542, 1800};
constexpr int lineEdges[] = {0, 110, 257, 1028, 1178, 1285, 1542, 1800};

// Without the flag the first part is dropped altogether, not moved to another line.
QString addressOf(bool areaCode, const QString &address0, const QString &address1)
{
    return areaCode ? address0 + address1 : address1;
}

void drawStatementFrame(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                        const ClosingStatementLayout &layout, const StatementParty &to, const IssuedClosing &closing,
                        int page, int pages)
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
    // The tall box begins at the same top as the band just filled, so the brush must be clear
    // again or the box would cover the band.
    setBrush(canvas, TBrushStyle::bsClear);
    canvas.Rectangle(0, 825, 1800, 2625);
    SetPagePen(canvas, settings.Pen());
    for (int i = 1; i < StatementLines; ++i)
        DrawPageLine(canvas, 0, 885 + LinePitch * i, 1800, 885 + LinePitch * i);
    for (int c = 1; c < 7; ++c)
        DrawPageLine(canvas, amountEdges[c], 645, amountEdges[c], 765);
    for (int c = 1; c < 7; ++c)
        DrawPageLine(canvas, lineEdges[c], 825, lineEdges[c], 2625);

    setFont(canvas, StatementFace, 16, true);
    canvas.TextOutCentered(layout.titleLeft, 1800, LineOffset, layout.title);
    setFont(canvas, StatementFace, 9, true);
    for (int c = 0; c < 7; ++c)
        canvas.TextOutCentered(amountEdges[c], amountEdges[c + 1], AmountsTop, layout.amountCaptions.value(c));
    static const char16_t *const lineCaptions[] = {u"日付", u"伝票番号", u"商品名", u"数量", u"単位", u"単価", u"金額"};
    for (int c = 0; c < 7; ++c)
        canvas.TextOutCentered(lineEdges[c], lineEdges[c + 1], 840, QString::fromUtf16(lineCaptions[c]));

    // The partner.
    setFont(canvas, StatementFace, 14);
    canvas.TextOutAt(50, 130, Fmt(u"%-40.40s", to.name + QStringLiteral("　") + to.Title));
    setFont(canvas, StatementFace, 10);
    if (!to.ZipCode.isEmpty())
        canvas.TextOutAt(50, 230, Fmt(u"%-40.40s", QStringLiteral("〒") + to.ZipCode));
    // The company's flag decides for the partner's address as well; StatementParty has none of its
    // own.
    canvas.TextOutAt(50, 270, Fmt(u"%-40.40s", addressOf(company.AreaCodeFlg, to.Address0, to.Address1)));
    canvas.TextOutAt(50, 310, Fmt(u"%-40.40s", to.Address2));
    canvas.TextOutAt(50, 350, Fmt(u"%-40.40s", to.Companny + QStringLiteral("　") + to.Person));
    if (!to.Tel.isEmpty())
        canvas.TextOutAt(50, 390, Fmt(u"%-40.40s", QStringLiteral("TEL:") + to.Tel));
    if (layout.invoiceTexts) {
        setFont(canvas, StatementFace, 9);
        // The precision cuts the text at 52, while the width of 80 only pads it.
        canvas.TextOutAt(50, 560, Fmt(u"%-80.52s", company.SeikyuM1));
        canvas.TextOutAt(50, 600, Fmt(u"%-80.52s", company.SeikyuM2));
    }

    // The closing, the page and the company.
    setFont(canvas, StatementFace, 10);
    canvas.TextOutAt(1028, 90, Fmt(u"%-26.26s", LongDateText(closing.SimeDate) + QStringLiteral(" 締切分")));
    setFont(canvas, StatementFace, 10, false, true);
    canvas.TextOutRight(1028, 1800, 90, 0, Fmt(u"Page:%3d/%3d", page, pages));
    setFont(canvas, StatementFace, 12);
    canvas.TextOutAt(1028, 190, Fmt(layout.storeNameFormat, company.StoreName));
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
    // A closing dated on TaxDate itself already counts. Without a valid TaxDate this is false,
    // which leaves out both the registration number and the note under the table.
    const bool afterTaxDate = company.TaxDate.isValid() && closing.SimeDate >= company.TaxDate;
    if (layout.invoiceTexts) {
        // The second line depends on the first: SeikyuF2 is not printed when SeikyuF1 is empty.
        // Its five full-width spaces match the five characters of the label above, so the two
        // texts line up in a fixed-pitch face.
        if (!company.SeikyuF1.isEmpty()) {
            canvas.TextOutAt(1028, 510, Fmt(u"お振込先：%-30.30s", company.SeikyuF1));
            canvas.TextOutAt(1028, 550, Fmt(u"　　　　　%-30.30s", company.SeikyuF2));
        }
        if (afterTaxDate && !company.RegNumber.isEmpty())
            canvas.TextOutAt(1028, 600, Fmt(u"登録番号：%-30.30s", company.RegNumber));
    }

    // The amounts on the first page, dashes after it.
    if (page == 1) {
        // Matched to layout.amountCaptions by position alone, so the two orders must be kept the
        // same.
        const Currency amounts[] = {closing.ZenClaim, closing.payments, closing.Kurikosi, closing.ConPrice,
                                    closing.ConTax,   closing.ConTotal, closing.ConClaim};
        for (int c = 0; c < 7; ++c)
            canvas.TextOutAt(amountEdges[c] + 10, 720, Fmt(u"%13.0n", amounts[c]));
    } else {
        for (int c = 0; c < 7; ++c)
            canvas.TextOutCentered(amountEdges[c], amountEdges[c + 1], 720, QStringLiteral("-----"));
    }
    // Stands outside the choice by page, so the note is repeated under the table of each page.
    // Unlike the registration number it does not depend on invoiceTexts.
    if (afterTaxDate) {
        setFont(canvas, StatementFace, 9);
        canvas.TextOutAt(0, 2640, company.ReduTaxNote);
    }
}

} // namespace

bool DrawClosingList(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                     const ClosingListLayout &layout, const QList<IssuedClosing> &closings, const QDate &today)
{
    // Tested before BeginReportDocument, so that no document is begun without reaching EndDoc.
    if (closings.isEmpty())
        return false;
    const ReportPager pager(int(closings.size()), ListRows);
    BeginReportDocument(canvas, settings, layout.reportName, A4Landscape);
    const QString face = settings.FontName();
    for (int r = 0; r < pager.rows(); ++r) {
        if (pager.startsPage(r))
            drawListFrame(canvas, settings, company, layout, today, pager.page(r), pager.pageCount());
        const IssuedClosing &c = closings[r];
        // Slot 0 puts the text at 245 + 10 = 255 and slot 29 at 245 + 10 + 51 * 29 = 1734, both
        // inside the frame that ends at 1775.
        const int y = ListHeadBottom + ListOffset + ListPitch * pager.slot(r);
        setFont(canvas, face, 10);
        canvas.TextOutAt(20, y, Fmt(u"%-10.10s", ShortDateText(c.SimeDate)));
        canvas.TextOutAt(240, y, Fmt(u"%-10.10s", ShortDateText(c.SihaDate)));
        // The name is cut at its column's 40 bytes, never into the amounts.
        canvas.TextOutAt(460, y, Fmt(u"%-40.40s", c.partnerName));
        canvas.TextOutAt(1580, y, Fmt(u"%10.0n", c.ZenClaim));
        canvas.TextOutAt(1780, y, Fmt(u"%10.0n", c.payments));
        canvas.TextOutAt(1980, y, Fmt(u"%10.0n", c.ConPrice));
        canvas.TextOutAt(2180, y, Fmt(u"%10.0n", c.ConTax));
        canvas.TextOutAt(2380, y, Fmt(u"%10.0n", c.ConClaim));
        canvas.TextOutAt(2585, y, Fmt(u"%3s", c.flag ? QStringLiteral("済") : QString()));
        // Only moves on to a new page; its frame is drawn at the top of the next turn, when the
        // pager says that the row starts a page.
        if (pager.breaksAfter(r))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}

void DrawClosingStatement(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const ClosingStatementLayout &layout, const StatementParty &party,
                          const IssuedClosing &closing, const QList<ClosingRunLine> &allLines)
{
    // The carry-forward lines are taken out before the pages are counted, so that the total in
    // "Page" agrees with what is drawn.
    QList<ClosingRunLine> lines;
    for (const ClosingRunLine &l : allLines)
        if (l.kind != ClosingLineKind::CarryForward)
            lines << l;
    // Rounds up: 29 lines give 57 / 29 = 1 page and 30 lines give 58 / 29 = 2. No lines give 0,
    // which max raises to 1 for the frame that is drawn in any case.
    const int pages = std::max(1, int((lines.size() + StatementLines - 1) / StatementLines));

    BeginReportDocument(canvas, settings, layout.reportName, A4Portrait);
    int page = 1;
    drawStatementFrame(canvas, settings, company, layout, party, closing, page, pages);
    int v = 1;
    // Points into lines, which must not be changed while the loop runs or the pointer could be
    // left dangling.
    const ClosingRunLine *before = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const ClosingRunLine &l = lines[i];
        // v counts from 1 on each page: the first line stands at 900, just under the heading band
        // that ends at 885, and the 29th at 840 + 60 * 29 = 2580, above the bottom edge at 2625.
        const int y = 840 + LinePitch * v;
        setFont(canvas, StatementFace, 10);
        // A slip shows its date and number on its first line only, also across a page break.
        const bool sameSlip = before && before->date == l.date && before->kind == l.kind && before->cardId == l.cardId;
        if (!sameSlip) {
            canvas.TextOutAt(15, y, Fmt(u"%5.5s", IsZeroDate(l.date) ? QString() : l.date.toString(QStringLiteral("M/dd"))));
            if (l.cardNo != 0)
                canvas.TextOutAt(120, y, Fmt(u"%7.0d", l.cardNo));
        }
        // Padding on the left pushes the rate lines to the right side of the name column; the
        // other names start at its left edge.
        canvas.TextOutAt(267, y, Fmt(IsRateBreakdown(l.itemNo) ? u"%40s" : u"%-40s", l.name));
        // The quantity is written with up to 15 significant digits and no trailing zeros: 3 gives
        // "3" and 2.5 gives "2.5". Payments and lines numbered 9000 or above leave quantity and
        // unit blank.
        if (l.kind == ClosingLineKind::Slip && l.itemNo < 9000) {
            canvas.TextOutAt(1038, y, Fmt(u"%7s", QString::number(l.number, 'g', 15)));
            canvas.TextOutCentered(1178, 1285, y, l.unit);
        }
        // Besides payments, these are the numbers from 9000 up that AddsToBalance accepts, and
        // 9101. The first group still shows its amount; 9101 shows neither price nor amount.
        const bool noPrice = l.kind == ClosingLineKind::Payment || l.itemNo == 9101 || l.itemNo == 9111
                             || l.itemNo == 9201 || l.itemNo == 9222;
        if (!noPrice)
            canvas.TextOutAt(1295, y, Fmt(u"%13.0n", l.price));
        if (l.itemNo != 9101)
            canvas.TextOutAt(1552, y, Fmt(u"%13.0n", l.subTotal));
        before = &l;
        ++v;
        // A page is begun only when another line follows. With exactly 29 lines v reaches 30 while
        // i + 1 is 29, so no empty second page appears and the count made above holds.
        if (v > StatementLines && i + 1 < lines.size()) {
            canvas.NewPage();
            ++page;
            v = 1;
            drawStatementFrame(canvas, settings, company, layout, party, closing, page, pages);
        }
    }
    canvas.EndDoc();
}

// Uses the later of listStart and settings.DateFrom as the lower bound: a list start of 1 April
// against a DateFrom of 1 March reads from 1 April. An invalid listStart sets no bound of its own.
// The rows are printed in the order of the query, and the result is that of DrawClosingList.
bool PrintClosingList(Db &db, const ClosingRunSide &side, const ClosingListLayout &layout, TPrevX &canvas,
                      const PrintSettings &settings, const FoundInfoRow &company, const QDate &listStart,
                      qint64 partnerId, const QDate &today)
{
    // The list holds nothing closed before the display period; the dialog's range is read from the
    // database within it.
    const QDate from = listStart.isValid() && listStart > settings.DateFrom ? listStart : settings.DateFrom;
    return DrawClosingList(canvas, settings, company, layout,
                           ListClosingsBetween(db, side, from, settings.DateTo, partnerId), today);
}

// The closing is loaded first because its partnerId is what partyOf is asked for. partyOf must
// hold a function, since calling an empty std::function throws std::bad_function_call.
bool PrintClosingStatement(Db &db, const ClosingRunSide &side, const ClosingStatementLayout &layout, TPrevX &canvas,
                           const PrintSettings &settings, const FoundInfoRow &company, qint64 closingId,
                           const StatementPartyOf &partyOf)
{
    const std::optional<IssuedClosing> closing = LoadClosing(db, side, closingId);
    if (!closing)
        return false;
    const StatementParty party = partyOf(db, closing->partnerId);
    DrawClosingStatement(canvas, settings, company, layout, party, *closing, LoadClosingLines(db, side, closingId));
    return true;
}
