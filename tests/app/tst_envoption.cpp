// The options dialog: what it shows on a fresh settings file, what OK writes and reads back from
// the file, and that refused connection values store nothing.
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "app/ui/EnvOptionDialog.h"
#include "common/SessionSettings.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/RadioGroup.h"
#include "widgets/ui/SpinEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QDir>
#include <QLabel>
#include <QTest>

// Drives the options dialog as a user would and compares three views of the same settings: the
// widgets, the ini text and what ReadEnvOptions returns. The dialog tests build an IniFile, read a
// TSessionSettings from it and hand both to TfmEnvOption, whose Button5 confirms. After the click,
// the general options are looked up in the IniFile and the connection values in the session
// object. The test functions share no members, so they don't depend on each other's order. The two
// functions ending in _data supply rows, and Qt runs the matching test once per row.
class tst_EnvOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void freshSettingsShowDefaults();
    void confirmingFreshSettingsKeepsDefaults();
    void roundTripThroughTheFile();
    void readersTakeDefaultsForBadValues_data();
    void readersTakeDefaultsForBadValues();
    void refusedConnectionValuesStoreNothing_data();
    void refusedConnectionValuesStoreNothing();
    void emptyConnectionValuesGetDefaults();
    void hiddenDatabasePageStoresWithoutChecks();
    void supplierCheckFollowsCodeCheck();
    void browseReplacesTheFolderOnlyWhenChosen();
    void backupWindowChoiceSaysWhatItDoes();
    void backupCountAbove99IsKept();
};

void tst_EnvOption::freshSettingsShowDefaults()
{
    // Made without a path and with nothing written to it, so what the dialog shows below comes
    // from defaults.
    IniFile ini;
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    QCOMPARE(dlg.BackupType->itemIndex(), 0);
    QCOMPARE(dlg.MaxBackupCount->value(), 16);
    QCOMPARE(dlg.BackupDirectory->text(), DefaultBackupDirectory());
    QVERIFY(dlg.BackupDirectory->text().endsWith(QStringLiteral("/メンサルトbackup")));
    QCOMPARE(dlg.CellMovement->itemIndex(), 0);
    // These boxes start off. The message carries the caption because a failure inside the loop
    // would otherwise not tell which box it was.
    for (QCheckBox *c : {dlg.TaxFlg, dlg.CheckBox2, dlg.SuppCheck, dlg.PhotoGraph, dlg.ContPrint, dlg.Mori2, dlg.ElementPrint,
                         dlg.PriceRatePrint, dlg.Details, dlg.Okonomi, dlg.Chart})
        QVERIFY2(!c->isChecked(), qPrintable(c->text()));
    // A missing [Cost] Tax is what every reader takes it for: on.
    QVERIFY(dlg.CostTax->isChecked());
    // SuppCheck is enabled only while CheckBox2 is ticked, and CheckBox2 is off on fresh settings.
    QVERIFY(!dlg.SuppCheck->isEnabled());
    QCOMPARE(dlg.CodeNo->itemIndex(), 0);
    QCOMPARE(dlg.CodeNo->button(0)->text(), QStringLiteral("内部ＩＤ"));
    QCOMPARE(dlg.SelectSort->itemIndex(), 0);
    QCOMPARE(dlg.OBetween->itemIndex(), 0);
    QCOMPARE(dlg.OBetween->button(0)->text(), QStringLiteral("全期間"));
    // The one radio group here whose default is not the first choice, so a fallback to 0 would
    // show up on this line.
    QCOMPARE(dlg.NewOp->itemIndex(), 2);
    QCOMPARE(dlg.NewOp->button(2)->text(), QStringLiteral("入荷"));
    QCOMPARE(dlg.CaseUnit->itemIndex(), 0);
    QCOMPARE(dlg.Between->value(), -24);
    QCOMPARE(dlg.Bikou->itemIndex(), 0);
    QCOMPARE(dlg.PieceRate->text(), QStringLiteral("100,90,80,70,65,60,50,40,38,35"));
    QCOMPARE(dlg.ItemName1->text(), QStringLiteral("店内調理品"));
    QCOMPARE(dlg.ItemName2->text(), QStringLiteral("盛付け例-1"));
    QCOMPARE(dlg.ItemName3->text(), QStringLiteral("盛付け例-2"));
    QCOMPARE(dlg.ItemName4->text(), QStringLiteral("レシピ"));
    // Page 5 holds the connection values and stays hidden because setRemoteSessionAllowed(true)
    // was not called. A hidden tab keeps its index, so the numbers of the other pages don't shift.
    QVERIFY(!dlg.PageControl1->isTabVisible(5));
    QCOMPARE(dlg.PageControl1->tabText(3), QStringLiteral("伝票"));
}

void tst_EnvOption::confirmingFreshSettingsKeepsDefaults()
{
    IniFile ini;
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    // The dialog is shown, not run with exec(), so the click returns here and result() can be read
    // straight after it.
    dlg.Button5->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // Tax had no key before. OK writes the default out in full, as 1, so the file then says what
    // the readers had assumed.
    QCOMPARE(ini.readString(QStringLiteral("Cost"), QStringLiteral("Tax")), QStringLiteral("1"));
    QVERIFY(ReadEnvOptions(ini).Tax);
    // The folder shown is the folder the backups use, and it is what OK stores.
    QCOMPARE(ini.readString(QStringLiteral("Option"), QStringLiteral("BackupDirectory")), DefaultBackupDirectory());
    QCOMPARE(BackupRootDirectory(ini), DefaultBackupDirectory());
    // Radio groups are stored as the index of the chosen item, here 2 for the third choice.
    QCOMPARE(ini.readString(QStringLiteral("SiireSlip"), QStringLiteral("NewOp")), QStringLiteral("2"));
    QCOMPARE(ini.readString(QStringLiteral("Analysis"), QStringLiteral("Between")), QStringLiteral("-24"));
    QCOMPARE(ini.readString(QStringLiteral("Option"), QStringLiteral("CellMovement")), QStringLiteral("0"));
}

void tst_EnvOption::roundTripThroughTheFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Mensalto.ini"));
    {
        // This IniFile lives only in the inner block. It is gone before the same path is opened
        // again, so the values checked later must have come from the disk.
        IniFile ini(file);
        TSessionSettings session = ReadSessionSettings(ini);
        TfmEnvOption dlg(ini, session);
        dlg.show();
        // The values set from here on differ from their defaults. A key that is not written, or is
        // written under another name, reads back as its default and fails the comparison;
        // MaxBackupCount, for instance, would give 16 and not 5.
        dlg.BackupType->setItemIndex(2);
        dlg.MaxBackupCount->setValue(5);
        dlg.BackupDirectory->setText(QStringLiteral("/srv/バックアップ"));
        dlg.TaxFlg->setChecked(true);
        dlg.CheckBox2->setChecked(true);
        dlg.SuppCheck->setChecked(true);
        dlg.CodeNo->setItemIndex(2);
        dlg.SelectSort->setItemIndex(1);
        // Tax is on by default, so here it is the cleared box that proves the value was stored.
        dlg.CostTax->setChecked(false);
        for (QCheckBox *c : {dlg.PhotoGraph, dlg.ContPrint, dlg.Mori2, dlg.ElementPrint, dlg.PriceRatePrint, dlg.Details,
                             dlg.Okonomi, dlg.Chart})
            c->setChecked(true);
        dlg.Bikou->setItemIndex(3);
        dlg.PieceRate->setText(QStringLiteral("100,80"));
        dlg.ItemName1->setText(QStringLiteral("自家製"));
        dlg.ItemName2->setText(QStringLiteral("写真A"));
        dlg.ItemName3->setText(QStringLiteral("写真B"));
        dlg.ItemName4->setText(QStringLiteral("作り方"));
        dlg.NewOp->setItemIndex(0);
        dlg.OBetween->setItemIndex(5);
        dlg.CaseUnit->setItemIndex(1);
        dlg.CellMovement->setItemIndex(2);
        dlg.Between->setValue(-60);
        dlg.Button5->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The reload needs the file on disk. A failed write stops the test here and does not turn
        // up later as a set of wrong defaults.
        QVERIFY(ini.save());
    }
    IniFile ini(file);
    const QString text = ini.toText();
    // Pins the written form: key, equals sign and value without spaces, with 1 and 0 for check
    // boxes. The search covers the whole text and does not look at sections.
    QVERIFY(text.contains(QStringLiteral("CellMovement=2")));
    QVERIFY(text.contains(QStringLiteral("Tax=0")));
    QVERIFY(text.contains(QStringLiteral("Okonomi=1")));
    QCOMPARE(ini.readString(QStringLiteral("whole"), QStringLiteral("CODENO")), QStringLiteral("2"));

    const EnvOptions o = ReadEnvOptions(ini);
    QCOMPARE(o.BackupType, 2);
    QCOMPARE(o.MaxBackupCount, 5);
    QCOMPARE(o.BackupDirectory, QStringLiteral("/srv/バックアップ"));
    // CheckBox2 comes back as CodeCheck; the widget and the option have different names.
    QVERIFY(o.TaxFlg && o.CodeCheck && o.SuppCheck);
    QCOMPARE(o.codeno, 2);
    QCOMPARE(o.SelectSort, 1);
    QVERIFY(!o.Tax);
    QVERIFY(o.PhotoGraph && o.ContPrint && o.Mori2 && o.ElementPrint && o.PriceRatePrint && o.Details && o.Okonomi && o.Chart);
    QCOMPARE(o.Bikou, 3);
    QCOMPARE(o.PieceRate, QStringLiteral("100,80"));
    QCOMPARE(o.ItemName1, QStringLiteral("自家製"));
    QCOMPARE(o.ItemName4, QStringLiteral("作り方"));
    QCOMPARE(o.NewOp, 0);
    QCOMPARE(o.oBetween, 5);
    QCOMPARE(o.CaseUnit, 1);
    QCOMPARE(o.CellMovement, 2);
    QCOMPARE(o.Between, -60);

    // The next showing loads what the file holds.
    TSessionSettings session = ReadSessionSettings(ini);
    // A second dialog closes the circle from widgets to file and back to widgets. ReadEnvOptions
    // alone would not notice a dialog that loads a value into the wrong control.
    TfmEnvOption again(ini, session);
    again.show();
    QCOMPARE(again.BackupType->itemIndex(), 2);
    QCOMPARE(again.BackupDirectory->text(), QStringLiteral("/srv/バックアップ"));
    QVERIFY(!again.CostTax->isChecked());
    // Loading has to set the enabled state too, since nobody clicks CheckBox2 in this dialog.
    QVERIFY(again.SuppCheck->isChecked() && again.SuppCheck->isEnabled());
    QCOMPARE(again.CellMovement->itemIndex(), 2);
    QCOMPARE(again.Between->value(), -60);
    QCOMPARE(again.ItemName2->text(), QStringLiteral("写真A"));
}

void tst_EnvOption::readersTakeDefaultsForBadValues_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // An int column lets the on/off Tax rows share the table with the numeric options, as 1 and 0.
    QTest::addColumn<int>("expected");
    QTest::newRow("cell movement text") << "Option" << "CellMovement" << "two" << 0;
    // Choices run from 0 to 2. A 3 falls back to the default 0 and is not cut to the nearest
    // choice, 2.
    QTest::newRow("cell movement out of range") << "Option" << "CellMovement" << "3" << 0;
    // The key is in lower case and is still found: the result is the stored 1, not the default 0.
    QTest::newRow("cell movement 1") << "Option" << "cellmovement" << "1" << 1;
    // Zero is no usable count, so it gives the default 16.
    QTest::newRow("backup count 0") << "Option" << "MaxBackupCount" << "0" << 16;
    // The reader sets no limit at 99; backupCountAbove99IsKept relies on this.
    QTest::newRow("backup count 150 by hand") << "Option" << "MaxBackupCount" << "150" << 150;
    // Months are held as a negative number, so 12 is refused and becomes -24, not -12.
    QTest::newRow("months positive") << "Analysis" << "Between" << "12" << -24;
    QTest::newRow("new slip state 9") << "SiireSlip" << "NewOp" << "9" << 2;
    QTest::newRow("cost tax text") << "Cost" << "Tax" << "yes" << 1;
    QTest::newRow("cost tax 0") << "Cost" << "Tax" << "0" << 0;
    // A number other than 0 counts as on, so -1 gives 1. The text in the row "cost tax text" also
    // gives 1, but because it falls back to the default.
    QTest::newRow("cost tax -1") << "Cost" << "Tax" << "-1" << 1;
}

void tst_EnvOption::readersTakeDefaultsForBadValues()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, expected);
    IniFile ini;
    ini.writeString(section, key, value);
    const EnvOptions o = ReadEnvOptions(ini);
    const QString k = key.toLower();
    // Lower-casing serves only to pick the field; the key was written as the row spells it. Keys
    // not named here end at Tax, so a row for another option needs its own branch or it would be
    // compared with the wrong field.
    const int got = k == u"cellmovement"     ? o.CellMovement
                    : k == u"maxbackupcount" ? o.MaxBackupCount
                    : k == u"between"        ? o.Between
                    : k == u"newop"          ? o.NewOp
                                             : int(o.Tax);
    QCOMPARE(got, expected);
}

void tst_EnvOption::refusedConnectionValuesStoreNothing_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("warning");
    const QString portWarning = QStringLiteral("ポート番号は 0 から 65535 の範囲でなければなりません");
    const QString timeoutWarning = QStringLiteral("タイムアウトは 60 秒以上 65535 秒以下でなければなりません");
    QTest::newRow("port 70000") << "70000" << "" << "300" << portWarning;
    // An empty port is refused once a service is named. With both empty it is accepted and becomes
    // 5432, as emptyConnectionValuesGetDefaults shows.
    QTest::newRow("service without port") << "" << "pgsvc" << "300" << portWarning;
    // 59 and 65536 are the nearest values outside the accepted 60 to 65535.
    QTest::newRow("timeout 59") << "5432" << "" << "59" << timeoutWarning;
    QTest::newRow("timeout 65536") << "5432" << "" << "65536" << timeoutWarning;
    // Unlike the port, an empty timeout gets no default; it is refused.
    QTest::newRow("timeout empty") << "5432" << "" << "" << timeoutWarning;
    // The port is checked before the timeout and the first failure ends the checks, so two bad
    // values give one warning.
    QTest::newRow("both bad: port first") << "99999" << "" << "5" << portWarning;
}

void tst_EnvOption::refusedConnectionValuesStoreNothing()
{
    QFETCH(QString, port);
    QFETCH(QString, service);
    QFETCH(QString, timeout);
    QFETCH(QString, warning);
    // Records the messages raised during the test. It is created before the dialog so that the
    // warning from OK lands in it.
    ScriptedMessages messages;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("CellMovement"), QStringLiteral("1"));
    const QString before = ini.toText();
    TSessionSettings session = ReadSessionSettings(ini);
    session.RemoteHost = QStringLiteral("db.example");
    // An accepted OK sets LockProtocol to 0. Finding 1 afterwards shows that OK stopped before it
    // touched the session.
    session.LockProtocol = 1;
    const TSessionSettings sessionBefore = session;
    TfmEnvOption dlg(ini, session);
    dlg.setRemoteSessionAllowed(true);
    dlg.show();
    QVERIFY(dlg.PageControl1->isTabVisible(5));
    // A valid change on another page. It must not reach the ini either, so the connection checks
    // have to come before the first write.
    dlg.CellMovement->setItemIndex(2);
    dlg.RemotePort->setText(port);
    dlg.RemoteService->setText(service);
    dlg.RemoteTimeout->setText(timeout);
    dlg.Button5->click();
    QCOMPARE(messages.texts(), QStringList{warning});
    QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
    QVERIFY(dlg.isVisible());
    // Rejected is also the result of a dialog that has not been closed, so it is the isVisible()
    // check that shows the dialog stayed open.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(ini.toText(), before);
    QVERIFY(session == sessionBefore);
    // The values stay as typed for the user to correct.
    QCOMPARE(dlg.RemotePort->text(), port);
    QCOMPARE(dlg.RemoteTimeout->text(), timeout);
}

void tst_EnvOption::emptyConnectionValuesGetDefaults()
{
    ScriptedMessages messages;
    IniFile ini;
    TSessionSettings session = ReadSessionSettings(ini);
    // A port other than the default, so that the 5432 expected later can only come from the
    // emptied field and not from a value left alone.
    session.RemotePort = 6000;
    session.LockProtocol = 1;
    TfmEnvOption dlg(ini, session);
    dlg.setRemoteSessionAllowed(true);
    dlg.show();
    QCOMPARE(dlg.RemotePort->text(), QStringLiteral("6000"));
    // Address and host are both cleared; only then does the address fall back to 127.0.0.1.
    dlg.RemoteAddress->clear();
    dlg.RemoteHost->clear();
    dlg.RemotePort->clear();
    dlg.RemoteService->clear();
    dlg.RemoteTimeout->setText(QStringLiteral("120"));
    dlg.RemotePing->setChecked(true);
    dlg.RemotePingInterval->setText(QStringLiteral("30"));
    dlg.RemoteEncryption->setChecked(true);
    dlg.Button5->click();
    QVERIFY(messages.messages().empty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(session.RemoteAddress, QStringLiteral("127.0.0.1"));
    QCOMPARE(session.RemotePort, 5432);
    QCOMPARE(session.RemoteTimeout, 120);
    QVERIFY(session.RemotePing);
    QCOMPARE(session.RemotePingInterval, 30);
    QVERIFY(session.RemoteEncryption);
    // Reset from 1 by OK itself; the test touches no control for it.
    QCOMPARE(session.LockProtocol, 0);

    // A host name alone is enough; the address stays empty.
    dlg.show();
    dlg.RemoteHost->setText(QStringLiteral("db.example"));
    dlg.RemoteAddress->clear();
    dlg.RemotePingInterval->clear();
    dlg.Button5->click();
    QCOMPARE(session.RemoteHost, QStringLiteral("db.example"));
    QCOMPARE(session.RemoteAddress, QString());
    // An empty interval becomes 60. The 30 stored by the first OK is not kept.
    QCOMPARE(session.RemotePingInterval, 60);
}

void tst_EnvOption::hiddenDatabasePageStoresWithoutChecks()
{
    ScriptedMessages messages;
    IniFile ini;
    TSessionSettings session = ReadSessionSettings(ini);
    session.RemoteAddress.clear();
    session.RemoteTimeout = 5;  // below what the page would accept
    session.LockProtocol = 1;
    TSessionSettings expected = session;
    // LockProtocol is the only difference allowed. The empty address and the timeout of 5 must
    // come through OK unchanged, neither refused nor replaced by defaults.
    expected.LockProtocol = 0;
    TfmEnvOption dlg(ini, session);
    dlg.setRemoteSessionAllowed(false);
    dlg.show();
    QVERIFY(!dlg.PageControl1->isTabVisible(5));
    dlg.Button5->click();
    QVERIFY(messages.messages().empty());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(session == expected);
    // Shows that OK did store the other pages, and did not just close the dialog.
    QVERIFY(ini.valueExists(QStringLiteral("Cost"), QStringLiteral("Tax")));
}

void tst_EnvOption::supplierCheckFollowsCodeCheck()
{
    IniFile ini;
    ini.writeBool(QStringLiteral("Tanka"), QStringLiteral("CodeCheck"), true);
    ini.writeBool(QStringLiteral("Tanka"), QStringLiteral("SuppCheck"), true);
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    QVERIFY(dlg.SuppCheck->isEnabled());
    // Clearing CheckBox2 disables SuppCheck but leaves its tick, and OK stores the two separately.
    // The user's supplier choice is therefore still there when the code check is switched on
    // again.
    dlg.CheckBox2->setChecked(false);
    QVERIFY(!dlg.SuppCheck->isEnabled());
    QVERIFY(dlg.SuppCheck->isChecked());
    dlg.Button5->click();
    QVERIFY(!ReadEnvOptions(ini).CodeCheck);
    QVERIFY(ReadEnvOptions(ini).SuppCheck);
}

void tst_EnvOption::browseReplacesTheFolderOnlyWhenChosen()
{
    QTemporaryDir dir;
    IniFile ini;
    ini.writeString(QStringLiteral("Option"), QStringLiteral("BackupDirectory"), dir.path());
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    QString askedTitle;
    QString askedStart;
    // Starts empty, which stands for a browse closed without a choice; the folder field must then
    // keep its text.
    QString answer;
    // The variables are captured by reference, so a new value in answer takes effect at the next
    // click without installing the function again.
    SetFolderBrowserForTests([&](const QString &title, const QString &start) {
        askedTitle = title;
        askedStart = start;
        return answer;
    });
    dlg.SpeedButton1->click();
    QCOMPARE(askedTitle, QStringLiteral("バックアップ作成フォルダを指定します。"));
    QCOMPARE(askedStart, dir.path());
    QCOMPARE(dlg.BackupDirectory->text(), dir.path());
    // A folder not made yet: the browse opens in the nearest folder above it, not the program's
    // working folder.
    dlg.BackupDirectory->setText(QDir(dir.path()).filePath(QStringLiteral("メンサルトbackup/店舗")));
    // Both メンサルトbackup and 店舗 are missing, so the search goes up two levels to reach the temporary
    // folder.
    dlg.SpeedButton1->click();
    QCOMPARE(askedStart, dir.path());
    answer = QStringLiteral("/mnt/usb");
    dlg.SpeedButton1->click();
    // The replacement outlives the dialog and refers to local variables. It has to be removed
    // before this function returns, or a later browse would use variables that no longer exist.
    SetFolderBrowserForTests({});
    QCOMPARE(dlg.BackupDirectory->text(), QStringLiteral("/mnt/usb"));
}

void tst_EnvOption::backupWindowChoiceSaysWhatItDoes()
{
    IniFile ini;
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    // Waits until the window is really on screen, and fails if that does not happen in time, so
    // the texts are checked in a dialog the user could see.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The backup window exists: the choice is offered as it is, with no note that it backs up
    // without a window.
    QCOMPARE(dlg.BackupType->button(1)->text(), QStringLiteral("バックアップ画面を表示する"));
    for (const QLabel *label : dlg.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(QStringLiteral("画面を出さずに")), qPrintable(label->text()));
}

void tst_EnvOption::backupCountAbove99IsKept()
{
    // A count typed into the file by hand stays what it is when the dialog is confirmed for
    // something else: cutting it to 99 would delete backups at the next exit.
    IniFile ini;
    ini.writeInteger(QStringLiteral("Option"), QStringLiteral("MaxBackupCount"), 150);
    TSessionSettings session = ReadSessionSettings(ini);
    TfmEnvOption dlg(ini, session);
    dlg.show();
    // A spin box cuts a value to its maximum, so the limit has to make room for 150 when the
    // dialog loads it.
    QCOMPARE(dlg.MaxBackupCount->value(), 150);
    // An unrelated change, to give OK something else to store while the count is left alone.
    dlg.TaxFlg->setChecked(true);
    dlg.Button5->click();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(ReadEnvOptions(ini).MaxBackupCount, 150);
}

// Creates the QApplication the widgets need and runs the private slots. The class with Q_OBJECT is
// declared in a .cpp, so its moc output is included below, after the declaration.
QTEST_MAIN(tst_EnvOption)
#include "tst_envoption.moc"
