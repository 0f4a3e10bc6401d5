/*
 * Shows the progress of long work that runs on the windows' own thread. ProgressDialogScope
 * brackets the work, calling start on entry and finish on exit, and in between the work reports
 * through setStep, setCounter and QueryProgress. Clicks arrive while LetEventsRun runs, so
 * cancellable work has to report regularly. A click merely raises ProgressAborted in the shared
 * RunFlags, which the work must look at itself.
 */
#include "common/ui/ProgBarDlg.h"

#include "common/RunFlags.h"
#include "common/WorkInProgress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfmProgBarDlg::TfmProgBarDlg(RunFlags &flags, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_flags(flags)
{
    setObjectName(QStringLiteral("fmProgBarDlg"));
    setWindowTitle(QStringLiteral("進捗状況"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(338, 84);

    Label1 = new QLabel(QStringLiteral("しばらくお待ちください..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("***"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, 100);
    Gauge1->setFixedHeight(16);
    Button1 = new QPushButton(QStringLiteral("中止"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, &TfmProgBarDlg::Button1Click);

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch(1);
    top->addWidget(Label3);
    auto *step = new QHBoxLayout;
    step->addWidget(Label2, 1);
    step->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addLayout(step);
    layout->addWidget(Gauge1);
}

void TfmProgBarDlg::start(const QString &stepText, const QString &counter, int maximum, bool cancelable)
{
    Label2->setText(stepText);
    Label3->setText(counter);
    // A maximum of 0 or less becomes 100, because Qt shows a range of 0 to 0 as a busy bar without
    // progress.
    Gauge1->setRange(0, maximum > 0 ? maximum : 100);
    Gauge1->setValue(0);
    Button1->setVisible(cancelable);
    show();
    raise();
    Label2->repaint();
    LetEventsRun();
}

void TfmProgBarDlg::setStep(const QString &stepText)
{
    Label2->setText(stepText);
    // Draws the text at once without running the event loop, so no click or close can come in
    // here.
    Label2->repaint();
}

void TfmProgBarDlg::setCounter(const QString &counter)
{
    // Not repainted at once like the step text: the counter appears when events next run, for
    // example at the next QueryProgress.
    Label3->setText(counter);
}

void TfmProgBarDlg::setProgress(int value)
{
    // QProgressBar ignores a value outside its range, so 105 of 100 would leave the bar where it
    // stood; clamped, it fills the bar.
    Gauge1->setValue(std::clamp(value, Gauge1->minimum(), Gauge1->maximum()));
}

void TfmProgBarDlg::finish()
{
    Button1->hide();
    hide();
}

void TfmProgBarDlg::QueryProgress(int percentDone)
{
    setProgress(percentDone);
    LetEventsRun();
}

void TfmProgBarDlg::StepProgress(int percentDone)
{
    QueryProgress(percentDone);
}

void TfmProgBarDlg::Button1Click()
{
    m_flags.ProgressAborted = true;
}

// QDialog sends both Escape and a close request here, so the empty body keeps the dialog open;
// finish calls hide directly.
void TfmProgBarDlg::reject()
{
}

ProgressDialogScope::ProgressDialogScope(TfmProgBarDlg *dialog, const QString &step, const QString &counter, int maximum,
                                         bool cancelable)
    : m_dialog(dialog)
{
    // Override cursors stack, so the single restore in the destructor removes this one and leaves
    // an outer WaitCursor in force.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_dialog)
        m_dialog->start(step, counter, maximum, cancelable);
}

ProgressDialogScope::~ProgressDialogScope()
{
    // The QPointer is null if the dialog was deleted during the work; then just the cursor is
    // restored.
    if (m_dialog)
        m_dialog->finish();
    QApplication::restoreOverrideCursor();
}
