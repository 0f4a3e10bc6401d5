// Customer and supplier balances and ledgers on both engines: the balance rule (opening, credit and
// cash slips, invoice-time tax by closing date, payments), received purchase slips only, and the
// ledger lines in their order with the running balance on each slip's last line.
#include "LedgerBooks.h"
#include "TestDatabase.h"

#include "common/Conversions.h"
#include "reports/PartnerLedger.h"

#include <QTest>

Q_DECLARE_METATYPE(const LedgerSide *)

class tst_PartnerLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void balances_data();
    void balances();
    void ledgerLines_data();
    void ledgerLines();
    void orderNamesAndMethods_data();
    void orderNamesAndMethods();
};

namespace {

const QDate Oct1(2024, 10, 1);
const QDate Oct5(2024, 10, 5);
const QDate Oct20(2024, 10, 20);
const QDate Oct31(2024, 10, 31);
const QDate Nov1(2024, 11, 1);
const QDate Nov30(2024, 11, 30);

struct Scenario {
    qint64 a = 0;
    qint64 idle = 0;
};

// Partner A: opening 10,000; on 10-05 credit slip 123 (tax per slip: 課税 1000 x 3, 軽８％ 500 x 2,
// 非課税 200 x 1, tax 380 split 300/80 by rate; 4,580) and cash slip 124 (軽８％ 1080); on 10-20 a
// payment of 3,000 (小切手, 102) and 2,000 (201, 振込); on 11-10 credit slip 125 taxed at closing
// (課税 1000, 軽８％ 1000) and its closing of 11-30 (invoice-time tax 180, split 100/80). Suppliers
// also have an ordered slip of 3,000 and a held one of 2,000 on 10-05. A partner without movements,
// and a slip of a partner no longer registered.
Scenario build(LedgerBooks &b, int closingTaxCode = 9201)
{
    Scenario s;
    s.a = b.partner(QStringLiteral("A01"), QStringLiteral("さくら亭"), 10000);
    s.idle = b.partner(QStringLiteral("B02"), QStringLiteral("みどり食堂"), 0);
    const qint64 teishoku = b.item(QStringLiteral("定食"));
    const qint64 bento = b.item(QStringLiteral("弁当"), QStringLiteral("個"));
    const qint64 ticket = b.item(QStringLiteral("券"), QStringLiteral("枚"));

    const qint64 s123 = b.slip(s.a, Oct5, 123, 2, 4580);
    b.line(s123, 1, teishoku, 3, 1000, 3000);
    b.line(s123, 2, bento, 2, 500, 1000);
    b.line(s123, 3, ticket, 1, 200, 200);
    b.taxLine(s123, 9111, 380);
    b.taxLine(s123, 9112, 300);
    b.taxLine(s123, 9113, 80);
    const qint64 s124 = b.slip(s.a, Oct5, 124, 0, 1080);
    b.line(s124, 1, bento, 1, 1080, 1080);
    b.payment(s.a, Oct20, 7, {{102, 3000}, {201, 2000}});

    const qint64 s125 = b.slip(s.a, QDate(2024, 11, 10), 125, 2, 2000);
    b.line(s125, 1, teishoku, 1, 1000, 1000);
    b.line(s125, 2, bento, 1, 1000, 1000);
    b.closing(s.a, Nov30, {{closingTaxCode, 180}, {9202, 100}, {9203, 80}});

    if (b.suppliers()) {
        const qint64 ordered = b.slip(s.a, Oct5, 126, 2, 3000, QStringLiteral("発注"));
        b.line(ordered, 1, teishoku, 3, 1000, 3000);
        const qint64 held = b.slip(s.a, Oct5, 127, 2, 2000, QStringLiteral("保留"));
        b.line(held, 1, teishoku, 2, 1000, 2000);
    }
    const qint64 gone = b.partner(QStringLiteral("Z99"), QStringLiteral("閉店"), 0);
    b.slip(gone, Oct5, 128, 2, 999);
    DbQuery(b.db, QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(b.s().partnerTable)).bind(0, gone).exec();
    return s;
}

QString yen(Currency v)
{
    return v.toString();
}

// A ledger line as "date|kind|number|text|debit|credit|balance"; credit and balance on a group's
// last line only, the date only where it is shown.
QString describe(const LedgerSide &side, const LedgerLine &l)
{
    return QStringList{l.showDate ? ShortDateText(l.date) : QString(),
                       LedgerKindWord(side, l.kind),
                       l.slipNo ? QString::number(l.slipNo) : QString(),
                       l.text,
                       l.kind == LedgerKind::Opening || l.kind == LedgerKind::Payment ? QString() : yen(l.debit),
                       l.groupEnd ? yen(l.groupCredit) : QString(),
                       l.groupEnd ? yen(l.balance) : QString()}
        .join(u'|');
}

void addSides(const char *name, const std::function<void(const QString &, const LedgerSide *)> &add)
{
    add(QStringLiteral("customer ") + QString::fromLatin1(name), &CustomerLedgerSide());
    add(QStringLiteral("supplier ") + QString::fromLatin1(name), &SupplierLedgerSide());
}

} // namespace

void tst_PartnerLedger::balances_data()
{
    QTest::addColumn<const LedgerSide *>("side");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<int>("taxCode");
    QTest::addColumn<QStringList>("expected"); // opening, debit, credit, balance of A
    const auto rows = [](const char *name, QDate from, QDate to, bool cash, int taxCode, QStringList expected) {
        addSides(name, [&](const QString &row, const LedgerSide *side) {
            QTest::newRow(qPrintable(row)) << side << from << to << cash << taxCode << expected;
        });
    };
    rows("October", Oct1, Oct31, false, 9201, {"10000", "4580", "5000", "9580"});
    rows("October with cash", Oct1, Oct31, true, 9201, {"10000", "5660", "6080", "9580"});
    rows("November", Nov1, Nov30, false, 9201, {"9580", "2180", "0", "11760"});
    rows("November, old tax line", Nov1, Nov30, false, 9222, {"9580", "2180", "0", "11760"});
    rows("November with cash", Nov1, Nov30, true, 9201, {"9580", "2180", "0", "11760"});
    rows("October to November", Oct1, Nov30, false, 9201, {"10000", "6760", "5000", "11760"});
    // A start after the end is an empty period: the balance on the day before the start.
    rows("start after end", Oct31, Oct1, false, 9201, {"9580", "0", "0", "9580"});
    // Movements on the first and on the last day belong to the period, not to the opening.
    rows("from the slips' day", Oct5, Oct31, false, 9201, {"10000", "4580", "5000", "9580"});
    rows("to the payment's day", Oct1, QDate(2024, 10, 20), true, 9201, {"10000", "5660", "6080", "9580"});
    rows("from the payment's day", QDate(2024, 10, 20), Oct31, false, 9201, {"14580", "0", "5000", "9580"});
    rows("to the closing's day", Nov30, Nov30, false, 9201, {"11580", "180", "0", "11760"});
    rows("before everything", QDate(2024, 9, 1), QDate(2024, 9, 30), true, 9201, {"10000", "0", "0", "10000"});
}

void tst_PartnerLedger::balances()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(const LedgerSide *, side);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, cash);
    QFETCH(int, taxCode);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    LedgerBooks books{t.db(), *side};
    const Scenario s = build(books, taxCode);

    BalanceSummary summary;
    MT_TRY(summary = BuildBalances(t.db(), *side, {from, to, cash}));
    QCOMPARE(summary.rows.size(), 2); // the registered partners, the idle one too
    const PartnerBalance &a = summary.rows[0];
    QCOMPARE(a.partnerId, s.a);
    QCOMPARE(a.name, QStringLiteral("さくら亭"));
    QCOMPARE((QStringList{yen(a.opening), yen(a.debit), yen(a.credit), yen(a.balance())}), expected);
    const PartnerBalance &idle = summary.rows[1];
    QCOMPARE(idle.partnerId, s.idle);
    QCOMPARE((QStringList{yen(idle.opening), yen(idle.debit), yen(idle.credit), yen(idle.balance())}),
             (QStringList{"0", "0", "0", "0"}));
    QCOMPARE((QStringList{yen(summary.opening), yen(summary.debit), yen(summary.credit), yen(summary.balance)}), expected);

    // The ledger ends on the same balance, with the same sums.
    Ledger ledger;
    MT_TRY(ledger = BuildLedger(t.db(), *side, s.a, {from, to, cash}));
    QCOMPARE(yen(ledger.opening), expected[0]);
    QCOMPARE(yen(ledger.totalDebit), expected[1]);
    QCOMPARE(yen(ledger.totalCredit), expected[2]);
    QCOMPARE(yen(ledger.closing), expected[3]);
}

void tst_PartnerLedger::ledgerLines_data()
{
    QTest::addColumn<const LedgerSide *>("side");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<QStringList>("expected");
    addSides("October", [](const QString &row, const LedgerSide *side) {
        const QString slip = side->slipWord;
        const QString pay = side->paymentWord;
        QTest::newRow(qPrintable(row))
            << side << Oct1 << Oct31 << false
            << QStringList{QStringLiteral("|||＜繰越＞||0|10000"),
                           QStringLiteral("2024/10/05|%1|123|定食|3000||").arg(slip),
                           QStringLiteral("|%1|123|弁当|1000||").arg(slip),
                           QStringLiteral("|%1|123|券|200||").arg(slip),
                           QStringLiteral("|%1|123|＜伝票計消費税＞|380|0|14580").arg(slip),
                           QStringLiteral("2024/10/20|%1|7|〔現金〕　小切手|||").arg(pay),
                           QStringLiteral("|%1|7|〔振込〕　XXXX銀行　○○支店||5000|9580").arg(pay)};
    });
    addSides("October with cash", [](const QString &row, const LedgerSide *side) {
        const QString slip = side->slipWord;
        const QString pay = side->paymentWord;
        QTest::newRow(qPrintable(row))
            << side << Oct1 << Oct31 << true
            << QStringList{QStringLiteral("|||＜繰越＞||0|10000"),
                           QStringLiteral("2024/10/05|%1|124|弁当|1080|1080|10000").arg(slip),
                           QStringLiteral("2024/10/05|%1|123|定食|3000||").arg(slip),
                           QStringLiteral("|%1|123|弁当|1000||").arg(slip),
                           QStringLiteral("|%1|123|券|200||").arg(slip),
                           QStringLiteral("|%1|123|＜伝票計消費税＞|380|0|14580").arg(slip),
                           QStringLiteral("2024/10/20|%1|7|〔現金〕　小切手|||").arg(pay),
                           QStringLiteral("|%1|7|〔振込〕　XXXX銀行　○○支店||5000|9580").arg(pay)};
    });
    addSides("November", [](const QString &row, const LedgerSide *side) {
        const QString slip = side->slipWord;
        QTest::newRow(qPrintable(row)) << side << Nov1 << Nov30 << false
                                       << QStringList{QStringLiteral("|||＜繰越＞||0|9580"),
                                                      QStringLiteral("2024/11/10|%1|125|定食|1000||").arg(slip),
                                                      QStringLiteral("|%1|125|弁当|1000|0|11580").arg(slip),
                                                      QStringLiteral("2024/11/30|請求||＜請求時消費税＞|180|0|11760")};
    });
    addSides("a period without movements", [](const QString &row, const LedgerSide *side) {
        QTest::newRow(qPrintable(row)) << side << QDate(2024, 12, 1) << QDate(2024, 12, 31) << true
                                       << QStringList{QStringLiteral("|||＜繰越＞||0|11760")};
    });
}

void tst_PartnerLedger::ledgerLines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(const LedgerSide *, side);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, cash);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    LedgerBooks books{t.db(), *side};
    const Scenario s = build(books);

    Ledger ledger;
    MT_TRY(ledger = BuildLedger(t.db(), *side, s.a, {from, to, cash}));
    QStringList lines;
    for (const LedgerLine &l : std::as_const(ledger.lines))
        lines << describe(*side, l);
    QCOMPARE(lines, expected);
    // Every slip line names its slip for the zoom; the goods lines carry quantity, unit and price.
    for (const LedgerLine &l : std::as_const(ledger.lines))
        QCOMPARE(l.recordId > 0, l.kind != LedgerKind::Opening);
    if (ledger.lines.size() > 2 && ledger.lines[1].slipNo == 123) {
        QCOMPARE(ledger.lines[1].quantity, 3.0);
        QCOMPARE(ledger.lines[1].unit, QStringLiteral("皿"));
        QCOMPARE(yen(ledger.lines[1].price), QStringLiteral("1000"));
    }
}

void tst_PartnerLedger::orderNamesAndMethods_data()
{
    QTest::addColumn<const LedgerSide *>("side");
    addSides("", [](const QString &row, const LedgerSide *side) { QTest::newRow(qPrintable(row.trimmed())) << side; });
}

// Slip 1200 of a day comes after slip 123, and slip 99 before both; a name of our own with double
// quotes stays whole with its amounts; a line whose item is gone keeps its place and amounts with
// an empty name; a payment whose method is gone from the register still counts, with an empty text.
void tst_PartnerLedger::orderNamesAndMethods()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(const LedgerSide *, side);
    TestDatabase t(engine, TestSchema::Current);
    LedgerBooks b{t.db(), *side};
    const qint64 p = b.partner(QStringLiteral("C01"), QStringLiteral("\"本店\",別館"), 0);
    const qint64 plain = b.item(QStringLiteral("定食"));
    const qint64 quoted = b.item(QStringLiteral("特製\"まかない\",丼"), QStringLiteral("\"箱\""));
    const qint64 gone = b.item(QStringLiteral("廃番"));
    const qint64 s1200 = b.slip(p, Oct5, 1200, 2, 500);
    b.line(s1200, 1, quoted, 1, 500, 500);
    const qint64 s123 = b.slip(p, Oct5, 123, 2, 1000);
    b.line(s123, 1, plain, 1, 1000, 1000);
    const qint64 s99 = b.slip(p, Oct5, 99, 2, 300);
    b.line(s99, 1, plain, 1, 100, 100);
    b.line(s99, 2, gone, 1, 200, 200);
    b.dropItem(gone);
    b.payment(p, Oct5, 3, {{101, 400}, {999, 300}});
    DbQuery(t.db(), QStringLiteral("DELETE FROM HowToTo WHERE HowtoNo = 999")).exec();

    Ledger ledger;
    MT_TRY(ledger = BuildLedger(t.db(), *side, p, {Oct1, Oct31, false}));
    QStringList lines;
    for (const LedgerLine &l : std::as_const(ledger.lines))
        lines << describe(*side, l);
    const QString slip = side->slipWord;
    const QString pay = side->paymentWord;
    const QStringList expected{QStringLiteral("|||＜繰越＞||0|0"),
                               QStringLiteral("2024/10/05|%1|99|定食|100||").arg(slip),
                               QStringLiteral("|%1|99||200|0|300").arg(slip),
                               QStringLiteral("|%1|123|定食|1000|0|1300").arg(slip),
                               QStringLiteral("|%1|1200|特製\"まかない\",丼|500|0|1800").arg(slip),
                               QStringLiteral("2024/10/05|%1|3|〔現金〕　現金|||").arg(pay),
                               QStringLiteral("|%1|3|||700|1100").arg(pay)};
    QCOMPARE(lines, expected);
    QCOMPARE(ledger.lines[4].unit, QStringLiteral("\"箱\""));

    // The ledger's credits equal the payments the balances count.
    BalanceSummary summary;
    MT_TRY(summary = BuildBalances(t.db(), *side, {Oct1, Oct31, false}));
    QCOMPARE(summary.rows.size(), 1);
    QCOMPARE(summary.rows[0].name, QStringLiteral("\"本店\",別館"));
    QCOMPARE(summary.rows[0].credit, ledger.totalCredit);
    QCOMPARE(summary.rows[0].balance(), ledger.closing);
}

QTEST_MAIN(tst_PartnerLedger)
#include "tst_partnerledger.moc"
