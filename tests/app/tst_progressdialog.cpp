// The progress dialog: shown for a piece of work, hidden again on every path, blocking the window
// it belongs to, and its cancel button raising the shared abort flag.
#include "common/RunFlags.h"
#include "common/ui/ProgBarDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

class tst_ProgressDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsStepCounterAndProgress();
    void cancelButtonSetsAbortFlag();
    void scopeHidesOnFailure();
    void blocksItsWindow();

private:
    QMainWindow *m_main = nullptr;
    RunFlags m_flags;
    QPointer<TfmProgBarDlg> fmProgBarDlg;
};

void tst_ProgressDialog::init()
{
    m_main = new QMainWindow;
    m_main->resize(960, 600);
    m_main->show();
    m_flags = RunFlags();
    fmProgBarDlg = new TfmProgBarDlg(m_flags, m_main);
}

void tst_ProgressDialog::cleanup()
{
    delete m_main;
    QVERIFY(!fmProgBarDlg); // went with its window
}

void tst_ProgressDialog::showsStepCounterAndProgress()
{
    TfmProgBarDlg &dlg = *fmProgBarDlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("進捗状況"));
    QCOMPARE(dlg.Label1->text(), QStringLiteral("しばらくお待ちください..."));
    dlg.start(QStringLiteral("バックアップ中"), QStringLiteral("1/3"), 300);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.Label2->text(), QStringLiteral("バックアップ中"));
    QCOMPARE(dlg.Label3->text(), QStringLiteral("1/3"));
    QCOMPARE(dlg.Gauge1->maximum(), 300);
    QCOMPARE(dlg.Gauge1->value(), 0);
    QVERIFY(!dlg.Button1->isVisible());
    dlg.QueryProgress(150);
    QCOMPARE(dlg.Gauge1->value(), 150);
    dlg.setProgress(999); // beyond the maximum stays at the maximum
    QCOMPARE(dlg.Gauge1->value(), 300);
    dlg.finish();
    QVERIFY(!dlg.isVisible());
}

void tst_ProgressDialog::cancelButtonSetsAbortFlag()
{
    TfmProgBarDlg &dlg = *fmProgBarDlg;
    dlg.start(QStringLiteral("入出庫履歴更新中"), QString(), 100, true);
    QVERIFY(dlg.Button1->isVisible());
    QCOMPARE(dlg.Button1->text(), QStringLiteral("中止"));
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    QVERIFY(m_flags.ProgressAborted);
    // Escape does not hide the dialog under running work.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    dlg.finish();
    QVERIFY(!dlg.Button1->isVisible());
}

void tst_ProgressDialog::scopeHidesOnFailure()
{
    try {
        ProgressDialogScope scope(fmProgBarDlg, QStringLiteral("バックアップ中"));
        QVERIFY(fmProgBarDlg->isVisible());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("failed");
    } catch (const std::runtime_error &) {
    }
    QVERIFY(!fmProgBarDlg->isVisible());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_ProgressDialog::blocksItsWindow()
{
    // While it shows, its window takes no input: no other action can start under it.
    fmProgBarDlg->start(QStringLiteral("作成中"));
    QCOMPARE(fmProgBarDlg->windowModality(), Qt::WindowModal);
    QVERIFY(QApplication::activeModalWidget() == fmProgBarDlg);
    fmProgBarDlg->finish();
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(tst_ProgressDialog)
#include "tst_progressdialog.moc"
