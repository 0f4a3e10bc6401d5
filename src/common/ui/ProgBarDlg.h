#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
struct RunFlags;

// The progress dialog "進捗状況" that long work shows above the main window: a fixed line, the current
// step, an optional counter, a gauge and an optional cancel button that sets the run's ProgressAborted flag. It has
// no logic of its own: the work sets its texts and progress and lets window events run. While it is
// shown the main window takes no input, so no other action starts under it.
class TfmProgBarDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfmProgBarDlg(RunFlags &flags, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;      // "しばらくお待ちください..."
    QLabel *Label2 = nullptr;      // the current step
    QLabel *Label3 = nullptr;      // counter text ("3/10"), right-aligned
    QProgressBar *Gauge1 = nullptr;
    QPushButton *Button1 = nullptr; // "中止", hidden unless the work offers cancelling

    // Shows the dialog for a new piece of work: step text, counter text, gauge at 0 of maximum,
    // the cancel button when cancelable; lets pending events run so that it is drawn at once.
    void start(const QString &step, const QString &counter = QString(), int maximum = 100, bool cancelable = false);
    void setStep(const QString &step);
    void setCounter(const QString &counter);
    void setProgress(int value);
    // Hides the dialog and the cancel button again.
    void finish();

    // Query and step progress of long statements: the gauge takes percentDone and pending events
    // run. The cancel flag is not touched.
    void QueryProgress(int percentDone);
    void StepProgress(int percentDone);
    // The cancel button: ProgressAborted := true.
    void Button1Click();

protected:
    void reject() override; // Escape does not hide the dialog while work runs

private:
    RunFlags &m_flags;
};

// Shows the progress dialog (when there is one: a null dialog shows the hourglass only) and the hourglass for the lifetime of the scope and hides both again
// on every path (also when the work raises).
class ProgressDialogScope {
public:
    ProgressDialogScope(TfmProgBarDlg *dialog, const QString &step, const QString &counter = QString(), int maximum = 100,
                                 bool cancelable = false);
    ~ProgressDialogScope();
    ProgressDialogScope(const ProgressDialogScope &) = delete;
    ProgressDialogScope &operator=(const ProgressDialogScope &) = delete;
    TfmProgBarDlg *dialog() const { return m_dialog; }

private:
    QPointer<TfmProgBarDlg> m_dialog;
};
