// The Japanese order of the register lists, their choices and list reports, on SQLite and
// PostgreSQL: codes and names of kana, kanji, half-width and full-width characters come out in one
// fixed order, whichever list shows them. The orders below are the ones the program has always
// given; a list that sorts by the bytes of a text, or by the engine's default collation, fails.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "masters/CodeRegister.h"
#include "masters/CostPick.h"
#include "masters/Customer.h"
#include "masters/Food.h"
#include "masters/Goods.h"
#include "masters/Supplier.h"
#include "print/PrintSettings.h"

#include <functional>

class tst_JapaneseOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void codeLists_data();
    void codeLists();
    void nameLists_data();
    void nameLists();
};

namespace {

// Codes of at most four code page 932 bytes (the shortest code column), in the order every list
// shows them: a digit or letter beside its full-width and other-case forms, digits before
// letters, kana with their voiced forms after them, kanji last.
const QStringList Codes = {
    QStringLiteral("1"), QStringLiteral("１"), QStringLiteral("10"), QStringLiteral("2"),
    QStringLiteral("a"), QStringLiteral("Ａ"), QStringLiteral("b"), QStringLiteral("B"),
    QStringLiteral("あ"), QStringLiteral("カ"), QStringLiteral("ｶ"), QStringLiteral("が"),
    QStringLiteral("ｶﾞ"), QStringLiteral("亜"),
};

// Names as users type them: the same name in hiragana, katakana of both widths, romaji of both
// widths and kanji.
const QStringList Names = {
    QStringLiteral("tanaka"), QStringLiteral("Tanaka"), QStringLiteral("Ｔａｎａｋａ"),
    QStringLiteral("すずき"), QStringLiteral("ｽｽﾞｷ"), QStringLiteral("だいこん"),
    QStringLiteral("たなか商店"), QStringLiteral("タナカ商店"), QStringLiteral("ﾀﾅｶ商店"),
    QStringLiteral("大根"), QStringLiteral("田中商店"), QStringLiteral("鈴木"),
};

// The texts in an order of their own (neither sorted nor reversed), so that the rows' numbers say
// nothing of the order the lists must show.
QStringList shuffled(const QStringList &texts)
{
    QStringList out;
    for (qsizetype i = 0; i < texts.size(); i += 2)
        out.prepend(texts[i]);
    for (qsizetype i = 1; i < texts.size(); i += 2)
        out.append(texts[i]);
    return out;
}

void insertRows(Db &db, const QString &sql, const QStringList &values)
{
    DbQuery q(db, sql);
    for (const QString &v : values) {
        const int marks = int(sql.count(u'?'));
        for (int i = 0; i < marks; ++i)
            q.bind(i, v);
        q.exec();
    }
}

// One of each register keyed or named by every text, stored in the shuffled order.
void fill(Db &db, const QStringList &codes, const QStringList &names)
{
    DbTransaction tx(db);
    db.exec(QStringLiteral("DELETE FROM PricUnit"));
    insertRows(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO ClsFoods1 (Code, ClsName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO Storage (Code, StorageName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES (?, ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO PricUnit (Tani) VALUES (?)"), codes);
    // The foods: one coded by each code, one named by each name.
    insertRows(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName) VALUES (?, 'x' || ?)"), codes);
    insertRows(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName) VALUES (?)"), names);
    {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostNo, BunruiNo, CostName) VALUES (?, ?, ?)"));
        int costNo = 1;
        for (const QString &c : codes)
            q.bind(0, costNo++).bind(1, c).bind(2, c).exec();
    }
    tx.commit();
}

QStringList codesOf(const std::vector<CodeChoice> &choices)
{
    QStringList out;
    for (const CodeChoice &c : choices)
        out << c.code;
    return out;
}

// The first column of a statement's rows, less the foods' name prefix.
QStringList column(Db &db, const QString &sql, const QVariantList &params, const QString &name)
{
    DbQuery q(db, sql);
    for (int i = 0; i < params.size(); ++i)
        q.sqlQuery().bindValue(i, params[i]);
    q.exec();
    const int at = q.columnIndex(name);
    QStringList out;
    while (q.next())
        out << q.text(at);
    return out;
}

using ListReader = std::function<QStringList(Db &)>;

} // namespace

Q_DECLARE_METATYPE(ListReader)

void tst_JapaneseOrder::codeLists_data()
{
    QTest::addColumn<ListReader>("read");
    QTest::newRow("customer list") << ListReader([](Db &db) {
        return column(db, CustomerListSql(), {}, QStringLiteral("CustomerNo"));
    });
    QTest::newRow("supplier list") << ListReader([](Db &db) {
        return column(db, SupplierListSql(), {}, QStringLiteral("SupplierNo"));
    });
    QTest::newRow("supplier choices") << ListReader([](Db &db) {
        QStringList out;
        for (const SupplierChoice &s : ReadSupplierChoices(db))
            out << s.SupplierNo;
        return out;
    });
    QTest::newRow("customer classes") << ListReader([](Db &db) { return codesOf(ReadCustomerClasses(db)); });
    QTest::newRow("food classes") << ListReader([](Db &db) { return codesOf(ReadFoodClasses1(db)); });
    QTest::newRow("storage places") << ListReader([](Db &db) { return codesOf(ReadStoragePlaces(db)); });
    QTest::newRow("code register") << ListReader([](Db &db) {
        CodeRegister r(db, *FindCodeMember(QStringLiteral("TfmClsCustom")));
        r.read();
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.row(i).key;
        return out;
    });
    QTest::newRow("code list report") << ListReader([](Db &db) {
        TPrevX canvas;
        if (!PrintCodeList(db, *FindCodeMember(QStringLiteral("TfmClsCustom")), canvas, PrintSettings{}, QDate(2024, 6, 3)))
            return QStringList();
        // Each line prints the code, then the name (here the same text).
        QStringList out;
        for (int p = 0; p < canvas.PageCount(); ++p)
            for (const QString &text : PageTexts(canvas.Page(p)))
                if (Codes.contains(text.trimmed()) && (out.isEmpty() || out.last() != text.trimmed()))
                    out << text.trimmed();
        return out;
    });
    QTest::newRow("unit words") << ListReader([](Db &db) { return FillUnitNames(db).value_or(QStringList()); });
    QTest::newRow("food list by code") << ListReader([](Db &db) {
        FoodListView view;
        view.order = FoodListOrder::ByCode;
        view.codeno = 1;
        const FoodListStatement s = FoodListQuery(view);
        QStringList out = column(db, s.sql, s.params, QStringLiteral("FoodsNo"));
        out.removeAll(QString());
        return out;
    });
    QTest::newRow("goods list by class") << ListReader([](Db &db) {
        QStringList out;
        for (const GoodsListRow &g : ReadGoodsList(db, GoodsOrder::ByClass, GoodsFilter::All, QString(), FoundInfoRow{}))
            out << g.BunruiName;
        return out;
    });
}

void tst_JapaneseOrder::codeLists()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(ListReader, read);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fill(t.db(), shuffled(Codes), {}));
    QStringList got;
    MT_TRY(got = read(t.db()));
    QCOMPARE(got, Codes);
}

void tst_JapaneseOrder::nameLists_data()
{
    QTest::addColumn<ListReader>("read");
    QTest::newRow("food list by name") << ListReader([](Db &db) {
        FoodListView view;
        view.order = FoodListOrder::ByName;
        const FoodListStatement s = FoodListQuery(view);
        QStringList out = column(db, s.sql, s.params, QStringLiteral("FoodsName"));
        return out.filter(QRegularExpression(QStringLiteral("^[^x]")));
    });
    QTest::newRow("food pick by name") << ListReader([](Db &db) {
        QStringList out;
        for (const PickedFood &f : LoadPickedFoods(db, FoodPickStatement(CostPickFilter{}, 0, 0)))
            if (!f.FoodsName.startsWith(u'x'))
                out << f.FoodsName;
        return out;
    });
}

void tst_JapaneseOrder::nameLists()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(ListReader, read);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(fill(t.db(), {}, shuffled(Names)));
    QStringList got;
    MT_TRY(got = read(t.db()));
    QCOMPARE(got, Names);
}

QTEST_MAIN(tst_JapaneseOrder)
#include "tst_japaneseorder.moc"
