/*
 * Drives the preview window: toolbar actions and the mouse wheel change the zoom and page of the
 * canvas PrevX1, which the view in the scroll area displays. Report routines fill the canvas
 * beforehand; showing the window then fits the page and sets the buttons. UpdateButtons derives
 * the button states from the canvas after a page change or a fit, while the zoom steps switch
 * their own two buttons. Printing plays the same recorded pages to the printer given by
 * SetPrinterName, and a successful print closes the window as accepted.
 */
#include "print/ui/PreviewWindow.h"

#include "common/AppPaths.h"
#include "common/Messages.h"
#include "print/PagePlayback.h"
#include "print/PreviewZoom.h"
#include "print/ui/PagePrinter.h"
#include "print/ui/PageView.h"
#include "widgets/ui/FolderBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>


namespace {

// Builds the full path the save dialog starts with. Characters that Windows forbids in file names,
// and control characters, become underscores: "a/b:c" gives "a_b_c.pdf". A title that is empty
// after trimming gives "印刷.pdf".
QString ProposedPdfName(const QString &title)
{
    QString name = title.trimmed();
    static const QString unsafe = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (unsafe.contains(c) || c < QLatin1Char(' '))
            c = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("印刷");
    // The file dialog opens in the folder of the proposal only when that folder exists.
    const QString documents = GetMyDocumentsDir();
    QDir().mkpath(documents);
    return QDir(documents).filePath(name + QStringLiteral(".pdf"));
}

} // namespace

TfmPrevBox::TfmPrevBox(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(true);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const QString &caption) { return ToolBar1->addAction(caption); };
    APageWholeBtn = action(QStringLiteral("全体"));
    APage100Btn = action(QStringLiteral("100％"));
    APageWidthBtn = action(QStringLiteral("用紙幅"));
    ToolBar1->addSeparator();
    AZoomUpBtn = action(QStringLiteral("拡大"));
    AZoomDownBtn = action(QStringLiteral("縮小"));
    ToolBar1->addSeparator();
    AFirstPageBtn = action(QStringLiteral("先頭頁"));
    APriorPageBtn = action(QStringLiteral("前頁"));
    ANextPageBtn = action(QStringLiteral("次頁"));
    ALastPageBtn = action(QStringLiteral("最終頁"));
    ToolBar1->addSeparator();
    APrintBtn = action(QStringLiteral("印刷"));
    ACloseBtn = action(QStringLiteral("閉じる"));

    ScrollBox1 = new QScrollArea(this);
    // The view keeps its own size, which follows the zoom; a resizable widget would be stretched
    // to the viewport instead.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    ScrollBox1->verticalScrollBar()->setSingleStep(16);
    PageView1 = new PageView(PrevX1);
    ScrollBox1->setWidget(PageView1);
    // Wheel events over the page reach the viewport, so the filter has to sit there for
    // eventFilter to turn them into zoom steps.
    ScrollBox1->viewport()->installEventFilter(this);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setFixedWidth(150);
    StatusPanel0->setAlignment(Qt::AlignCenter);
    StatusBar1->addWidget(StatusPanel0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(StatusBar1);

    connect(APageWholeBtn, &QAction::triggered, this, &TfmPrevBox::FitWholePage);
    connect(APage100Btn, &QAction::triggered, this, &TfmPrevBox::APage100BtnExecute);
    connect(APageWidthBtn, &QAction::triggered, this, &TfmPrevBox::APageWidthBtnExecute);
    connect(AZoomUpBtn, &QAction::triggered, this, &TfmPrevBox::AZoomUpBtnExecute);
    connect(AZoomDownBtn, &QAction::triggered, this, &TfmPrevBox::AZoomDownBtnExecute);
    // The target page and the permission are worked out at the click, because reports can record
    // other pages during the life of the window.
    connect(AFirstPageBtn, &QAction::triggered, this,
            [this] { MovePage(AFirstPageBtn, 1, PrevX1.CurrentPage() > 1); });
    connect(APriorPageBtn, &QAction::triggered, this,
            [this] { MovePage(APriorPageBtn, PrevX1.CurrentPage() - 1, PrevX1.CurrentPage() > 1); });
    connect(ANextPageBtn, &QAction::triggered, this, [this] {
        MovePage(ANextPageBtn, PrevX1.CurrentPage() + 1, PrevX1.CurrentPage() < PrevX1.PageCount());
    });
    connect(ALastPageBtn, &QAction::triggered, this, [this] {
        MovePage(ALastPageBtn, PrevX1.PageCount(), PrevX1.CurrentPage() < PrevX1.PageCount());
    });
    connect(APrintBtn, &QAction::triggered, this, &TfmPrevBox::APrintBtnExecute);
    connect(ACloseBtn, &QAction::triggered, this, &QDialog::reject);

    // Only the name is set here; the canvas gets its printable margins with a call of
    // SetPrinterName.
    m_printerName = DefaultPrinterName();
    ChoosePdfFile = [this](const QString &proposed) {
        return ChooseSaveFileName(this, QStringLiteral("PDFファイルに保存"), proposed, QStringLiteral("PDFファイル (*.pdf)"));
    };
    UpdateButtons();
}

TfmPrevBox::~TfmPrevBox()
{
}

// Name, options and printable margins change together. Leaving out the options drops those of the
// previous printer, so they cannot reach the new one.
void TfmPrevBox::SetPrinterName(const QString &name, const std::optional<PrinterOptions> &options)
{
    m_printerName = name;
    m_printerOptions = options;
    PrevX1.SetPrintableMargins(PrinterMinimumMargins(name, PrevX1));
}

// Clears the result of the previous showing, so that closing with "閉じる" is not taken for a print.
int TfmPrevBox::exec()
{
    m_printed = false;
    return QDialog::exec();
}

// Size of the view at the zoom now in force. The fit calculations take it together with that zoom,
// so both must be read before SetZoomScale.
QSize TfmPrevBox::ControlSize() const
{
    return PageView1->sizeHint();
}

void TfmPrevBox::ScrollToOrigin()
{
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

// Page 0 stands for no page: zoom, fit and print go off, and the move buttons follow from the
// comparisons. On page 1 of 3, "先頭頁" and "前頁" are off, "次頁" and "最終頁" are on, and the status bar
// shows 1/3.
void TfmPrevBox::UpdateButtons()
{
    const int page = PrevX1.CurrentPage();
    const bool shown = page > 0;
    for (QAction *a : {APage100Btn, APrintBtn, APageWholeBtn, APageWidthBtn, AZoomDownBtn, AZoomUpBtn})
        a->setEnabled(shown);
    AFirstPageBtn->setEnabled(page > 1);
    APriorPageBtn->setEnabled(page > 1);
    ANextPageBtn->setEnabled(page < PrevX1.PageCount());
    ALastPageBtn->setEnabled(page < PrevX1.PageCount());
    StatusPanel0->setText(QStringLiteral("Page  %1/%2").arg(page).arg(PrevX1.PageCount()));
}

void TfmPrevBox::FitWholePage()
{
    APageWholeBtn->setEnabled(false);
    // With the scroll bars off, they cannot appear and take room from the viewport while the page
    // changes size. The policies return to "as needed" at the end, so a later zoom in can scroll.
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PrevX1.SetZoomScale(FitWholeZoom(PrevX1.ZoomScale(), ControlSize(), ScrollBox1->maximumViewportSize()));
    ScrollToOrigin();
    AZoomUpBtn->setEnabled(true);
    AZoomDownBtn->setEnabled(true);
    UpdateButtons();
    APageWholeBtn->setEnabled(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TfmPrevBox::APage100BtnExecute()
{
    ScrollToOrigin();
    APage100Btn->setEnabled(false);
    AZoomDownBtn->setEnabled(true);
    AZoomUpBtn->setEnabled(true);
    PrevX1.SetZoomScale(100);
    ScrollToOrigin();
    UpdateButtons();
}

void TfmPrevBox::APageWidthBtnExecute()
{
    APageWidthBtn->setEnabled(false);
    ScrollToOrigin();
    // Uses the viewport's present width, without the room a visible vertical scroll bar takes,
    // because a page fitted to the width may still need vertical scrolling.
    PrevX1.SetZoomScale(FitWidthZoom(PrevX1.ZoomScale(), ControlSize().width(), ScrollBox1->viewport()->width()));
    ScrollToOrigin();
    AZoomUpBtn->setEnabled(true);
    AZoomDownBtn->setEnabled(true);
    UpdateButtons();
}

// The limit is tested before the step, so a zoom exactly at ZoomOutFloor still takes one more
// step. Below it, a press only turns the button off, and it stays off until a zoom in, a fit or
// UpdateButtons turns it on.
void TfmPrevBox::AZoomDownBtnExecute()
{
    if (PrevX1.ZoomScale() >= ZoomOutFloor) {
        PrevX1.SetZoomScale(ZoomOutStep(PrevX1.ZoomScale()));
        AZoomUpBtn->setEnabled(true);
    } else {
        AZoomDownBtn->setEnabled(false);
    }
}

void TfmPrevBox::AZoomUpBtnExecute()
{
    // Same rule as for zooming out: a zoom equal to ZoomInCeiling still steps up once, and the
    // next press above the ceiling just disables the button.
    if (PrevX1.ZoomScale() <= ZoomInCeiling) {
        PrevX1.SetZoomScale(ZoomInStep(PrevX1.ZoomScale()));
        AZoomUpBtn->setEnabled(true);
        AZoomDownBtn->setEnabled(true);
    } else {
        AZoomUpBtn->setEnabled(false);
    }
}

// The callers compute `allowed` from the current page, which keeps `page` within 1 to PageCount.
// The pressed button is off during the change; UpdateButtons then gives it the state that fits the
// new page.
void TfmPrevBox::MovePage(QAction *pressed, int page, bool allowed)
{
    if (!allowed)
        return;
    pressed->setEnabled(false);
    PrevX1.SetPage(page);
    UpdateButtons();
}

bool TfmPrevBox::PrintPages()
{
    // Reset before the early returns, so an empty canvas or a cancelled file choice does not count
    // as a failure.
    m_printFailed = false;
    if (PrevX1.PageCount() == 0)
        return false;
    QString pdfFile;
    if (IsPdfPrinter(m_printerName)) {
        pdfFile = ChoosePdfFile ? ChoosePdfFile(ProposedPdfName(PrevX1.Title)) : QString();
        if (pdfFile.isEmpty())
            return false;
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty pdfFile can only mean a system printer here, since the PDF branch has already
    // returned without a name. The printer options apply to that case alone.
    const bool ok = pdfFile.isEmpty() ? PrintToPrinter(PrevX1, m_printerName, &error, m_printerOptions)
                                      : WritePdf(PrevX1, pdfFile, &error);
    // Restored before ShowError, so the message does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        m_printFailed = true;
        ShowError(error);
    }
    return ok;
}

// After a failure or a cancelled file choice the window stays open with its pages, so the user can
// try again.
void TfmPrevBox::APrintBtnExecute()
{
    if (!PrintPages())
        return;
    m_printed = true;
    accept();
}

// The canvas may have been filled while the window was hidden, so buttons and zoom are brought up
// to date at each showing.
void TfmPrevBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateButtons();
    FitWholePage();
}

// A resize refits the page and so replaces a zoom the user chose. While the window is hidden
// nothing is fitted; showEvent does it later.
void TfmPrevBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isVisible())
        FitWholePage();
}

// Each wheel event gives one zoom step, whatever the size of its delta. Going through the actions
// means a disabled button stops the wheel too. The event is consumed even when the vertical delta
// is 0, so the wheel does not scroll the page.
bool TfmPrevBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta < 0)
            AZoomDownBtn->trigger();
        else if (delta > 0)
            AZoomUpBtn->trigger();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
