/*
 * Supplies the supplier register with its choice lists, the defaults of a new supplier, the check
 * of an entered row, the list query and the printed supplier list. The payment terms run through
 * all of it as plain numbers: a deal kind, a closing day, a payment month and a payment day. The
 * check bounds these numbers, the query turns them into short words for the list, and the report
 * turns the same stored values into longer phrases through its own text functions. The report runs
 * the list query itself, reads every row into memory and only then opens the print document.
 */
#include "masters/Supplier.h"

#include "common/ClosingDates.h"
#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

namespace {

// Day 31 is accepted whatever the month; the list and the report show a closing day of 31 as the
// month end.
bool validDay(int day)
{
    return day >= 1 && day <= 31;
}

// The tail of a message: the caption of the refused field is put in front, so the text starts with
// a particle.
const QString DayRange = QStringLiteral("に不正な日付が入力されました。1 から 31 の範囲が許可されます 。");

// Method numbers 300 to 399 are fees. The join in SupplierListSql spells out the same bounds, so
// both have to change together.
bool isFeeMethod(int howtoNo)
{
    return howtoNo >= 300 && howtoNo <= 399;
}

} // namespace

// CheckSupplier takes the length of this list as the upper bound of Fix_0, so a name added here
// also widens the deal kinds a row may hold.
QStringList SupplierDealKindNames()
{
    return PurchaseDealKindNames();
}

QStringList PaymentMonthNames()
{
    return PayMonthNames();
}

QStringList SupplierTaxModeNames()
{
    return TaxModeNames();
}

QStringList SupplierRoundingNames()
{
    return RoundingNames();
}

// Starts from the company's supplier-side defaults. Condition 2 gets the same closing day, month
// and pay day as condition 1 but stays switched off, so when it is switched on unchanged its
// closing day equals the first one, which CheckSupplier allows.
SupplierRow NewSupplier(const FoundInfoRow &company)
{
    SupplierRow r;
    r.Fix_0 = company.Purcform_S;
    r.Taxjob = company.Taxjob_S;
    r.Fix_1 = company.Bundleday_S;
    r.Fix_2 = company.Paymoon_S;
    r.Fix_3 = company.Payday_S;
    r.Fix21 = company.Bundleday_S;
    r.Fix22 = company.Paymoon_S;
    r.Fix23 = company.Payday_S;
    r.Fix2Uses = false;
    r.Fix_4 = company.Howtopay_S;
    r.TaxFrac = company.TaxFrac_S;
    return r;
}

// Returns the first refusal found, so the order of the tests decides which message the user sees;
// nullopt means the row may be stored. Each refusal carries the name of the row's field it
// concerns.
std::optional<Refusal> CheckSupplier(const SupplierRow &r)
{
    const auto refuse = [](const QString &message, const char *field) {
        return std::optional<Refusal>(Refusal{message, QString::fromLatin1(field)});
    };
    const QString payBeforeClosing = QStringLiteral("支払予定日は締め日以降の日付でなくてはなりません。");
    const QString payRange = QStringLiteral("支払予定日") + DayRange;
    if (r.SupplierName.isEmpty())
        return refuse(QStringLiteral("仕入先名は必須項目です 。"), "SupplierName");
    if (r.Fix_0 < 0 || r.Fix_0 >= SupplierDealKindNames().size())
        return refuse(QStringLiteral("取引区分が未入力です 。"), "Fix_0");
    if (!validDay(r.Fix_1))
        return refuse(QStringLiteral("締め日") + DayRange, "Fix_1");
    // Month 0 pays in the closing month itself, so the pay day may not precede the closing day:
    // closing 20 with pay day 10 is refused, while the same days with month 1 pass. Running before
    // the range test, it also answers a pay day of 0 in month 0 with this message.
    if (r.Fix_2 == 0 && r.Fix_3 < r.Fix_1)
        return refuse(payBeforeClosing, "Fix_3");
    // With the month "締後" the pay day is a count of days after the closing date, so the range 1 to
    // 31 does not apply and 45 is accepted.
    if (r.Fix_2 != PayMonthDaysAfterClosing && !validDay(r.Fix_3))
        return refuse(payRange, "Fix_3");
    // The second set of terms is not checked while unused, so whatever it holds cannot block a
    // save.
    if (!r.Fix2Uses)
        return std::nullopt;
    if (!validDay(r.Fix21))
        return refuse(QStringLiteral("締め日《条件２》") + DayRange, "Fix21");
    // The same closing day in both conditions is allowed; only an earlier one is refused.
    if (r.Fix21 < r.Fix_1)
        return refuse(QStringLiteral("支払《条件２》の締め日は《条件１》の締め日以降でなければなりません。"), "Fix21");
    // Condition 2 refuses with the texts of condition 1.
    if (r.Fix22 == 0 && r.Fix23 < r.Fix21)
        return refuse(payBeforeClosing, "Fix23");
    if (r.Fix22 != PayMonthDaysAfterClosing && !validDay(r.Fix23))
        return refuse(payRange, "Fix23");
    return std::nullopt;
}

// Both hints are set for cash, only the first for credit per slip and neither for credit at
// closing. An unknown deal kind gives nullopt rather than a pair of false flags.
std::optional<SupplierTermHints> SupplierTermHintsFor(int dealKind)
{
    switch (dealKind) {
    case DealKind::Cash: return SupplierTermHints{true, true};
    case DealKind::CreditPerSlip: return SupplierTermHints{true, false};
    case DealKind::CreditAtClosing: return SupplierTermHints{false, false};
    default: return std::nullopt;
    }
}

// One row per supplier, used by PrintSupplierList by column name. The computed fFix_ columns hold
// display words next to the raw Fix_ numbers: deal kind 2 with closing 20, month 1 and day 10
// reads 掛, 20日, 翌月10日. The method conditions stand in the LEFT JOIN and not in a WHERE, so a
// supplier whose method is a fee, unnamed or absent still appears, with NULL method columns.
// Suppliers without a number come first, and ID settles equal numbers.
QString SupplierListSql()
{
    // The payment method's class word is looked up among the methods offered (named, no fee).
    return QStringLiteral(
        "SELECT s.ID, s.SupplierNo, s.SupplierName, s.Person, s.Tel, s.Fax, "
        "CASE WHEN s.Fix_0 IS NULL OR s.Fix_0 = 0 THEN '現金' WHEN s.Fix_0 = 1 OR s.Fix_0 = 2 THEN '掛' ELSE '' END AS fFix_0, "
        "CASE WHEN s.Fix_0 = 1 THEN '都度' "
        "WHEN s.Fix_0 = 2 THEN CASE WHEN s.Fix_1 = 31 THEN '月末' ELSE CAST(COALESCE(s.Fix_1, 0) AS VARCHAR(6)) || '日' END "
        "ELSE '' END AS fFix_1, "
        "CASE WHEN s.Fix_0 IS NULL OR s.Fix_0 = 0 OR s.Fix_2 IS NULL OR s.Fix_2 < 0 OR s.Fix_2 > 7 THEN '' "
        "ELSE CASE s.Fix_2 WHEN 0 THEN '当月' WHEN 1 THEN '翌月' WHEN 2 THEN '翌々月' WHEN 3 THEN '３ヶ月' "
        "WHEN 4 THEN '４ヶ月' WHEN 5 THEN '５ヶ月' WHEN 6 THEN '６ヶ月' ELSE '締後' END "
        "|| CAST(COALESCE(s.Fix_3, 0) AS VARCHAR(6)) || '日' END AS fFix_2, "
        "h.Bunrui AS Bunrui, h.HowtoName AS HowtoName, "
        "s.Companny, s.Title, s.eMail, s.ZipCode, s.Address1, s.Address2, "
        "s.Fix_0, s.Fix_1, s.Fix_2, s.Fix_3, s.Fix_4, s.Taxjob, s.TaxFrac "
        "FROM Supplier s LEFT JOIN HowToTo h ON h.HowtoNo = s.Fix_4 AND h.HowtoName IS NOT NULL "
        "AND (h.HowtoNo < 300 OR h.HowtoNo > 399) "
        "ORDER BY s.SupplierNo COLLATE ja NULLS FIRST, s.ID");
}

std::vector<CodeChoice> ReadSupplierClasses(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, ClsName FROM ClsSuppl ORDER BY Code COLLATE ja"));
}

// Drops the fee methods from the named ones and keeps the order in which they were read.
std::vector<PayMethod> ReadSupplierPayMethods(Db &db)
{
    std::vector<PayMethod> out;
    for (const PayMethod &m : ReadNamedPayMethods(db))
        if (!isFeeMethod(m.HowtoNo))
            out.push_back(m);
    return out;
}

// --- Report -------------------------------------------------------------------------------------

QString SupplierTermsText(int dealKind, int closingDay, int payMonth, int payDay)
{
    // Cash needs no days, so the other arguments are ignored. A deal kind that is neither cash nor
    // credit at closing yields an empty text, which leaves that line of the report blank.
    if (dealKind == DealKind::Cash)
        return QStringLiteral("支払形態：現金仕入");
    if (dealKind != DealKind::CreditAtClosing)
        return QString();
    QString text = QStringLiteral("支払形態：掛(締め支払) ");
    text += closingDay == 31 ? QStringLiteral("末締 ") : QString::number(closingDay) + QStringLiteral("日締 ");
    // With the month "締後" the day is a number of days after the closing date.
    if (payMonth == PayMonthDaysAfterClosing)
        return text + QStringLiteral("締後") + QString::number(payDay) + QStringLiteral("日払");
    // Closing 31, month 1 and day 10 end as "末締 1ヶ月後 10日払"; month 0 is written as "0ヶ月後".
    return text + QString::number(payMonth) + QStringLiteral("ヶ月後 ") + QString::number(payDay) + QStringLiteral("日払");
}

// The two parts are chosen independently: mode 1 with rounding 1 gives "消 費 税：税抜(伝票計) 切り捨て", and a
// value outside 0 to 2 simply leaves its part out.
QString SupplierTaxText(int taxMode, int rounding)
{
    QString text;
    switch (taxMode) {
    case 0: text = QStringLiteral("消 費 税：税込 "); break;
    case 1: text = QStringLiteral("消 費 税：税抜(伝票計) "); break;
    case 2: text = QStringLiteral("消 費 税：税抜(請求時) "); break;
    default: break;
    }
    switch (rounding) {
    case 0: text += QStringLiteral("四捨五入"); break;
    case 1: text += QStringLiteral("切り捨て"); break;
    case 2: text += QStringLiteral("切り上げ"); break;
    default: break;
    }
    return text;
}

QString SupplierPayMethodText(int howtoNo, const QString &methodName)
{
    // Indexed by the hundreds digit of the method number less one, so the order of the words is
    // fixed by the numbering.
    static const char16_t *const words[] = {u"現金", u"振込", u"手数料", u"手形", u"その他"};
    const int cls = howtoNo / 100;
    // Only 1 to 15 within the hundreds 1 to 5 count as methods: 203 gives class 2, 振込, while 200,
    // 216 and 0 (no method) give an empty text. The class test also keeps the index inside the
    // array.
    if (cls < 1 || cls > 5 || howtoNo % 100 < 1 || howtoNo % 100 > 15)
        return QString();
    return QStringLiteral("支払方法：<") + QString::fromUtf16(words[cls - 1]) + QStringLiteral("> ") + methodName;
}

bool PrintSupplierList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &today)
{
    // Line height U; a supplier's block is six lines; eight blocks to a page under a heading of
    // six lines.
    constexpr int U = 46;
    // With U at 46 a block is 276 high; the heading takes the first 276 and eight blocks end at
    // 2484.
    constexpr int Block = 6 * U;
    constexpr int Blocks = 8;
    constexpr int Width = 1700;
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    const QString mincho = QStringLiteral("ＭＳ 明朝");

    struct Entry {
        QString no, name, companny, person, title, tel, fax, mail, zip, address1, address2;
        qint64 id = 0;
        int deal = 0, closing = 0, month = 0, day = 0, method = 0, tax = 0, rounding = 0;
        QString methodName;
    };
    std::vector<Entry> entries;
    {
        // The inner scope ends the query before printing starts; the entries hold copies of
        // everything the report needs. Columns are found by name, so the order of the SELECT list
        // does not matter here. Only condition 1 is read, so the report does not show condition 2.
        DbQuery q(db, SupplierListSql());
        q.exec();
        const auto col = [&](const char *name) { return q.columnIndex(QString::fromLatin1(name)); };
        const int id = col("ID"), no = col("SupplierNo"), name = col("SupplierName"), companny = col("Companny"),
                  person = col("Person"), title = col("Title"), tel = col("Tel"), fax = col("Fax"), mail = col("eMail"),
                  zip = col("ZipCode"), a1 = col("Address1"), a2 = col("Address2"), deal = col("Fix_0"),
                  closing = col("Fix_1"), month = col("Fix_2"), day = col("Fix_3"), method = col("Fix_4"),
                  tax = col("Taxjob"), rounding = col("TaxFrac"), methodName = col("HowtoName");
        while (q.next()) {
            Entry e;
            e.id = q.int64(id);
            e.no = q.text(no);
            e.name = q.text(name);
            e.companny = q.text(companny);
            e.person = q.text(person);
            e.title = q.text(title);
            e.tel = q.text(tel);
            e.fax = q.text(fax);
            e.mail = q.text(mail);
            e.zip = q.text(zip);
            e.address1 = q.text(a1);
            e.address2 = q.text(a2);
            e.deal = q.integer(deal);
            e.closing = q.integer(closing);
            e.month = q.integer(month);
            e.day = q.integer(day);
            e.method = q.integer(method);
            e.tax = q.integer(tax);
            e.rounding = q.integer(rounding);
            e.methodName = q.text(methodName);
            entries.push_back(std::move(e));
        }
    }
    // Leaves before the document is opened, so an empty register draws nothing and the caller
    // learns it from the false.
    if (entries.empty())
        return false;

    const ReportPager pager(int(entries.size()), Blocks);
    const int pages = pager.pageCount();
    BeginReportDocument(canvas, settings, QStringLiteral("仕入先一覧表"), A4Portrait);
    TPageCanvas &pc = canvas.PageCanvas();
    // Draws the frame and heading of one page. It changes pen and font, so the caller must set its
    // own font afterwards. The horizontal lines sit 5 above the text rows they separate.
    const auto drawHead = [&](int page) {
        pc.Brush.Style = TBrushStyle::bsClear;
        SetPagePen(canvas, settings.Pen(5));
        for (int y : {4 * U - 5, 6 * U - 5, 6 * U + Blocks * Block - 5})
            DrawPageLine(canvas, 0, y, Width, y);
        SetPagePen(canvas, settings.Pen(3));
        // Starts at 1 because the line above the first block belongs to the heading: the first
        // separator is at 271 + 276 = 547.
        for (int k = 1; k < Blocks; ++k)
            DrawPageLine(canvas, 0, 6 * U - 5 + k * Block, Width, 6 * U - 5 + k * Block);

        SetPageFont(canvas, gothic, 20, true);
        canvas.TextOutCentered(0, Width, 0, QStringLiteral("仕入先一覧表"));
        SetPageFont(canvas, gothic, 10, false);
        canvas.TextOutAt(0, 3 * U, Fmt(u"<%5.5s> %-30.30s", company.StoreNo, company.StoreName));
        SetPageFont(canvas, gothic, 10, false, true);
        canvas.TextOutAt(1490, 2 * U, Fmt(u"Page:%3d/%3d", page, pages));
        SetPageFont(canvas, gothic, 10, false);
        canvas.TextOutAt(1180, 3 * U, CreatedLine(today, u"%30.30s"));
        SetPageFont(canvas, gothic, 9, true);
        canvas.TextOutAt(10, 4 * U + 5, Fmt(u"%-8s", u"仕入先No"));
        SetPageFont(canvas, gothic, 10, true);
        canvas.TextOutAt(150, 4 * U + 3, Fmt(u"%-8s", u"仕入先名"));
        canvas.TextOutAt(150, 5 * U - 3, Fmt(u"%-8s", u"住　　所"));
        canvas.TextOutAt(900, 4 * U + 3, Fmt(u"%-8s", u"連 絡 先"));
        canvas.TextOutAt(900, 5 * U - 3, Fmt(u"%-8s", u"支払方法"));
    };

    for (int i = 0; i < int(entries.size()); ++i) {
        const Entry &e = entries[size_t(i)];
        if (pager.startsPage(i))
            drawHead(pager.page(i));
        // Set again for every supplier, since drawHead leaves the heading's bold gothic font
        // selected.
        SetPageFont(canvas, mincho, 10, false);
        const int top = Block * pager.slot(i);
        const auto line = [&](int k) { return k * U + top; };
        canvas.TextOutAt(150, line(6), Fmt(u"%-30s", e.name));
        canvas.TextOutAt(900, line(6), Fmt(u"電話:%-14s  FAX:%-14s", e.tel, e.fax));
        canvas.TextOutAt(10, line(7), Fmt(u"%6s", QString::number(e.id)));
        canvas.TextOutAt(150, line(7), Fmt(u"%-40s", e.companny));
        canvas.TextOutAt(150, line(8), Fmt(u"%-14s", e.person));
        canvas.TextOutAt(470, line(8), Fmt(u"%-4s", e.title));
        canvas.TextOutAt(900, line(8), Fmt(u"Eﾒｰﾙ:%-32s", e.mail));
        canvas.TextOutAt(150, line(9), Fmt(u"〒%-7s", e.zip));
        canvas.TextOutAt(900, line(9), SupplierTermsText(e.deal, e.closing, e.month, e.day));
        canvas.TextOutAt(150, line(10), Fmt(u"%-40s", e.address1));
        canvas.TextOutAt(900, line(10), SupplierTaxText(e.tax, e.rounding));
        canvas.TextOutAt(150, line(11), Fmt(u"%-40s", e.address2));
        canvas.TextOutAt(900, line(11), SupplierPayMethodText(e.method, e.methodName));
        if (pager.breaksAfter(i))
            canvas.NewPage();
    }
    canvas.EndDoc();
    return true;
}
