// The line entry of the sales slip without a screen: where Enter goes, what a committed cell does
// to its row, that a recalculation never undoes a typed price, the reduced-rate mark, the row
// operations at their bounds and the bulk entry.
#include "common/Messages.h"
#include "sales/SalesSlipEntry.h"

#include <QTest>

// Lets a target cell be a column of the table in cursorAfterPick_data.
Q_DECLARE_METATYPE(GridCell)

class tst_SalesSlipEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterMoves_data();
    void enterMoves();
    void cursorAfterPick_data();
    void cursorAfterPick();
    void committedCells_data();
    void committedCells();
    void typedPriceSurvivesRecalculation();
    void refusedNumbersChangeNothing_data();
    void refusedNumbersChangeNothing();
    void unknownGoodsNumberRefused_data();
    void unknownGoodsNumberRefused();
    void reducedRateMark_data();
    void reducedRateMark();
    void rowOperations_data();
    void rowOperations();
    void linesStopBeforeTaxLineCodes();
    void bulkEntry();
    void loadKeepsItemNumbers();
};

namespace {

const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// The tax-change date is set here to 1 October 2019, so a closing date of 30 September 2019 is the
// old period and the default one the new.
SalesTaxContext context(int taxMode, QDate closing = QDate(2024, 4, 30))
{
    SalesTaxContext c;
    c.calendar = TaxCalendar(QDate(2019, 10, 1));
    c.taxMode = taxMode;
    c.rounding = 0;
    c.taxDate = closing;
    return c;
}

// TaxFlg false means the price is without tax, so in the default PerSlip mode it reaches the line
// unchanged. Every item costs 100.
SaleGoodsItem goods(int goodsNo, int costNo, const QString &name, const char *price, const QString &taxation)
{
    SaleGoodsItem g;
    g.GoodsNo = goodsNo;
    g.CostNo = costNo;
    g.CostName = name;
    g.Unit = QStringLiteral("皿");
    g.Price = yen(price);
    g.Genka = yen("100");
    g.TaxFlg = false;
    g.Taxation = taxation;
    return g;
}

// 定食 1000 (standard), 弁当 500 (reduced), 券 200 (non-taxable), prices without tax.
QList<SaleGoodsItem> menu()
{
    // The goods numbers 11 to 13 are what a user types, the CostNo values 1 to 3 are the keys
    // behind them. They differ on purpose of the checks: a mix-up of the two would find no goods
    // or the wrong ones.
    return {goods(11, 1, QStringLiteral("定食"), "1000", Standard), goods(12, 2, QStringLiteral("弁当"), "500", Reduced),
            goods(13, 3, QStringLiteral("券"), "200", Exempt)};
}

// Each test gets an entry of its own with the three menu goods and no lines. The tax mode and the
// closing date can be chosen, the rounding is half away from zero.
SalesSlipEntry entry(int taxMode = SalesTaxMode::PerSlip, QDate closing = QDate(2024, 4, 30))
{
    SalesSlipEntry e;
    e.setContext(context(taxMode, closing));
    e.setGoods(menu());
    return e;
}

} // namespace

// Columns run 1 goods number, 2 name, 3 mark, 4 remark, 5 quantity, 6 unit, 7 price, 8 amount.
// Mode 1 stops at goods number and quantity only. Mode 2 stops at goods number, mark, remark if it
// is in use, quantity and price. From a cell between two stops Enter goes on to the next stop, and
// after the last one to column 1 of the next row.
void tst_SalesSlipEntry::enterMoves_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("remark");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("toRow"); // -1: the cursor stays
    QTest::addColumn<int>("toCol");
    QTest::newRow("0: never moves") << 0 << true << 3 << 5 << -1 << -1;
    QTest::newRow("1: goods number to quantity") << 1 << false << 3 << 1 << 3 << 5;
    QTest::newRow("1: remark to quantity") << 1 << true << 3 << 4 << 3 << 5;
    QTest::newRow("1: quantity to the next line") << 1 << true << 3 << 5 << 4 << 1;
    QTest::newRow("1: amount to the next line") << 1 << false << 3 << 8 << 4 << 1;
    // Row 0 is the heading and counts as a row, so a grid of 100 rows ends at row 99 and there is
    // no next line to go to.
    QTest::newRow("1: the last row stays") << 1 << false << 99 << 7 << -1 << -1;
    QTest::newRow("2: goods number to the mark") << 2 << true << 3 << 1 << 3 << 3;
    QTest::newRow("2: name to the mark") << 2 << false << 3 << 2 << 3 << 3;
    QTest::newRow("2 with remark: mark to remark") << 2 << true << 3 << 3 << 3 << 4;
    QTest::newRow("2 without remark: mark to quantity") << 2 << false << 3 << 3 << 3 << 5;
    QTest::newRow("2: remark to quantity") << 2 << true << 3 << 4 << 3 << 5;
    QTest::newRow("2: quantity to price") << 2 << false << 3 << 5 << 3 << 7;
    QTest::newRow("2: unit to price") << 2 << true << 3 << 6 << 3 << 7;
    QTest::newRow("2: price to the next line") << 2 << true << 3 << 7 << 4 << 1;
    QTest::newRow("2: amount to the next line") << 2 << false << 3 << 8 << 4 << 1;
    QTest::newRow("2: the last row stays") << 2 << false << 99 << 7 << -1 << -1;
}

// SalesEnterMoves gives the moves for a mode and remark setting; ResolveEnterMove applies them to
// one cell within the given number of rows. No value means that the cursor stays where it is.
void tst_SalesSlipEntry::enterMoves()
{
    QFETCH(int, mode);
    QFETCH(bool, remark);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, toRow);
    QFETCH(int, toCol);
    const std::optional<GridCell> to = ResolveEnterMove(SalesEnterMoves(mode, remark), row, col, SalesGridMinRows);
    // The table's -1 is no real cell, so the test must end here before the optional is read.
    if (toRow < 0) {
        QVERIFY(!to);
        return;
    }
    QVERIFY(to);
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    QCOMPARE(*to, (GridCell{toRow, toCol}));
}

// After a pick the goods number is already filled in, so the cursor goes to the next cell to type
// in. In mode 0 that is the goods number of the next row. In mode 2 it skips the mark, where Enter
// from the goods number would have stopped.
void tst_SalesSlipEntry::cursorAfterPick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("remark");
    QTest::addColumn<int>("row");
    QTest::addColumn<GridCell>("to");
    QTest::newRow("0: next row") << 0 << true << 5 << GridCell{6, 1};
    // Unlike ResolveEnterMove, this function returns a cell in every case, so at the bottom the
    // answer is the same row and not an empty value.
    QTest::newRow("0: the last row stays") << 0 << false << 99 << GridCell{99, 1};
    QTest::newRow("1 with remark: quantity") << 1 << true << 5 << GridCell{5, 5};
    QTest::newRow("2 with remark: remark") << 2 << true << 5 << GridCell{5, 4};
    QTest::newRow("2 without remark: quantity") << 2 << false << 5 << GridCell{5, 5};
}

void tst_SalesSlipEntry::cursorAfterPick()
{
    QFETCH(int, mode);
    QFETCH(bool, remark);
    QFETCH(int, row);
    QFETCH(GridCell, to);
    QCOMPARE(CursorAfterPick(mode, remark, row, SalesGridMinRows), to);
}

// What one committed cell leaves in its row (columns 1 to 8, 13 and 14).
void tst_SalesSlipEntry::committedCells_data()
{
    QTest::addColumn<QStringList>("before"); // col=text commits made first
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("row");
    using L = QStringList;
    // The quantity stays empty while the amount is already 0: a line with goods has an amount even
    // before a quantity is typed.
    QTest::newRow("goods number fills the row") << L{} << 1 << "11"
                                                << L{"11", "定食", "", "", "", "皿", "1000", "0", "1000", "課税"};
    QTest::newRow("reduced goods get the mark and (※)")
        << L{} << 1 << "12" << L{"12", "弁当 (※)", "1", "", "", "皿", "500", "0", "500", "軽８％"};
    // The new goods bring their own price, unit, mark and class, while the quantity of 2 stays and
    // gives 2 x 500 = 1000. The remark belonged to the old goods and goes.
    QTest::newRow("goods number keeps the quantity, drops the remark")
        << L{"1=11", "5=2", "4=大盛"} << 1 << "12" << L{"12", "弁当 (※)", "1", "", "2", "皿", "500", "1000", "500", "軽８％"};
    QTest::newRow("emptied goods number empties the row")
        << L{"1=11", "5=2"} << 1 << "" << L{"", "", "", "", "", "", "", "", "", ""};
    // The commit still succeeds and shows no message; the text is simply not kept, as a row
    // without goods is no line.
    QTest::newRow("quantity without goods is emptied") << L{} << 5 << "3" << L{"", "", "", "", "", "", "", "", "", ""};
    QTest::newRow("remark without goods is emptied") << L{} << 4 << "大盛" << L{"", "", "", "", "", "", "", "", "", ""};
    QTest::newRow("price without goods is emptied") << L{} << 7 << "300" << L{"", "", "", "", "", "", "", "", "", ""};
    QTest::newRow("quantity gives the amount")
        << L{"1=11"} << 5 << "3" << L{"11", "定食", "", "", "3", "皿", "1000", "3000", "1000", "課税"};
    // The slip is in PerSlip mode, so a typed 800 is already without tax and goes unchanged into
    // the net price in column 13. The amount follows at once: 2 x 800 = 1600.
    QTest::newRow("typed price gets its net price")
        << L{"1=11", "5=2"} << 7 << "800" << L{"11", "定食", "", "", "2", "皿", "800", "1600", "800", "課税"};
    // Twenty bytes: ten double-byte characters.
    QTest::newRow("remark cut to its column")
        << L{"1=11"} << 4 << "あいうえおかきくけこさしす" << L{"11", "定食", "", "あいうえおかきくけこ", "", "皿", "1000", "0", "1000", "課税"};
}

void tst_SalesSlipEntry::committedCells()
{
    QFETCH(QStringList, before);
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QStringList, row);
    ScriptedMessages messages;
    SalesSlipEntry e = entry();
    for (const QString &step : before) {
        // Each step is split at its first equals sign into a column number and the text to commit.
        // All steps go to row 2, the row under test.
        const qsizetype eq = step.indexOf(u'=');
        QVERIFY(e.commitCell(2, step.left(eq).toInt(), step.mid(eq + 1)));
    }
    QVERIFY(e.commitCell(2, col, text));
    QStringList got;
    // Columns 9 to 12 are left out, so a change in them does not show up in this test.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14})
        got << e.cell(2, c);
    QCOMPARE(got, row);
    QCOMPARE(messages.texts(), QStringList());
}

// The step of a committed cell runs once: a price typed after the goods number stays through every
// later recalculation.
void tst_SalesSlipEntry::typedPriceSurvivesRecalculation()
{
    SalesSlipEntry e = entry();
    QVERIFY(e.commitCell(1, SalesCol::GoodsNo, QStringLiteral("11")));
    QVERIFY(e.commitCell(1, SalesCol::Quantity, QStringLiteral("2")));
    QVERIFY(e.commitCell(1, SalesCol::Price, QStringLiteral("850")));
    // This commit comes after the price on purpose of the check: if committing another cell
    // repeated the goods number step, the price would return to 1000 and the remark would be
    // emptied.
    QVERIFY(e.commitCell(1, SalesCol::Remark, QStringLiteral("大盛")));
    QVERIFY(e.recalc());
    QVERIFY(e.recalc());
    QCOMPARE(e.cell(1, SalesCol::Price), QStringLiteral("850"));
    QCOMPARE(e.cell(1, SalesCol::Remark), QStringLiteral("大盛"));
    QCOMPARE(e.cell(1, SalesCol::Amount), QStringLiteral("1700"));
    // 2 x 850 = 1700, plus 10 % tax of 170.
    QCOMPARE(e.total(SalesTotalCol::Total), QStringLiteral("1870"));
}

// A quantity or price that is no number, or whose amount money can't hold, is refused with a
// message; the row and the totals stay as they were and the slip stays fit to save.
void tst_SalesSlipEntry::refusedNumbersChangeNothing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A text that can't be read as a number is reported with its row and column. A number that can
    // be read but whose amount is too large gets the general warning of the recalculation, without
    // a place.
    const QString quantity = QStringLiteral("2行目の「数量」に無効な数値が入力されました。");
    const QString price = QStringLiteral("2行目の「単価」に無効な数値が入力されました。");
    QTest::newRow("quantity 1.2.3") << int(SalesCol::Quantity) << "1.2.3" << quantity;
    QTest::newRow("quantity 5-") << int(SalesCol::Quantity) << "5-" << quantity;
    QTest::newRow("quantity -") << int(SalesCol::Quantity) << "-" << quantity;
    QTest::newRow("quantity 1.000.5") << int(SalesCol::Quantity) << "1.000.5" << quantity;
    QTest::newRow("price 1.2.3") << int(SalesCol::Price) << "1.2.3" << price;
    QTest::newRow("price 5-") << int(SalesCol::Price) << "5-" << price;
    QTest::newRow("price -") << int(SalesCol::Price) << "-" << price;
    QTest::newRow("price 1.000.5") << int(SalesCol::Price) << "1.000.5" << price;
    QTest::newRow("price beyond money") << int(SalesCol::Price) << "1234567890123456" << price;
    // The price holds, its amount at quantity 10 does not.
    QTest::newRow("amount beyond money") << int(SalesCol::Price) << "99999999999999" << "無効な数値が入力されました。";
    // The quantity itself is readable; it fails only once it is multiplied by the price of 1000.
    QTest::newRow("quantity whose amount is beyond money")
        << int(SalesCol::Quantity) << "99999999999999" << "無効な数値が入力されました。";
}

// The row starts as a good line of 10 x 1000, so that there is something to lose. Its texts and
// the totals are saved before the refused commit and must be equal afterwards.
void tst_SalesSlipEntry::refusedNumbersChangeNothing()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ScriptedMessages messages;
    SalesSlipEntry e = entry();
    QVERIFY(e.commitCell(2, SalesCol::GoodsNo, QStringLiteral("11")));
    QVERIFY(e.commitCell(2, SalesCol::Quantity, QStringLiteral("10")));
    const QStringList row = e.rowTexts(2);
    const QStringList totals = e.totals();
    QVERIFY(!e.commitCell(2, col, text));
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(e.rowTexts(2), row);
    QCOMPARE(e.totals(), totals);
    // A refused cell must not leave a recalculation pending, as the slip would then not count as
    // fit to save.
    QVERIFY(!e.needsRecalc());
    // The stored values are compared as well as the texts, since a row could look unchanged while
    // the number behind it was already replaced.
    QCOMPARE(e.lines().at(0).Price, yen("1000"));
    QCOMPARE(e.lines().at(0).SubTotal, yen("10000"));
}

// A goods number that no item for sale has (none at all, or one not marked 販売商品, which the
// entry is not given) is refused by name; the line keeps the goods it had.
void tst_SalesSlipEntry::unknownGoodsNumberRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no such number") << "99";
    // Zero is a number that no item has and is refused. It is not the same as an emptied cell,
    // which is accepted and empties the row.
    QTest::newRow("zero") << "0";
    // This is larger than a 32-bit int can hold. It must be refused and not wrap round to some
    // other goods number, and the message still quotes it as it was typed.
    QTest::newRow("beyond any number") << "99999999999";
}

void tst_SalesSlipEntry::unknownGoodsNumberRefused()
{
    QFETCH(QString, text);
    ScriptedMessages messages;
    SalesSlipEntry e = entry();
    QVERIFY(e.commitCell(2, SalesCol::GoodsNo, QStringLiteral("11")));
    QVERIFY(e.commitCell(2, SalesCol::Quantity, QStringLiteral("2")));
    const QStringList row = e.rowTexts(2);
    const QStringList totals = e.totals();
    QVERIFY(!e.commitCell(2, SalesCol::GoodsNo, text));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2行目の商品番号 %1 の販売商品はありません。\n"
                                                          "商品台帳で「販売商品」にチェックを付けた商品に商品番号が付き、伝票に入力できます。")
                                               .arg(text)});
    QCOMPARE(e.rowTexts(2), row);
    QCOMPARE(e.totals(), totals);
    // On an empty line as well: nothing is filled in.
    messages.clear();
    // The refused number must not turn an empty row into a line either, so isLine is checked here
    // and not just the texts.
    QVERIFY(!e.commitCell(3, SalesCol::GoodsNo, text));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(!e.isLine(3));
}

// The mark is the user's way to move a line between the standard and the reduced class. The result
// is stored as an int, and the test casts the answer of setMark in the same way.
void tst_SalesSlipEntry::reducedRateMark_data()
{
    QTest::addColumn<QString>("goodsNo"); // empty: a row without goods
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("message");
    const QDate after(2024, 4, 30), before(2019, 9, 30);
    using R = SalesSlipEntry::MarkResult;
    // Marking changes the class of the line and not just its look: the name gets (※) and the
    // taxation becomes reduced. Unmarking in the next row undoes all three, even for goods that
    // are reduced in the register.
    QTest::newRow("standard line marked") << "11" << after << true << int(R::Changed) << "1" << "定食 (※)" << Reduced << "";
    QTest::newRow("reduced line unmarked") << "12" << after << false << int(R::Changed) << "" << "弁当" << Standard << "";
    // An exempt line has no rate to change, so it is refused with a message and keeps its class. A
    // row without goods is refused silently.
    QTest::newRow("non-taxable line refused") << "13" << after << true << int(R::NonTaxable) << "" << "券" << Exempt
                                              << "非課税商品の変更はできません。";
    QTest::newRow("row without goods stays unmarked") << "" << after << true << int(R::NoGoods) << "" << "" << "" << "";
    // Before the tax change the user's choice is ignored and the mark goes back to what the line's
    // own class says, whether that means off or on.
    QTest::newRow("before the tax change: back to its class")
        << "11" << before << true << int(R::BeforeTaxChange) << "" << "定食" << Standard << "";
    // The mark stays on for reduced goods, but the name has no (※), which is added only from the
    // tax change on.
    QTest::newRow("before the tax change: reduced stays marked")
        << "12" << before << false << int(R::BeforeTaxChange) << "1" << "弁当" << Reduced << "";
}

void tst_SalesSlipEntry::reducedRateMark()
{
    QFETCH(QString, goodsNo);
    QFETCH(QDate, closing);
    QFETCH(bool, on);
    QFETCH(int, result);
    QFETCH(QString, mark);
    QFETCH(QString, name);
    QFETCH(QString, taxation);
    QFETCH(QString, message);
    ScriptedMessages messages;
    SalesSlipEntry e = entry(SalesTaxMode::PerSlip, closing);
    // For the case without goods the row is left untouched, so setMark meets a row that is no
    // line.
    if (!goodsNo.isEmpty()) {
        QVERIFY(e.commitCell(1, SalesCol::GoodsNo, goodsNo));
        QVERIFY(e.commitCell(1, SalesCol::Quantity, QStringLiteral("1")));
    }
    QCOMPARE(int(e.setMark(1, on)), result);
    QCOMPARE(e.cell(1, SalesCol::Mark), mark);
    QCOMPARE(e.cell(1, SalesCol::Name), name);
    QCOMPARE(e.cell(1, SalesCol::Taxation), taxation);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The line of 1 x 1000 now counts in the reduced base, which shows that setMark recalculates
    // the totals itself and needs no further call.
    if (result == int(SalesSlipEntry::MarkResult::Changed) && on)
        QCOMPARE(e.total(SalesTotalCol::Base2), QStringLiteral("1000"));
}

void tst_SalesSlipEntry::rowOperations_data()
{
    QTest::addColumn<QString>("op");     // insert, delete, clear
    QTest::addColumn<int>("rows");       // the grid's rows before
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QList<int>>("goodsRows"); // rows holding 定食 afterwards (it was in rows 2 and 5)
    // Both lines lie at or below the inserted row and move down by one, from 2 and 5 to 3 and 6,
    // and the grid grows by a row.
    QTest::newRow("insert above the lines") << "insert" << 100 << 1 << 101 << QList<int>{3, 6};
    QTest::newRow("insert between the lines") << "insert" << 100 << 3 << 101 << QList<int>{2, 6};
    // The line in row 2 goes and the one in row 5 moves up to 4. The grid never falls below 100
    // rows here, so an empty row takes the free place at the end.
    QTest::newRow("delete at 100 rows keeps 100") << "delete" << 100 << 2 << 100 << QList<int>{4};
    // Above the minimum the grid really shrinks. Deleting the empty row 1 moves the lines from 2
    // and 5 to 1 and 4.
    QTest::newRow("delete at 120 rows leaves 119") << "delete" << 120 << 1 << 119 << QList<int>{1, 4};
    QTest::newRow("delete the last row") << "delete" << 100 << 99 << 100 << QList<int>{2, 5};
    // Clearing empties the row in place, so the line in row 2 does not move and the row count
    // stays.
    QTest::newRow("clear") << "clear" << 100 << 5 << 100 << QList<int>{2};
}

void tst_SalesSlipEntry::rowOperations()
{
    QFETCH(QString, op);
    QFETCH(int, rows);
    QFETCH(int, at);
    QFETCH(int, rowsAfter);
    QFETCH(QList<int>, goodsRows);
    ScriptedMessages messages;
    SalesSlipEntry e = entry();
    // A loaded slip whose last line stands in row rows - 1 has that many rows.
    SalesSlip slip;
    SaleDetlRow far;
    // The row count follows the highest item number plus the heading row, so an item number of 119
    // gives 120 rows.
    far.ItemNo = rows - 1;
    far.CostNo = 3;
    far.GoodsNo = 13;
    far.Taxation = Exempt;
    if (rows > SalesGridMinRows)
        slip.lines << far;
    e.load(slip);
    QCOMPARE(e.rowCount(), rows);
    // The line was needed only to stretch the grid. It is emptied again so that it does not appear
    // among the expected rows; clearing does not shrink the grid.
    if (rows > SalesGridMinRows)
        QVERIFY(e.clearRow(rows - 1));
    for (int r : {2, 5}) {
        QVERIFY(e.commitCell(r, SalesCol::GoodsNo, QStringLiteral("11")));
        QVERIFY(e.commitCell(r, SalesCol::Quantity, QStringLiteral("1")));
    }
    bool ok = false;
    if (op == u"insert")
        ok = e.insertRow(at);
    else if (op == u"delete")
        ok = e.deleteRow(at);
    else
        ok = e.clearRow(at);
    QVERIFY(ok);
    QCOMPARE(e.rowCount(), rowsAfter);
    QList<int> got;
    for (int r = 1; r < e.rowCount(); ++r)
        if (e.isLine(r))
            got << r;
    QCOMPARE(got, goodsRows);
    // The count in the totals must match without a call to recalc, so each row operation has to
    // bring the totals up to date itself.
    QCOMPARE(e.total(SalesTotalCol::Lines), QString::number(goodsRows.size()));
    QCOMPARE(e.lines().size(), goodsRows.size());
    QCOMPARE(messages.texts(), QStringList());
}

// Line rows end at 8999: a full grid takes no inserted row while its last row holds goods, and the
// bulk entry refuses more goods than that.
void tst_SalesSlipEntry::linesStopBeforeTaxLineCodes()
{
    ScriptedMessages messages;
    SalesSlipEntry e = entry();
    SalesSlip slip;
    SaleDetlRow last;
    last.ItemNo = SaleLineCode::LastGoodsLine;
    last.CostNo = 1;
    last.GoodsNo = 11;
    last.Taxation = Standard;
    last.Number = 1;
    last.Price = yen("1000");
    SaleDetlRow taxLine; // never a goods row, whatever it holds
    taxLine.ItemNo = SaleLineCode::SlipTax;
    taxLine.CostNo = 1;
    slip.lines << last << taxLine;
    e.load(slip);
    QCOMPARE(e.rowCount(), SalesGridMaxRows);
    // The tax line has a CostNo like a goods line, but its item number lies in the range of the
    // tax codes and keeps it out of the lines.
    QCOMPARE(e.lines().size(), 1);
    QCOMPARE(e.lines().front().ItemNo, 8999);

    // An insert would push the line from 8999 to 9000, out of the range for goods, so it is
    // refused before anything moves.
    QVERIFY(!e.insertRow(1));
    QCOMPARE(messages.last(), TooManyLinesWarning);
    QCOMPARE(e.rowCount(), SalesGridMaxRows);
    QCOMPARE(e.lines().front().ItemNo, 8999);

    // With the last row empty an insert pushes it off and the count stays.
    QVERIFY(e.clearRow(SaleLineCode::LastGoodsLine));
    // The line stands one row above the end, so the insert moves it to 8999, the last place
    // allowed, and only an empty row drops off.
    QVERIFY(e.commitCell(8998, SalesCol::GoodsNo, QStringLiteral("11")));
    QVERIFY(e.insertRow(1));
    QCOMPARE(e.rowCount(), SalesGridMaxRows);
    QCOMPARE(e.lines().front().ItemNo, 8999);

    messages.clear();
    QList<SaleGoodsItem> many;
    // The heading row counts in SalesGridMaxRows, so a list of that length is one item more than
    // there are rows for lines.
    for (int i = 0; i < SalesGridMaxRows; ++i)
        many << goods(i + 1, i + 1, QStringLiteral("品%1").arg(i), "10", Standard);
    QVERIFY(!e.bulkEntry(many));
    QCOMPARE(messages.texts(), QStringList{TooManyLinesWarning});
    // The list is refused as a whole: the line entered before is still there and no part of the
    // list was taken over.
    QCOMPARE(e.lines().front().ItemNo, 8999);
}

// 250 goods give 251 rows, each line with an empty quantity and amount 0.
void tst_SalesSlipEntry::bulkEntry()
{
    SalesSlipEntry e = entry();
    // This line is there to be replaced. Afterwards row 1 holds goods number 1 and not 11, so a
    // bulk entry starts a new list and does not add to the old one.
    QVERIFY(e.commitCell(1, SalesCol::GoodsNo, QStringLiteral("11")));
    QList<SaleGoodsItem> many;
    for (int i = 0; i < 250; ++i)
        many << goods(i + 1, i + 1, QStringLiteral("品%1").arg(i), "10", Standard);
    QVERIFY(e.bulkEntry(many));
    QCOMPARE(e.rowCount(), 251);
    for (int r : {1, 125, 250}) {
        QCOMPARE(e.cell(r, SalesCol::GoodsNo), QString::number(r));
        QCOMPARE(e.cell(r, SalesCol::Quantity), QString());
        QCOMPARE(e.cell(r, SalesCol::Amount), QStringLiteral("0"));
    }
    QCOMPARE(e.total(SalesTotalCol::Lines), QStringLiteral("250"));
    QCOMPARE(e.total(SalesTotalCol::Sum), QStringLiteral("0"));

    // A shorter list shrinks the grid again, but not below its minimum: three goods need 4 rows
    // and get 100.
    QVERIFY(e.bulkEntry(menu()));
    QCOMPARE(e.rowCount(), SalesGridMinRows);
}

// A loaded slip shows its lines in the rows of their item numbers, its stored totals as they are.
void tst_SalesSlipEntry::loadKeepsItemNumbers()
{
    SalesSlipEntry e = entry(SalesTaxMode::OnInvoice);
    SalesSlip slip;
    slip.head.TaxJob = SalesTaxMode::OnInvoice;
    // The stored sum of 2500 differs on purpose of the check from what the two lines would give, 2
    // x 2500 = 5000. If load recalculated the totals, the comparisons below would fail.
    slip.head.SumTotal = yen("2500");
    slip.head.Genka = yen("400");
    slip.head.Total = yen("2500");
    SaleDetlRow a;
    a.ItemNo = 2;
    a.CostNo = 2;
    a.GoodsNo = 12;
    a.CostName = QStringLiteral("弁当");
    a.Taxation = Reduced;
    a.Number = 5;
    a.Price = yen("500");
    a.SubTotal = yen("2500");
    // The second line differs only in its item number. The gap up to 150 has to stay empty in the
    // grid and must not be closed up.
    SaleDetlRow b = a;
    b.ItemNo = 150;
    slip.lines << a << b;
    e.load(slip);
    QCOMPARE(e.rowCount(), 151);
    // The stored name has no (※); the grid adds it, together with the mark, because the line's
    // class is reduced.
    QCOMPARE(e.cell(2, SalesCol::Name), QStringLiteral("弁当 (※)"));
    QCOMPARE(e.cell(2, SalesCol::Mark), SalesMarkOn);
    QCOMPARE(e.cell(150, SalesCol::Quantity), QStringLiteral("5"));
    QVERIFY(!e.isLine(1));
    // Profit is derived from the stored head, 2500 - 400 = 2100. The head is given no profit of
    // its own.
    QCOMPARE(e.total(SalesTotalCol::Profit), QStringLiteral("2100"));
    // The "---" is only the text for a mode without tax. The value behind it stays a plain 0, so
    // it can still be used as a number.
    QCOMPARE(e.total(SalesTotalCol::Tax), QStringLiteral("---"));
    QCOMPARE(e.totalsValue().Tax, Currency());
    QCOMPARE(e.totalsValue().SumTotal, yen("2500"));
    QList<int> items;
    for (const SaleDetlRow &l : e.lines())
        items << l.ItemNo;
    QCOMPARE(items, (QList<int>{2, 150}));
}

QTEST_GUILESS_MAIN(tst_SalesSlipEntry)
#include "tst_salesslipentry.moc"
