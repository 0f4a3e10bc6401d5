#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialog;
class QMdiSubWindow;
struct Services;

// The rules every child window of the main window follows, whatever it is built on:
//
//   closing      the window's own close (its 閉じる button or action) closes the child frame it
//                sits in, never only the content: the frame asks the window's closeEvent, and
//                when that accepts, frame and window go together. The next menu call makes a
//                new, working window.
//   first size   a new frame opens maximised in the main window's child area, so that the whole
//                list and every column title fit at the main window's size.
//   status text  panel 0 of the main status bar belongs to the active child: each window keeps
//                its text here, and the main window puts it back whenever that window becomes
//                the active child again (a window that keeps none shows an empty panel).
//
// The windows on TChildWindow below get all three from the base; the register and slip windows
// (TRegisterWindow, TSlipWindow: dialogs, since they also show modally) call the functions.

// The child frame the window sits in; nullptr when it is shown on its own.
QMdiSubWindow *ChildFrameOf(const QWidget *window);
// The window's own close: closes its frame (or the window on its own). True when it closed; false
// when its closeEvent kept it open.
bool CloseChildWindow(QWidget *window);
// Brings the window forward for a question about it: its frame (shown again if minimised) becomes
// the active child and comes to the top, or the window on its own is raised and activated.
void BringChildForward(QWidget *window);
// The first size of a new child frame (maximised); the main window calls it for every frame it
// makes, the base for a frame made elsewhere.
void OpenChildFrame(QMdiSubWindow *frame);
// The window's status text: kept with the window and shown now unless another child is active.
void SetChildStatusText(QWidget *window, const QString &text);
QString ChildStatusText(const QWidget *window);

// The base of the list and figure screens that live as child windows of the main window (stock
// inquiry, cost of sales, the closing run, schedule and issued-closings windows, the payment slips,
// the report frame widgets/ui/ReportFrame and its screens). A new screen of that kind derives from
// it (or from ReportFrame when it is a period report with a key bar); a new slip window derives from
// masters/ui/SlipWindow, a new register from masters/ui/RegisterWindow.
//
// The base owns closing (closeWindow for the window's 閉じる; closeEvent empties the main status
// bar), the first size, the status text (setStatusText; windowActivated() when the window becomes
// the active child again) and the print/CSV hook-up the screens share: showReports hands report
// names to the print dialog, csvFileName asks for the file a CSV goes to, today is the program's
// date and dialogRunner runs the window's dialogs (tests answer them without a modal loop).
class TChildWindow : public QWidget {
    Q_OBJECT
public:
    // With the run's services a dialog without dialogRunner goes through their runDialog.
    explicit TChildWindow(QWidget *parent = nullptr, Services *services = nullptr);
    ~TChildWindow() override;

    // 閉じる: closes the child frame with the window; false when the window stays open.
    bool closeWindow();
    // The window's text in panel 0 of the main status bar.
    void setStatusText(const QString &text);
    QString statusText() const;

    std::function<void(const QStringList &names)> showReports;
    std::function<QString()> csvFileName;
    std::function<QDate()> today;
    std::function<int(QDialog &)> dialogRunner;

protected:
    // The program's date (today when set, else the clock's).
    QDate todayDate() const;
    // Runs a dialog of the window: through dialogRunner when set, else the services' runDialog
    // (the main window's), else modally.
    int runDialog(QDialog &dialog);
    // The file a CSV export goes to: "エクスポート" with the ".csv" filter; empty when cancelled.
    QString askCsvFileName();
    // The window became the active child again (its status text is already back): what else it
    // puts back into the main window. Also called on every show.
    virtual void windowActivated() {}

    void showEvent(QShowEvent *event) override;
    // Empties the main status bar; a window that may refuse to close decides first and calls this
    // when it accepts.
    void closeEvent(QCloseEvent *event) override;

private:
    Services *m_services;
    bool m_opened = false;
};
