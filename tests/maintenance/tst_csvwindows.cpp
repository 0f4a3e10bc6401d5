// The export and import windows offscreen on SQLite and PostgreSQL: the kind, the field picker
// (キャンセル keeps its changes) and the messages of the export; the import's checks before it reads
// anything, the mapping grid, an import with its report, and the printed report.
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Cp932.h"
#include "common/CsvWriter.h"
#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "maintenance/ImportReport.h"
#include "maintenance/ui/ExportWindow.h"
#include "maintenance/ui/ImpExpFieldsDialog.h"
#include "maintenance/ui/ImportWindow.h"
#include "maintenance/ui/Registrations.h"
#include "print/PrevX.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

// Each test runs once per engine row and gets its own messages, data module and services from
// init(). Only m_dir lives as long as the test object, so the files of one test or engine stay
// visible to the next, and a name asserted to be absent, such as none.csv, must be written by no
// other test.
class tst_CsvWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void init();
    void cleanup();
    void exportDialog();
    void importWindow();

private:
    // m_services is built on *m_dm, so the order here, in init() and, reversed, in cleanup() has
    // to agree: the services go first and the data module after them.
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Services> m_services;
    QTemporaryDir m_dir;
};

namespace {
// A QVERIFY that fails in here returns from this helper only. The test is marked as failed, but
// the caller goes on with the old selection.
void pick(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // signal is sent by hand to reach the slots connected to it.
    Q_EMIT box->activated(index);
}
} // namespace

void tst_CsvWindows::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_dm = std::make_unique<Tdm>();
    m_services = std::make_unique<Services>(*m_dm);
}

void tst_CsvWindows::cleanup()
{
    m_services.reset();
    m_dm.reset();
    m_messages.reset();
}

void tst_CsvWindows::exportDialog()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The module has to be pointed at the test database before connectDatabase().
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    WindowRegistry registry;
    RegisterMaintenanceWindows(registry);
    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmExport"), *m_services, nullptr);
    auto *w = qobject_cast<TfmExport *>(dialog.get());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("エクスポート"));
    QCOMPARE(w->SliptypeComboBox->count(), 22);
    // Index -1 means that no kind is preselected, and the export button stays off until there is
    // something to export.
    QCOMPARE(w->SliptypeComboBox->currentIndex(), -1);
    QVERIFY(!w->Button3->isEnabled());

    pick(w->SliptypeComboBox, QStringLiteral("売上伝票"));
    QVERIFY(w->StartDate->isEnabled());
    QVERIFY(w->FileNameEdit->text().endsWith(QStringLiteral("売上伝票.csv")));
    // Units carry no date, so the start date that the sales slips switched on has to go off again,
    // and the field list shrinks to the one column of the new kind.
    pick(w->SliptypeComboBox, QStringLiteral("単位"));
    QVERIFY(!w->StartDate->isEnabled());
    QCOMPARE(w->selectedFields(), QStringList{QStringLiteral("単位")});

    // The picker: everything out, then キャンセル: the choice stays empty.
    w->runFieldPicker = [](TfmImpExpFldsDlg &p) {
        p.show();
        QVERIFY(!p.IncludeBtn->isEnabled());
        p.ExAllBtn->click();
        QVERIFY(!p.ExcludeBtn->isEnabled());
        p.CancelBtn->click();
    };
    w->Button2->click();
    QVERIFY(w->selectedFields().isEmpty());
    // The name ends in .txt on purpose: the export that succeeds further down writes units.csv
    // instead and puts that name back into the edit field.
    w->FileNameEdit->setText(m_dir.filePath("units.txt"));
    w->Button3->click();
    QCOMPARE(m_messages->last(), QStringLiteral("出力項目を選択する必要があります。"));

    w->runFieldPicker = [](TfmImpExpFldsDlg &p) {
        p.show();
        // ExAllBtn emptied the choice before, so item 0 of the available list is 単位, the only
        // field of this kind. Taking it in and pressing OK restores the full selection.
        p.AvailableListBox->item(0)->setSelected(true);
        p.IncludeBtn->click();
        p.OKBtn->click();
    };
    w->Button2->click();
    QCOMPARE(w->selectedFields(), QStringList{QStringLiteral("単位")});
    w->Button3->click();
    QCOMPARE(m_messages->last(), QStringLiteral("エクスポートが完了しました。"));
    QVERIFY(QFile::exists(m_dir.filePath("units.csv")));
    QCOMPARE(w->FileNameEdit->text(), m_dir.filePath("units.csv"));

    w->FileNameEdit->setText(QString());
    QVERIFY(!w->Button3->isEnabled());
    // The new database has no receipts. The export must say so and must not leave an empty file
    // behind.
    pick(w->SliptypeComboBox, QStringLiteral("入金伝票"));
    w->FileNameEdit->setText(m_dir.filePath("none.csv"));
    w->Button3->click();
    QCOMPARE(m_messages->last(), QStringLiteral("出力データはありません。"));
    QVERIFY(!QFile::exists(m_dir.filePath("none.csv")));
}

void tst_CsvWindows::importWindow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    PointSessionAt(*m_dm, t);
    QVERIFY(m_dm->connectDatabase());
    // The preview and the print dialog are declared before the window so that they outlive it: the
    // window takes its report off printDlg when it is destroyed.
    TfmPrevBox preview;
    TfmPrintDlg printDlg(m_dm->ini(), preview);
    m_services->printDlg = &printDlg;
    WindowRegistry registry;
    RegisterMaintenanceWindows(registry);
    std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmImport"), *m_services, nullptr);
    auto *w = qobject_cast<TfmImport *>(dialog.get());
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("外部データのインポート"));
    QCOMPARE(w->ComboBox2->count(), 17);

    // Nothing is read before a target and a file are given.
    w->Btn_ImportClick();
    // The handler is called as a method because click() does nothing on a disabled button, and the
    // checks inside it are what is tested here.
    QCOMPARE(m_messages->last(), QStringLiteral("インポート項目の選択が必要です。"));
    pick(w->ComboBox2, QStringLiteral("得意先台帳"));
    QCOMPARE(w->MOStringGrid1->cellText(2, 1), QStringLiteral("得意先名"));
    QCOMPARE(w->MOStringGrid1->rowCount(), 27);
    w->Btn_ImportClick();
    QCOMPARE(m_messages->last(), QStringLiteral("ＣＳＶデータを指定して下さい。"));

    const QString file = m_dir.filePath("customers.csv");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Three lines: a heading, one good customer, and one whose required name is empty. The
        // name stands before the code, the reverse of the grid's order.
        f.write(CsvLine({QStringLiteral("名前"), QStringLiteral("ｺｰﾄﾞ")}) + CsvLine({QStringLiteral("山田"), "1"})
                + CsvLine({"", "2"}));
    }
    w->openFileDialog = [&] { return file; };
    w->SelectFileName->click();
    QCOMPARE(w->MOStringGrid2->cellText(1, 1), QStringLiteral("名前"));
    QCOMPARE(w->MOStringGrid2->cellText(1, 2), QStringLiteral("山田"));
    QCOMPARE(w->MOStringGrid2->cellText(2, 0), QStringLiteral("2"));
    QVERIFY(w->Btn_Import->isEnabled());
    // The name is in file column 1, the code in column 2: by default row 2 (the name) takes
    // column 2; unmapped, the required field stops the import.
    w->MOStringGrid2->setCellText(2, 0, QString());
    w->Btn_ImportClick();
    QCOMPARE(m_messages->last(), QStringLiteral("必須項目： < 得意先名 > が必要です。"));
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM Customer").toInt(), 0);

    // Row 1, the code, now takes file column 2 and row 2, the name, takes file column 1.
    w->MOStringGrid2->setCellText(1, 0, "2");
    w->MOStringGrid2->setCellText(2, 0, "1");
    w->CheckBox2->setChecked(true);
    w->Btn_ImportClick();
    QCOMPARE(m_messages->last(), QStringLiteral("得意先台帳のインポートが完了しました。\n3 件中 1件のデータを取り込みました。"));
    QCOMPARE(w->Memo1->toPlainText(), QStringLiteral("3 件中 1件のデータを取り込みました。\n1行目　見出し\n3行目　得意先名（必須）"));
    QCOMPARE(t->scalar("SELECT CustomerNo FROM Customer WHERE CustomerName = '山田'").toString(), QStringLiteral("1"));
    // The same file again: every line a duplicate or refused, and the message says none was taken.
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    w->Btn_ImportClick();
    QCOMPARE(m_messages->last(), QStringLiteral("得意先台帳のインポートが完了しました。\n3 件中 0件のデータを取り込みました。"));
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM Customer").toInt(), 1);

    w->PageControl1->setCurrentWidget(w->TabSheet3);
    QVERIFY(w->ePrint->isEnabled());
    QVERIFY(!w->Btn_Import->isEnabled());
    QVERIFY(printDlg.Reports().isAttached(ImportReportName));
    // The report is run straight onto a canvas, without going through the print dialog's own
    // controls.
    TPrevX canvas;
    QVERIFY(printDlg.Reports().run(ImportReportName, canvas, printDlg.Settings()));
    QCOMPARE(canvas.PageCount(), 1);
    // Destroying the window must detach the report, or printDlg would keep an entry for a window
    // that no longer exists.
    dialog.reset();
    QVERIFY(!printDlg.Reports().isAttached(ImportReportName));
}

QTEST_MAIN(tst_CsvWindows)
#include "tst_csvwindows.moc"
