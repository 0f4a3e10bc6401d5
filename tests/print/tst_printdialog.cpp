/*
 * Tests the print dialog together with the settings file, the report registry and the preview it
 * works with. A report name is picked in ComboBox2, the dialog's registry finds the attached
 * routine for it, and the routine draws into the preview's canvas, which is then previewed or
 * printed to a PDF file. The Fixture wires these parts together and has helpers that do what a
 * user would do. Messages are collected by ScriptedMessages, which is created before the dialog is
 * used, and compared as text.
 */
#include "PrivateHome.h"
#include "print/ui/ColorBox.h"
#include "print/ui/PagePrinter.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "print/ListReport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

class tst_PrintDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The documents folder the PDF file is proposed in is this program's own.
    void initTestCase() { UsePrivateTestHome(); }
    void firstRunDefaults();
    void settingsFromTheFile_data();
    void settingsFromTheFile();
    void dateRange_data();
    void dateRange();
    void dispatch_data();
    void dispatch();
    void orderSheetSwitchesOnlyWhenPrinted_data();
    void orderSheetSwitchesOnlyWhenPrinted();
    void failingRoutineIsShown();
    void propertiesAreOffForThePdfPrinter();
};

namespace {

// Expected not only when a routine finds no data, but also when the name has no routine or its
// window is not there.
const QString NoData = QStringLiteral("出力範囲のデータはありません。");

// The dialog as the program has it, with the PDF printer writing into a temporary folder.
struct Fixture {
    // The order of the members matters: dlg is built from ini and prev, and pdfAnswer from dir, so
    // each must come after what it uses. The callback set in the constructor holds `this`, so a
    // Fixture must stay where it was created.
    IniFile ini;
    QTemporaryDir dir;
    TfmPrevBox prev;
    TfmPrintDlg dlg{ini, prev};
    QString pdfAnswer = dir.filePath(QStringLiteral("out.pdf"));

    Fixture() { prev.ChoosePdfFile = [this](const QString &) { return pdfAnswer; }; }

    // What a window's print action does, without waiting for the modal dialog.
    void open(const QStringList &names, int index = 0)
    {
        // Names and index are set before the dialog is shown. setCurrentIndex does not emit
        // activated, so the dialog gets no sign of a user's choice here.
        dlg.ComboBox2->clear();
        dlg.ComboBox2->addItems(names);
        dlg.ComboBox2->setCurrentIndex(index);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    }

    void choosePdfPrinter()
    {
        const int i = dlg.ComboBox1->findText(PdfPrinterName());
        // Changing the index in code does not emit activated; the signal is sent by hand below so
        // that the dialog reacts as to a user's choice.
        dlg.ComboBox1->setCurrentIndex(i);
        Q_EMIT dlg.ComboBox1->activated(i);
    }

    // Presses "プレビュー"; `inPreview` runs while the preview is shown (and must close it).
    // Gives whether the preview was shown.
    bool preview(const std::function<void()> &inPreview)
    {
        bool shown = false;
        // The timer is queued before the click because the click may not return until the preview
        // is closed. If the preview runs its own event loop, the timer fires inside it, and
        // `inPreview` must close the window or the test hangs.
        QTimer::singleShot(0, &prev, [&] {
            shown = prev.isVisible();
            if (shown)
                inPreview();
        });
        dlg.BitBtn2->click();
        // When no preview was opened the timer is still waiting. It has to fire here, while
        // `shown` and `inPreview`, which it holds by reference, still exist.
        QApplication::processEvents();
        return shown;
    }

    int pdfPages() const
    {
        // Gives -1 when the file choice was cancelled or no file was written, which keeps these
        // cases apart from a file with 0 pages.
        QFile f(pdfAnswer);
        if (pdfAnswer.isEmpty() || !f.open(QIODevice::ReadOnly))
            return -1;
        return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))));
    }
};

// A report routine that draws one page.
bool DrawOnePage(const ReportJob &job)
{
    // A routine opens the document, draws, closes it with EndDoc and returns true to say that
    // there was data; false leads to the NoData message.
    BeginReportDocument(job.canvas, job.settings, job.entry.name, A4Portrait);
    job.canvas.TextOutAt(0, 0, job.entry.name);
    job.canvas.EndDoc();
    return true;
}

} // namespace

void tst_PrintDialog::firstRunDefaults()
{
    Fixture f;
    f.open({QStringLiteral("普通紙Ａ４（得意先一覧表）")});
    // The settings are still empty here, so these are the built-in defaults.
    QCOMPARE(f.dlg.SpinEdit1->value(), 15);
    QCOMPARE(f.dlg.SpinEdit2->value(), 15);
    QCOMPARE(f.dlg.SpinEdit3->value(), 3);
    QCOMPARE(f.dlg.ColorBox1->Selected(), QColor(Qt::white));
    QCOMPARE(f.dlg.ComboBox3->currentText(), QStringLiteral("ＭＳ ゴシック"));
    // The PDF printer is always there; without a system printer it is the current one.
    QVERIFY(f.dlg.ComboBox1->findText(PdfPrinterName()) >= 0);
    QCOMPARE(f.dlg.ComboBox1->currentText(), DefaultPrinterName());
    QVERIFY(f.dlg.BitBtn1->isEnabled());
    QVERIFY(f.dlg.BitBtn2->isEnabled());

    // Only the left margin is changed, so the other values checked below show that untouched
    // defaults are written as well.
    f.dlg.SpinEdit1->setValue(22);
    f.dlg.BitBtn3->click();
    QVERIFY(!f.dlg.isVisible());
    // Closing writes the settings.
    QCOMPARE(f.ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("MarginLeft"), 0), 22);
    // The fallback of 0 differs from each expected number, so a key that was not written makes the
    // comparison fail.
    QCOMPARE(f.ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("MarginTop"), 0), 15);
    QCOMPARE(f.ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("PenRate"), 0), 3);
    // 16777215 is 0xFFFFFF, white.
    QCOMPARE(f.ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("TBoxColor"), 0), 16777215);
    QCOMPARE(f.ini.readInteger(QStringLiteral("PRINT"), QStringLiteral("Font"), 0), 1);
    QCOMPARE(f.ini.readString(QStringLiteral("PRINT"), QStringLiteral("Printer")), DefaultPrinterName());
}

void tst_PrintDialog::settingsFromTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("values"); // left, top, pen, font
    QTest::addColumn<QColor>("color");
    // The colour is stored with red in the lowest byte: 16764057 is 0xFFCC99, which reads as red
    // 0x99, green 0xCC and blue 0xFF.
    QTest::newRow("saved values") << "[PRINT]\nMarginLeft=20\nMarginTop=5\nPenRate=5\nTBoxColor=16764057\nFont=0\n"
                                  << QList<int>{20, 5, 5, 0} << QColor(0x99, 0xCC, 0xFF);
    // Each bad value gives way to the first-run default: abc and -3 become 15, a pen rate of 11
    // becomes 3, font 2 becomes index 1 and the negative colour becomes white.
    QTest::newRow("unreadable or out of range")
        << "[print]\nmarginleft=abc\nMarginTop=-3\nPenRate=11\nTBoxColor=-16777201\nFont=2\n"
        << QList<int>{15, 15, 3, 1} << QColor(Qt::white);
}

void tst_PrintDialog::settingsFromTheFile()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, values);
    QFETCH(QColor, color);
    Fixture f;
    // The dialog already exists when the text is parsed, so this also checks that the values are
    // taken up later than its construction.
    f.ini.parse(file);
    f.open({QStringLiteral("普通紙Ａ４（得意先一覧表）")});
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{f.dlg.SpinEdit1->value(), f.dlg.SpinEdit2->value(), f.dlg.SpinEdit3->value(),
                         f.dlg.ComboBox3->currentIndex()}),
             values);
    QCOMPARE(f.dlg.ColorBox1->Selected(), color);
    const PrintSettings s = f.dlg.Settings();
    QCOMPARE(s.HeaderColor(), color);
    // Margins are handed to the reports in tenths of the entered value: 20 gives 200 units.
    QCOMPARE(s.MarginLeftUnits(), values[0] * 10);
    QCOMPARE(s.FontName(), f.dlg.ComboBox3->currentText());
}

void tst_PrintDialog::dateRange_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("enabled");
    for (const char16_t *name : {u"普通紙Ａ４（売上伝票一覧表）", u"普通紙Ａ４（入金伝票一覧表）", u"普通紙Ａ４（請求一覧表）",
                                 u"普通紙Ａ４（仕入伝票一覧表）", u"普通紙Ａ４（支払伝票一覧表）", u"普通紙Ａ４（支払一覧表）"})
        QTest::newRow(QString::fromUtf16(name).toUtf8().constData()) << QString::fromUtf16(name) << true;
    // These two rows are counter-examples: the range stays disabled for them, though one name
    // differs little from a list report.
    QTest::newRow("customer list") << "普通紙Ａ４（得意先一覧表）" << false;
    QTest::newRow("payment statement") << "普通紙Ａ４（支払明細書）" << false;
}

void tst_PrintDialog::dateRange()
{
    QFETCH(QString, report);
    QFETCH(bool, enabled);
    Fixture f;
    // Starts on a report without a date range, so that enabling it can only come from the choice
    // made below.
    f.open({QStringLiteral("普通紙Ａ４（得意先元帳）"), report});
    QVERIFY(!f.dlg.DateTimePicker1->isEnabled());

    // Choosing the report enables the range for the six list reports and sets it to this month.
    f.dlg.DateTimePicker1->setDate(QDate(2001, 2, 3));
    // Both lines are needed: the first changes the selection, the second reports it as a user's
    // choice.
    f.dlg.ComboBox2->setCurrentIndex(1);
    Q_EMIT f.dlg.ComboBox2->activated(1);
    QCOMPARE(f.dlg.DateTimePicker1->isEnabled(), enabled);
    QCOMPARE(f.dlg.DateTimePicker2->isEnabled(), enabled);
    const QDate today = QDate::currentDate();
    // The dates are reset even when the range stays disabled. In a February of 29 days it runs
    // from the 1st to the 29th.
    QCOMPARE(f.dlg.DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(f.dlg.DateTimePicker2->date(), QDate(today.year(), today.month(), today.daysInMonth()));
    QCOMPARE(f.dlg.Settings().DateFrom, f.dlg.DateTimePicker1->date());
    QCOMPARE(f.dlg.Settings().Report, report);
}

void tst_PrintDialog::dispatch_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("previewShown");
    const QString list = QStringLiteral("普通紙Ａ４（得意先一覧表）");
    // The last four rows end in the same message for different reasons; `calls` in the test tells
    // whether the routine was reached at all.
    QTest::newRow("attached name") << list << true << false << true << true;
    QTest::newRow("nothing in range") << list << true << false << false << false;
    QTest::newRow("name without a routine") << "普通紙Ａ４（存在しない帳票）" << true << false << true << false;
    QTest::newRow("window not open") << list << false << false << true << false;
    QTest::newRow("window closed") << list << true << true << true << false;
}

void tst_PrintDialog::dispatch()
{
    QFETCH(QString, report);
    QFETCH(bool, attach);
    QFETCH(bool, closeWindow);
    QFETCH(bool, found);
    QFETCH(bool, previewShown);

    ScriptedMessages messages;
    Fixture f;
    auto window = std::make_unique<QObject>();
    int calls = 0;
    if (attach) {
        // The window is a plain QObject, so the class name the table knows is passed as text. With
        // `found` false the routine returns before it draws.
        f.dlg.Reports().attach(window.get(), QStringLiteral("TfmCustomer"), QStringLiteral("PrintCustomerList"),
                               [&](const ReportJob &job) {
                                   ++calls;
                                   return found && DrawOnePage(job);
                               });
    }
    // Destroys the window after attaching, without detaching it first; the dialog must then not
    // call the routine.
    if (closeWindow)
        window.reset();
    f.open({report});

    int pagesInPreview = 0;
    const bool shown = f.preview([&] {
        pagesInPreview = f.prev.PrevX1.PageCount();
        f.prev.ACloseBtn->trigger();
    });
    QCOMPARE(shown, previewShown);
    QCOMPARE(pagesInPreview, previewShown ? 1 : 0);
    QCOMPARE(messages.texts(), previewShown ? QStringList() : QStringList{NoData});
    // The routine runs once if its window lives and its own report is chosen, even when it finds
    // nothing. The other rows must not reach it.
    QCOMPARE(calls, attach && !closeWindow && report.endsWith(QStringLiteral("得意先一覧表）")) ? 1 : 0);
    // The preview's "閉じる" and the warning both leave the dialog open.
    QVERIFY(f.dlg.isVisible());
    // No document may be left open on the shared canvas, whichever way the run ended.
    QVERIFY(!f.prev.PrevX1.Drawing());
}

void tst_PrintDialog::orderSheetSwitchesOnlyWhenPrinted_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<bool>("chooseFile");
    QTest::addColumn<int>("switches");
    QTest::addColumn<bool>("dialogOpen");
    QTest::addColumn<int>("pdfPages");
    // Closing the preview returns to the dialog, while the print button closes the dialog even if
    // nothing was printed. Only a finished print counts as a switch, and -1 means that there is no
    // PDF file.
    QTest::newRow("preview, then close") << "preview" << true << true << 0 << true << -1;
    QTest::newRow("print from the preview") << "preview print" << true << true << 1 << false << 1;
    QTest::newRow("print button") << "print" << true << true << 1 << false << 1;
    QTest::newRow("print button, nothing in range") << "print" << false << true << 0 << false << -1;
    QTest::newRow("print button, file choice cancelled") << "print" << true << false << 0 << false << -1;
}

void tst_PrintDialog::orderSheetSwitchesOnlyWhenPrinted()
{
    QFETCH(QString, how);
    QFETCH(bool, hasData);
    QFETCH(bool, chooseFile);
    QFETCH(int, switches);
    QFETCH(bool, dialogOpen);
    QFETCH(int, pdfPages);

    ScriptedMessages messages;
    Fixture f;
    // An empty answer from the callback stands for a cancelled file choice.
    if (!chooseFile)
        f.pdfAnswer.clear();
    QObject slipWindow;
    int switched = 0;
    // The second function is the one called after a successful print; it counts the switches.
    QVERIFY(f.dlg.Reports().attach(
        &slipWindow, QStringLiteral("TfmSiireSlip"), QStringLiteral("PrintOrderSheet"),
        [&](const ReportJob &job) { return hasData && DrawOnePage(job); }, [&] { ++switched; }));
    // Index 1 selects the order sheet, the report the attached routine belongs to.
    f.open({QStringLiteral("普通紙Ａ４（仕入伝票一覧表）"), QStringLiteral("普通紙Ａ４（発注書）")}, 1);
    f.choosePdfPrinter();

    if (how == QLatin1String("print")) {
        f.dlg.BitBtn1->click();
    } else {
        QVERIFY(f.preview([&] {
            if (how == QLatin1String("preview print"))
                f.prev.APrintBtn->trigger();
            else
                f.prev.ACloseBtn->trigger();
        }));
    }
    QCOMPARE(switched, switches);
    QCOMPARE(f.dlg.isVisible(), dialogOpen);
    QCOMPARE(f.pdfPages(), pdfPages);
    // Cancelling the file choice brings no message, since the user did it; only missing data does.
    QCOMPARE(messages.texts(), hasData ? QStringList() : QStringList{NoData});
    // This holds in the first row too, where the dialog is still open, so the printer is saved
    // without waiting for the dialog to close.
    QCOMPARE(f.ini.readString(QStringLiteral("PRINT"), QStringLiteral("Printer")), PdfPrinterName());
}

void tst_PrintDialog::failingRoutineIsShown()
{
    ScriptedMessages messages;
    Fixture f;
    QObject window;
    // Throws after the document was begun, so the dialog has to catch the exception, show its text
    // and end the open document. The return type is written out because a body without a return
    // statement would be deduced as void.
    f.dlg.Reports().attach(&window, QStringLiteral("TfmCustomer"), QStringLiteral("PrintCustomerList"),
                           [](const ReportJob &job) -> bool {
                               BeginReportDocument(job.canvas, job.settings, job.entry.name, A4Portrait);
                               throw std::runtime_error("描画できませんでした。");
                           });
    f.open({QStringLiteral("普通紙Ａ４（得意先一覧表）")});
    QVERIFY(!f.preview([&] { f.prev.ACloseBtn->trigger(); }));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("描画できませんでした。")});
    QVERIFY(!f.prev.PrevX1.Drawing());
    QVERIFY(f.dlg.isVisible());
}

void tst_PrintDialog::propertiesAreOffForThePdfPrinter()
{
    Fixture f;
    int shown = 0;
    // Counts the calls in place of running the properties dialog, so a wrong call would show up in
    // `shown` instead of blocking the test.
    f.dlg.RunPropertiesDialog = [&](QDialog &) { return ++shown, int(QDialog::Accepted); };
    f.open({QStringLiteral("普通紙Ａ４（得意先一覧表）")});
    f.choosePdfPrinter();
    // The PDF file takes the report's paper and orientation: no second print dialog.
    QVERIFY(!f.dlg.Button2->isEnabled());
    // click() does nothing on a disabled button, so the count must stay at 0.
    f.dlg.Button2->click();
    QCOMPARE(shown, 0);
    QCOMPARE(f.dlg.ComboBox1->currentText(), PdfPrinterName());
}

QTEST_MAIN(tst_PrintDialog)
#include "tst_printdialog.moc"
