#pragma once

#include "print/PrevX.h"
#include "print/ui/PagePrinter.h"

#include <QDialog>

#include <functional>
#include <optional>

class PageView;
class QAction;
class QLabel;
class QScrollArea;
class QStatusBar;
class QToolBar;

// "印刷プレビュー": shows the pages the last report recorded on the page canvas, zooms and pages
// through them and prints them. It owns the one page canvas PrevX1, on which report routines draw
// even while the window is hidden. Shown modally by the print dialog; "印刷" prints and closes it
// with Printed() true, "閉じる" closes it.
class TfmPrevBox : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrevBox(QWidget *parent = nullptr);
    ~TfmPrevBox() override;

    TPrevX PrevX1;

    QToolBar *ToolBar1;
    QAction *APageWholeBtn;
    QAction *APage100Btn;
    QAction *APageWidthBtn;
    QAction *AZoomUpBtn;
    QAction *AZoomDownBtn;
    QAction *AFirstPageBtn;
    QAction *APriorPageBtn;
    QAction *ANextPageBtn;
    QAction *ALastPageBtn;
    QAction *APrintBtn;
    QAction *ACloseBtn;
    QScrollArea *ScrollBox1;
    PageView *PageView1;
    QStatusBar *StatusBar1;
    QLabel *StatusPanel0;

    // The printer that "印刷" uses (the one chosen in the print dialog), and the settings of its
    // properties dialog when they were set.
    void SetPrinterName(const QString &name, const std::optional<PrinterOptions> &options = std::nullopt);
    const QString &PrinterName() const { return m_printerName; }
    // Asks for the file the PDF printer writes; an empty answer cancels. By default a save-file
    // dialog that proposes the report's title in the documents folder (made when missing, so that
    // the dialog opens there).
    std::function<QString(const QString &proposed)> ChoosePdfFile;

    // Plays every recorded page onto the current printer (or into a PDF file). False when nothing
    // was printed; a failure has been shown to the user, and PrintFailed() tells it from a
    // cancelled file choice. The recorded pages stay for another try.
    bool PrintPages();
    bool PrintFailed() const { return m_printFailed; }
    // True when the last showing ended by printing.
    bool Printed() const { return m_printed; }

    void UpdateButtons();
    void FitWholePage();

    // The pages of this window are shown modally; Printed() is reset.
    int exec() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void APage100BtnExecute();
    void APageWidthBtnExecute();
    void AZoomUpBtnExecute();
    void AZoomDownBtnExecute();
    void MovePage(QAction *pressed, int page, bool allowed);
    void APrintBtnExecute();
    void ScrollToOrigin();
    QSize ControlSize() const;

    QString m_printerName;
    std::optional<PrinterOptions> m_printerOptions;
    bool m_printed = false;
    bool m_printFailed = false;
};

