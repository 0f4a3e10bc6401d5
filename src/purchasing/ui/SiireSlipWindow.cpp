// The purchase slip window's frame: its making, the list of the display period, the slip shown and
// its edit state, new, save, delete and cancel, the options, the phrase register and closing. How it
// is put together is in SiireSlipWindowLayout.cpp, the header in SiireSlipWindowHeader.cpp, the lines
// in SiireSlipWindowLines.cpp, the state button, order sheet and mail in SiireSlipWindowOrder.cpp.
#include "purchasing/ui/SiireSlipWindow.h"

#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/WriteRights.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/ui/SiireSlipWindowParts.h"
#include "masters/ui/FoodListPanel.h"
#include "masters/ui/SlipWindow.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>

#include <chrono>

using namespace SiireSlipParts;

TfmSiireSlip::TfmSiireSlip(Services &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmSiireSlip"));
    setWindowTitle(QStringLiteral("仕入伝票"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    Ticks = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    buildUi();
    // Where the list's columns and the slip page fit.
    resize(1000, 640);
    try {
        m_readOnly = db() ? HasNoWriteRight(*db()) : true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        m_readOnly = true;
    }
    SireGrid1->setReadOnly(m_readOnly);
    // Lines are moved by dragging their row numbers (the slip then goes into edit).
    SireGrid1->setRowsMovable(!m_readOnly);
    SireGrid2->setReadOnly(m_readOnly);
    if (m_services.printDlg) {
        ReportRegistry &reports = m_services.printDlg->Reports();
        reports.attach(this, QStringLiteral("PrintSlipList"),
                       [this](const ReportJob &job) { return PrintSlipList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintOrderSheet"),
                       [this](const ReportJob &job) { return PrintOrderSheet(job.canvas, job.settings); });
    }
    {
        Quiet quiet(m_loading);
        const QString bunrui = m_services.settings.readString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                                                              QStringLiteral("-1"));
        FoodList->setClassCode(bunrui == u"-1" ? QString() : bunrui);
        SupFoods->setChecked(m_services.settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
    }
    OpenByPeriod();
}

TfmSiireSlip::~TfmSiireSlip() = default;

Db *TfmSiireSlip::db() const
{
    return m_services.dm.db();
}

int TfmSiireSlip::iniInt(const char *section, const char *key, int def) const
{
    return m_services.settings.readInteger(QString::fromLatin1(section), QString::fromLatin1(key), def);
}

bool TfmSiireSlip::probe()
{
    m_services.dm.checkSessionAlive();
    return db() && !m_services.flags.DatabaseOpening;
}

// ---- size ----------------------------------------------------------------------------------------

void TfmSiireSlip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGrids();
}

void TfmSiireSlip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutGrids();
}

// ---- list and load --------------------------------------------------------------------------------

void TfmSiireSlip::OpenByPeriod()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const qint64 started = Ticks();
    const qint64 current = DBGridEx1->currentRecord() >= 0 ? DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong() : 0;
    try {
        const int choice = std::clamp(iniInt("Whole", "oBetween", 0), 0, int(PeriodChoiceNames.size()) - 1);
        const QDate start = GetPeriodStartDate(choice, ReadFoundInfo(*db()).StartMonth);
        DbQuery q(*db(), PurchaseListSql(start.isValid(), false));
        if (start.isValid())
            q.bind(0, start);
        DBGridEx1->open(q);
        m_statusText = PeriodStatusText(choice);
        SetChildStatusText(this, m_statusText);
        // The remark phrases of the totals row.
        QStringList phrases;
        DbQuery p(*db(), QStringLiteral("SELECT SireNote FROM SireNote ORDER BY SireNote COLLATE ja"));
        p.exec();
        while (p.next())
            phrases << p.text(0);
        SireGrid2->setColumnItems(1, phrases);
        // Food classes.
        {
            Quiet quiet(m_loading);
            FoodList->fillClasses(*db());
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    if (!(current > 0 && DBGridEx1->locate(QStringLiteral("ID"), current)) && DBGridEx1->recordCount() > 0)
        DBGridEx1->setCurrentRecord(DBGridEx1->recordCount() - 1);
    fillSupplierBox();
    updateNavActions();
    showElapsed(started);
}

bool TfmSiireSlip::showSelectedSlip()
{
    if (DBGridEx1->currentRecord() < 0) {
        if (m_mode != Mode::Browse)
            return ConfirmSavePending();
        LoadSlip();
        return true;
    }
    const qint64 id = DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong();
    if (m_mode != Mode::Browse) {
        if (m_edit.asRead && m_edit.slip.head.ID == id)
            return true; // its pending change stays shown
        if (!ConfirmSavePending())
            return false;
        // A save reads the list again: back to the slip selected.
        Quiet quiet(m_loading);
        DBGridEx1->locate(QStringLiteral("ID"), id);
    }
    LoadSlip();
    return m_edit.asRead && m_edit.slip.head.ID == id;
}

bool TfmSiireSlip::LocateSlip(qint64 id)
{
    if (!ConfirmSavePending() || !DBGridEx1->locate(QStringLiteral("ID"), id))
        return false;
    {
        Quiet quiet(m_loading);
        PageControl1->setCurrentIndex(1);
    }
    LoadSlip();
    return true;
}

void TfmSiireSlip::clearSlipView()
{
    Quiet quiet(m_loading);
    m_edit = PurchaseSlipEdit{};
    const QDate today = QDate::currentDate();
    for (QDateEdit *d : {HachuDate, SiireDate, SimeDate, SihaDate})
        d->setDate(today);
    ProsMsg->clear();
    ProsMsg01->clear();
    ProsMsg02->clear();
    SuppCode->clear();
    SiireNo->clear();
    DB_SiireName->setCurrentIndex(-1);
    Fix_0->setCurrentIndex(-1);
    Zei->setCurrentIndex(-1);
    DB_Memo->clear();
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        SireGrid1->clearRow(r);
    ensureRows(MinRowCount);
    SireGrid2->clearRow(1);
    HeaderPanel->setEnabled(false);
    setMode(Mode::Browse);
}

void TfmSiireSlip::LoadSlip()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    if (DBGridEx1->currentRecord() < 0) {
        clearSlipView();
        return;
    }
    WaitCursor wait;
    const qint64 started = Ticks();
    std::optional<PurchaseSlipEdit> loaded;
    try {
        loaded = LoadPurchaseSlip(*db(), DBGridEx1->currentValue(QStringLiteral("ID")).toLongLong());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (!loaded) {
        clearSlipView();
        return;
    }
    Quiet quiet(m_loading);
    m_edit = std::move(*loaded);
    const SireMastRow &h = m_edit.slip.head;
    const QDate today = QDate::currentDate();
    SimeDate->setDate(h.SimeDate.isValid() ? h.SimeDate : today);
    SihaDate->setDate(h.SihaDate.isValid() ? h.SihaDate : today);
    HachuDate->setDate(h.HachuDate.isValid() ? h.HachuDate : today);
    SiireDate->setDate(h.SiireDate.isValid() ? h.SiireDate : today);
    Fix_0->setCurrentIndex(h.Fix_0);
    Zei->setCurrentIndex(h.Taxjob);
    m_pricingMode = h.Taxjob;
    SiireNo->setText(QString::number(h.SiireNo));
    DB_Memo->setText(h.Memo);
    const std::optional<SupplierTerms> terms = supplierTerms(h.SupplierID);
    SuppCode->setText(terms ? terms->SupplierNo : QString());
    DB_SiireName->setCurrentIndex(DB_SiireName->findData(h.SupplierID));
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        SireGrid1->clearRow(r);
    int last = 0;
    for (const SireDetlRow &l : m_edit.slip.lines)
        last = std::max(last, l.ItemNo);
    ensureRows(last + 1);
    for (const SireDetlRow &l : m_edit.slip.lines)
        writeLineCells(l.ItemNo, l);
    SireGrid2->clearRow(1);
    SireGrid2->setCellText(1, 1, h.SireNote);
    writeTotals(h.totals(), h.Taxjob);
    SireGrid2->setCellText(1, 5, moneyText(h.Tax)); // as stored
    showSlipStatus(h.Card);
    showPaymentState();
    enableClosingDates();
    showTotalsCaptions();
    DB_SiireName->setEnabled(!hasLines());
    SuppCode->setEnabled(!hasLines());
    setMode(Mode::Browse);
    openFoodList();
    showElapsed(started);
}

void TfmSiireSlip::updateNavActions()
{
    const int n = DBGridEx1->recordCount();
    const int cur = DBGridEx1->currentRecord();
    eFirst->setEnabled(n > 0 && cur > 0);
    ePrior->setEnabled(n > 0 && cur > 0);
    eNext->setEnabled(n > 0 && cur < n - 1);
    eLast->setEnabled(n > 0 && cur < n - 1);
    SetStatusPanelText(1, n > 0 ? QStringLiteral("%1 / %2").arg(cur + 1).arg(n) : QString());
    eDelete->setEnabled(!m_readOnly && (m_mode == Mode::Insert || n > 0));
}

void TfmSiireSlip::setMode(Mode mode)
{
    m_mode = mode;
    const bool editing = mode != Mode::Browse;
    ePost->setEnabled(editing && !m_readOnly);
    eCancel->setEnabled(editing && !m_readOnly);
    eAdd->setEnabled(!m_readOnly);
    // Nothing to delete on an empty list.
    eDelete->setEnabled(!m_readOnly && (mode == Mode::Insert || DBGridEx1->recordCount() > 0));
    eCalc->setEnabled(!m_readOnly);
    if (m_readOnly) {
        ShowReadOnlyMark();
        return;
    }
    SetStatusPanelText(5, mode == Mode::Insert ? QStringLiteral("新規")
                          : mode == Mode::Edit ? QStringLiteral("変更")
                                               : QString());
    ShowStatusIcon(0);
}

void TfmSiireSlip::markEdited()
{
    if (m_loading || m_readOnly)
        return;
    if (m_mode == Mode::Browse && m_edit.asRead)
        setMode(Mode::Edit);
}

// ---- commands -------------------------------------------------------------------------------------

void TfmSiireSlip::NewSlip()
{
    if (!probe() || m_readOnly || !ConfirmSavePending())
        return;
    {
        Quiet quiet(m_loading);
        PageControl1->setCurrentIndex(1);
    }
    clearSlipView();
    HeaderPanel->setEnabled(true);
    const int newOp = iniInt("SiireSlip", "NewOp", 2);
    m_edit = PurchaseSlipEdit{};
    m_edit.slip.head.Card = NewSlipCard(newOp);
    setMode(Mode::Insert);
    showSlipStatus(m_edit.slip.head.Card);
    if (DB_SiireName->count() > 0)
        ChooseSupplier(DB_SiireName->itemData(0).toLongLong());
    m_pricingMode = Zei->currentIndex();
    DB_SiireName->setFocus();
}

bool TfmSiireSlip::SaveSlip()
{
    if (!db() || m_readOnly)
        return false;
    if (m_mode == Mode::Browse)
        return true;
    qint64 id = 0;
    {
        BusyGuard busy(m_services.flags);
        if (!busy.acquired())
            return false;
        WaitCursor wait;
        gatherHead();
        PurchaseSlipEdit edit = m_edit;
        edit.slip.lines = gatherLines();
        if (!SavePurchaseSlip(*db(), edit))
            return false;
        m_edit = edit;
        id = m_edit.slip.head.ID;
        setMode(Mode::Browse);
    }
    OpenByPeriod();
    DBGridEx1->locate(QStringLiteral("ID"), id);
    updateNavActions();
    LoadSlip();
    return true;
}

bool TfmSiireSlip::DeleteSlip()
{
    if (!db() || m_readOnly)
        return false;
    if (!DeletePurchaseSlip(*db(), m_edit))
        return false;
    setMode(Mode::Browse);
    OpenByPeriod();
    LoadSlip();
    return true;
}

void TfmSiireSlip::CancelEdit()
{
    if (m_mode == Mode::Browse)
        return;
    setMode(Mode::Browse);
    LoadSlip();
}

bool TfmSiireSlip::ConfirmSavePending()
{
    if (m_services.flags.ServerLost || m_mode == Mode::Browse)
        return true;
    if (ShowMessage(MsgKind::Question, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return SaveSlip();
    CancelEdit();
    return true;
}

void TfmSiireSlip::eOptionExecute()
{
    if (!probe() || !ConfirmSavePending())
        return;
    // The page "伝票": the display period, the state of new purchase slips, the Enter moves.
    if (!RunOptionsDialog(m_services, this, 3, [this](QDialog &dialog) { return runDialog(dialog); }))
        return;
    OpenByPeriod();
    if (PageControl1->currentIndex() == 1 && m_mode == Mode::Browse)
        LoadSlip();
}

void TfmSiireSlip::OpenSireNote()
{
    if (!probe())
        return;
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmClsSiireNote"), m_services, this))
        runDialog(*dialog);
}

int TfmSiireSlip::runDialog(QDialog &dialog)
{
    return dialogRunner ? dialogRunner(dialog) : dialog.exec();
}

void TfmSiireSlip::showElapsed(qint64 startTicks)
{
    if (!m_services.flags.ShowElapsedTime || !Ticks)
        return;
    m_statusText = QString::number(double(Ticks() - startTicks) / 1000.0);
    SetChildStatusText(this, m_statusText);
}

bool TfmSiireSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SupplierLabel && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            ToggleSupplierBoxes();
            return true;
        }
    }
    if (watched == SireGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && SireGrid1->currentColumn() == cName
            && !SireGrid1->openEditor()) {
            PickFoodByDialog(SireGrid1->currentRow(),
                             m_services.settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmSiireSlip::closeEvent(QCloseEvent *event)
{
    if (!ConfirmSavePending()) {
        event->ignore();
        return;
    }
    // The food list keeps the width the user gave it.
    if (Splitter1->isVisible())
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
    m_services.settings.writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("SelectPanelWidth"), m_panelWidth);
    m_services.settings.writeString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                                    DB_Bunrui->currentIndex() > 0 ? DB_Bunrui->currentData().toString()
                                                                  : QStringLiteral("-1"));
    ResetMainStatus();
    event->accept();
}
