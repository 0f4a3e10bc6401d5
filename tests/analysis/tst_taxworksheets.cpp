// The consumption-tax worksheets from stored slips, invoices and statements on SQLite and
// PostgreSQL: the rows of both aggregations against hand-worked books, a generated month against
// the stored bases and taxes, and (without a database) the simplified worksheets and the
// tax-exclusive lists.
#include "TaxBook.h"
#include "TestDatabase.h"

#include "analysis/TaxWorksheets.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

#include <QRandomGenerator>
#include <QTest>

// Runs the worksheet builder on small books stored in a fresh test database and compares the
// resulting rows with figures worked out by hand or summed while the slips are generated. The rows
// then feed the tax-exclusive list and the simplified worksheet, which later tests also drive with
// rows made in memory. Each slot ending in _data supplies the table for the slot of the same name,
// and the column names there must match the QFETCH names. Slips and closings must be stored before
// the builder is called, since it reads them from the database. The total comes first in a result,
// followed by the lines it sums.
class tst_TaxWorksheets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void revisedYear_data();
    void revisedYear();
    void revisedMonthRow_data();
    void revisedMonthRow();
    void preChangeYear_data();
    void preChangeYear();
    void generatedMonth_data();
    void generatedMonth();
    void piecesAsOneConnection_data();
    void piecesAsOneConnection();
    void emptyPeriod_data();
    void emptyPeriod();
    void periodBounds_data();
    void periodBounds();
    void simplified_data();
    void simplified();
    void worksheetKind_data();
    void worksheetKind();
    void exclusiveLines_data();
    void exclusiveLines();
    void yearList_data();
    void yearList();
};

// The simplified worksheet test keeps its expected amounts in a data column of this type, and
// QTest passes columns through Qt's meta-type system. The declaration has to stand at global
// scope, ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::vector<qint64>)

namespace {

// The day the tests treat as the tax change. A year starting on it already uses the revised forms,
// while one starting on 2019/09/30 does not.
const QDate TaxDate(2019, 10, 1);
// The default period of the database tests, with both days belonging to it. It lies wholly after
// TaxDate, yet the pre-change aggregation is run on it too, because a flag and not the period
// selects the aggregation.
const QDate YearStart(2024, 4, 1);
const QDate YearEnd(2025, 3, 31);

Currency yen(qint64 v)
{
    return Currency::fromYen(v);
}

// date, source, partner, sales 10 %, sales 8 %, non-taxable sales, purchases 10 %, 8 %, non-taxable.
QString revisedText(const TaxSheetRow &r)
{
    // The total row has no partner name, so its text holds two blanks in a row, as in "total 0
    // 4400/3240/200". The expected strings depend on that spacing. SimeDate, Card and CType are
    // left out and need checks of their own.
    return QStringLiteral("%1 %2 %3 %4/%5/%6 %7/%8/%9")
        .arg(r.isTotal() ? QStringLiteral("total") : r.lineDate().toString(QStringLiteral("yyyy/MM/dd")))
        .arg(r.CardNo)
        .arg(r.CSName)
        .arg(r.CustPrice10.toString(), r.CustPrice8.toString(), r.SaleNonPc.toString(), r.SuppPrice10.toString(),
             r.SuppPrice8.toString(), r.SuppNonPc.toString());
}

// As a string list, a failed QCOMPARE names the first row that differs and shows its text, which
// comparing the row structs would not.
QStringList revisedTexts(const std::vector<TaxSheetRow> &rows)
{
    QStringList out;
    for (const TaxSheetRow &r : rows)
        out << revisedText(r);
    return out;
}

} // namespace

// Supplies the column "engine" that the test fetches, so the same book is checked on each database
// engine offered.
void tst_TaxWorksheets::revisedYear_data()
{
    AddEngineRows();
}

// Takes one book through the three stages in turn: aggregated rows, tax-exclusive list, worksheet
// C. The later expectations follow from the total row of the first, so a change to the book moves
// the figures of all three.
void tst_TaxWorksheets::revisedYear()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    revisedBook(b);

    std::vector<TaxSheetRow> rows;
    MT_TRY(rows = BuildTaxWorksheet(t.db(), YearStart, YearEnd, true, QDate(2025, 4, 2)));
    // Lines follow the total by date, and on one date by source number: 1 cash sales, 2 credit
    // sales, 3 cash purchases, 4 credit purchases. The total's columns are the sums of the lines,
    // for example 3300 + 1100 = 4400 for sales at 10 % and 3 x 1080 = 3240 at 8 %.
    QCOMPARE(revisedTexts(rows), (QStringList{
                                     QStringLiteral("total 0  4400/3240/200 6600/2160/400"),
                                     QStringLiteral("2024/10/31 1 現金客 3300/1080/200 0/0/0"),
                                     QStringLiteral("2024/10/31 3 港水産 0/0/0 3300/1080/200"),
                                     QStringLiteral("2024/11/20 4 山田青果 0/0/0 3300/1080/200"),
                                     QStringLiteral("2024/11/30 2 青葉商店 1100/1080/0 0/0/0"),
                                     QStringLiteral("2024/12/31 2 白樺食堂 0/1080/0 0/0/0"),
                                 }));
    const TaxSheetRow &total = rows.front();
    // SalePrice joins both rates with tax and leaves the non-taxable part out: 4400 + 3240 = 7640,
    // without the 200. Purchases work the same way, 6600 + 2160 = 8760, without the 400.
    QCOMPARE(total.SalePrice, yen(7640));
    QCOMPARE(total.SuppPrice, yen(8760));
    // The total has no closing date of its own, so it carries the date handed to the builder as
    // its last argument here. Passing a fixed date keeps the test independent of the day it runs.
    QCOMPARE(total.SimeDate, QDate(2025, 4, 2));
    QCOMPARE(rows[1].Card, QStringLiteral("売上"));
    QCOMPARE(rows[1].CType, QStringLiteral("現金"));
    QCOMPARE(rows[3].CType, QStringLiteral("買掛"));
    QCOMPARE(rows[4].CType, QStringLiteral("売掛"));
    QCOMPARE(rows[4].DayNo, 30);
    QCOMPARE(rows[1].DayNo, 31);

    // Tax-exclusive at half away from zero: the sums of the converted lines.
    const std::vector<StandardSheetLine> lines =
        StandardSheetLines(rows, StandardSheet::RevisedExclusive, TaxExclusion{TaxCalendar(TaxDate), 0, std::nullopt});
    QCOMPARE(lines.front().amounts[0], std::optional<Currency>(yen(4000)));
    QCOMPARE(lines.front().amounts[1], std::optional<Currency>(yen(3000)));
    QCOMPARE(lines.front().amounts[2], std::optional<Currency>(yen(6000)));
    QCOMPARE(lines.front().amounts[3], std::optional<Currency>(yen(2000)));
    QCOMPARE(lines.front().amounts[4], std::optional<Currency>(yen(200)));

    // Worksheet C of category 3 from the period's total.
    const std::vector<SimplifiedLine> c = SimplifiedWorksheet(rows, 3, YearStart, TaxDate);
    QCOMPARE(c.size(), size_t(22));
    QStringList amounts;
    // The first four lines are skipped. From index 4 on, the amounts come in groups of three: both
    // rates together, then 10 %, then 8 %.
    for (size_t i = 4; i < 22; ++i)
        amounts << c[i].amount;
    // At 10 %, the base 4000 gives tax 400, less 60 % = 240, leaving 160. The national share of 78
    // % is 124.8 and the local share of 22 % is 35.2; cut to whole hundreds they are 100 and 0. At
    // 8 %, 240 - 144 leaves 96, whose shares of 74.88 and 21.12 both fall to 0. The closing group
    // adds the cut shares, hence 100 and not 256.
    QCOMPARE(amounts, (QStringList{"7000", "4000", "3000", "640", "400", "240", "384", "240", "144", "100", "100", "0",
                                   "0", "0", "0", "100", "100", "0"}));
}

// A partner's invoices of one month form one row dated with its latest closing date, whichever
// rate the closings hold; two partners closed on one day stay two rows.
void tst_TaxWorksheets::revisedMonthRow_data()
{
    AddEngineRows();
}

// Gives one customer two closings in June, one at each rate, and a second customer a closing on
// the later of the two dates. This separates grouping by partner and month from grouping by
// closing date, which would split the first customer and merge the two.
void tst_TaxWorksheets::revisedMonthRow()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    const qint64 a = b.customer(QStringLiteral("甲"));
    const qint64 z = b.customer(QStringLiteral("乙"));
    const qint64 i1 = b.closing(true, a, QDate(2024, 6, 10), QDate(2024, 7, 10), 1000, 80);
    // A closing line with slip 0 carries tax, and its code tells how. The last digit is the rate,
    // 2 for 10 % and 3 for 8 %; codes 911x and 920x hold a tax to be added to the amount, so this
    // one counts 1000 + 80 = 1080 at 8 %.
    b.closingLine(true, i1, QDate(2024, 6, 10), 0, 9203, 0, 1000, 80);
    const qint64 i2 = b.closing(true, a, QDate(2024, 6, 25), QDate(2024, 7, 25), 2000, 200);
    b.closingLine(true, i2, QDate(2024, 6, 25), 0, 9112, 0, 2000, 200);
    // This slip belongs to the first closing by partner, closing date and due date. It holds only
    // a non-taxable base of 300, which no closing line repeats, so the 300 in the expected row can
    // come only from the slip.
    const qint64 s = b.sale({a, QDate(2024, 6, 3), QDate(2024, 6, 10), QDate(2024, 7, 10), 1, 1, 0, 0, 300});
    Q_UNUSED(s);
    const qint64 i3 = b.closing(true, z, QDate(2024, 6, 25), QDate(2024, 7, 25), 1100, 0);
    // With code 9102 the tax of 100 is already inside the 1100, so the row shows 1100 and not
    // 1200.
    b.closingLine(true, i3, QDate(2024, 6, 25), 0, 9102, 0, 1100, 100);

    std::vector<TaxSheetRow> rows;
    MT_TRY(rows = BuildTaxWorksheet(t.db(), YearStart, YearEnd, true));
    QCOMPARE(revisedTexts(rows), (QStringList{
                                     QStringLiteral("total 0  3300/1080/300 0/0/0"),
                                     QStringLiteral("2024/06/25 2 甲 2200/1080/300 0/0/0"),
                                     QStringLiteral("2024/06/25 2 乙 1100/0/0 0/0/0"),
                                 }));
    // The row keeps the later closing date, the 25th, although its 8 % part and its non-taxable
    // part belong to the closing of the 10th.
    QCOMPARE(rows[1].SimeDate, QDate(2024, 6, 25));
}

// Before the tax-change date: totals less their non-taxable parts, the credit non-taxable part from
// the slips' stored bases, so re-classing the goods afterwards changes nothing.
void tst_TaxWorksheets::preChangeYear_data()
{
    AddEngineRows();
}

// Builds one slip or closing for each of the four sources, adds records that must not count, and
// compares the worksheet before and after the goods are re-classed. The flag false selects the
// pre-change aggregation, which has one taxable column for each side in place of one per rate.
void tst_TaxWorksheets::preChangeYear()
{
    QFETCH(DbEngine, engine);
    {
        TestDatabase t(engine, TestSchema::Current);
        TaxBook b{t.db()};
        b.company(4, TaxDate);
        const qint64 c = b.customer(QStringLiteral("現金客"));
        const qint64 k = b.customer(QStringLiteral("掛売客"));
        const qint64 s = b.supplier(QStringLiteral("港水産"));
        // Goods 501 is non-taxable and 502 taxable in the goods table, in agreement with the
        // classes stored on the slip lines. The update near the end breaks that agreement on
        // purpose.
        DbQuery(t.db(), QStringLiteral("INSERT INTO CostMast (GoodsNo, CostName, Taxation) VALUES (501, '祝い米', '非課税')")).exec();
        DbQuery(t.db(), QStringLiteral("INSERT INTO CostMast (GoodsNo, CostName, Taxation) VALUES (502, '定食', '課税')")).exec();

        // Cash: 1,000 taxable + 80 tax, 300 non-taxable by the line's own class.
        const qint64 cash = b.sale({c, QDate(2018, 5, 10), {}, {}, 0, 1, 1000, 0, 300, 80, 0});
        b.saleLine(cash, 1, 502, 1000, QStringLiteral("課税"));
        b.saleLine(cash, 2, 501, 300, QStringLiteral("非課税"));
        // Credit: 2,000 taxable, 500 non-taxable, 160 tax on the invoice of 06-30.
        const qint64 credit = b.sale({k, QDate(2018, 6, 2), QDate(2018, 6, 30), QDate(2018, 7, 31), 1, 2, 2000, 0, 500});
        b.saleLine(credit, 1, 502, 2000, QStringLiteral("課税"));
        b.saleLine(credit, 2, 501, 500, QStringLiteral("非課税"));
        // The invoice holds both classes, 2500 = 2000 + 500, and a tax of 160. The expected sale
        // is 2500 + 160 - 500 = 2160, with the 500 shown in the non-taxable column.
        const qint64 inv = b.closing(true, k, QDate(2018, 6, 30), QDate(2018, 7, 31), 2500, 160);
        b.closingLine(true, inv, QDate(2018, 6, 2), credit, 1, 502, 2000, 2000);
        b.closingLine(true, inv, QDate(2018, 6, 2), credit, 2, 501, 500, 500);
        // The tax stands on a line of its own with slip 0 and a 920x code, because the slip is in
        // mode 2, where tax is worked out at the closing and the slip itself stores none.
        b.closingLine(true, inv, QDate(2018, 6, 30), 0, 9201, 0, 2000, 160);
        // A credit slip of a group still open.
        b.sale({k, QDate(2018, 7, 2), QDate(2018, 7, 31), QDate(2018, 8, 31), 1, 2, 0, 0, 900});
        // Purchases: a received cash slip with a non-taxable line, an order, a statement.
        const qint64 p = b.purchase({s, QDate(2018, 5, 20), {}, {}, 0, 1, 4000, 0, 100, 320, 0});
        b.purchaseLine(p, 1, 7, 4000, QStringLiteral("課税"));
        b.purchaseLine(p, 2, 8, 100, QStringLiteral("非課税"));
        // An order is not yet a purchase, so neither its 700 nor its non-taxable 50 may appear.
        // The cash supplier's row stays at 4000 + 320 = 4320 and 100.
        const qint64 order = b.purchase({s, QDate(2018, 5, 21), {}, {}, 0, 0, 700, 0, 50, 0, 0, QStringLiteral("発注")});
        b.purchaseLine(order, 1, 8, 50, QStringLiteral("非課税"));
        const qint64 cp = b.purchase({s, QDate(2018, 8, 1), QDate(2018, 8, 20), QDate(2018, 9, 10), 1, 1, 1000, 0, 40, 80, 0});
        // The statement gives 1040 + 80 - 40 = 1080 taxable and 40 non-taxable. Its row is dated
        // with the closing of 08/20 and not with the slip of 08/01.
        const qint64 st = b.closing(false, s, QDate(2018, 8, 20), QDate(2018, 9, 10), 1040, 80);
        b.closingLine(false, st, QDate(2018, 8, 1), cp, 1, 8, 40, 40);

        // Reads the worksheet afresh at each call, so that the comparison after the update sees
        // the changed goods table and not rows kept from before.
        const auto build = [&] {
            const std::vector<TaxSheetRow> rows = BuildTaxWorksheet(t.db(), QDate(2018, 4, 1), QDate(2019, 3, 31), false);
            QStringList out;
            for (const TaxSheetRow &r : rows)
                out << QStringLiteral("%1 %2 %3 %4/%5 %6/%7")
                           .arg(r.isTotal() ? QStringLiteral("total") : r.lineDate().toString(QStringLiteral("yyyy/MM/dd")))
                           .arg(r.CardNo)
                           .arg(r.CSName)
                           .arg(r.SalePrice.toString(), r.SaleNonPc.toString(), r.SuppPrice.toString(), r.SuppNonPc.toString());
            return out;
        };
        // Cash slips of a month are gathered under its last day: the slips of 05/10 and 05/20
        // appear on 05/31. The open credit slip of 900 has no invoice and is in neither the lines
        // nor the total, where sales are 1080 + 2160 = 3240.
        const QStringList expected{
            QStringLiteral("total 0  3240/800 5400/140"),
            QStringLiteral("2018/05/31 1 現金客 1080/300 0/0"),
            QStringLiteral("2018/05/31 3 港水産 0/0 4320/100"),
            QStringLiteral("2018/06/30 2 掛売客 2160/500 0/0"),
            QStringLiteral("2018/08/20 4 港水産 0/0 1080/40"),
        };
        QCOMPARE(build(), expected);
        // All goods become taxable, including 501. A worksheet that took the class from the goods
        // table would now lose the non-taxable 800 and report it as taxable sales.
        DbQuery(t.db(), QStringLiteral("UPDATE CostMast SET Taxation = '課税'")).exec();
        QCOMPARE(build(), expected);
    }
}

// Generated slips of one month: each rate's total equals the stored bases and taxes of the cash
// slips, invoices and statements, whatever their modes.
void tst_TaxWorksheets::generatedMonth_data()
{
    AddEngineRows();
}

// Adds up the expected totals while the slips are written, from the same numbers that are stored,
// and so never calls the code under test for them. Only the totals are predicted; the lines are
// checked through their sums.
void tst_TaxWorksheets::generatedMonth()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    // A fixed seed gives the same slips on each run and engine, so a failure can be repeated.
    // Adding or moving a draw changes the whole sequence after it.
    QRandomGenerator rng(46);
    std::vector<qint64> customers, suppliers;
    for (int i = 0; i < 6; ++i) {
        customers.push_back(b.customer(QStringLiteral("得意先%1").arg(i)));
        suppliers.push_back(b.supplier(QStringLiteral("仕入先%1").arg(i)));
    }
    // Expected sums: sales 10 %, 8 %, non-taxable; purchases the same.
    qint64 e[6] = {};
    // The upper bound is exclusive, so amounts run from 1 to 4999 and a base is never zero.
    const auto amount = [&] { return qint64(rng.bounded(1, 5000)); };
    DbTransaction tx(t.db());
    for (int n = 0; n < 60; ++n) {
        const bool sales = n % 2 == 0;
        const int mode = int(rng.bounded(3));
        const bool credit = rng.bounded(2) == 1;
        const qint64 partner = (sales ? customers : suppliers)[size_t(rng.bounded(6))];
        const QDate date(2024, 7, 1 + int(rng.bounded(31)));
        // The taxes are drawn apart from the bases and do not match them at any rate. The totals
        // can therefore agree only if the worksheet takes the stored taxes and does not work them
        // out again. Braces evaluate the draws from left to right, which keeps the sequence fixed.
        TaxBook::Slip s{partner, date, {}, {}, 0, mode, amount(), amount(), amount(), amount() / 10, amount() / 12};
        s.card = n % 7 == 3 ? QStringLiteral("発注") : QStringLiteral("入荷");
        // The order mark matters on purchases only. Sales slips get it as well, for example at n =
        // 10, and still count.
        const bool counts = sales || s.card == QStringLiteral("入荷");
        qint64 *sums = sales ? e : e + 3;
        if (!credit) {
            sales ? b.sale(s) : b.purchase(s);
            if (counts) {
                // Mode 0 stores the base with its tax inside, so adding the tax would count it
                // twice. The other modes store it beside the base: 1000 with a tax of 100 counts
                // as 1100, while 1100 containing 100 in mode 0 counts as 1100 too.
                sums[0] += mode == 0 ? s.base1 : s.base1 + s.tax1;
                sums[1] += mode == 0 ? s.base2 : s.base2 + s.tax2;
                sums[2] += s.base3;
            }
            continue;
        }
        // A credit slip with its own closing: contained (910x), slip (911x) or closing tax (920x).
        s.fix = 1;
        s.closing = QDate(2024, 7, 31);
        // All closings fall on 07/31, so the due date is what keeps two closings of one partner
        // apart. It can run as far as 2024/09/29 at n = 59, yet the rows must stay in July,
        // because the closing date places them.
        s.due = s.closing.addDays(1 + n); // one group per slip
        const qint64 slip = sales ? b.sale(s) : b.purchase(s);
        if (!counts)
            continue;
        const qint64 id = b.closing(sales, partner, s.closing, s.due, s.base1 + s.base2 + s.base3, s.tax1 + s.tax2);
        // The code has to follow the slip's mode, since it tells the worksheet whether the line's
        // tax is contained or added. The code plus one is the same kind of line for the 8 % base.
        const int code = mode == 0 ? 9102 : mode == 1 ? 9112 : 9202;
        b.closingLine(sales, id, date, slip, 1, 1, s.base1, s.base1);
        b.closingLine(sales, id, s.closing, 0, code, 0, s.base1, s.tax1);
        b.closingLine(sales, id, s.closing, 0, code + 1, 0, s.base2, s.tax2);
        sums[0] += mode == 0 ? s.base1 : s.base1 + s.tax1;
        sums[1] += mode == 0 ? s.base2 : s.base2 + s.tax2;
        // The closing has no line for the non-taxable base, only a share in its whole amount. The
        // worksheet has to find this part on the slip.
        sums[2] += s.base3;
    }
    tx.commit();

    std::vector<TaxSheetRow> rows;
    MT_TRY(rows = BuildTaxWorksheet(t.db(), YearStart, YearEnd, true));
    // Checked before front() is used, which is undefined on an empty vector. More than one row
    // also means there is at least one line to add up.
    QVERIFY(rows.size() > 1);
    const TaxSheetRow &total = rows.front();
    QCOMPARE(total.CustPrice10, yen(e[0]));
    QCOMPARE(total.CustPrice8, yen(e[1]));
    QCOMPARE(total.SaleNonPc, yen(e[2]));
    QCOMPARE(total.SuppPrice10, yen(e[3]));
    QCOMPARE(total.SuppPrice8, yen(e[4]));
    QCOMPARE(total.SuppNonPc, yen(e[5]));
    // The lines add up to the total row.
    TaxSheetRow sum;
    for (size_t i = 1; i < rows.size(); ++i) {
        sum.CustPrice10 += rows[i].CustPrice10;
        sum.SuppNonPc += rows[i].SuppNonPc;
        QCOMPARE(rows[i].MonthNo, 7);
    }
    QCOMPARE(sum.CustPrice10, total.CustPrice10);
    QCOMPARE(sum.SuppNonPc, total.SuppNonPc);
}

// SQLite reads the slips, invoices and statements split over several connections, by ranges of
// their IDs: the worksheet is the one a single connection reads, row by row. Partners' slips and
// closings of a month lie far apart among the IDs, two closings of a partner in one month among
// them, so that pieces split groups; a month, little of the closings' dates, reads the closings
// through their date's index instead.
void tst_TaxWorksheets::piecesAsOneConnection_data()
{
    // Each engine gets 12 rows: two aggregations, three connection counts and two periods. The
    // year and the single month are both needed, as they lead to different ways of reading the
    // closings.
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<bool>("revised");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    for (DbEngine e : TestEngines())
        for (bool revised : {false, true})
            for (int threads : {2, 3, 4}) {
                QTest::addRow("%s %s, %d connections, year", qPrintable(EngineName(e)), revised ? "revised" : "pre-change",
                              threads)
                    << e << revised << threads << YearStart << YearEnd;
                QTest::addRow("%s %s, %d connections, August", qPrintable(EngineName(e)), revised ? "revised" : "pre-change",
                              threads)
                    << e << revised << threads << QDate(2024, 8, 1) << QDate(2024, 8, 31);
            }
}

// Stores 6 x 3 x 4 x 2 = 144 slips and builds the same worksheet twice, once on one connection and
// once with the count under test. The single reading is the yardstick, so no figures are worked
// out by hand here.
void tst_TaxWorksheets::piecesAsOneConnection()
{
    QFETCH(DbEngine, engine);
    QFETCH(bool, revised);
    QFETCH(int, threads);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    QRandomGenerator rng(87);
    std::vector<qint64> customers, suppliers;
    for (int i = 0; i < 4; ++i) {
        customers.push_back(b.customer(QStringLiteral("得意先%1").arg(i)));
        suppliers.push_back(b.supplier(QStringLiteral("仕入先%1").arg(i)));
    }
    const auto amount = [&] { return qint64(rng.bounded(1, 5000)); };
    DbTransaction tx(t.db());
    // Round after round, every partner gets a slip of each month: a partner's slips of a month
    // spread over the whole range of IDs.
    for (int round = 0; round < 6; ++round)
        for (int month = 7; month <= 9; ++month)
            for (int p = 0; p < 4; ++p)
                for (const bool sales : {true, false}) {
                    const qint64 partner = (sales ? customers : suppliers)[size_t(p)];
                    // Cash and credit alternate by round and partner. Partner 0 has credit in
                    // rounds 1, 3 and 5, partner 1 in rounds 0, 2 and 4, so each partner has both
                    // kinds in each month.
                    const bool credit = (round + p) % 2 == 1;
                    // Days stop at 28, so the date is valid in whatever month the loops use.
                    const QDate date(2024, month, 1 + int(rng.bounded(28)));
                    // Two closing dates a month: the 15th and the month's last day.
                    const QDate closing = credit ? QDate(2024, month, round % 4 < 2 ? 15 : QDate(2024, month, 1).daysInMonth())
                                                 : QDate();
                    const QDate due = closing.isValid() ? closing.addMonths(1) : QDate();
                    TaxBook::Slip s{partner, date, closing, due, credit ? 1 : 0, int(rng.bounded(3)),
                                    amount(), amount(), amount(), amount() / 10, amount() / 12};
                    // Round 5 with partner 1 gives (5 + 1) % 2 = 0, a cash slip, so the orders in
                    // this book are cash slips. They make sure that each piece leaves orders out
                    // of the purchases.
                    s.card = round == 5 && p == 1 ? QStringLiteral("発注") : QStringLiteral("入荷");
                    const qint64 slip = sales ? b.sale(s) : b.purchase(s);
                    const QString exempt = QStringLiteral("非課税");
                    sales ? b.saleLine(slip, 1, 1, s.base3, exempt) : b.purchaseLine(slip, 1, 1, s.base3, exempt);
                    sales ? b.saleLine(slip, 2, 2, s.base1, QStringLiteral("課税"))
                          : b.purchaseLine(slip, 2, 2, s.base1, QStringLiteral("課税"));
                    // The closing of the partner's slips of that date, issued as the first of them is
                    // entered (the last round's stays open), with its tax lines.
                    if (credit && round < 4) {
                        // Rounds 0 and 1 close on the 15th and rounds 2 and 3 on the month's last
                        // day. Rounds 4 and 5 come back to the 15th, for which the partner already
                        // has a closing with the same due date. The limit of round < 4 thus keeps
                        // one closing for each partner, side and date, while the later slips still
                        // join its group.
                        const qint64 id = b.closing(sales, partner, closing, due, s.base1 + s.base2 + s.base3, s.tax1 + s.tax2);
                        const int code = s.mode == 0 ? 9102 : s.mode == 1 ? 9112 : 9202;
                        b.closingLine(sales, id, date, slip, 1, 1, s.base1, s.base1);
                        b.closingLine(sales, id, closing, 0, code, 0, s.base1, s.tax1);
                        b.closingLine(sales, id, closing, 0, code + 1, 0, s.base2, s.tax2);
                    }
                }
    // Closings years before and after: a month is little of their dates, a year much.
    for (const bool sales : {true, false})
        for (const QDate &far : {QDate(2021, 1, 31), QDate(2027, 12, 31)})
            b.closing(sales, (sales ? customers : suppliers).front(), far, far.addMonths(1), 1000, 100);
    // Other connections see only committed rows. Without the commit before the build, the extra
    // readers would miss the whole book.
    tx.commit();

    std::vector<TaxSheetRow> one, pieces;
    MT_TRY(one = BuildTaxWorksheet(t.db(), from, to, revised, QDate(2025, 4, 2), 1));
    MT_TRY(pieces = BuildTaxWorksheet(t.db(), from, to, revised, QDate(2025, 4, 2), threads));
    // Guards against two empty or tiny results that agree by chance. August alone has four
    // customers and four suppliers, each with cash and credit, which gives at least 16 lines
    // beside the total.
    QVERIFY(one.size() > 12);
    QCOMPARE(revisedTexts(pieces), revisedTexts(one));
    // The texts compared above leave out fields such as Card, CType and SimeDate. This comparison
    // covers whole rows, and coming second it leaves the readable message to the text comparison.
    QVERIFY(pieces == one);
}

// A period without closing dates in it has no row at all, not even the total.
void tst_TaxWorksheets::emptyPeriod_data()
{
    AddEngineRows();
}

void tst_TaxWorksheets::emptyPeriod()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    revisedBook(b);
    // Starts with one row in the vector, so that the check for emptiness proves the builder's
    // result was assigned and does not pass on an untouched variable.
    std::vector<TaxSheetRow> rows{TaxSheetRow()};
    MT_TRY(rows = BuildTaxWorksheet(t.db(), QDate(2023, 4, 1), QDate(2024, 3, 31), true));
    QVERIFY(rows.empty());
    MT_TRY(rows = BuildTaxWorksheet(t.db(), QDate(2023, 4, 1), QDate(2024, 3, 31), false));
    QVERIFY(rows.empty());
    // No rows means no worksheet: the result is empty, and not a form filled with zeros.
    QVERIFY(SimplifiedWorksheet(rows, 3, QDate(2023, 4, 1), TaxDate).empty());
}

// A slip, an invoice and a statement closed on the period's first or last day count; a day
// before or after it does not. Each source alone, in both aggregations.
void tst_TaxWorksheets::periodBounds_data()
{
    // The aggregation flag is varied apart from the dates, so the pre-change reading also runs on
    // a period after the change. Both must give the same figures from these records.
    QTest::addColumn<DbEngine>("engine");
    QTest::addColumn<bool>("revised");
    QTest::addColumn<int>("source");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected"); // the total's sales, non-taxable sales, purchases, non-taxable purchases
    const struct {
        const char *name;
        int source;
        const char *figures;
    } sources[] = {
        {"cash sale", TaxSheetSource::CashSales, "1100/0/0/0"},
        {"invoice", TaxSheetSource::CreditSales, "1100/200/0/0"},
        {"cash purchase", TaxSheetSource::CashPurchases, "0/0/1100/0"},
        {"statement", TaxSheetSource::CreditPurchases, "0/0/1100/200"},
    };
    const struct {
        const char *name;
        QDate date;
        bool counts;
    } days[] = {
        {"first day", YearStart, true},
        {"last day", YearEnd, true},
        {"day before", YearStart.addDays(-1), false},
        {"day after", YearEnd.addDays(1), false},
    };
    for (DbEngine e : TestEngines())
        for (bool revised : {false, true})
            for (const auto &source : sources)
                for (const auto &day : days)
                    QTest::addRow("%s %s, %s, %s", qPrintable(EngineName(e)), revised ? "revised" : "pre-change", source.name,
                                  day.name)
                        << e << revised << source.source << day.date
                        << (day.counts ? QString::fromLatin1(source.figures) : QString());
}

// Stores a single source on the given date and expects either one line with its total or nothing.
// An empty expected text stands for a date outside the period.
void tst_TaxWorksheets::periodBounds()
{
    QFETCH(DbEngine, engine);
    QFETCH(bool, revised);
    QFETCH(int, source);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    TestDatabase t(engine, TestSchema::Current);
    TaxBook b{t.db()};
    b.company(4, TaxDate);
    const bool sales = source == TaxSheetSource::CashSales || source == TaxSheetSource::CreditSales;
    const qint64 partner = sales ? b.customer(QStringLiteral("青葉商店")) : b.supplier(QStringLiteral("港水産"));
    const QDate due = date.addMonths(1);
    if (source == TaxSheetSource::CashSales) {
        // A cash slip has no closing date, so its own date decides whether it counts. Mode 1 adds
        // the stored tax: 1000 + 100 = 1100.
        b.sale({partner, date, {}, {}, 0, 1, 1000, 0, 0, 100, 0});
    } else if (source == TaxSheetSource::CashPurchases) {
        b.purchase({partner, date, {}, {}, 0, 1, 1000, 0, 0, 100, 0});
    } else {
        // A credit slip of 200 non-taxable, and its closing with 1,000 + 100 at 10 % on the invoice.
        const TaxBook::Slip slip{partner, date, date, due, 1, 2, 0, 0, 200};
        const qint64 slipId = sales ? b.sale(slip) : b.purchase(slip);
        // The two aggregations reach 1100 in different ways. The revised one takes 1000 + 100 from
        // the tax line, the pre-change one takes the closing's 1200 + 100 less the non-taxable
        // 200. The amounts must keep agreeing for one expected text to serve both.
        const qint64 closing = b.closing(sales, partner, date, due, 1200, 100);
        b.closingLine(sales, closing, date, slipId, 1, 7, 200, 200);
        b.closingLine(sales, closing, date, 0, 9202, 0, 1000, 100);
    }

    std::vector<TaxSheetRow> rows;
    MT_TRY(rows = BuildTaxWorksheet(t.db(), YearStart, YearEnd, revised, QDate(2025, 4, 2)));
    if (expected.isEmpty()) {
        QVERIFY(rows.empty());
        return;
    }
    // One source on one date gives one line and the total. The line's number must then name that
    // source, which shows the figures were not booked under another one.
    QCOMPARE(rows.size(), size_t(2));
    const TaxSheetRow &total = rows.front();
    QCOMPARE(QStringList({total.SalePrice.toString(), total.SaleNonPc.toString(), total.SuppPrice.toString(),
                          total.SuppNonPc.toString()})
                 .join(u'/'),
             expected);
    QCOMPARE(rows[1].CardNo, source);
}

// ---- simplified worksheets (no database) ----

void tst_TaxWorksheets::simplified_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("taxable");   // SalePrice (A, B) or CustPrice10 (C)
    QTest::addColumn<qint64>("reduced");   // CustPrice8 (C)
    // Counted from 1, as the lines of the form are, so the test subtracts 1 for the index. The
    // amounts given are compared from there on, one line after another.
    QTest::addColumn<int>("firstLine");    // the first line compared
    QTest::addColumn<std::vector<qint64>>("amounts");
    QTest::addColumn<QString>("deduction"); // caption of the deduction line

    const QDate a(2013, 4, 1), bStart(2018, 4, 1), c(2024, 4, 1);
    // Form A: 10500000 / 1.05 = 10000000, 4 % of it is 400000, less 90 % leaves 40000. A quarter
    // of that, 10000, is the local tax, and both together are 50000.
    QTest::newRow("A 5 %, category 0") << a << 0 << qint64(10500000) << qint64(0) << 3
                                      << std::vector<qint64>{10000000, 400000, 360000, 40000, 10000, 50000}
                                      << QStringLiteral("仕入控除税額（みなし仕入率 90％）");
    QTest::newRow("B 8 %, category 4") << bStart << 4 << qint64(10800000) << qint64(0) << 3
                                      << std::vector<qint64>{10000000, 800000, 400000, 315000, 85000, 400000}
                                      << QStringLiteral("仕入控除税額（みなし仕入率 50％）");
    // Form B cuts the base to whole thousands: 107999 / 1.08 = 99999.07 becomes 99000, with tax
    // 7920. Less 60 % = 4752 this leaves 3168, of which 6.3/8 is 2494.8 and 1.7/8 is 673.2, cut to
    // 2400 and 600. The last line adds the cut amounts, 3000.
    QTest::newRow("B cut below 1000") << bStart << 3 << qint64(107999) << qint64(0) << 3
                                     << std::vector<qint64>{99000, 7920, 4752, 2400, 600, 3000}
                                     << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    QTest::newRow("B under 1000 gives 0") << bStart << 3 << qint64(1079) << qint64(0) << 3
                                         << std::vector<qint64>{0, 0, 0, 0, 0, 0}
                                         << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    QTest::newRow("B category 7 is 60 %") << bStart << 7 << qint64(10800000) << qint64(0) << 5
                                         << std::vector<qint64>{480000}
                                         << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    QTest::newRow("B category 5 is 40 %") << bStart << 5 << qint64(10800000) << qint64(0) << 5
                                         << std::vector<qint64>{320000}
                                         << QStringLiteral("仕入控除税額（みなし仕入率 40％）");
    QTest::newRow("B category -1 is 60 %") << bStart << -1 << qint64(10800000) << qint64(0) << 5
                                          << std::vector<qint64>{480000}
                                          << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    // Negative sales test the direction of the cut. The remaining tax of -400040 splits into
    // -315031.5 and -85008.5, which become -315000 and -85000; rounding down would give -315100
    // and -85100.
    QTest::newRow("B returns cut toward zero") << bStart << 4 << qint64(-10801080) << qint64(0) << 3
                                              << std::vector<qint64>{-10001000, -800080, -400040, -315000, -85000, -400000}
                                              << QStringLiteral("仕入控除税額（みなし仕入率 50％）");
    QTest::newRow("C category 3") << c << 3 << qint64(11000000) << qint64(5400000) << 5
                                  << std::vector<qint64>{15000000, 10000000, 5000000, 1400000, 1000000, 400000, 840000,
                                                         600000, 240000, 436800, 312000, 124800, 123200, 88000, 35200,
                                                         560000, 400000, 160000}
                                  << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    // In form C each rate is cut by itself before the sums are formed. The bases 999999.09 and
    // 99999.07 become 999000 and 99000, together 1098000. Of the remaining 39960 at 10 %, 78 % is
    // 31168.8 and 22 % is 8791.2, cut to 31100 and 8700, together 39800.
    QTest::newRow("C cut below 1000 and 100") << c << 3 << qint64(1099999) << qint64(107999) << 5
                                              << std::vector<qint64>{1098000, 999000, 99000, 107820, 99900, 7920, 64692,
                                                                     59940, 4752, 33500, 31100, 2400, 9300, 8700, 600,
                                                                     42800, 39800, 3000}
                                              << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
    QTest::newRow("C category 6 is 60 %") << c << 6 << qint64(1100000) << qint64(0) << 11
                                          << std::vector<qint64>{60000}
                                          << QStringLiteral("仕入控除税額（みなし仕入率 60％）");
}

// Makes only a total row, since the forms are worked out from the period's total. Which of its
// fields are filled depends on the start of the year: one taxable amount before the change, one
// for each rate from the change on.
void tst_TaxWorksheets::simplified()
{
    QFETCH(QDate, start);
    QFETCH(int, category);
    QFETCH(qint64, taxable);
    QFETCH(qint64, reduced);
    QFETCH(int, firstLine);
    QFETCH(std::vector<qint64>, amounts);
    QFETCH(QString, deduction);

    TaxSheetRow total;
    // The non-taxable sales appear unchanged on the first line. They must not enter the taxable
    // base, which the expected amounts below would show.
    total.SaleNonPc = yen(1234);
    if (start >= TaxDate) {
        total.CustPrice10 = yen(taxable);
        total.CustPrice8 = yen(reduced);
        total.SalePrice = yen(taxable + reduced);
    } else {
        total.SalePrice = yen(taxable);
    }
    const std::vector<SimplifiedLine> lines = SimplifiedWorksheet({total}, category, start, TaxDate);
    QCOMPARE(lines.size(), size_t(start >= TaxDate ? 22 : 8));
    QCOMPARE(lines[0].caption, QStringLiteral("非課税売上高"));
    QCOMPARE(lines[0].amount, QStringLiteral("1234"));
    QCOMPARE(lines[1].amount, total.SalePrice.toString());
    QCOMPARE(lines[start >= TaxDate ? 10 : 4].caption, deduction);
    for (size_t i = 0; i < amounts.size(); ++i)
        QCOMPARE(lines[size_t(firstLine - 1) + i].amount, QString::number(amounts[i]));
}

// The first day of the year alone picks the form. The year from 2019/04/01 contains the change and
// still gets form B with the unrevised list, while one starting on the change date itself gets
// form C.
void tst_TaxWorksheets::worksheetKind_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("revised");
    QTest::newRow("2013/04/01") << QDate(2013, 4, 1) << int('A') << false;
    QTest::newRow("2014/03/31") << QDate(2014, 3, 31) << int('A') << false;
    QTest::newRow("2014/04/01") << QDate(2014, 4, 1) << int('B') << false;
    QTest::newRow("2019/04/01, half after the change") << QDate(2019, 4, 1) << int('B') << false;
    QTest::newRow("2019/09/30") << QDate(2019, 9, 30) << int('B') << false;
    QTest::newRow("on the change date") << QDate(2019, 10, 1) << int('C') << true;
    QTest::newRow("2024/04/01") << QDate(2024, 4, 1) << int('C') << true;
}

void tst_TaxWorksheets::worksheetKind()
{
    QFETCH(QDate, start);
    QFETCH(int, kind);
    QFETCH(bool, revised);
    // The kind is a letter; comparing it as int lets it match the column's type, so a failure
    // prints character codes.
    QCOMPARE(int(SimplifiedWorksheetKind(start, TaxDate)), kind);
    QCOMPARE(TaxSheetRevised(start, TaxDate), revised);
}

// ---- tax-exclusive lists (no database) ----

void tst_TaxWorksheets::exclusiveLines_data()
{
    // The rounding codes used here are 0 for half away from zero, 1 for toward zero and 2 for up.
    // For 105 at 10 %, 95.45 gives 95 with the first two and 96 with the last.
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("reduced"); // revised list: the 8 % column
    QTest::addColumn<qint64>("converted");
    QTest::addColumn<qint64>("total"); // of two such lines

    // Pre-change list (one taxable column, "課税" at the line's date).
    QTest::newRow("8 % before the change, toward zero") << 1 << QDate(2019, 9, 1) << 30 << qint64(10800) << false
                                                      << qint64(10000) << qint64(20000);
    QTest::newRow("10 % after the change, toward zero") << 1 << QDate(2019, 10, 1) << 31 << qint64(10999) << false
                                                       << qint64(9999) << qint64(19998);
    // Day 31 in September has to mean the 30th, still at 8 %: 10999 / 1.08 = 10184.26, so 10184.
    // Running over into 1 October would apply 10 % and give 9999.
    QTest::newRow("cash day 31 of a short month") << 1 << QDate(2019, 9, 1) << 31 << qint64(10999) << false
                                                 << qint64(10184) << qint64(20368);
    // The total is the sum of the converted lines: 210 whole would give 191.
    QTest::newRow("half away, sum of lines") << 0 << QDate(2024, 5, 1) << 31 << qint64(105) << false << qint64(95)
                                             << qint64(190);
    QTest::newRow("up") << 2 << QDate(2024, 5, 1) << 31 << qint64(105) << false << qint64(96) << qint64(192);
    // Revised list: the reduced column converts at 8 %.
    QTest::newRow("revised reduced") << 1 << QDate(2024, 5, 1) << 20 << qint64(10800) << true << qint64(10000)
                                     << qint64(20000);
    QTest::newRow("revised standard") << 0 << QDate(2024, 5, 1) << 20 << qint64(105) << false << qint64(95)
                                      << qint64(190);
}

// Converts a total and two equal lines by hand-made rows, first with each line at its own date and
// then with all rows at one date. The two ways differ in where the total comes from.
void tst_TaxWorksheets::exclusiveLines()
{
    QFETCH(int, rounding);
    QFETCH(QDate, date);
    QFETCH(int, day);
    QFETCH(qint64, amount);
    QFETCH(bool, reduced);
    QFETCH(qint64, converted);
    QFETCH(qint64, total);

    // The row's tag chooses the list, so tags starting with "revised" must keep that beginning.
    // The date alone is not enough: the rows "up" and "half away" lie in 2024 and use the
    // pre-change list.
    const bool revised = date >= TaxDate && QByteArray(QTest::currentDataTag()).startsWith("revised");
    TaxSheetRow line;
    line.YearNo = date.year();
    line.MonthNo = date.month();
    line.DayNo = day;
    line.CardNo = TaxSheetSource::CashSales;
    line.Card = QStringLiteral("売上");
    (reduced ? line.CustPrice8 : line.CustPrice10) = yen(amount);
    // The same amount stands in SalePrice and in the column of its rate, so that one set of rows
    // can serve both the pre-change and the revised list.
    line.SalePrice = yen(amount);
    line.SaleNonPc = yen(7);
    TaxSheetRow sum = line;
    sum.CardNo = TaxSheetSource::Total;
    // A copied line would keep its date. The total is given none, so in the first conversion it
    // has no date of its own from which a rate could be taken.
    sum.YearNo = sum.MonthNo = sum.DayNo = 0;
    sum.SalePrice = yen(2 * amount);
    sum.SaleNonPc = yen(14);
    (reduced ? sum.CustPrice8 : sum.CustPrice10) = yen(2 * amount);

    const StandardSheet sheet = revised ? StandardSheet::RevisedExclusive : StandardSheet::Exclusive;
    const std::vector<StandardSheetLine> lines =
        StandardSheetLines({sum, line, line}, sheet, TaxExclusion{TaxCalendar(TaxDate), rounding, std::nullopt});
    QCOMPARE(lines.size(), size_t(3));
    // The revised list has the 8 % sales in its second column. The pre-change list has a single
    // sales column, and its second one belongs to purchases.
    const size_t column = revised && reduced ? 1 : 0;
    QCOMPARE(lines[1].amounts[column], std::optional<Currency>(yen(converted)));
    // The total is the sum of the converted lines and not the converted total: 2 x 95 = 190, where
    // 210 / 1.1 = 190.9 would round to 191.
    QCOMPARE(lines[0].amounts[column], std::optional<Currency>(yen(total)));
    // Non-taxable amounts stay as they are; a sales row leaves the purchase column of the
    // pre-change list empty, the inclusive list shows its zero.
    QCOMPARE(lines[1].amounts[revised ? 4 : 2], std::optional<Currency>(yen(7)));
    QCOMPARE(lines[0].amounts[revised ? 4 : 2], std::optional<Currency>(yen(14)));
    if (!revised) {
        QVERIFY(!lines[1].amounts[1].has_value());
        // The inclusive list converts nothing, so a default TaxExclusion is enough and the amount
        // comes back as it went in.
        const std::vector<StandardSheetLine> inclusive = StandardSheetLines({sum, line}, StandardSheet::Inclusive, {});
        QCOMPARE(inclusive[1].amounts[1], std::optional<Currency>(Currency()));
        QCOMPARE(inclusive[1].amounts[0], std::optional<Currency>(yen(amount)));
    }
    // The shown date is held to the length of the month in the same way as the one used for the
    // rate, so day 31 in September is listed as the 30th.
    QCOMPARE(lines[1].date, QDate(date.year(), date.month(), std::min(day, date.daysInMonth())));

    // At one date, every row is converted there, the total on its own.
    const std::vector<StandardSheetLine> atStart =
        StandardSheetLines({sum, line, line}, sheet, TaxExclusion{TaxCalendar(TaxDate), rounding, date});
    // With a date given, the total is converted as one amount and may differ from the sum of its
    // lines. At rounding 0, 210 gives 191 here against 190 above. The expected value uses the
    // class of the column, as the rate depends on both class and date.
    QCOMPARE(atStart[0].amounts[column],
             std::optional<Currency>(RemoveTax(TaxCalendar(TaxDate), reduced && revised ? u"軽８％" : u"課税", rounding,
                                               yen(2 * amount), date)));
}

void tst_TaxWorksheets::yearList_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("startMonth");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    // In February the year that began the April before is still running, so 2022/02/10 selects
    // 2021. The plain literal reaches the QString column as UTF-8, so the source must be stored in
    // that encoding.
    QTest::newRow("February, April start") << QDate(2022, 2, 10) << 4 << "2021年度" << QDate(2021, 4, 1) << QDate(2022, 3, 31);
    QTest::newRow("April, April start") << QDate(2022, 4, 1) << 4 << "2022年度" << QDate(2022, 4, 1) << QDate(2023, 3, 31);
    QTest::newRow("January start") << QDate(2022, 1, 5) << 1 << "2022年度" << QDate(2022, 1, 1) << QDate(2022, 12, 31);
    QTest::newRow("March start, leap") << QDate(2024, 3, 1) << 3 << "2024年度" << QDate(2024, 3, 1) << QDate(2025, 2, 28);
}

// Follows a label both ways: from today to the selected item, from the item to its period, and
// from the period's start back to the same item.
void tst_TaxWorksheets::yearList()
{
    QFETCH(QDate, today);
    QFETCH(int, startMonth);
    QFETCH(QString, selected);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    const TaxYearList list = TaxYearItems(today, startMonth);
    QCOMPARE(list.items.size(), 6);
    // The list is counted from the calendar year of today and not from the running tax year. For
    // 2022/02/10 it begins with 2017, although the selected year is 2021.
    QCOMPARE(list.items.first(), QString::number(today.year() - 5) + QStringLiteral("年度"));
    QCOMPARE(list.items.value(list.selected), selected);
    const TaxPeriod p = TaxYearPeriod(selected, startMonth);
    QCOMPARE(p.start, start);
    // The period ends on the day before the next one starts. A start on 2024/03/01 thus ends on
    // 2025/02/28, which a fixed day for the month's end could miss in other years.
    QCOMPARE(p.end, end);
    QCOMPARE(TaxYearItemOf(start, startMonth), selected);
    QCOMPARE(TaxPeriodText(start, end), start.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("～") +
                                            end.toString(QStringLiteral("yyyy/MM/dd")));
    // A null label gives an invalid start date, so a caller can tell from the date that no year
    // was chosen.
    QVERIFY(!TaxYearPeriod(QString(), startMonth).start.isValid());
}

// Supplies main() for this test program. The moc file is included after it because the Q_OBJECT
// class is defined in a source file; without the include its meta-object code would be missing at
// link time.
QTEST_MAIN(tst_TaxWorksheets)
#include "tst_taxworksheets.moc"
