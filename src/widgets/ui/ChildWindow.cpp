/*
 * Ties a content widget to the MDI frame around it: closing, bringing forward and status text look
 * the frame up through ChildFrameOf and fall back to the window itself when there is none. The
 * status text is a property of the widget, so the functions also serve windows not built on
 * TChildWindow. On each show the base hooks into the frame's activation, which puts the text back
 * into the shared panel.
 */
#include "widgets/ui/ChildWindow.h"

#include "common/MainStatus.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/SubWindowActivation.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
const char *const kStatusText = "childStatusText";
} // namespace

QMdiSubWindow *ChildFrameOf(const QWidget *window)
{
    // A dialog shown on its own can still have a parent; isWindow() keeps that parent from being
    // looked at as a frame.
    return !window || window->isWindow() ? nullptr : qobject_cast<QMdiSubWindow *>(window->parentWidget());
}

bool CloseChildWindow(QWidget *window)
{
    if (QMdiSubWindow *frame = ChildFrameOf(window))
        return frame->close();
    return window->close();
}

void BringChildForward(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *frame = ChildFrameOf(window);
    if (!frame) {
        if (!window->isVisible())
            window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // A minimised or hidden frame is shown first, so that the activation below applies to a
    // visible window.
    if (frame->isMinimized())
        frame->showNormal();
    else if (frame->isHidden())
        frame->show();
    if (QMdiArea *area = frame->mdiArea())
        area->setActiveSubWindow(frame);
    frame->raise();
}

void OpenChildFrame(QMdiSubWindow *frame)
{
    // The flag is added to the present state, so other state flags survive.
    if (frame && !(frame->windowState() & Qt::WindowMaximized))
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
}

void SetChildStatusText(QWidget *window, const QString &text)
{
    window->setProperty(kStatusText, text);
    // A window behind another child keeps its text for when it comes forward.
    if (QMdiSubWindow *frame = ChildFrameOf(window)) {
        QMdiArea *area = frame->mdiArea();
        QMdiSubWindow *current = area ? area->currentSubWindow() : nullptr;
        if (current && current != frame)
            return;
    }
    SetMainStatusText(text);
}

QString ChildStatusText(const QWidget *window)
{
    return window ? window->property(kStatusText).toString() : QString();
}

TChildWindow::TChildWindow(QWidget *parent, Services *services) : QWidget(parent), m_services(services)
{
    // The default asks the user; an owner may replace it. It captures this, so a copy must not
    // outlive the window.
    csvFileName = [this] { return askCsvFileName(); };
}

TChildWindow::~TChildWindow() = default;

bool TChildWindow::closeWindow()
{
    return CloseChildWindow(this);
}

void TChildWindow::setStatusText(const QString &text)
{
    SetChildStatusText(this, text);
}

QString TChildWindow::statusText() const
{
    return ChildStatusText(this);
}

QDate TChildWindow::todayDate() const
{
    return today ? today() : QDate::currentDate();
}

int TChildWindow::runDialog(QDialog &dialog)
{
    if (dialogRunner)
        return dialogRunner(dialog);
    if (m_services && m_services->runDialog)
        return m_services->runDialog(dialog);
    return dialog.exec();
}

QString TChildWindow::askCsvFileName()
{
    QFileDialog dialog(this, QStringLiteral("エクスポート"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("エクスポートファイル　(*.csv)"));
    // Added when the user types a name without an extension.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void TChildWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show maximises, so a size chosen later survives hiding and showing again.
    if (QMdiSubWindow *frame = ChildFrameOf(this); frame && !m_opened) {
        m_opened = true;
        OpenChildFrame(frame);
    }
    WhenOwnFrameActivated(this, [this] {
        // The text goes back first, so an override of windowActivated() can still change the
        // panel.
        SetMainStatusText(statusText());
        windowActivated();
    });
    // Covers this show itself, also for a window without a frame.
    SetMainStatusText(statusText());
    windowActivated();
}

void TChildWindow::closeEvent(QCloseEvent *event)
{
    ResetMainStatus();
    event->accept();
}
