// The figures of a purchase slip with worked numbers, the prices in each tax mode, the reprice
// question, and the state rules of slips and their received checks.
#include "common/Messages.h"
#include "purchasing/PurchaseCalc.h"
#include "purchasing/PurchaseState.h"

#include <QTest>

#include <limits>

namespace {

// The parsed value is used without a check, so the text has to be a valid amount. Taking text
// rather than a number keeps decimals such as 10.3333 exact.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

// The food ID is 100 + itemNo and so never zero for the item numbers used, which makes the row
// count as a line. RepriceLines is later given a price for food 101, which is item 1.
SireDetlRow line(int itemNo, const QString &taxation, const char *price, double quantity)
{
    SireDetlRow l;
    l.ItemNo = itemNo;
    l.FoodsID = 100 + itemNo;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.Number = quantity;
    return l;
}

// The calendar's change date is 2019-10-01; the closing date decides which side a slip falls on.
// Tax mode 0 has the tax in the price, 1 adds it per slip, 2 leaves it to the statement and -1 is
// no mode. Rounding 0 rounds to the nearest yen, 1 toward zero and 2 up.
PurchaseTaxContext context(int taxMode, int rounding, QDate closing)
{
    PurchaseTaxContext c;
    c.calendar = TaxCalendar(QDate(2019, 10, 1));
    c.taxMode = taxMode;
    c.rounding = rounding;
    c.closingDate = closing;
    return c;
}

// Totals as "SumTotal Henpin Waribiki | SumPrice1 SumPrice2 SumPrice3 | Tax1 Tax2 Tax | Total JunTotal".
QString describe(const PurchaseTotals &t)
{
    // The first call fills the nine lowest markers and the second the two that are left. KNumber
    // is not part of this text and has to be compared separately.
    return QStringLiteral("%1 %2 %3 | %4 %5 %6 | %7 %8 %9 | %10 %11")
        .arg(t.SumTotal.toString(), t.Henpin.toString(), t.Waribiki.toString(), t.SumPrice1.toString(),
             t.SumPrice2.toString(), t.SumPrice3.toString(), t.Tax1.toString(), t.Tax2.toString(), t.Tax.toString())
        .arg(t.Total.toString(), t.JunTotal.toString());
}

// The first flag of a row says that it has a food, the second that it is checked. With these codes
// a checked row without a food can't be written, so no test starts from one.
PurchaseStatus status(const char16_t *card, const QList<int> &rows)
{
    // rows: 0 no food, 1 food unchecked, 2 food checked
    PurchaseStatus s;
    s.card = QString::fromUtf16(card);
    for (int r : rows)
        s.rows << PurchaseRowCheck{r > 0, r == 2};
    return s;
}

} // namespace

// Test columns keep their values in a QVariant, which needs these types registered as metatypes.
// The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(PurchaseStatus)
Q_DECLARE_METATYPE(PurchaseEvent)

class tst_PurchaseCalc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slipFigures_data();
    void slipFigures();
    void lineAmounts();
    void overflowPublishesNothing();
    void pricesInTaxMode_data();
    void pricesInTaxMode();
    void repriceQuestion_data();
    void repriceQuestion();
    void stateTransitions_data();
    void stateTransitions();
    void newSlipAndFilledRows();
};

void tst_PurchaseCalc::slipFigures_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QList<SireDetlRow>>("lines");
    QTest::addColumn<QString>("totals");
    const QDate after(2024, 10, 31);
    const QList<SireDetlRow> one{line(1, Standard, "105", 3)};
    // The tax is taken out of the gross sum: 315 * 10 / 110 = 28.6, rounded to 29. The total stays
    // at 315 and the net total is 315 - 29 = 286.
    QTest::newRow("tax included, 3 x 105") << 0 << 0 << after << one << "315 0 0 | 315 0 0 | 29 0 29 | 315 286";
    // Here the tax is added on top: 315 * 10 % = 31.5, rounded to 32, so the total is 347 and the
    // net total remains 315.
    QTest::newRow("tax per slip, 3 x 105") << 1 << 0 << after << one << "315 0 0 | 315 0 0 | 32 0 32 | 347 315";
    QTest::newRow("tax on the statement, 3 x 105")
        << 2 << 0 << after << one << "315 0 0 | 315 0 0 | 0 0 0 | 315 315";
    // Without a mode the sums by class are still filled, but tax, total and net total stay zero.
    QTest::newRow("no tax mode") << -1 << 0 << after << one << "315 0 0 | 315 0 0 | 0 0 0 | 0 0";
    const QList<SireDetlRow> three{line(1, Standard, "1000", 3), line(3, Reduced, "500", 2), line(4, Exempt, "200", 1)};
    // Each class goes to a sum of its own: 3000 at 10 % gives 300, 1000 at 8 % gives 80, and the
    // exempt 200 bears no tax but counts in the total, 4200 + 380 = 4580.
    QTest::newRow("three classes after the tax date")
        << 1 << 0 << after << three << "4200 0 0 | 3000 1000 200 | 300 80 380 | 4580 4200";
    // Before the change date there is one rate, so the reduced line joins the standard sum: 4000
    // at 8 % = 320. The second sum and its tax stay zero.
    QTest::newRow("three classes before the tax date")
        << 1 << 0 << QDate(2019, 9, 30) << three << "4200 0 0 | 4000 0 200 | 320 0 320 | 4520 4200";
    // The tax is extracted per rate: 3000 * 10 / 110 gives 273 and 1000 * 8 / 108 gives 74,
    // together 347, which leaves 4200 - 347 = 3853 net.
    QTest::newRow("three classes, tax included")
        << 0 << 0 << after << three << "4200 0 0 | 3000 1000 200 | 273 74 347 | 4200 3853";
    // Each rate is rounded on its own: 10 % of 15 and 8 % of 15 round down apart (1.5 -> 1, 1.2 -> 1).
    QTest::newRow("rates rounded apart, toward zero")
        << 1 << 1 << after << QList<SireDetlRow>{line(1, Standard, "15", 1), line(2, Reduced, "15", 1)}
        << "30 0 0 | 15 15 0 | 1 1 2 | 32 30";
    QTest::newRow("return and discount")
        << 1 << 0 << after
        << QList<SireDetlRow>{line(1, Standard, "100", -2), line(2, Standard, "-50", 1), line(3, Standard, "-30", -1),
                              line(4, Standard, "500", 1)}
        << "280 -170 -20 | 280 0 0 | 28 0 28 | 308 280";
}

// Slip totals and taxes by tax mode, taxation class and closing date (tax-change date 2019-10-01).
void tst_PurchaseCalc::slipFigures()
{
    QFETCH(int, taxMode);
    QFETCH(int, rounding);
    QFETCH(QDate, closing);
    QFETCH(QList<SireDetlRow>, lines);
    QFETCH(QString, totals);
    // The lines are passed as a changeable list because the calculation also writes the amounts of
    // each row back, which lineAmounts checks.
    const PurchaseTotals t = CalcPurchaseSlip(lines, context(taxMode, rounding, closing));
    QCOMPARE(describe(t), totals);
    QCOMPARE(t.KNumber, int(lines.size()));
}

// Line amounts at whole yen by the supplier's rounding; a row without a food is no line.
void tst_PurchaseCalc::lineAmounts()
{
    // The values sit where the rounding shows: 99 * 2.5 = 247.5 and 10.3333 * 0.3333 = 3.44. The
    // third row is a blank one in the middle of the slip.
    QList<SireDetlRow> lines{line(1, Standard, "99", 2.5), line(2, Standard, "99", 2.5), SireDetlRow{},
                             line(4, Standard, "-120", -1.5), line(5, Standard, "10.3333", 0.3333)};
    lines[1].ItemNo = 2;
    lines[2].ItemNo = 3;
    lines[2].Number = 7; // no food: not a line
    const PurchaseTotals down = CalcPurchaseSlip(lines, context(1, 1, QDate(2024, 4, 30)));
    QCOMPARE(lines[0].SubTotal, yen("247"));
    QCOMPARE(lines[2].SubTotal, Currency());
    QCOMPARE(lines[3].SubTotal, yen("180"));
    // A negative quantity at a negative price gives a positive 180, and the row is still recorded
    // both as a return and as a discount.
    QCOMPARE(lines[3].Henpin, yen("180"));
    QCOMPARE(lines[3].Waribiki, yen("180"));
    QCOMPARE(lines[4].SubTotal, yen("3")); // 3.44 toward zero
    QCOMPARE(down.KNumber, 4);
    // 2.5 + 2.5 - 1.5 + 0.3333 = 3.8333. The 7 of the row without a food is left out here, just as
    // that row is left out of the count of 4.
    QCOMPARE(down.DNumber, 3.8333);
    // The rounded amounts are added: 247 + 247 + 180 + 3 = 677. Rounding the exact sum instead
    // would give 678.
    QCOMPARE(down.SumTotal, yen("677"));
    // The same list is calculated again. Price and quantity are unchanged by the earlier run, so
    // the amounts are simply replaced: to the nearest yen 247.5 becomes 248, and with rounding 2
    // further down 3.44 becomes 4.
    CalcPurchaseSlip(lines, context(1, 0, QDate(2024, 4, 30)));
    QCOMPARE(lines[0].SubTotal, yen("248"));
    CalcPurchaseSlip(lines, context(1, 2, QDate(2024, 4, 30)));
    QCOMPARE(lines[4].SubTotal, yen("4"));
}

// A number too large for money: the message, no figures, the lines as they were.
void tst_PurchaseCalc::overflowPublishesNothing()
{
    // The good line comes first and the one of 9e20 yen second. A calculation that wrote its
    // results row by row would already have set 200 on the first line when the second fails.
    QList<SireDetlRow> lines{line(1, Standard, "100", 2), line(2, Standard, "900000000000000", 1e6)};
    const QList<SireDetlRow> before = lines;
    // Must exist before the first recalculation, as it collects the messages that the function
    // raises.
    ScriptedMessages messages;
    QVERIFY(!RecalcPurchaseSlip(lines, context(1, 0, QDate(2024, 4, 30))));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("無効な数値が入力されました。")});
    QCOMPARE(lines[0].SubTotal, before[0].SubTotal);
    QVERIFY(lines[0].SubTotal.isZero());
    // The price is brought back to 1, so that the infinite quantity alone causes the second
    // failure.
    lines[1].Number = std::numeric_limits<double>::infinity();
    lines[1].Price = yen("1");
    QVERIFY(!RecalcPurchaseSlip(lines, context(1, 0, QDate(2024, 4, 30))));
    // Once the bad quantity is corrected the same lines calculate normally, 200 + 1 = 201. The
    // count of two messages below means one for each failure and none for this success.
    lines[1].Number = 1;
    const std::optional<PurchaseTotals> t = RecalcPurchaseSlip(lines, context(1, 0, QDate(2024, 4, 30)));
    QVERIFY(t);
    QCOMPARE(t->SumTotal, yen("201"));
    QCOMPARE(messages.messages().size(), size_t(2));
}

void tst_PurchaseCalc::pricesInTaxMode_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<bool>("includesTax");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("net");
    QTest::addColumn<QString>("typedNet"); // of the same price typed on a line
    // Mode 0 wants prices with tax: the stored net 100 becomes 110. The last column takes that 110
    // as if typed on a line, and its net price is 100 again.
    QTest::newRow("mode 0, net price") << 0 << false << Standard << "110" << "100" << "100";
    QTest::newRow("mode 0, gross price") << 0 << true << Standard << "110" << "100" << "100";
    QTest::newRow("mode 1, net price") << 1 << false << Standard << "100" << "100" << "100";
    QTest::newRow("mode 1, gross price") << 1 << true << Standard << "100" << "100" << "100";
    QTest::newRow("mode 2, reduced gross") << 2 << true << Reduced << "100" << "100" << "100";
    QTest::newRow("mode 0, reduced net") << 0 << false << Reduced << "108" << "100" << "100";
    // Without a mode the stored 110 is not converted, though its net price is still worked out
    // from the register's own flag. A typed 110 has no such flag and is taken as net already,
    // hence 110 in the last column.
    QTest::newRow("no mode keeps the price") << -1 << true << Standard << "110" << "100" << "110";
}

// The register's price (100 net, or 110 / 108 with tax) converted to the slip's tax mode, its net price, and the net
// price of a typed price (gross only in mode 0).
void tst_PurchaseCalc::pricesInTaxMode()
{
    QFETCH(int, taxMode);
    QFETCH(bool, includesTax);
    QFETCH(QString, taxation);
    QFETCH(QString, price);
    QFETCH(QString, net);
    QFETCH(QString, typedNet);
    const PurchaseTaxContext c = context(taxMode, 0, QDate(2024, 4, 30));
    // The register's price always stands for 100 net, so the expected net price is 100 in every
    // data row, whichever form it was stored in.
    const Currency stored = includesTax ? (taxation == Reduced ? yen("108") : yen("110")) : yen("100");
    QCOMPARE(PriceForTaxMode(c, stored, includesTax, taxation).toString(), price);
    QCOMPARE(NetUnitPrice(c, stored, includesTax, taxation).toString(), net);
    QCOMPARE(NetOfTypedPrice(c, *Currency::parse(price), taxation).toString(), typedNet);

    QList<SireDetlRow> lines{line(1, taxation, "1", 1), line(2, taxation, "7", 1)};
    lines[1].FoodsID = 999; // no longer in the register
    // Prices are looked up by food ID. Item 1 has food 101 and gets both its price and its net
    // price replaced; food 999 is not in the map, so its typed 7 has to survive.
    RepriceLines(lines, c, {{101, FoodPrice{stored, includesTax, taxation}}});
    QCOMPARE(lines[0].Price.toString(), price);
    QCOMPARE(lines[0].JunPrice.toString(), net);
    QCOMPARE(lines[1].Price, yen("7"));
}

void tst_PurchaseCalc::repriceQuestion_data()
{
    QTest::addColumn<int>("pricingMode");
    QTest::addColumn<int>("newMode");
    QTest::addColumn<QString>("question");
    const QString toNet = QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    const QString toGross = QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。");
    QTest::newRow("0 -> 1") << 0 << 1 << toNet;
    QTest::newRow("0 -> 2") << 0 << 2 << toNet;
    QTest::newRow("1 -> 0") << 1 << 0 << toGross;
    QTest::newRow("2 -> 0") << 2 << 0 << toGross;
    // Modes 1 and 2 both use net prices, so a change between them leaves the prices right and
    // needs no question.
    QTest::newRow("1 -> 2") << 1 << 2 << QString();
    QTest::newRow("2 -> 1") << 2 << 1 << QString();
    QTest::newRow("0 -> 0") << 0 << 0 << QString();
    QTest::newRow("none -> 0") << -1 << 0 << QString();
}

// Asked only between 0 and 1/2; Yes moves the pricing mode, No keeps it.
void tst_PurchaseCalc::repriceQuestion()
{
    QFETCH(int, pricingMode);
    QFETCH(int, newMode);
    QFETCH(QString, question);
    // An absent question becomes an empty text, which is how the table marks the cases where
    // nothing is asked.
    QCOMPARE(PurchaseRepriceQuestion(newMode, pricingMode).value_or(QString()), question);
    ScriptedMessages messages;
    messages.answer(MsgAnswer::No);
    int mode = pricingMode;
    // Answering No returns false and leaves the pricing mode behind the new tax mode. The
    // difference remains, so the next call asks again; that is why two messages are expected at
    // the end.
    QVERIFY(!AskPurchaseRepriceOnTaxChange(newMode, mode));
    QCOMPARE(mode, pricingMode);
    messages.answer(MsgAnswer::Yes);
    // The result is true only if a question was due and answered with Yes. Without a question
    // neither scripted answer matters, and the mode stays as it was.
    QCOMPARE(AskPurchaseRepriceOnTaxChange(newMode, mode), !question.isEmpty());
    QCOMPARE(mode, question.isEmpty() ? pricingMode : newMode);
    QCOMPARE(messages.messages().size(), question.isEmpty() ? size_t(0) : size_t(2));
}

void tst_PurchaseCalc::stateTransitions_data()
{
    QTest::addColumn<PurchaseStatus>("before");
    QTest::addColumn<PurchaseEvent>("event");
    QTest::addColumn<PurchaseStatus>("after");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("warning");
    using K = PurchaseEventKind;
    // The fields are the kind, the NewOp setting, the row, the new check and whether the slip is
    // stored. A row of -1 means that the event concerns no single row.
    auto button = [](int newOp) { return PurchaseEvent{K::StatusButton, newOp, -1, false, false}; };
    auto toggle = [](int row, bool checked) { return PurchaseEvent{K::ToggleCheck, 2, row, checked, false}; };
    auto recalc = [](bool stored) { return PurchaseEvent{K::Recalculated, 2, -1, false, stored}; };
    const PurchaseEvent sent{K::OrderSent, 2, -1, false, false};
    using namespace PurchaseCard;

    // Moving from hold to ordered leaves the checks alone; only the next press, from ordered to
    // received, sets them. Blank rows stay unchecked throughout.
    QTest::newRow("保留, button") << status(OnHold, {1, 0, 1}) << button(2) << status(Ordered, {1, 0, 1}) << true << "";
    QTest::newRow("保留, order sent") << status(OnHold, {1}) << sent << status(Ordered, {1}) << true << "";
    QTest::newRow("発注, order sent") << status(Ordered, {1}) << sent << status(Ordered, {1}) << false << "";
    QTest::newRow("発注, button checks all")
        << status(Ordered, {1, 0, 2}) << button(2) << status(Received, {2, 0, 2}) << true << "";
    // Leaving the received state by the button clears every check. NewOp names the state to go to,
    // 0 for hold and 1 for ordered; the values 2 and 7 below change nothing and count as no edit.
    QTest::newRow("入荷, button, NewOp 0")
        << status(Received, {2, 0, 2}) << button(0) << status(OnHold, {1, 0, 1}) << true << "";
    QTest::newRow("入荷, button, NewOp 1")
        << status(Received, {2, 2}) << button(1) << status(Ordered, {1, 1}) << true << "";
    QTest::newRow("入荷, button, NewOp 2") << status(Received, {2}) << button(2) << status(Received, {2}) << false << "";
    QTest::newRow("入荷, button, NewOp 7") << status(Received, {2}) << button(7) << status(Received, {2}) << false << "";
    // Rows are numbered from 0, so this is the third. The blank row between is ignored when
    // deciding whether everything is checked, and the slip turns to received by itself.
    QTest::newRow("発注, last unchecked line checked")
        << status(Ordered, {2, 0, 1}) << toggle(2, true) << status(Received, {2, 0, 2}) << true << "";
    QTest::newRow("発注, one of two checked")
        << status(Ordered, {1, 1}) << toggle(0, true) << status(Ordered, {2, 1}) << true << "";
    // Received requires every line to be checked, so unchecking one moves the slip back to
    // ordered, while the other line keeps its check.
    QTest::newRow("入荷, a line unchecked")
        << status(Received, {2, 2}) << toggle(1, false) << status(Ordered, {2, 1}) << true << "";
    QTest::newRow("入荷, checked again after unchecking")
        << status(Ordered, {2, 1}) << toggle(1, true) << status(Received, {2, 2}) << true << "";
    QTest::newRow("保留, check refused")
        << status(OnHold, {1, 1}) << toggle(0, true) << status(OnHold, {1, 1}) << false
        << QStringLiteral("保留伝票にチェックはできません。");
    QTest::newRow("row without a food")
        << status(Ordered, {1, 0}) << toggle(1, true) << status(Ordered, {1, 0}) << false
        << QStringLiteral("未入力項目があります。");
    // Recalculating puts the rule back in force for a stored slip. A new slip is exempt, as the
    // next case shows, and keeps its received state even with an unchecked line.
    QTest::newRow("stored 入荷 recalculated with a line unchecked")
        << status(Received, {2, 1}) << recalc(true) << status(Ordered, {2, 1}) << true << "";
    QTest::newRow("new 入荷 recalculated keeps its state")
        << status(Received, {2, 1}) << recalc(false) << status(Received, {2, 1}) << false << "";
    QTest::newRow("stored 入荷 all checked") << status(Received, {2, 0, 2}) << recalc(true)
                                             << status(Received, {2, 0, 2}) << false << "";
    // With no food on any row there is nothing that could be checked. AllLinesChecked is false for
    // that, so the slip can't remain received.
    QTest::newRow("stored 入荷 without lines falls back")
        << status(Received, {0, 0}) << recalc(true) << status(Ordered, {0, 0}) << true << "";
}

void tst_PurchaseCalc::stateTransitions()
{
    QFETCH(PurchaseStatus, before);
    QFETCH(PurchaseEvent, event);
    QFETCH(PurchaseStatus, after);
    QFETCH(bool, edited);
    QFETCH(QString, warning);
    const PurchaseStatusChange change = ApplyPurchaseEvent(before, event);
    // A refused event must leave the card and the rows as they were and set only the warning, so
    // all four parts of the result are compared.
    QCOMPARE(change.status.card, after.card);
    QCOMPARE(change.status.rows, after.rows);
    QCOMPARE(change.edited, edited);
    QCOMPARE(change.warning, warning);
}

void tst_PurchaseCalc::newSlipAndFilledRows()
{
    QCOMPARE(NewSlipCard(0), QStringLiteral("保留"));
    QCOMPARE(NewSlipCard(1), QStringLiteral("発注"));
    QCOMPARE(NewSlipCard(2), QStringLiteral("入荷"));
    // A setting outside 0 to 2 gives an empty card text rather than one of the three states.
    QCOMPARE(NewSlipCard(3), QString());
    QVERIFY(CheckForFilledRow(QStringLiteral("入荷")));
    QVERIFY(!CheckForFilledRow(QStringLiteral("発注")));
    QVERIFY(!CheckForFilledRow(QStringLiteral("保留")));
    // At least one row with a food is needed: both an empty list and a list of blank rows give
    // false. Blank rows next to a checked line do no harm.
    QVERIFY(!AllLinesChecked({}));
    QVERIFY(!AllLinesChecked({PurchaseRowCheck{false, false}}));
    QVERIFY(AllLinesChecked({PurchaseRowCheck{true, true}, PurchaseRowCheck{false, false}}));
}

// Runs without a graphical application. The message texts are handled by ScriptedMessages, so no
// dialog has to open.
QTEST_GUILESS_MAIN(tst_PurchaseCalc)
#include "tst_purchasecalc.moc"
