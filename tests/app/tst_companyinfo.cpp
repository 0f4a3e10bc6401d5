// The company-information dialog: it shows the company row of a new database, writes every field
// it edits in one go, keeps its input when the database refuses, and fills addresses from postal
// codes. Every case runs on SQLite and PostgreSQL.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "data/CompanyInfo.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "app/ui/CompanyInfoDialog.h"
#include "app/ui/Registrations.h"
#include "data/DataModule.h"
#include "masters/ui/CodeRegisterWindow.h"
#include "widgets/ui/GradientButton.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

// Drives a TfmInfoCom dialog through its own widgets and compares what the boxes show with what
// the FoundInfo row holds afterwards. The usual path is to make a TestDatabase, build and show the
// dialog on it, set or type into boxes, click Btn_Post, then read columns back with rawColumn or
// ReadFoundInfo. Every test makes its own database, so the tests share no rows and can run in any
// order. Where a message is expected or ruled out, ScriptedMessages is created before the dialog,
// so that it is in place when Btn_Post or a leave handler raises one.
class tst_CompanyInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global data: Qt Test runs each test function once per engine row, and
    // once per engine for every local row of a _data function. Tests read the current one with
    // QFETCH_GLOBAL, not QFETCH.
    void initTestCase_data() { AddEngineRows(); }
    void loadsDefaultsOfANewDatabase();
    void savesEveryEditedField();
    void nullColumnsSaveWhatTheScreenShows();
    void registrationNumberTakesUpperCaseAndDigits_data();
    void registrationNumberTakesUpperCaseAndDigits();
    void postalCodeFillsTheAddress();
    void failedSaveKeepsTheInput_data();
    void failedSaveKeepsTheInput();
    void weatherPointsFollowTheRegion();
    void nutrientPickSetsTheUnit();
    void termBoxesGreyByDealKind();
    void enterMovesBetweenBoxes();
    void termDaysOutOfRangeAreRefused_data();
    void termDaysOutOfRangeAreRefused();
    void payMethodBoxShowsTheName();
    void payMethodButtonsOpenTheirRegister();
    void longTextsShowWholeAfterReopening();
};

namespace {

// Reads one column of the first row by RecordID, straight from the table, so a stored NULL stays
// visible as a null QVariant. With no row the result is an invalid QVariant, which also answers
// true to isNull(). The column name is joined into the SQL text, so pass only a plain column name,
// never a value.
QVariant rawColumn(Db &db, const QString &column)
{
    DbQuery q(db, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM FoundInfo ORDER BY RecordID LIMIT 1"));
    return q.first() ? q.value(0) : QVariant();
}

// Sends the text one character at a time as key events, so the box's handling of typed input runs,
// which setText would pass by. The character travels in the event's text, the key code being
// Key_unknown. The events go directly to the given widget, so it need not have the focus.
void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Grey here means that the box's background (Base) has the application's button colour. The test
// therefore tells grey from normal only while the application palette gives Base and Button
// different colours.
bool isGrey(QWidget *w)
{
    return w->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Button);
}

} // namespace

// Checks the dialog against an untouched new row, before anything is edited. Other tests lean on
// these defaults: the term day boxes start at 31, and grid row 7 starts empty.
void tst_CompanyInfo::loadsDefaultsOfANewDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TfmInfoCom dlg(t.db());
    dlg.show();
    QVERIFY(dlg.isModifiable());
    QVERIFY(dlg.Btn_Post->isEnabled());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("基本情報"));
    QCOMPARE(dlg.ComboBox8->currentText(), QStringLiteral("1月"));
    QCOMPARE(dlg.Bundleday_H->text(), QStringLiteral("31"));
    QCOMPARE(dlg.ComboBox7->currentText(), QStringLiteral("翌月"));
    QCOMPARE(dlg.Payday_H->text(), QStringLiteral("31"));
    QCOMPARE(dlg.Bundleday_S->text(), QStringLiteral("31"));
    QCOMPARE(dlg.Fix_2Date->currentText(), QStringLiteral("翌月"));
    QCOMPARE(dlg.Payday_S->text(), QStringLiteral("31"));
    QCOMPARE(dlg.ComboBox1->currentText(), QStringLiteral("現金販売"));
    QCOMPARE(dlg.ComboBox4->currentText(), QStringLiteral("現金仕入"));
    QCOMPARE(dlg.ComboBox2->currentText(), QStringLiteral("税込"));
    QCOMPARE(dlg.ComboBox3->currentText(), QStringLiteral("四捨五入"));
    QCOMPARE(dlg.ComboBox9->currentText(), QStringLiteral("第四種事業"));
    QCOMPARE(dlg.TaxDateTimePicker->date(), QDate(2019, 10, 1));
    // The first index is the nutrient's row and the second its column: 1 for the name, 2 for the
    // unit. Row n belongs to the columns An and Bn, so cell (7, 1) is saved as A7 and cell (7, 2)
    // as B7.
    QCOMPARE(dlg.StrGridEx1->cellText(1, 1), QStringLiteral("エネルギー"));
    QCOMPARE(dlg.StrGridEx1->cellText(1, 2), QStringLiteral("kcal"));
    QCOMPARE(dlg.StrGridEx1->cellText(6, 1), QStringLiteral("植物繊維"));
    QCOMPARE(dlg.StrGridEx1->cellText(6, 2), QStringLiteral("g"));
    QCOMPARE(dlg.StrGridEx1->cellText(7, 1), QString());
    QVERIFY(!dlg.StockFlg->isChecked());
    QCOMPARE(dlg.ComboBox10->count(), 50);
    // An index of -1 means that nothing is chosen. The region list has its 50 entries and the
    // payment list is filled as well, so the new row simply selects none of them.
    QCOMPARE(dlg.ComboBox10->currentIndex(), -1);
    QCOMPARE(dlg.Howtopay_H->currentIndex(), -1);
    QVERIFY(dlg.Howtopay_H->count() > 0);
    QCOMPARE(dlg.PageControl1->count(), 7);
}

// Gives the edited fields values that differ from one another where it can, saves once, and reads
// the row over a second connection. A box wired to the wrong column then shows up as a wrong
// value, for example 20 and 25 for the two closing days.
void tst_CompanyInfo::savesEveryEditedField()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Taken before the dialog exists, as the reference for the columns it must leave alone and for
    // the untouched nutrient row 2.
    const FoundInfoRow before = ReadFoundInfo(t.db());
    TfmInfoCom dlg(t.db());
    dlg.show();
    dlg.Edit1->setText(QStringLiteral("S01"));
    dlg.Edit2->setText(QStringLiteral("本店"));
    dlg.Companny->setText(QStringLiteral("株式会社メンサルト"));
    dlg.Person->setText(QStringLiteral("田中"));
    dlg.DBEdit41->setText(QStringLiteral("150-0001"));
    dlg.Address0->setText(QStringLiteral("東京都"));
    dlg.Address1->setText(QStringLiteral("渋谷区神宮前"));
    dlg.Address2->setText(QStringLiteral("ビル3F"));
    dlg.Tel->setText(QStringLiteral("03-1234-5678"));
    dlg.Fax->setText(QStringLiteral("03-1234-5679"));
    // The month list counts from 0 but the column counts from 1, so index 3 is saved as StartMonth
    // 4. The other lists saved by number store the index itself: index 7 of ComboBox7 becomes
    // Paymoon_H 7, which is shown as 締後.
    dlg.ComboBox8->setCurrentIndex(3);
    dlg.GenkaBeam1->setValue(2);
    dlg.GenkaBeam2->setValue(3);
    dlg.Beam1End->setCurrentIndex(1);
    dlg.ComboBox1->setCurrentIndex(2);
    dlg.Bundleday_H->setText(QStringLiteral("20"));
    dlg.ComboBox7->setCurrentIndex(7);
    dlg.Payday_H->setText(QStringLiteral("10"));
    dlg.Howtopay_H->setCurrentIndex(1);
    // The column holds the method's own number, which the list carries as item data, not the
    // position in the list. The number is kept here for the comparison after the save.
    const int salesMethod = dlg.Howtopay_H->currentData().toInt();
    dlg.ComboBox2->setCurrentIndex(1);
    dlg.ComboBox3->setCurrentIndex(2);
    dlg.ComboBox4->setCurrentIndex(1);
    dlg.Bundleday_S->setText(QStringLiteral("25"));
    dlg.Fix_2Date->setCurrentIndex(2);
    dlg.Payday_S->clear();
    dlg.Howtopay_S->setCurrentIndex(0);
    const int purchaseMethod = dlg.Howtopay_S->currentData().toInt();
    dlg.ComboBox5->setCurrentIndex(2);
    dlg.ComboBox6->setCurrentIndex(1);
    // The message lists are saved as text, not as an index. A pick stores the wording of that
    // entry, and setEditText stands for a sentence of the user's own, stored as written.
    dlg.SeikyuM1->setCurrentIndex(2);
    dlg.SeikyuM2->setEditText(QStringLiteral("またのご利用をお待ちしております。"));
    dlg.SeikyuF1->setText(QStringLiteral("メンサルト"));
    dlg.SeikyuF2->setText(QStringLiteral("普通 1234567"));
    dlg.NouhinM1->setCurrentIndex(1);
    dlg.NouhinM2->setEditText(QStringLiteral("ありがとう"));
    dlg.HachuM1->setCurrentIndex(0);
    dlg.HachuM2->setText(QStringLiteral("午前中着"));
    dlg.HachuKin->setChecked(true);
    dlg.StrGridEx1->setCellText(7, 1, QStringLiteral("ナトリウム"));
    dlg.StrGridEx1->setCellText(7, 2, QStringLiteral("mg"));
    // Empties a nutrient in the middle of the filled rows. The later checks expect A1 and B1 empty
    // while A2 keeps its old value, so the rows below must not move up to close the gap.
    dlg.StrGridEx1->setCellText(1, 1, QString());
    dlg.StrGridEx1->setCellText(1, 2, QString());
    dlg.Flg2->setChecked(true);
    dlg.TaxDateTimePicker->setDate(QDate(2019, 10, 2));
    dlg.DBEdit1->setText(QStringLiteral("T1234567890123"));
    dlg.ReduTaxNote->setCurrentIndex(1);
    dlg.ComboBox9->setCurrentIndex(0);
    dlg.FukaFormat->setText(QStringLiteral("000000"));
    dlg.StoreCodeFlg->setChecked(true);
    dlg.AreaCodeFlg->setChecked(true);
    dlg.StockFlg->setChecked(true);
    dlg.ComboBox10->setCurrentIndex(16);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user. Emitting it by hand lets the dialog fill ComboBox11 with the region's points, and the
    // next line needs that list to pick its last entry.
    Q_EMIT dlg.ComboBox10->activated(16);
    dlg.ComboBox11->setCurrentIndex(dlg.ComboBox11->count() - 1);
    const QString region = dlg.ComboBox10->currentText();
    const QString point = dlg.ComboBox11->currentText();
    dlg.Flg1->setChecked(true);
    dlg.Btn_Post->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // A separate connection sees only what was really committed. Reading through the dialog's own
    // connection could also show changes that are still inside an open transaction.
    const std::unique_ptr<Db> other = t.connect();
    const FoundInfoRow r = ReadFoundInfo(*other);
    QCOMPARE(r.StoreNo, QStringLiteral("S01"));
    QCOMPARE(r.StoreName, QStringLiteral("本店"));
    QCOMPARE(r.Companny, QStringLiteral("株式会社メンサルト"));
    QCOMPARE(r.Person, QStringLiteral("田中"));
    QCOMPARE(r.ZipCode, QStringLiteral("150-0001"));
    QCOMPARE(r.Address0, QStringLiteral("東京都"));
    QCOMPARE(r.Address1, QStringLiteral("渋谷区神宮前"));
    QCOMPARE(r.Address2, QStringLiteral("ビル3F"));
    QCOMPARE(r.Tel, QStringLiteral("03-1234-5678"));
    QCOMPARE(r.Fax, QStringLiteral("03-1234-5679"));
    QCOMPARE(r.StartMonth, 4);
    QCOMPARE(r.GenkaBeam1, 2);
    QCOMPARE(r.GenkaBeam2, 3);
    QCOMPARE(r.Beam1End, 1);
    QCOMPARE(r.Purcform_H, 2);
    QCOMPARE(r.Bundleday_H, 20);
    QCOMPARE(r.Paymoon_H, 7);
    QCOMPARE(r.Payday_H, 10);
    QCOMPARE(r.Howtopay_H, salesMethod);
    QCOMPARE(r.Taxjob_H, 1);
    QCOMPARE(r.TaxFrac_H, 2);
    QCOMPARE(r.Purcform_S, 1);
    QCOMPARE(r.Bundleday_S, 25);
    QCOMPARE(r.Paymoon_S, 2);
    // An emptied day box is no day: stored as NULL, shown as the month end again.
    QVERIFY(rawColumn(*other, QStringLiteral("Payday_S")).isNull());
    QCOMPARE(r.Howtopay_S, purchaseMethod);
    QCOMPARE(r.Taxjob_S, 2);
    QCOMPARE(r.TaxFrac_S, 1);
    QCOMPARE(r.SeikyuM1, QStringLiteral("毎度ありがとうございます。下記の通り御請求致します。"));
    QCOMPARE(r.SeikyuM2, QStringLiteral("またのご利用をお待ちしております。"));
    QCOMPARE(r.SeikyuF1, QStringLiteral("メンサルト"));
    QCOMPARE(r.SeikyuF2, QStringLiteral("普通 1234567"));
    QCOMPARE(r.NouhinM1, QStringLiteral("下記の通り納品致しましたのでご査収下さい。"));
    QCOMPARE(r.NouhinM2, QStringLiteral("ありがとう"));
    QCOMPARE(r.HachuM1, QStringLiteral("下記の通り注文致します。"));
    QCOMPARE(r.HachuM2, QStringLiteral("午前中着"));
    QVERIFY(r.HachuKin);
    // A null and an empty QString compare equal, so this check accepts either NULL or an empty
    // text in the column.
    QCOMPARE(r.A1, QString());
    QCOMPARE(r.B1, QString());
    QCOMPARE(r.A2, before.A2);
    QCOMPARE(r.A7, QStringLiteral("ナトリウム"));
    QCOMPARE(r.B7, QStringLiteral("mg"));
    QVERIFY(r.Flg2);
    QCOMPARE(r.TaxDate, QDate(2019, 10, 2));
    QCOMPARE(r.RegNumber, QStringLiteral("T1234567890123"));
    QCOMPARE(r.ReduTaxNote, QStringLiteral("注）※は軽減税率（８％）適用商品"));
    QCOMPARE(r.FreeInt, 0);
    QCOMPARE(r.FukaFormat, QStringLiteral("000000"));
    QVERIFY(r.StoreCodeFlg);
    QVERIFY(r.AreaCodeFlg);
    QVERIFY(r.StockFlg);
    QCOMPARE(r.prefcode, region);
    QCOMPARE(r.citycode, point);
    QVERIFY(r.Flg1);
    // Columns the dialog does not edit are left alone.
    QCOMPARE(r.DbName, before.DbName);
    QCOMPARE(r.InstDate, before.InstDate);
    QCOMPARE(r.FreeInta, before.FreeInta);
    // The save has to update the existing row. An added second row could go unnoticed by readers
    // that take only the first one.
    QCOMPARE(other->scalar(QStringLiteral("SELECT COUNT(*) FROM FoundInfo")).toInt(), 1);

    // The next showing reads it all back.
    TfmInfoCom again(*other);
    again.show();
    QCOMPARE(again.Edit2->text(), QStringLiteral("本店"));
    QCOMPARE(again.ComboBox7->currentText(), QStringLiteral("締後"));
    QCOMPARE(again.Payday_S->text(), QStringLiteral("31"));
    QCOMPARE(again.HowtoCode_H->text(), QString::number(salesMethod));
    QCOMPARE(again.ComboBox11->currentText(), point);
    QCOMPARE(again.StrGridEx1->cellText(7, 1), QStringLiteral("ナトリウム"));
}

// Columns that are NULL are shown with a default, and OK then stores that default even though
// nobody touched the box. For example a NULL Bundleday_H shows 31 and is saved as 31. This differs
// from a day box that the user empties, which is saved as NULL.
void tst_CompanyInfo::nullColumnsSaveWhatTheScreenShows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    MT_TRY(t->exec(QStringLiteral("UPDATE FoundInfo SET TaxDate = NULL, Paymoon_H = NULL, Paymoon_S = NULL, "
                                  "Bundleday_H = NULL, StartMonth = NULL, FreeInt = NULL")));
    TfmInfoCom dlg(t.db());
    dlg.show();
    QCOMPARE(dlg.TaxDateTimePicker->date(), QDate(2019, 10, 1));
    QCOMPARE(dlg.ComboBox7->currentText(), QStringLiteral("翌月"));
    QCOMPARE(dlg.Bundleday_H->text(), QStringLiteral("31"));
    QCOMPARE(dlg.ComboBox8->currentText(), QStringLiteral("1月"));
    QVERIFY(dlg.Btn_Post->isEnabled());
    dlg.Btn_Post->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(DbValue::toDate(rawColumn(t.db(), QStringLiteral("TaxDate"))), QDate(2019, 10, 1));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("Paymoon_H")).toInt(), 1);
    QCOMPARE(rawColumn(t.db(), QStringLiteral("Paymoon_S")).toInt(), 1);
    QCOMPARE(rawColumn(t.db(), QStringLiteral("Bundleday_H")).toInt(), 31);
    QCOMPARE(rawColumn(t.db(), QStringLiteral("StartMonth")).toInt(), 1);
    QCOMPARE(rawColumn(t.db(), QStringLiteral("FreeInt")).toInt(), 3);
}

// Each row gives the typed part, an optional pasted part and the expected reason. The reason names
// the first character that is not allowed: t1a2 is refused for t, and T followed by 12-34 for the
// hyphen. The last row has only allowed characters, but T and 17 digits make 18, over the limit of
// 16.
void tst_CompanyInfo::registrationNumberTakesUpperCaseAndDigits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("reason"); // empty: stored as typed
    const auto no = [](const char *c) { return CharacterRefusalText(QString::fromUtf8(c), KeyFilters::UpperAlnum); };
    QTest::newRow("upper case and digits") << "T123" << "" << "";
    QTest::newRow("lower case refused whole") << "t1a2" << "" << no("t");
    QTest::newRow("hyphen refused whole") << "T-1" << "" << no("-");
    QTest::newRow("full-width refused whole") << "Ｔ１2" << "" << no("Ｔ");
    QTest::newRow("paste of digits") << "T" << "0123" << "";
    QTest::newRow("paste with a symbol refused") << "T" << "12-34" << no("-");
    QTest::newRow("paste of lower case refused") << "T" << "abc" << no("a");
    QTest::newRow("paste over 16 refused whole") << "T" << "12345678901234567" << LengthRefusalText(16);
}

// The registration number keeps what was typed or pasted whole: stored as typed, or refused with the
// reason by OK, which stores nothing; never part of it (t1a2 as 12).
void tst_CompanyInfo::registrationNumberTakesUpperCaseAndDigits()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, reason);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    const QVariant before = rawColumn(t.db(), QStringLiteral("RegNumber"));
    TfmInfoCom dlg(t.db());
    dlg.show();
    dlg.DBEdit1->clear();
    typeText(dlg.DBEdit1, typed);
    // The paste goes through the clipboard and lands behind the typed part. end(false) puts the
    // cursor at the end without selecting, so that nothing is replaced: T and 0123 give T0123.
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        dlg.DBEdit1->end(false);
        dlg.DBEdit1->paste();
    }
    const QString whole = typed + pasted;
    // The box must neither drop nor cut anything by itself, not even the 18 characters of the
    // longest row. The judgement comes only with the click on OK.
    QCOMPARE(dlg.DBEdit1->text(), whole);
    dlg.Btn_Post->click();
    if (reason.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(rawColumn(t.db(), QStringLiteral("RegNumber")).toString(), whole);
        return;
    }
    QCOMPARE(messages.texts(), QStringList{TypedRefusalMessage(QStringLiteral("登録番号"), whole, reason)});
    // Compared with the value read before the dialog opened, so the check does not depend on what
    // a new database holds in this column.
    QCOMPARE(rawColumn(t.db(), QStringLiteral("RegNumber")), before);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.DBEdit1->text(), whole);
}

// Calls the enter and leave handlers by hand, always as a pair around one visit to the box. The
// leave handler does the lookup, and a visit that changes nothing must stay silent. The visits
// build on each other, since each starts from the code and address the one before left behind.
void tst_CompanyInfo::postalCodeFillsTheAddress()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The second row has no Address2, which checks that a NULL part adds nothing when the address
    // is put together.
    MT_TRY(t->exec(QStringLiteral("INSERT INTO ZipDic (ZipCode, Address0, Address1, Address2) VALUES "
                                  "('1000001', '東京都', '千代田区', '千代田'), ('1500000', '東京都', '渋谷区', NULL)")));
    ScriptedMessages messages;
    TfmInfoCom dlg(t.db());
    dlg.show();

    // An empty address is filled without a question; a hyphen in the code does not matter.
    dlg.DBEdit41Enter();
    dlg.DBEdit41->setText(QStringLiteral("100-0001"));
    dlg.DBEdit41Exit();
    QCOMPARE(dlg.Address0->text(), QStringLiteral("東京都"));
    // Address1 of the dialog takes both Address1 and Address2 of the dictionary: 千代田区 and 千代田
    // become 千代田区千代田.
    QCOMPARE(dlg.Address1->text(), QStringLiteral("千代田区千代田"));
    QVERIFY(messages.messages().empty());

    // Leaving the box unchanged asks nothing.
    dlg.DBEdit41Enter();
    dlg.DBEdit41Exit();
    QVERIFY(messages.messages().empty());

    // A filled address is overwritten only on Yes.
    messages.answer(MsgAnswer::No);
    dlg.DBEdit41Enter();
    // An incomplete code is enough: 150-00 finds the entry 1500000. The answer has to be scripted
    // before the leave handler runs, because the question is asked inside it.
    dlg.DBEdit41->setText(QStringLiteral("150-00"));
    dlg.DBEdit41Exit();
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("住所を上書きしてよろしいですか？")});
    QCOMPARE(messages.messages().back().buttons, MsgButtons::YesNo);
    QCOMPARE(dlg.Address1->text(), QStringLiteral("千代田区千代田"));
    messages.answer(MsgAnswer::Yes);
    dlg.DBEdit41Enter();
    // The box still holds 150-00 from the refused visit. The same code is written without its
    // hyphen here, so the text counts as changed and the question comes again, this time answered
    // with Yes.
    dlg.DBEdit41->setText(QStringLiteral("15000"));
    dlg.DBEdit41Exit();
    QCOMPARE(dlg.Address1->text(), QStringLiteral("渋谷区"));

    // A code the dictionary lacks changes nothing and asks nothing.
    messages.clear();
    dlg.DBEdit41Enter();
    dlg.DBEdit41->setText(QStringLiteral("999-9999"));
    dlg.DBEdit41Exit();
    QVERIFY(messages.messages().empty());
    QCOMPARE(dlg.Address1->text(), QStringLiteral("渋谷区"));

    dlg.Btn_Post->click();
    // The unknown code is saved as typed next to the address of the earlier lookup. The dictionary
    // only helps to fill the address and does not decide which codes may be stored.
    QCOMPARE(rawColumn(t.db(), QStringLiteral("Address1")).toString(), QStringLiteral("渋谷区"));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("ZipCode")).toString(), QStringLiteral("999-9999"));
}

void tst_CompanyInfo::failedSaveKeepsTheInput_data()
{
    QTest::addColumn<bool>("breakTable");
    QTest::addColumn<QString>("company");
    // A text set past the box's rule (a box cuts what is too long, but keeps a character code
    // page 932 cannot hold when a program sets it) is refused by the column check; a database that
    // refuses the statement is the other way to fail.
    QTest::newRow("text the column cannot hold") << false << QStringLiteral("カフェ☕");
    QTest::newRow("database refuses") << true << QStringLiteral("新会社");
}

// Fails a save, checks that both the screen and the row are as they were, then removes the cause
// and saves from the same dialog. Edit2 holds a valid text throughout, so an empty StoreName after
// the failure shows that the good field was not stored without the bad one.
void tst_CompanyInfo::failedSaveKeepsTheInput()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, breakTable);
    QFETCH(QString, company);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    TfmInfoCom dlg(t.db());
    dlg.show();
    dlg.Companny->setText(company);
    dlg.Edit2->setText(QStringLiteral("支店"));
    // The table is renamed only after the dialog has loaded its row, so that loading succeeds and
    // the save alone fails. It gets its name back before the columns are read, as rawColumn needs
    // it too.
    if (breakTable)
        MT_TRY(t->exec(QStringLiteral("ALTER TABLE FoundInfo RENAME TO FoundInfoGone")));
    dlg.Btn_Post->click();
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY(!messages.last().isEmpty());
    QVERIFY(dlg.isVisible());
    // A dialog that has not been finished also reports Rejected, since that is the initial value
    // of 0. The visibility check above is what shows that the dialog did not close.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(dlg.Companny->text(), company);
    QCOMPARE(dlg.Edit2->text(), QStringLiteral("支店"));
    if (breakTable)
        MT_TRY(t->exec(QStringLiteral("ALTER TABLE FoundInfoGone RENAME TO FoundInfo")));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("StoreName")).toString(), QString());
    QCOMPARE(rawColumn(t.db(), QStringLiteral("Companny")).toString(), QString());
    // Once the input fits, the same dialog saves.
    dlg.Companny->setText(QStringLiteral("新会社"));
    dlg.Btn_Post->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("StoreName")).toString(), QStringLiteral("支店"));
}

// Choosing a region fills the list of points and selects the first one. OK then stores that point
// although the user never picked it, together with the region's full text, number included.
void tst_CompanyInfo::weatherPointsFollowTheRegion()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TfmInfoCom dlg(t.db());
    dlg.show();
    const int tokyo = dlg.ComboBox10->findText(QStringLiteral("13 東京都"));
    QVERIFY(tokyo >= 0);
    dlg.ComboBox10->setCurrentIndex(tokyo);
    Q_EMIT dlg.ComboBox10->activated(tokyo);
    QVERIFY(dlg.ComboBox11->count() > 0);
    QCOMPARE(dlg.ComboBox11->currentIndex(), 0);
    const QString first = dlg.ComboBox11->itemText(0);
    dlg.Btn_Post->click();
    QCOMPARE(rawColumn(t.db(), QStringLiteral("prefcode")).toString(), QStringLiteral("13 東京都"));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("citycode")).toString(), first);
}

// Works through the grid's cell editor, a combo box in the name column. A pick from the list also
// writes the unit beside it, so cell (8, 2) becomes mg without being edited itself.
void tst_CompanyInfo::nutrientPickSetsTheUnit()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TfmInfoCom dlg(t.db());
    dlg.show();
    StringGrid *g = dlg.StrGridEx1;
    QVERIFY(g->editCell(8, 1));
    auto *combo = qobject_cast<QComboBox *>(g->openEditor());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 24);
    const int sodium = combo->findText(QStringLiteral("ナトリウム"));
    combo->setCurrentIndex(sodium);
    // As with the region list, activated has to be emitted by hand, because a change of index from
    // code does not count as the user's pick. commitEditor then moves the editor's text into the
    // cell.
    Q_EMIT combo->activated(sodium);
    QVERIFY(g->commitEditor());
    QCOMPARE(g->cellText(8, 1), QStringLiteral("ナトリウム"));
    QCOMPARE(g->cellText(8, 2), QStringLiteral("mg"));
    // A typed name that is not in the list leaves the unit as it was.
    QVERIFY(g->editCell(8, 1));
    // The editor is asked for again after the commit, and the earlier pointer is not used any
    // further.
    combo = qobject_cast<QComboBox *>(g->openEditor());
    combo->setEditText(QStringLiteral("ポリフェノール"));
    QVERIFY(g->commitEditor());
    QCOMPARE(g->cellText(8, 1), QStringLiteral("ポリフェノール"));
    QCOMPARE(g->cellText(8, 2), QStringLiteral("mg"));
    dlg.Btn_Post->click();
    QCOMPARE(rawColumn(t.db(), QStringLiteral("A8")).toString(), QStringLiteral("ポリフェノール"));
    QCOMPARE(rawColumn(t.db(), QStringLiteral("B8")).toString(), QStringLiteral("mg"));
}

// The deal kind decides which term boxes look unused: kind 0 greys all four, kind 1 only the
// closing day, kind 2 none. ComboBox1 governs the sales boxes and ComboBox4 follows the same table
// for the purchase boxes.
void tst_CompanyInfo::termBoxesGreyByDealKind()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TfmInfoCom dlg(t.db());
    dlg.show();
    struct Case {
        int kind;
        bool closing, month, day, method;
    };
    // One dialog goes through the kinds in turn, so the boxes must also lose their grey again: the
    // closing day is grey for kinds 0 and 1 and has to be normal at kind 2.
    for (const Case &c : {Case{0, true, true, true, true}, Case{1, true, false, false, false}, Case{2, false, false, false, false}}) {
        dlg.ComboBox1->setCurrentIndex(c.kind);
        QCOMPARE(isGrey(dlg.Bundleday_H), c.closing);
        QCOMPARE(isGrey(dlg.ComboBox7), c.month);
        QCOMPARE(isGrey(dlg.Payday_H), c.day);
        QCOMPARE(isGrey(dlg.Howtopay_H), c.method);
        // The boxes stay editable whatever their colour.
        QVERIFY(!dlg.Bundleday_H->isReadOnly());
        dlg.ComboBox4->setCurrentIndex(c.kind);
        QCOMPARE(isGrey(dlg.Bundleday_S), c.closing);
        QCOMPARE(isGrey(dlg.Payday_S), c.day);
    }
}

// Return goes to the next box and Shift+Return back, here from Person to DBEdit41 and back to
// Person. In a QDialog, Return would otherwise press the default button.
void tst_CompanyInfo::enterMovesBetweenBoxes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TfmInfoCom dlg(t.db());
    dlg.show();
    // Keyboard focus belongs to the active window, so the dialog must be active before setFocus
    // can show in focusWidget().
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.Person->setFocus();
    // Retries until the focus has arrived, as it may take a few events. The cast is needed because
    // QCOMPARE wants the same type on both sides.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.Person));
    QTest::keyClick(dlg.Person, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.DBEdit41));
    QTest::keyClick(dlg.DBEdit41, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.Person));
    // Enter never closes the dialog.
    QVERIFY(dlg.isVisible());
}

// The rows lie at and beyond the ends of 1 to 31: 0, 32 and 99 are refused, 1 and 31 are saved.
// The payment day is typed as 00 to show that the number counts and that the text stays as typed.
void tst_CompanyInfo::termDaysOutOfRangeAreRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::newRow("closing day 0") << "Bundleday_H" << "0" << "販売条件の締め日に不正な日付が入力されました。1 から 31 の範囲が許可されます。";
    QTest::newRow("collection day 99") << "Payday_H" << "99" << "販売条件の回収予定日に不正な日付が入力されました。1 から 31 の範囲が許可されます。";
    QTest::newRow("purchase closing day 32") << "Bundleday_S" << "32" << "仕入条件の締め日に不正な日付が入力されました。1 から 31 の範囲が許可されます。";
    QTest::newRow("payment day 0") << "Payday_S" << "00" << "仕入条件の支払予定日に不正な日付が入力されました。1 から 31 の範囲が許可されます。";
    QTest::newRow("closing day 1") << "Bundleday_H" << "1" << "";
    QTest::newRow("collection day 31") << "Payday_H" << "31" << "";
}

void tst_CompanyInfo::termDaysOutOfRangeAreRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    TfmInfoCom dlg(t.db());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The same name serves as the box's key here and as the column name for rawColumn. An unknown
    // name gives a null pointer, which the check below the lookup catches.
    const QHash<QString, QLineEdit *> boxes = {{QStringLiteral("Bundleday_H"), dlg.Bundleday_H},
                                                {QStringLiteral("Payday_H"), dlg.Payday_H},
                                                {QStringLiteral("Bundleday_S"), dlg.Bundleday_S},
                                                {QStringLiteral("Payday_S"), dlg.Payday_S}};
    QLineEdit *edit = boxes.value(box);
    QVERIFY(edit);
    // The box starts with 31, so without clearing it the typed digits would be added to that text.
    edit->clear();
    typeText(edit, typed);
    dlg.Edit2->setText(QStringLiteral("支店"));
    dlg.Btn_Post->click();
    if (message.isEmpty()) {
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(rawColumn(t.db(), box).toInt(), typed.toInt());
        return;
    }
    QCOMPARE(messages.texts(), QStringList{message});
    // Nothing saved; the dialog stays open on the box, with what was typed.
    QVERIFY(dlg.isVisible());
    // The term boxes are on page 1, and the dialog has to show that page after the refusal so that
    // the user sees the box in question.
    QCOMPARE(dlg.PageControl1->currentIndex(), 1);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(rawColumn(t.db(), QStringLiteral("StoreName")).toString(), QString());
    // The column keeps the 31 of the new database, and the valid StoreName set above is not stored
    // either: one bad day stops the whole save.
    QCOMPARE(rawColumn(t.db(), box).toInt(), 31);
}

// Follows one payment method from the row to the screen. The drop-down list must have the same
// order as ReadNamedPayMethods, since row 1 of the view is compared with methods[1].
void tst_CompanyInfo::payMethodBoxShowsTheName()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const std::vector<PayMethod> methods = ReadNamedPayMethods(t.db());
    QVERIFY(methods.size() > 1);
    const PayMethod &m = methods[1];
    MT_TRY(t->exec(QStringLiteral("UPDATE FoundInfo SET Howtopay_H = %1").arg(m.HowtoNo)));
    TfmInfoCom dlg(t.db());
    dlg.show();
    // The box: the name alone; beside it the code and the class word.
    QCOMPARE(dlg.Howtopay_H->currentText(), m.HowtoName);
    QCOMPARE(dlg.HowtoCode_H->text(), QString::number(m.HowtoNo));
    // The label beside the box shows at most the first 10 characters of the class word, while the
    // list shows it in full.
    QCOMPARE(dlg.Bunrui1->text(), m.Bunrui.left(10));
    // The list: the class word and the name in two columns, one row per method.
    auto *view = qobject_cast<QTableView *>(dlg.Howtopay_H->view());
    QVERIFY(view);
    QCOMPARE(view->model()->rowCount(), int(methods.size()));
    QCOMPARE(view->model()->index(1, 0).data().toString(), m.Bunrui);
    QCOMPARE(view->model()->index(1, 1).data().toString(), m.HowtoName);
    // Picking a method in the list shows its name and code.
    dlg.Howtopay_H->setCurrentIndex(0);
    // The code label follows a change of index made from code, so no activated signal is needed
    // here, unlike for the region list.
    QCOMPARE(dlg.Howtopay_H->currentText(), methods[0].HowtoName);
    QCOMPARE(dlg.HowtoCode_H->text(), QString::number(methods[0].HowtoNo));
}

// Fills two boxes with 20 full-width characters each, which is 40 bytes in code page 932, saves,
// and checks in a new dialog that the whole text fits the width of the box.
void tst_CompanyInfo::longTextsShowWholeAfterReopening()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const QString company(20, QChar(u'株'));
    const QString address = QStringLiteral("千代田区丸の内一丁目一番一号ビル１２３４");
    {
        // The first dialog lives only in this block, so it is gone before the second one opens and
        // the texts can come only from the database.
        TfmInfoCom dlg(t.db());
        dlg.show();
        dlg.Companny->setText(company);
        dlg.Address1->setText(address);
        dlg.Btn_Post->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    TfmInfoCom again(t.db());
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    for (QLineEdit *box : {again.Companny, again.Address1}) {
        QCOMPARE(Cp932ByteLength(box->text()), 40);
        // The first and the last character are both in view.
        const int middle = box->height() / 2;
        // Asks which cursor position lies 3 pixels inside the left edge. Position 0 means that the
        // text starts in view. It must still be 0 once the cursor has gone to the end, as a text
        // wider than the box would have scrolled to the left.
        QCOMPARE(box->cursorPositionAt(QPoint(box->contentsRect().left() + 3, middle)), 0);
        box->end(false);
        QCOMPARE(box->cursorPositionAt(QPoint(box->contentsRect().left() + 3, middle)), 0);
    }
}

// Opens the dialog by its name through the window registry, with a connected data module behind
// it, because its buttons open another registered window. The session has to point at the test
// database before connectDatabase, and the windows must be registered before createDialog.
void tst_CompanyInfo::payMethodButtonsOpenTheirRegister()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Tdm dm;
    PointSessionAt(dm, t);
    QVERIFY(dm.connectDatabase());
    Services services(dm);
    WindowRegistry registry;
    RegisterAllWindows(registry);
    services.registry = &registry;

    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmInfoCom"), services, nullptr);
    auto *dlg = qobject_cast<TfmInfoCom *>(dialog.get());
    QVERIFY(dlg);
    dlg->show();
    // isHidden is false unless a widget was hidden explicitly. isVisible would also be false for a
    // button on a tab page that is not in front, so it could not be used here.
    QVERIFY(!dlg->plButton33->isHidden());
    QVERIFY(!dlg->plButton34->isHidden());

    // The button opens the payment-method register; a method named there is offered afterwards.
    QString opened;
    // The click below does not return until the register is closed, so the work inside it is
    // queued first and runs from the register's own event loop. If no register is open, the
    // function returns early, opened stays empty, and the title check after the click fails.
    QTimer::singleShot(0, dlg, [&] {
        auto *r = qobject_cast<TfmCodeRegister *>(QApplication::activeModalWidget());
        if (!r)
            return;
        opened = r->windowTitle();
        r->ComboBox1Select(4);
        // Names an entry by its row, 14, in the list chosen just before. The query after the click
        // shows that this entry is the one stored under HowtoNo 515.
        r->codes().change(14, CodeRegister::TextColumn, QStringLiteral("商品券"));
        r->Btn_PostClick();
        // Closing the register ends its event loop, and only then does the click return to the
        // test.
        r->close();
    });
    dlg->plButton33->click();
    QCOMPARE(opened, QStringLiteral("入出金区分"));
    QCOMPARE(dm.db()->scalar(QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 515")).toString(), QStringLiteral("商品券"));
    // The open dialog has to reread its payment methods when the register closes; a list kept from
    // before the click would lack the new name.
    QVERIFY(dlg->Howtopay_S->findText(QStringLiteral("商品券")) >= 0);
    // The dialog works on the data module's database, so it is destroyed before the connection is
    // closed.
    dialog.reset();
    dm.disconnect();
}

// Supplies main() with the application object that the widgets need. The generated moc file is
// included after it because a class with Q_OBJECT that is declared in a source file needs its
// meta-object code in the same file.
QTEST_MAIN(tst_CompanyInfo)
#include "tst_companyinfo.moc"
