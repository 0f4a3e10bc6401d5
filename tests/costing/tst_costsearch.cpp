// The search of the cost-sheet list: the conditions turned into a statement with bound values (a
// table of conditions in, statement lines and parameters out), number boxes that refuse other
// text, and the statement run on both engines, where a quote in the name matches itself.
#include "TestDatabase.h"

#include "costing/CostSearch.h"
#include "data/DbQuery.h"

#include <QTest>

// Checks how a CostSearchFilter becomes a query on CostMast. CostSearchSql returns the SQL text
// together with its parameters in placeholder order, and CostSearchRefusal returns the message for
// input that cannot be searched, or an empty string. The first two tests compare these results
// without a database; runs() inserts three sheets and executes the statements on each engine. The
// metatype declaration lets a filter be a column of the test tables.
Q_DECLARE_METATYPE(CostSearchFilter)

class tst_CostSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statement_data();
    void statement();
    void refusal_data();
    void refusal();
    void runs_data();
    void runs();
};

namespace {

// The condition on CostNo means a WHERE is already there, so each further condition is simply one
// more line starting with AND.
const QString Head = QStringLiteral("SELECT ") + QLatin1String(CostListColumns) + QStringLiteral("\nFROM CostMast\nWHERE CostNo > 0");

// Converts through DbValue::param, so the expected value has the same form as the bound one.
QVariant money(qint64 yen)
{
    return DbValue::param(Currency::fromYen(yen));
}

// Builds a filter with only the price part set. Leaving out b gives an empty second box, which
// matters for Between.
CostSearchFilter priced(PriceCompare compare, const QString &a, const QString &b = QString())
{
    CostSearchFilter f;
    f.compare = compare;
    f.priceFrom = a;
    f.priceTo = b;
    return f;
}

} // namespace

void tst_CostSearch::statement_data()
{
    QTest::addColumn<CostSearchFilter>("filter");
    QTest::addColumn<int>("codeno");
    QTest::addColumn<QStringList>("conditions");
    QTest::addColumn<QVariantList>("params");

    QTest::newRow("nothing set: every sheet by number") << CostSearchFilter() << 0 << QStringList{QStringLiteral("ORDER BY CostNo")}
                                                       << QVariantList{};
    CostSearchFilter name;
    // The quote is expected unchanged and not doubled, since the name travels as a bound value and
    // not as SQL text.
    name.name = QStringLiteral("O'Neil");
    QTest::newRow("a quote in the name is a parameter")
        << name << 0 << QStringList{QStringLiteral("AND str_pos(CostName, ?) > 0"), QStringLiteral("ORDER BY CostNo")}
        << QVariantList{DbValue::param(QStringLiteral("O'Neil"))};
    CostSearchFilter id;
    // The spaces around the number are dropped and it is bound as the integer 12.
    id.code = QStringLiteral(" 12 ");
    QTest::newRow("codeno 0 compares the number") << id << 0
                                                  << QStringList{QStringLiteral("AND CostNo = ?"), QStringLiteral("ORDER BY CostNo")}
                                                  << QVariantList{DbValue::param(qint64(12))};
    CostSearchFilter code;
    // With codeno 1 the same box is compared with GoodsCode and stays text, even when it holds
    // digits only.
    code.code = QStringLiteral("4901");
    QTest::newRow("codeno 1 compares the code") << code << 1
                                                << QStringList{QStringLiteral("AND GoodsCode = ?"), QStringLiteral("ORDER BY CostNo")}
                                                << QVariantList{DbValue::param(QStringLiteral("4901"))};
    CostSearchFilter classes;
    classes.bunruiNo = QStringLiteral("01");
    classes.kubunNo = QStringLiteral("K");
    classes.from = QDate(2024, 4, 1);
    // Sorting by name uses a Japanese collation with missing names first. CostNo as the second key
    // gives sheets of the same name a fixed order.
    classes.sort = 1;
    QTest::newRow("class, division, a ticked date, sorted by name")
        << classes << 0
        << QStringList{QStringLiteral("AND BunruiNo = ?"), QStringLiteral("AND KubunNo = ?"), QStringLiteral("AND TourokuDate >= ?"),
                       QStringLiteral("ORDER BY CostName COLLATE ja NULLS FIRST, CostNo")}
        << QVariantList{DbValue::param(QStringLiteral("01")), DbValue::param(QStringLiteral("K")), DbValue::param(QDate(2024, 4, 1))};
    // An empty box counts as 0 here. The condition is still added, so sheets whose Price is NULL
    // are not found.
    QTest::newRow("以上 with an empty value: Price >= 0")
        << priced(PriceCompare::AtLeast, QString()) << 0 << QStringList{QStringLiteral("AND Price >= ?"), QStringLiteral("ORDER BY CostNo")}
        << QVariantList{money(0)};
    // Here an empty box drops the condition instead. Read as 0 it would ask for prices from 500 to
    // 0 and find nothing.
    QTest::newRow("～ with an empty second value: no upper bound")
        << priced(PriceCompare::Between, QStringLiteral("500")) << 0
        << QStringList{QStringLiteral("AND Price >= ?"), QStringLiteral("ORDER BY CostNo")} << QVariantList{money(500)};
    QTest::newRow("～ with both values")
        << priced(PriceCompare::Between, QStringLiteral("500"), QStringLiteral("1000")) << 0
        << QStringList{QStringLiteral("AND Price >= ?"), QStringLiteral("AND Price <= ?"), QStringLiteral("ORDER BY CostNo")}
        << QVariantList{money(500), money(1000)};
    // A price may have decimals: 1.5 is 15000 in raw ten-thousandths.
    QTest::newRow("＝ and 以下") << priced(PriceCompare::Equal, QStringLiteral("1.5")) << 0
                               << QStringList{QStringLiteral("AND Price = ?"), QStringLiteral("ORDER BY CostNo")}
                               << QVariantList{DbValue::param(Currency::fromRaw(15000))};
    QTest::newRow("a price text without a compare adds nothing") << priced(PriceCompare::None, QStringLiteral("500")) << 0
                                                                 << QStringList{QStringLiteral("ORDER BY CostNo")} << QVariantList{};
}

void tst_CostSearch::statement()
{
    QFETCH(CostSearchFilter, filter);
    QFETCH(int, codeno);
    QFETCH(QStringList, conditions);
    QFETCH(QVariantList, params);
    const CostSearchStatement s = CostSearchSql(filter, codeno);
    // The whole text is compared, so the order of the conditions counts; it must match the order
    // of the parameters.
    QCOMPARE(s.sql, Head + QLatin1Char('\n') + conditions.join(QLatin1Char('\n')));
    QCOMPARE(s.params, params);
}

void tst_CostSearch::refusal_data()
{
    QTest::addColumn<CostSearchFilter>("filter");
    QTest::addColumn<int>("codeno");
    QTest::addColumn<QString>("message");
    CostSearchFilter id;
    id.code = QStringLiteral("12a");
    QTest::newRow("letters in the number box") << id << 0 << QStringLiteral("調書IDは数字で入力してください。");
    // The same text "12a" passes with codeno 1, because the box then holds a code and not a
    // number.
    QTest::newRow("letters are a code with codeno 1") << id << 1 << QString();
    QTest::newRow("price that is no number") << priced(PriceCompare::AtLeast, QStringLiteral("1-2")) << 0
                                             << QStringLiteral("販売価格は数値で入力してください。");
    // A decimal point without digits is not a number, and the second box is checked as well as the
    // first.
    QTest::newRow("second price that is no number") << priced(PriceCompare::Between, QStringLiteral("1"), QStringLiteral("."))
                                                    << 0 << QStringLiteral("販売価格は数値で入力してください。");
    // This agrees with statement_data, where empty price boxes have a meaning of their own and are
    // not errors.
    QTest::newRow("empty prices are fine") << priced(PriceCompare::Between, QString()) << 0 << QString();
}

void tst_CostSearch::refusal()
{
    QFETCH(CostSearchFilter, filter);
    QFETCH(int, codeno);
    QFETCH(QString, message);
    QCOMPARE(CostSearchRefusal(filter, codeno), message);
}

void tst_CostSearch::runs_data()
{
    // The engines are added to this test only; the other two need no database and run once.
    AddEngineRows();
}

void tst_CostSearch::runs()
{
    QFETCH(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    // CostNo is not given, so the database numbers the sheets itself.
    const auto add = [&db](const QString &name, qint64 yen) {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, Price) VALUES (?, '01', ?)"));
        q.bind(0, name).bind(1, Currency::fromYen(yen)).exec();
    };
    add(QStringLiteral("O'Neil風"), 300);
    add(QStringLiteral("100%ジュース"), 800);
    add(QStringLiteral("ハンバーグ"), 5000);
    // Runs a filter as the list would and returns the names found, in result order. The parameters
    // are bound by position and unconverted, since CostSearchSql has already prepared them. Column
    // 1 is the second column of CostListColumns, the sheet's name.
    const auto names = [&db](const CostSearchFilter &f) {
        const CostSearchStatement s = CostSearchSql(f, 0);
        DbQuery q(db, s.sql);
        for (int i = 0; i < s.params.size(); ++i)
            q.sqlQuery().bindValue(i, s.params[i]);
        q.exec();
        QStringList out;
        while (q.next())
            out << q.text(1);
        return out;
    };
    CostSearchFilter quote;
    quote.name = QStringLiteral("'");
    QStringList found;
    MT_TRY(found = names(quote));
    QCOMPARE(found, QStringList{QStringLiteral("O'Neil風")});
    CostSearchFilter percent;
    // As a LIKE wildcard, % would match all three names. Finding just one shows that it is taken
    // literally.
    percent.name = QStringLiteral("%");
    MT_TRY(found = names(percent));
    QCOMPARE(found, QStringList{QStringLiteral("100%ジュース")});
    // Without an upper bound both 800 and 5000 are found; only the sheet at 300 falls out.
    MT_TRY(found = names(priced(PriceCompare::Between, QStringLiteral("500"))));
    QCOMPARE(found, (QStringList{QStringLiteral("100%ジュース"), QStringLiteral("ハンバーグ")}));
    // The limit of 1000 removes the sheet at 5000 and leaves those at 300 and 800, in that order.
    CostSearchFilter sorted = priced(PriceCompare::AtMost, QStringLiteral("1000"));
    sorted.sort = 5;
    MT_TRY(found = names(sorted));
    QCOMPARE(found, (QStringList{QStringLiteral("O'Neil風"), QStringLiteral("100%ジュース")}));
}

QTEST_GUILESS_MAIN(tst_CostSearch)
#include "tst_costsearch.moc"
