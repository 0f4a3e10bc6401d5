/*
 * Drives the print preview window through its actions, wheel events and size, and checks the zoom,
 * the page buttons, the fitting and the printing. Each of these tests builds its own TfmPrevBox,
 * records pages into its PrevX1 canvas and only then shows the window, so zoom and page position
 * start afresh. Results are read back from the canvas, the page control, the status text and the
 * PDF file. A callback takes the place of the file dialog, so printing runs without a user.
 */
#include "PrivateHome.h"
#include "print/ui/PageView.h"
#include "print/ui/PagePrinter.h"
#include "common/AppPaths.h"
#include "print/ui/PreviewWindow.h"

#include "common/Messages.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>

// Qt Test runs initTestCase once before the other slots. A slot ending in _data fills the table
// for the slot of the same name, which then runs once per row.
class tst_Preview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The documents folder the PDF file is proposed in is this program's own.
    void initTestCase() { UsePrivateTestHome(); }
    void zoomSteps_data();
    void zoomSteps();
    void wheelZooms();
    void pageButtons_data();
    void pageButtons();
    void fitsWholePage_data();
    void fitsWholePage();
    void printClosesThePreview();
    void unknownPrinter();
};

namespace {

// Records a finished document of `pages` A4 pages, each with its number on it. The paper is set
// before BeginDoc, so the document starts with the right orientation.
void Record(TPrevX &canvas, int pages, int orientation = DMORIENT_PORTRAIT)
{
    canvas.SetPaper(DMPAPER_A4, orientation);
    canvas.BeginDoc();
    for (int p = 1; p <= pages; ++p) {
        // BeginDoc already gives page 1; a NewPage there as well would make the count one too
        // high.
        if (p > 1)
            canvas.NewPage();
        canvas.TextOutAt(100, 100, QStringLiteral("%1頁").arg(p));
    }
    canvas.EndDoc();
}

void Show(TfmPrevBox &prev)
{
    prev.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prev));
    // Handles the events still queued by showing, so that later sizes and button states are the
    // settled ones.
    QApplication::processEvents();
}

} // namespace

void tst_Preview::zoomSteps_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<QList<int>>("zooms");
    // Each step is the last zoom times 0.9, rounded: 100, 90, 81, then 72.9 gives 73 and 65.7
    // gives 66. The rounded value is carried on, so errors add up from step to step.
    QTest::newRow("縮小") << true << QList<int>{90, 81, 73, 66, 59, 53, 48, 43, 39, 35, 32, 29};
    // Going up divides by 0.9 rather than multiplying by 1.1: 100 / 0.9 gives 111, 111 / 0.9 gives
    // 123.
    QTest::newRow("拡大") << false << QList<int>{111, 123, 137, 152, 169, 188, 209};
}

void tst_Preview::zoomSteps()
{
    QFETCH(bool, down);
    QFETCH(QList<int>, zooms);
    TfmPrevBox prev;
    Record(prev.PrevX1, 1);
    Show(prev);
    // Gives both rows the same start, whatever zoom the window chose when it was shown.
    prev.APage100Btn->trigger();
    QCOMPARE(prev.PrevX1.ZoomScale(), 100);
    QAction *button = down ? prev.AZoomDownBtn : prev.AZoomUpBtn;
    QList<int> seen;
    for (int i = 0; i < zooms.size(); ++i) {
        // The button has to stay enabled even at the last listed zoom; only the press after that
        // turns it off.
        QVERIFY(button->isEnabled());
        button->trigger();
        seen << prev.PrevX1.ZoomScale();
    }
    QCOMPARE(seen, zooms);
    // One more press finds the zoom past its limit: the button is disabled, the zoom stays.
    button->trigger();
    QVERIFY(!button->isEnabled());
    QCOMPARE(prev.PrevX1.ZoomScale(), zooms.last());
    // The page control follows the zoom: the real size of A4 at 96 dpi times the zoom.
    QCOMPARE(prev.PageView1->size(), prev.PageView1->pageSize() + QSize(20, 20));
}

void tst_Preview::wheelZooms()
{
    TfmPrevBox prev;
    Record(prev.PrevX1, 1);
    Show(prev);
    prev.APage100Btn->trigger();
    // Sends one wheel event straight to the viewport, where a scroll area receives them. sendEvent
    // returns after the event is handled, so the zoom can be compared at once. A delta of 120 is
    // one notch of a usual wheel.
    auto wheel = [&](int delta) {
        QWidget *viewport = prev.ScrollBox1->viewport();
        const QPointF at(10, 10);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(-120);
    QCOMPARE(prev.PrevX1.ZoomScale(), 90);
    // The first notch up undoes the step down, 90 / 0.9 = 100, and the second gives 111.
    wheel(120);
    wheel(120);
    QCOMPARE(prev.PrevX1.ZoomScale(), 111);
}

void tst_Preview::pageButtons_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("states"); // status text and first/prior/next/last enabled
    QTest::newRow("one page") << 1 << QStringList{} << QStringList{"Page  1/1 ----"};
    // There is one state more than there are presses, because the state before the first press is
    // recorded too. On page 1 of 3 only next and last are enabled, hence "--XX".
    QTest::newRow("through three pages")
        << 3 << QStringList{"next", "next", "prior", "last", "first", "next"}
        << QStringList{"Page  1/3 --XX", "Page  2/3 XXXX", "Page  3/3 XX--", "Page  2/3 XXXX",
                       "Page  3/3 XX--", "Page  1/3 --XX", "Page  2/3 XXXX"};
}

void tst_Preview::pageButtons()
{
    QFETCH(int, pages);
    QFETCH(QStringList, presses);
    QFETCH(QStringList, states);
    TfmPrevBox prev;
    Record(prev.PrevX1, pages);
    Show(prev);
    auto state = [&] {
        QString s = prev.StatusPanel0->text() + QLatin1Char(' ');
        for (QAction *a : {prev.AFirstPageBtn, prev.APriorPageBtn, prev.ANextPageBtn, prev.ALastPageBtn})
            s += a->isEnabled() ? QLatin1Char('X') : QLatin1Char('-');
        return s;
    };
    QStringList seen{state()};
    for (const QString &p : presses) {
        // A word other than next, prior or last falls through to the first-page button.
        QAction *a = p == QLatin1String("next")    ? prev.ANextPageBtn
                     : p == QLatin1String("prior") ? prev.APriorPageBtn
                     : p == QLatin1String("last")  ? prev.ALastPageBtn
                                                   : prev.AFirstPageBtn;
        a->trigger();
        seen << state();
    }
    QCOMPARE(seen, states);
}

void tst_Preview::fitsWholePage_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("portrait, tall window") << DMORIENT_PORTRAIT << QSize(500, 800);
    // Here the height is the limit: 500 high makes an A4 page about 354 wide. The landscape row
    // below turns this round, with the width as the limit.
    QTest::newRow("portrait, wide window") << DMORIENT_PORTRAIT << QSize(900, 500);
    QTest::newRow("landscape, tall window") << DMORIENT_LANDSCAPE << QSize(500, 800);
}

void tst_Preview::fitsWholePage()
{
    QFETCH(int, orientation);
    QFETCH(QSize, windowSize);
    TfmPrevBox prev;
    Record(prev.PrevX1, 2, orientation);
    Show(prev);
    // Leaves the fitted zoom first, so that a whole page afterwards must come from the resize.
    prev.APage100Btn->trigger();
    // Resizing the window fits the whole page again.
    prev.setWindowState(Qt::WindowNoState);
    // A maximized window would not take this size, which is why the window state is reset first.
    prev.resize(windowSize);
    QApplication::processEvents();
    // The zoom is cut from the ratio of the box to the page with its border, so the page itself
    // is always whole in the box...
    const QSize box = prev.ScrollBox1->maximumViewportSize();
    const QSize page = prev.PageView1->pageSize();
    QCOMPARE(prev.PageView1->size(), page + QSize(20, 20));
    // The box is measured with maximumViewportSize, the viewport as it is without scroll bars, so
    // bars left over from the 100% zoom do not make it look smaller.
    QVERIFY2(page.width() <= box.width() && page.height() <= box.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(page.width()).arg(page.height()).arg(box.width()).arg(box.height())));
    // ... and fills the box in one direction.
    const double fill = std::max(double(page.width()) / box.width(), double(page.height()) / box.height());
    // The larger ratio belongs to the direction that limits the page. It stays below 1 because of
    // the 20 pixel border and the cut zoom: with a box 500 wide the page gets at most 480, or
    // 0.96.
    QVERIFY2(fill > 0.9, qPrintable(QString::number(fill)));
}

void tst_Preview::printClosesThePreview()
{
    QTemporaryDir dir;
    TfmPrevBox prev;
    prev.SetPrinterName(PdfPrinterName());
    Record(prev.PrevX1, 3);
    prev.PrevX1.Title = QStringLiteral("試験");
    QString proposed;
    QString answer;
    // `answer` is captured by reference, so the test can cancel the first print and give a path
    // for the second without setting the callback again.
    prev.ChoosePdfFile = [&](const QString &p) {
        proposed = p;
        return answer;
    };
    Show(prev);

    // Cancelling the file choice prints nothing and keeps the preview open.
    prev.APrintBtn->trigger();
    QVERIFY(proposed.endsWith(QStringLiteral("/試験.pdf")));
    // In the documents folder, which is there for the file dialog to open in.
    QCOMPARE(QFileInfo(proposed).absolutePath(), GetMyDocumentsDir());
    QVERIFY(QFileInfo(GetMyDocumentsDir()).isDir());
    QVERIFY(prev.isVisible());
    QVERIFY(!prev.Printed());

    answer = dir.filePath(QStringLiteral("out.pdf"));
    prev.APrintBtn->trigger();
    QVERIFY(!prev.isVisible());
    QVERIFY(prev.Printed());
    QFile pdf(answer);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Counts the page objects of the PDF file. The look-ahead keeps the page tree node, /Type
    // /Pages, out of the count, and Latin-1 turns each byte into one character, so binary parts do
    // no harm.
    QCOMPARE(QString::fromLatin1(pdf.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"))), 3);
}

void tst_Preview::unknownPrinter()
{
    ScriptedMessages messages;
    TfmPrevBox prev;
    prev.SetPrinterName(QStringLiteral("存在しないプリンタ"));
    Record(prev.PrevX1, 1);
    Show(prev);
    prev.APrintBtn->trigger();
    // The message must name the missing printer, and the preview must keep its page and stay open,
    // so that nothing counts as printed.
    QCOMPARE(messages.texts(), QStringList{PrinterGoneText(QStringLiteral("存在しないプリンタ"))});
    QCOMPARE(prev.PrevX1.PageCount(), 1);
    QVERIFY(prev.isVisible());
    QVERIFY(!prev.Printed());
}

// QTEST_MAIN supplies the QApplication the widgets need. The moc file is included below it because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_Preview)
#include "tst_preview.moc"
