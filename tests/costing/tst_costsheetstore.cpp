// Cost sheets saved, loaded and deleted on both engines: one transaction each, texts checked
// against their columns, recipes that would contain themselves refused, the delete guards, and a
// sheet that another seat saved meanwhile never overwritten.
#include "TestDatabase.h"

#include "costing/CostSheetStore.h"
#include "costing/CostStructure.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/Food.h"

namespace {

// For literals in the tests only: a text that does not parse would be dereferenced as an empty
// optional.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// Shorter than a full line: unit, note and amount stay empty. The quantity remains a text, so
// "1/3" can be passed as a user would type it.
CostLine line(int itemNo, int clsid, int foodsId, const char *number, const char *price)
{
    CostLine l;
    l.ItemNo = itemNo;
    l.clsid = clsid;
    l.FoodsID = foodsId;
    l.NumberStr = QString::fromLatin1(number);
    l.Price = yen(price);
    l.Yield = 100;
    return l;
}

// Name and menu class are filled because a save without either is refused. CostNo is not set, so
// the first save makes a new sheet and writes its number into the record.
CostSheetRecord sheet(const QString &name, std::vector<CostLine> lines = {})
{
    CostSheetRecord r;
    r.sheet.CostName = name;
    r.sheet.BunruiNo = QStringLiteral("01");
    r.sheet.TourokuDate = QDate(2024, 5, 1);
    r.sheet.Taxation = QStringLiteral("課税");
    r.lines = std::move(lines);
    return r;
}

// Foods in the register under the given numbers, for the lines that name them.
void registerFoods(Db &db, const QList<int> &ids)
{
    // The tests choose the IDs, so their lines can name foods by fixed numbers. Without these rows
    // the save would refuse a new line for naming an item that is not registered.
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (ID, FoodsName, Unit, Number, Yield) VALUES (?, ?, 'g', 1, 100)"));
    for (int id : ids) {
        q.bind(0, id).bind(1, QStringLiteral("材料%1").arg(id));
        q.exec();
    }
}

// A sheet without lines in the register under the given number, for a line that names it as a
// component.
void registerSheet(Db &db, int costNo)
{
    // Inserted directly, since SaveCostSheet would give out a number of its own.
    DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, BunruiNo) VALUES (?, ?, '01')"))
        .bind(0, costNo)
        .bind(1, QStringLiteral("調書%1").arg(costNo))
        .exec();
}

// Saves a new sheet and gives its number.
int saved(Db &db, CostSheetRecord r)
{
    // Takes the record by value, so the caller gets only the number and loads the sheet again when
    // it needs the current LastDate. A failed save is just logged here; it shows in the caller
    // through the number or through later checks.
    const SheetSaveResult result = SaveCostSheet(db, r, true);
    if (result.status != SheetSaveResult::Status::Saved)
        qWarning() << result.message;
    return r.sheet.CostNo;
}

// Gives row, clsid and item of each line, for instance "5:2:40" for row 5 using sheet 40. The
// texts stay in the order of the record, so comparing them checks the order too.
QStringList lineKeys(const CostSheetRecord &r)
{
    QStringList keys;
    for (const CostLine &l : r.lines)
        keys << QStringLiteral("%1:%2:%3").arg(l.ItemNo).arg(l.clsid).arg(l.FoodsID);
    return keys;
}

} // namespace

// Exercises the store against a fresh database per test and judges it by what is left behind. The
// usual path is to register foods, save sheets through the helpers above, load a record, change it
// and save or delete it again. Where a call has to be refused, DumpDatabase is taken before and
// after and must be equal, which catches partial writes in whatever table. LastDate links load and
// save: it travels in the record, and a stale one makes the save or delete throw.
class tst_CostSheetStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void roundTrip();
    void refusedInput_data();
    void refusedInput();
    void componentThatHoldsTheSheet_data();
    void componentThatHoldsTheSheet();
    void sheetUsedByOthersAsks();
    void failedSaveLeavesEverything();
    void secondSeatIsRefused();
    void deleteGuards_data();
    void deleteGuards();
    void deleteSheetAndLines();
    void structureTreeWithNames();
    void itemDeletedBeforeTheSave_data();
    void itemDeletedBeforeTheSave();
};

void tst_CostSheetStore::roundTrip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {7, 8, 9});
    registerSheet(t.db(), 40);
    // Row 3 has no item (id 0) and is dropped by the save, while the others keep their row
    // numbers: 1, 2 and 5 remain, with no renumbering.
    CostSheetRecord r = sheet(QStringLiteral("ハンバーグ"),
                              {line(1, 1, 7, "1/3", "300"), line(2, 1, 8, "200", "1.25"), line(3, 2, 0, "1", "5"),
                               line(5, 2, 40, "0.5", "120.5")});
    r.lines[0].Unit = QStringLiteral("ｇ");
    r.lines[0].Note = QStringLiteral("みじん切り");
    // Index 3 is row 5 here, before the save drops the empty row. Four decimals, as in Ingr3
    // below, show that the fraction survives both engines.
    r.lines[3].Ingr8 = yen("12.3456");
    // A portioned sheet without a number of portions is stored with 1, and the save writes that 1
    // back into the record.
    r.sheet.SauceCk = true; // portions left empty
    r.sheet.Tani = QStringLiteral("人前");
    r.sheet.LossRate = 12.5;
    r.sheet.Price = yen("1080");
    r.sheet.TaxFlg = true;
    r.sheet.Resipi = QStringLiteral("よく混ぜる。\n焼く。");
    // The length is given because of the zero byte in the middle; without it the array would end
    // after three bytes. It also shows that the column takes binary data whole.
    r.sheet.Jpg = QByteArray("\xff\xd8\xff\x00jpeg", 8);
    r.sheet.Ingr3 = yen("0.0001");
    r.sheet.FreeInt = 3;
    // The record is changed by the save: number, portions, LastDate and the remaining lines are
    // all filled in and checked next, before anything is loaded.
    QCOMPARE(SaveCostSheet(t.db(), r).status, SheetSaveResult::Status::Saved);
    QVERIFY(r.sheet.CostNo > 0);
    QCOMPARE(r.sheet.Sauce, std::optional<double>(1.0));
    QVERIFY(r.sheet.LastDate.isValid());
    QCOMPARE(lineKeys(r), (QStringList{"1:1:7", "2:1:8", "5:2:40"}));

    const std::optional<CostSheetRecord> back = LoadCostSheet(t.db(), r.sheet.CostNo);
    QVERIFY(back);
    QCOMPARE(lineKeys(*back), (QStringList{"1:1:7", "2:1:8", "5:2:40"}));
    QVERIFY(back->lines == r.lines);
    const CostSheet &s = back->sheet;
    QCOMPARE(s.CostName, QStringLiteral("ハンバーグ"));
    QCOMPARE(s.TourokuDate, QDate(2024, 5, 1));
    QCOMPARE(s.Sauce, std::optional<double>(1.0));
    QCOMPARE(s.LossRate, 12.5);
    QCOMPARE(s.Price.toString(), QStringLiteral("1080"));
    QVERIFY(s.TaxFlg && s.SauceCk);
    QCOMPARE(s.Resipi, r.sheet.Resipi);
    QCOMPARE(s.Jpg, r.sheet.Jpg);
    QCOMPARE(s.Ingr3.toString(), QStringLiteral("0.0001"));
    QCOMPARE(s.FreeInt, 3);
    // The stamp handed back by the save must equal the stored one exactly, on both engines. If it
    // lost precision on the way, the next save of the same record would be taken for a change by
    // another seat.
    QCOMPARE(s.LastDate, r.sheet.LastDate);

    // Saved again with lines on other rows: the old lines go.
    CostSheetRecord again = *back;
    // The copy carries number and stamp, so this save changes the existing sheet. Its one line is
    // on a row not used before, so old rows left behind would show up in the keys.
    again.lines = {line(4, 1, 9, "2", "10")};
    // Without the portioned mark an empty number of portions stays empty and is not turned into 1.
    again.sheet.Sauce.reset();
    again.sheet.SauceCk = false;
    QCOMPARE(SaveCostSheet(t.db(), again).status, SheetSaveResult::Status::Saved);
    const std::optional<CostSheetRecord> third = LoadCostSheet(t.db(), r.sheet.CostNo);
    QCOMPARE(lineKeys(*third), QStringList{"4:1:9"});
    QCOMPARE(third->sheet.Sauce, std::optional<double>());
    QVERIFY(!LoadCostSheet(t.db(), r.sheet.CostNo + 1));
}

// The last column lists pieces the message must contain, not its whole wording: the row, the name
// of the field and its limit or the offending character.
void tst_CostSheetStore::refusedInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected"); // pieces of the message
    // Blanks alone count as no name.
    QTest::newRow("no name") << "CostName" << "  " << QStringList{"商品名が必要です。"};
    QTest::newRow("no menu class") << "BunruiNo" << "" << QStringList{"商品分類（メニュー）が必要です。"};
    // The limit counts bytes of code page 932 and not characters: 41 characters of two bytes make
    // 82 against 80. In the same way the four wide letters of the unit below make 8 against 6.
    QTest::newRow("name too long") << "CostName" << QString(41, u'あ') << QStringList{"商品名", "80"};
    QTest::newRow("name not in code page 932") << "CostName" << "カレー🍛" << QStringList{"商品名", "🍛"};
    QTest::newRow("unit of row 3 too long") << "Unit" << "ｋｇｋｇ" << QStringList{"3 行目", "単位", "6"};
    QTest::newRow("quantity of row 3 too long") << "NumberStr" << "12345678901" << QStringList{"3 行目", "数量", "10"};
    QTest::newRow("portioned with 0 portions") << "Sauce" << "0" << QStringList{"仕上容量には0より大きい数値を入力して下さい。"};
    QTest::newRow("portioned with -2 portions") << "Sauce" << "-2" << QStringList{"仕上容量には0より大きい数値を入力して下さい。"};
    // The NUL is added as a QChar, since inside a literal it could end the text early.
    QTest::newRow("NUL in the remark of row 3") << "Note" << QStringLiteral("a") + QChar(0) + "b"
                                                << QStringList{"3 行目", "備考", "NUL"};
}

void tst_CostSheetStore::refusedInput()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {7, 8});
    // The rows are 1 and 3 on purpose: the changed line has index 1 but must be reported as row 3,
    // so an index used in place of the row number would be noticed.
    CostSheetRecord stored = sheet(QStringLiteral("ソース"), {line(1, 1, 7, "1", "10"), line(3, 1, 8, "2", "10")});
    QCOMPARE(SaveCostSheet(t.db(), stored).status, SheetSaveResult::Status::Saved);
    const QStringList before = DumpDatabase(t.db());

    // Each input is tried as a change of the stored sheet and as a new one. One dump serves both
    // rounds, as neither may write anything.
    for (bool asNew : {false, true}) {
        CostSheetRecord r = stored;
        if (asNew)
            r.sheet.CostNo = 0;
        if (field == u"CostName")
            r.sheet.CostName = value;
        else if (field == u"BunruiNo")
            r.sheet.BunruiNo = value;
        else if (field == u"Sauce") {
            // The mark is set together with the number, because the number of portions has to be
            // above 0 for a portioned sheet.
            r.sheet.SauceCk = true;
            r.sheet.Sauce = value.toDouble();
        } else if (field == u"Unit")
            r.lines[1].Unit = value;
        else if (field == u"NumberStr")
            r.lines[1].NumberStr = value;
        else
            r.lines[1].Note = value;
        const SheetSaveResult result = SaveCostSheet(t.db(), r, true);
        QCOMPARE(result.status, SheetSaveResult::Status::Refused);
        for (const QString &piece : expected)
            QVERIFY2(result.message.contains(piece), qPrintable(result.message));
        // A refused new sheet keeps 0, so the record does not point to a sheet that was never
        // stored.
        QCOMPARE(r.sheet.CostNo, asNew ? 0 : stored.sheet.CostNo);
        QCOMPARE(DumpDatabase(t.db()), before);
    }
}

// Sheets A, B and C: A uses B, B uses C.
void tst_CostSheetStore::componentThatHoldsTheSheet_data()
{
    QTest::addColumn<int>("sheet");     // 0 A, 1 B, 2 C
    QTest::addColumn<int>("component"); // the sheet given a line using it
    QTest::addColumn<QList<int>>("chain"); // by sheet index; empty: saved
    // Sheet B gets a line using A, which already uses B. The expected chain starts and ends with
    // the sheet being saved: B, A, B.
    QTest::newRow("A→B→A") << 1 << 0 << QList<int>{1, 0, 1};
    QTest::newRow("itself") << 0 << 0 << QList<int>{0, 0};
    // C gets a line using A. The way back runs over two stored levels: C, A, B, C.
    QTest::newRow("three deep") << 2 << 0 << QList<int>{2, 0, 1, 2};
    // Index 3 is D, which uses no other sheet. C may therefore use it, and the empty chain stands
    // for a save that succeeds.
    QTest::newRow("beside, no cycle") << 2 << 2 + 1 << QList<int>{};
}

void tst_CostSheetStore::componentThatHoldsTheSheet()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, sheet);
    QFETCH(int, component);
    QFETCH(QList<int>, chain);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5});
    QList<int> no;
    no << 0 << 0 << 0 << 0;
    // Saved from the bottom up, since each line needs the number of the sheet it uses. The leading
    // :: is needed because the local int named sheet hides the function.
    no[3] = saved(t.db(), ::sheet(QStringLiteral("D"), {line(1, 1, 5, "1", "1")}));
    no[2] = saved(t.db(), ::sheet(QStringLiteral("C"), {line(1, 1, 5, "1", "1")}));
    no[1] = saved(t.db(), ::sheet(QStringLiteral("B"), {line(1, 2, no[2], "1", "1")}));
    // A uses B with clsid 3, whereas B uses C with clsid 2. Both kinds have to count as
    // components, or the cycles running through A would go unnoticed.
    no[0] = saved(t.db(), ::sheet(QStringLiteral("A"), {line(1, 3, no[1], "1", "1")}));
    const QStringList before = DumpDatabase(t.db());

    CostSheetRecord r = *LoadCostSheet(t.db(), no[sheet]);
    r.lines.push_back(line(9, 2, no[component], "1", "1"));
    const SheetSaveResult result = SaveCostSheet(t.db(), r, true);
    if (chain.isEmpty()) {
        QCOMPARE(result.status, SheetSaveResult::Status::Saved);
        return;
    }
    // The message shows real sheet numbers. Were D, C, B and A stored as 1 to 4, the row "three
    // deep" would read 2 → 4 → 3 → 2.
    QStringList ids;
    for (int i : chain)
        ids << QString::number(no[i]);
    QCOMPARE(result.status, SheetSaveResult::Status::Refused);
    QCOMPARE(result.message, QStringLiteral("原価台帳の構成が循環しています（ID= %1）。構成を修正してください。")
                                 .arg(ids.join(QStringLiteral(" → "))));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_CostSheetStore::sheetUsedByOthersAsks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5});
    const int sauce = saved(t.db(), sheet(QStringLiteral("ソース"), {line(1, 1, 5, "1", "1")}));
    saved(t.db(), sheet(QStringLiteral("料理"), {line(1, 2, sauce, "1", "1")}));
    // A food line that happens to carry the number is no use.
    registerFoods(t.db(), {sauce + 10});
    saved(t.db(), sheet(QStringLiteral("別"), {line(1, 1, sauce + 10, "1", "1")}));
    CostSheetRecord r = *LoadCostSheet(t.db(), sauce);
    r.sheet.CostName = QStringLiteral("トマトソース");
    const QStringList before = DumpDatabase(t.db());
    // Without the third argument the save stops at the question and writes nothing. The same
    // record can then be saved with true, as its stamp still matches.
    const SheetSaveResult ask = SaveCostSheet(t.db(), r);
    QCOMPARE(ask.status, SheetSaveResult::Status::Ask);
    QCOMPARE(ask.message, QStringLiteral("他の調書で使用しています。よろしいですか。"));
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(SaveCostSheet(t.db(), r, true).status, SheetSaveResult::Status::Saved);
    QCOMPARE(LoadCostSheet(t.db(), sauce)->sheet.CostName, QStringLiteral("トマトソース"));
}

// The engine refuses the second line after the old lines were deleted and the header written: all
// of it is rolled back.
void tst_CostSheetStore::failedSaveLeavesEverything()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5, 6});
    CostSheetRecord r = sheet(QStringLiteral("ソース"), {line(1, 1, 5, "1", "1"), line(2, 1, 6, "2", "1")});
    QCOMPARE(SaveCostSheet(t.db(), r).status, SheetSaveResult::Status::Saved);
    // Both triggers refuse just row 7. PostgreSQL needs a function for it, and RETURN NEW there
    // lets the other rows pass; returning NULL would silently skip them.
    if (t->isSqlite()) {
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CostDetl WHEN NEW.ItemNo = 7 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        t->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                               "IF NEW.ItemNo = 7 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CostDetl FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    // Taken after the trigger is in place, so that only the failed save lies between the two
    // dumps.
    const QStringList before = DumpDatabase(t.db());
    CostSheetRecord changed = r;
    changed.sheet.CostName = QStringLiteral("新しい名前");
    // Row 3 goes in before row 7 is refused, so there is already a new line to undo besides the
    // header and the deleted old lines.
    changed.lines = {line(3, 1, 5, "9", "1"), line(7, 1, 6, "9", "1")};
    QVERIFY_THROWS_EXCEPTION(DbError, SaveCostSheet(t.db(), changed));
    QCOMPARE(DumpDatabase(t.db()), before);
    // The caller's record keeps its old stamp too. With a new one it would no longer match the
    // stored sheet, and saving again would be refused as changed by another.
    QCOMPARE(changed.sheet.LastDate, r.sheet.LastDate);
    QVERIFY(!t->inTransaction());
}

void tst_CostSheetStore::secondSeatIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5});
    const int costNo = saved(t.db(), sheet(QStringLiteral("ソース"), {line(1, 1, 5, "1", "1")}));
    std::unique_ptr<Db> other = t.connect();
    // Both seats load before either saves, so they hold the same stamp. The first save moves it,
    // and the other record is out of date from then on.
    CostSheetRecord mine = *LoadCostSheet(t.db(), costNo);
    CostSheetRecord theirs = *LoadCostSheet(*other, costNo);
    theirs.sheet.CostName = QStringLiteral("他の席");
    QCOMPARE(SaveCostSheet(*other, theirs).status, SheetSaveResult::Status::Saved);
    mine.sheet.CostName = QStringLiteral("この席");
    // An emptied list makes an overwrite visible: if any of this save got through, the line
    // counted below would be gone.
    mine.lines.clear();
    // Caught by hand because the kind of the error matters as well; a DbError of another kind
    // would not prove that the stamp was compared.
    try {
        SaveCostSheet(t.db(), mine);
        QFAIL("the second seat overwrote the first");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    const CostSheetRecord now = *LoadCostSheet(t.db(), costNo);
    QCOMPARE(now.sheet.CostName, QStringLiteral("他の席"));
    QCOMPARE(now.lines.size(), std::size_t(1));
    // Deleting what another seat changed is refused too.
    QVERIFY_THROWS_EXCEPTION(DbError, DeleteCostSheet(t.db(), costNo, mine.sheet.LastDate));
    QVERIFY(LoadCostSheet(t.db(), costNo));
}

// Sales lines and forecasts give the same message, while use in another sheet has its own.
void tst_CostSheetStore::deleteGuards_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("expected");
    QTest::newRow("component of another sheet") << "component" << "原価調書で使用しているため削除できません。";
    QTest::newRow("sales line") << "sales" << "伝票で使用しているため削除できません。";
    QTest::newRow("sales forecast") << "forecast" << "伝票で使用しているため削除できません。";
}

void tst_CostSheetStore::deleteGuards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, use);
    QFETCH(QString, expected);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5});
    const int costNo = saved(t.db(), sheet(QStringLiteral("ソース"), {line(1, 1, 5, "1", "1")}));
    // Each use is set up in its own table: a line of another sheet goes through the store, the
    // sales line and the forecast are inserted directly.
    if (use == u"component")
        saved(t.db(), sheet(QStringLiteral("料理"), {line(1, 2, costNo, "1", "1")}));
    else if (use == u"sales")
        DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo) VALUES (1, 1, ?)")).bind(0, costNo).exec();
    else
        DbQuery(t.db(), QStringLiteral("INSERT INTO Predicti (Date, GoodsNo, CostNo, Number) VALUES (?, 1, ?, 3)"))
            .bind(0, QDate(2024, 5, 1))
            .bind(1, costNo)
            .exec();
    const QStringList before = DumpDatabase(t.db());
    // The question alone and the delete itself must give the same text, so a caller that skips the
    // first is still held back. The stamp is loaded fresh, so the refusal comes from the use and
    // not from an outdated record.
    QCOMPARE(CostSheetDeleteRefusal(t.db(), costNo), expected);
    QCOMPARE(DeleteCostSheet(t.db(), costNo, LoadCostSheet(t.db(), costNo)->sheet.LastDate), expected);
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_CostSheetStore::deleteSheetAndLines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    registerFoods(t.db(), {5, 6});
    const int keep = saved(t.db(), sheet(QStringLiteral("残す"), {line(1, 1, 5, "1", "1")}));
    const int gone = saved(t.db(), sheet(QStringLiteral("消す"), {line(1, 1, 5, "1", "1"), line(2, 1, 6, "1", "1")}));
    // An empty text means that nothing stands against the delete, or, from DeleteCostSheet, that
    // it was done.
    QCOMPARE(CostSheetDeleteRefusal(t.db(), gone), QString());
    QCOMPARE(DeleteCostSheet(t.db(), gone, LoadCostSheet(t.db(), gone)->sheet.LastDate), QString());
    QVERIFY(!LoadCostSheet(t.db(), gone));
    // Counts over the whole table: the two lines of the deleted sheet are gone and the single line
    // of the kept one is left.
    QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CostDetl")).toInt(), 1);
    QVERIFY(LoadCostSheet(t.db(), keep));
}

void tst_CostSheetStore::structureTreeWithNames()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery(t.db(), QStringLiteral("INSERT INTO FoodsPri (ID, FoodsName) VALUES (5, 'トマト'), (6, '塩')")).exec();
    const int sauce = saved(t.db(), sheet(QStringLiteral("ソース"), {line(1, 1, 5, "1", "1"), line(2, 1, 6, "1", "1")}));
    const int dish = saved(t.db(), sheet(QStringLiteral("料理"), {line(1, 2, sauce, "1", "1"), line(2, 1, 6, "1", "1")}));
    QStringList shown;
    // Held in a std::function so that the lambda can call itself. Each level is indented by two
    // blanks, which makes depth and order visible in a flat list.
    const std::function<void(const StructureNode &, int)> print = [&](const StructureNode &node, int depth) {
        shown << QString(depth * 2, u' ') + node.name;
        for (const StructureNode &child : node.children)
            print(child, depth + 1);
    };
    print(LoadStructureTree(t.db(), dish), 0);
    // Salt appears twice, once below the sauce and once as a line of the dish itself; the tree
    // repeats an item wherever it is used.
    QCOMPARE(shown, (QStringList{"料理", "  ソース", "    トマト", "    塩", "  塩"}));
}

// A food or a component sheet deleted by another seat while this one edits a sheet that names it:
// the save is refused naming the line, nothing stored; a line the stored sheet already held is kept.
void tst_CostSheetStore::itemDeletedBeforeTheSave_data()
{
    QTest::addColumn<bool>("component");
    QTest::addColumn<QString>("message");
    QTest::newRow("food") << false << QStringLiteral("2行目の材料は登録されていません。別のユーザーによって削除された可能性があります。");
    QTest::newRow("component sheet") << true
                                     << QStringLiteral("2行目の原価調書は登録されていません。別のユーザーによって削除された可能性があります。");
}

void tst_CostSheetStore::itemDeletedBeforeTheSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, component);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    // The database gives out the IDs here and RETURNING hands them back. The query is finished
    // after each read, before it is bound and run again.
    DbQuery food(t.db(), QStringLiteral("INSERT INTO FoodsPri (FoodsName, Unit, Number, Yield) VALUES (?, 'g', 1, 100) RETURNING ID"));
    food.bind(0, QStringLiteral("玉ねぎ"));
    QVERIFY(food.first());
    const int onion = food.integer(0);
    food.finish();
    food.bind(0, QStringLiteral("人参"));
    QVERIFY(food.first());
    const int carrot = food.integer(0);
    food.finish();
    const int sauce = saved(t.db(), sheet(QStringLiteral("ソース"), {line(1, 1, onion, "1", "1")}));
    const int kept = saved(t.db(), sheet(QStringLiteral("付け合わせ"), {line(1, 1, onion, "1", "1")}));
    // The saved helper only logs a failure, and the checks further down would mean little without
    // these two sheets.
    QVERIFY(sauce > 0 && kept > 0);

    const int part = component ? saved(t.db(), sheet(QStringLiteral("だし"))) : carrot;
    QVERIFY(part > 0);
    CostSheetRecord edited = *LoadCostSheet(t.db(), sauce);
    // Added to the loaded record only, not stored yet. That is why the other seat can still delete
    // the item: no stored sheet uses it.
    edited.lines.push_back(line(2, component ? 2 : 1, part, "1", "1"));

    // The other seat's delete ends before this save begins.
    std::unique_ptr<Db> seat = t.connect();
    // Uses the regular deletes on a second connection, and each must succeed, or the save below
    // would be refused for no reason or not at all.
    if (component) {
        const CostSheetRecord other = *LoadCostSheet(*seat, part);
        QCOMPARE(DeleteCostSheet(*seat, part, other.sheet.LastDate), QString());
    } else {
        QCOMPARE(DeleteFood(*seat, *LoadFood(*seat, carrot)), DeleteResult::Deleted);
    }
    const QStringList before = DumpDatabase(t.db());
    // Kept to show that a refused save leaves the caller's record as it was, with its stamp and
    // both lines, so the user can remove the line and go on. It also serves as the source for the
    // new sheet below.
    const CostSheetRecord asEdited = edited;
    const SheetSaveResult result = SaveCostSheet(t.db(), edited, true);
    QCOMPARE(result.status, SheetSaveResult::Status::Refused);
    QCOMPARE(result.message, message);
    QCOMPARE(DumpDatabase(t.db()), before);
    QVERIFY(edited.sheet.LastDate == asEdited.sheet.LastDate && edited.lines == asEdited.lines);
    QVERIFY(!t->inTransaction());

    // Saved as a new sheet: refused the same way.
    CostSheetRecord copy = asEdited;
    // Number 0 makes the save treat the record as a new sheet, which must hit the same check and
    // keep the 0.
    copy.sheet.CostNo = 0;
    copy.sheet.CostName = QStringLiteral("ソース２");
    const SheetSaveResult asNew = SaveCostSheet(t.db(), copy, true);
    QCOMPARE(asNew.status, SheetSaveResult::Status::Refused);
    QCOMPARE(asNew.message, message);
    QCOMPARE(copy.sheet.CostNo, 0);
    QCOMPARE(DumpDatabase(t.db()), before);

    // The food of a stored line went without this save (as a row of older data can): kept.
    DbQuery(t.db(), QStringLiteral("DELETE FROM FoodsPri WHERE ID = ?")).bind(0, onion).exec();
    CostSheetRecord again = *LoadCostSheet(t.db(), kept);
    again.sheet.CostName = QStringLiteral("付け合わせ２");
    QCOMPARE(SaveCostSheet(t.db(), again, true).status, SheetSaveResult::Status::Saved);
    QCOMPARE(LoadCostSheet(t.db(), kept)->sheet.CostName, QStringLiteral("付け合わせ２"));
}

// No GUI is needed, as the tests handle only data; the picture bytes are stored without being
// decoded.
QTEST_GUILESS_MAIN(tst_CostSheetStore)
#include "tst_costsheetstore.moc"
