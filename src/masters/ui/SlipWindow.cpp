#include "masters/ui/SlipWindow.h"

#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QMdiSubWindow>
#include <QTabWidget>

bool TSlipWindow::beginEdit()
{
    if (m_readOnly || !sessionHasRecord())
        return false;
    if (m_state == EditState::Browse) {
        m_state = EditState::Edit;
        updateState();
    }
    return true;
}

bool TSlipWindow::confirmLeave(bool serverLost)
{
    linesGrid()->commitEditor();
    if (serverLost || m_state == EditState::Browse)
        return true;
    const MsgAnswer answer = ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion);
    if (answer == MsgAnswer::Yes)
        return postRecord();
    if (answer == MsgAnswer::No) {
        cancelRecord();
        return true;
    }
    return false;
}

void TSlipWindow::cancelRecord()
{
    m_state = EditState::Browse;
    const int row = DBGrid1->currentRecord();
    showListRecord(row >= 0 ? std::optional<QVariant>(DBGrid1->value(row, QStringLiteral("ID"))) : std::nullopt);
}

QVariant TSlipWindow::recordKey() const
{
    if (m_state == EditState::Insert || !m_hasRecord)
        return QVariant();
    return QVariant(slipID());
}

void TSlipWindow::focusField(const QString &column)
{
    Q_UNUSED(column);
    PageControl1->setCurrentWidget(DetailPage);
}

bool TSlipWindow::storeSlip(const std::function<bool(Db &)> &store, const std::function<void()> &adopt)
{
    linesGrid()->commitEditor();
    if (m_state == EditState::Browse)
        return true;
    if (!db())
        return false;
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return false;
    bool stored = false;
    {
        WaitCursor wait;
        stored = store(*db());
    }
    if (!stored)
        return false;
    m_state = EditState::Browse;
    m_hasRecord = true;
    adopt();
    return true;
}

void TSlipWindow::deleteSlip(const QString &question, const std::function<bool(Db &)> &remove)
{
    if (!probe())
        return;
    if (!services().dm.checkWriteRight())
        return;
    if (m_state == EditState::Insert) {
        // A slip that was never stored: deleting it drops it.
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) == MsgAnswer::Yes)
            cancelRecord();
        updateState();
        return;
    }
    if (!db())
        return;
    bool deleted = false;
    {
        BusyGuard busy(services().flags);
        WaitCursor wait;
        deleted = remove(*db());
    }
    if (deleted) {
        m_state = EditState::Browse;
        m_hasRecord = false;
        refreshList();
        if (DBGrid1->recordCount() == 0)
            clearSlipPage();
    }
    updateNavigation();
    updateState();
}

void TSlipWindow::showEvent(QShowEvent *event)
{
    TRegisterWindow::showEvent(event);
    if (QMdiSubWindow *sub = childWindow(); sub && !m_maximized) {
        m_maximized = true;
        OpenChildFrame(sub);
    }
    // The display period is the window's status text: it comes back whenever the window does.
    SetChildStatusText(this, m_periodText);
    layoutGrids();
}

void TSlipWindow::resizeEvent(QResizeEvent *event)
{
    TRegisterWindow::resizeEvent(event);
    layoutGrids();
}

int TSlipWindow::runDialog(QDialog &dialog)
{
    return dialogRunner ? dialogRunner(dialog) : dialog.exec();
}

bool TSlipWindow::runOptionsDialog()
{
    if (!probe() || !ConfirmSavePending())
        return false;
    WindowRegistry *registry = services().registry;
    if (!registry)
        return false;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), services(), this);
    if (!dialog)
        return false;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 0);
    return runDialog(*dialog) == QDialog::Accepted;
}

bool TSlipWindow::reopenForPeriod(const QString &sql, const std::function<QVariantList(const QDate &)> &params, QDate *start)
{
    const int choice = services().settings.readInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 0);
    if (choice == m_periodChoice)
        return false;
    m_periodChoice = choice;
    QDate first;
    try {
        first = db() ? GetPeriodStartDate(choice, ReadFoundInfo(*db()).StartMonth) : QDate();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    if (start)
        *start = first;
    setListStatement(sql, params(first));
    openList();
    if (DBGrid1->recordCount() > 0)
        DBGrid1->setCurrentRecord(DBGrid1->recordCount() - 1);
    m_periodText = PeriodStatusText(choice);
    SetChildStatusText(this, m_periodText);
    return true;
}
