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

// The order matters: buildUi makes the widgets that the later steps use, setupRegister gives the
// list its columns, and OpenByPeriod fills it last.
TfmSiireSlip::TfmSiireSlip(Services &services, QWidget *parent) : TSlipWindow(services, parent)
{
    setObjectName(QStringLiteral("fmSiireSlip"));
    // Closing the window does not destroy it; its lifetime stays with its owner or parent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // A steady clock does not jump when the system time is set, so the difference of two readings
    // is a true duration.
    Ticks = [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    m_maximiseOwnFrame = false;
    m_leaveQuestionKind = MsgKind::Question;
    buildUi();
    // Where the list's columns and the slip page fit.
    resize(1000, 640);
    // Without a print dialog the window still works; its two reports are just not attached.
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        reports.attach(this, QStringLiteral("PrintSlipList"),
                       [this](const ReportJob &job) { return PrintSlipList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("PrintOrderSheet"),
                       [this](const ReportJob &job) { return PrintOrderSheet(job.canvas, job.settings); });
    }
    {
        const PageFill filling(*this);
        // "-1" in the settings stands for no class chosen and becomes an empty code here; done
        // writes it back the same way.
        const QString bunrui = services.settings.readString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                                                            QStringLiteral("-1"));
        FoodList->setClassCode(bunrui == u"-1" ? QString() : bunrui);
        SupFoods->setChecked(services.settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
    }
    Setup setup;
    setup.caption = QStringLiteral("仕入伝票");
    setup.detailCaption = QStringLiteral("仕入伝票");
    setup.columns = listColumns();
    setup.helpContext = 106;
    setup.statePlace = StatePlace::MainStatusBar;
    setup.refreshAction = true;
    setup.enterMovesFocus = false;
    setup.settleOnListMove = false;
    setupRegister(setup);
    OpenByPeriod();
}

TfmSiireSlip::~TfmSiireSlip() = default;

int TfmSiireSlip::iniInt(const char *section, const char *key, int def)
{
    return services().settings.readInteger(QString::fromLatin1(section), QString::fromLatin1(key), def);
}

// The flag passed in is not used: the right is read from the database at each call. Without a
// database, or when the right cannot be read, the window is read-only, so a failure never opens
// the grids for entry.
void TfmSiireSlip::setSessionReadOnly(bool on)
{
    Q_UNUSED(on);
    // Who may enter slips: the right to change data (on a server, a clerk's role has it).
    try {
        m_readOnly = !db() || !CanModifyCardtbl(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        m_readOnly = true;
    }
    SireGrid1->setReadOnly(m_readOnly);
    // Lines are moved by dragging their row numbers (the slip then goes into edit).
    SireGrid1->setRowsMovable(!m_readOnly);
    SireGrid2->setReadOnly(m_readOnly);
}

// ---- list and load --------------------------------------------------------------------------------

void TfmSiireSlip::OpenByPeriod()
{
    if (!db())
        return;
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const qint64 started = Ticks();
    // Remembered before openList replaces the records; 0 means that no slip was selected.
    const qint64 current = DBGrid1->currentRecord() >= 0 ? DBGrid1->currentValue(QStringLiteral("ID")).toLongLong() : 0;
    try {
        // Keeps a stray setting within the known periods: -5 becomes 0, and a number too high
        // becomes the last choice.
        const int choice = std::clamp(iniInt("Whole", "oBetween", 0), 0, int(PeriodChoiceNames.size()) - 1);
        const QDate start = GetPeriodStartDate(choice, ReadFoundInfo(*db()).StartMonth);
        // An invalid start means a period without a lower limit. The statement and its parameters
        // must agree: with a start there is one value to bind, without it none.
        setListStatement(PurchaseListSql(start.isValid(), false),
                         start.isValid() ? QVariantList{DbValue::param(start)} : QVariantList());
        {
            // The slip page keeps what it shows; the list comes back on the slip current before.
            const PageFill filling(*this);
            openList();
            // When the former slip is no longer in the list, or none was selected, the last row is
            // taken.
            if (!(current > 0 && locateKey(current)) && DBGrid1->recordCount() > 0)
                DBGrid1->setCurrentRecord(DBGrid1->recordCount() - 1);
        }
        showPeriodText(choice);
        readChoices();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // Outside the try, so the buttons fit the list even after a failed read.
    updateNavigation();
    updateState();
    showElapsed(started);
}

void TfmSiireSlip::readChoices()
{
    // Phrases and classes share this try: a failure in the phrases skips the classes too, but the
    // supplier box below is still filled.
    try {
        // The remark phrases of the totals row.
        QStringList phrases;
        DbQuery p(*db(), QStringLiteral("SELECT SireNote FROM SireNote ORDER BY SireNote COLLATE ja"));
        p.exec();
        while (p.next())
            phrases << p.text(0);
        SireGrid2->setColumnItems(1, phrases);
        // Food classes.
        {
            const PageFill filling(*this);
            FoodList->fillClasses(*db());
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    fillSupplierBox();
}

void TfmSiireSlip::listRead()
{
    TSlipWindow::listRead();
    // What may be deleted follows the list.
    updateState();
}

void TfmSiireSlip::showListRecord(const std::optional<QVariant> &key)
{
    Q_UNUSED(key);
    // On the list page nothing is loaded while the user moves through the rows; detailPageShown
    // brings the slip when its page comes up.
    if (!m_showing && PageControl1->currentWidget() == DetailPage)
        LoadSlip();
}

bool TfmSiireSlip::detailPageShown()
{
    // A change made from the list (the order sheet's 保留 -> 発注) stays on its slip; one of another
    // slip is saved or dropped as the user answers before the selected one loads.
    return m_showing || showSelectedSlip();
}

// The row counts from 0, so row 0 of 12 shows as "1 / 12".
QString TfmSiireSlip::recordPositionText(int row, int count) const
{
    return QStringLiteral("%1 / %2").arg(row + 1).arg(count);
}

// Brings the slip selected in the list onto the slip page, settling a pending change first. False
// means that the page does not hold the selected slip, and DeleteSlip relies on this so as not to
// delete another one.
bool TfmSiireSlip::showSelectedSlip()
{
    if (DBGrid1->currentRecord() < 0) {
        // With no row selected a pending slip, such as a new one, stays shown unless the user's
        // answer disposes of it.
        if (m_state != EditState::Browse)
            return ConfirmSavePending();
        LoadSlip();
        return true;
    }
    // Taken before ConfirmSavePending, because a save reads the list again and may move the
    // selection.
    const qint64 id = DBGrid1->currentValue(QStringLiteral("ID")).toLongLong();
    if (m_state != EditState::Browse) {
        if (m_edit.asRead && m_edit.slip.head.ID == id)
            return true; // its pending change stays shown
        if (!ConfirmSavePending())
            return false;
        // A save reads the list again: back to the slip selected.
        const PageFill filling(*this);
        locateKey(id);
    }
    LoadSlip();
    // LoadSlip returns nothing, so success is read from what it left behind: after a slip deleted
    // meanwhile asRead is empty, and after a failed read the ID is still that of the slip shown
    // before.
    return m_edit.asRead && m_edit.slip.head.ID == id;
}

// The pending change is settled before the list moves, so a refusal leaves both the selection and
// the page as they were. False also when the slip is not in the list as read for the display
// period.
bool TfmSiireSlip::LocateSlip(qint64 id)
{
    if (!ConfirmSavePending())
        return false;
    {
        const PageFill filling(*this);
        if (!locateKey(id))
            return false;
        PageControl1->setCurrentWidget(DetailPage);
    }
    LoadSlip();
    return true;
}

// Puts the page into the state of no slip: an empty edit record, blank fields, browse mode.
// LoadSlip uses it when there is nothing to show, and startInsert as the base of a new slip.
void TfmSiireSlip::clearSlipView()
{
    const PageFill filling(*this);
    m_edit = PurchaseSlipEdit{};
    m_hasRecord = false;
    const QDate today = QDate::currentDate();
    // A date field cannot be empty, so today stands in.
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
    // Starts at 1 because row 0 holds the headings.
    for (int r = 1; r < SireGrid1->rowCount(); ++r)
        SireGrid1->clearRow(r);
    ensureRows(MinRowCount);
    SireGrid2->clearRow(1);
    HeaderPanel->setEnabled(false);
    setMode(Mode::Browse);
}

// Shows the slip selected in the list as it is stored now, and drops whatever the page held. It
// does not ask about pending changes, so callers settle them first.
void TfmSiireSlip::LoadSlip()
{
    if (!db())
        return;
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return;
    if (DBGrid1->currentRecord() < 0) {
        clearSlipView();
        return;
    }
    WaitCursor wait;
    const qint64 started = Ticks();
    std::optional<PurchaseSlipEdit> loaded;
    try {
        // Read into a local first: when the database fails, the page and m_edit keep the slip they
        // had.
        loaded = LoadPurchaseSlip(*db(), DBGrid1->currentValue(QStringLiteral("ID")).toLongLong());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    // The list can still name a slip that has been deleted since it was read.
    if (!loaded) {
        clearSlipView();
        return;
    }
    const PageFill filling(*this);
    m_edit = std::move(*loaded);
    m_hasRecord = true;
    // A reference into m_edit, so m_edit must not be replaced while the fields below are filled
    // from it.
    const SireMastRow &h = m_edit.slip.head;
    const QDate today = QDate::currentDate();
    // A missing date shows as today; this line leaves the date in m_edit missing.
    SimeDate->setDate(h.SimeDate.isValid() ? h.SimeDate : today);
    SihaDate->setDate(h.SihaDate.isValid() ? h.SihaDate : today);
    HachuDate->setDate(h.HachuDate.isValid() ? h.HachuDate : today);
    SiireDate->setDate(h.SiireDate.isValid() ? h.SiireDate : today);
    Fix_0->setCurrentIndex(h.Fix_0);
    Zei->setCurrentIndex(h.Taxjob);
    m_pricingMode = h.Taxjob;
    SiireNo->setText(QString::number(h.SiireNo));
    DB_Memo->setText(h.Memo);
    // A supplier no longer found leaves the code field empty, while the slip keeps its SupplierID.
    const std::optional<SupplierTerms> terms = supplierTerms(h.SupplierID);
    SuppCode->setText(terms ? terms->SupplierNo : QString());
    showSupplierInBox();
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
    // Must follow writeTotals, so that the stored tax is what remains in the cell.
    SireGrid2->setCellText(1, 5, moneyText(h.Tax)); // as stored
    showSlipStatus(h.Card);
    showPaymentState();
    enableClosingDates();
    showTotalsCaptions();
    // The supplier can be changed only while the slip has no lines; asked here, after the lines
    // are in place.
    DB_SiireName->setEnabled(!hasLines());
    SuppCode->setEnabled(!hasLines());
    setMode(Mode::Browse);
    openFoodList();
    showElapsed(started);
}

void TfmSiireSlip::setMode(Mode mode)
{
    m_state = mode == Mode::Insert ? EditState::Insert : mode == Mode::Edit ? EditState::Edit : EditState::Browse;
    updateState();
}

void TfmSiireSlip::stateChanged()
{
    // Nothing to delete on an empty list; 再計算 for a user who may write.
    eDelete->setEnabled(!m_readOnly && (m_state == EditState::Insert || DBGrid1->recordCount() > 0));
    eCalc->setEnabled(!m_readOnly);
}

void TfmSiireSlip::markEdited()
{
    // Changes made while the page is being filled are not the user's. A new slip has no asRead and
    // is already in insert state, so it must not be turned into an edit.
    if (!m_showing && m_edit.asRead)
        beginEdit();
}

// ---- commands -------------------------------------------------------------------------------------


void TfmSiireSlip::NewSlip()
{
    // The question about pending changes comes last, so the user is not asked when no new slip
    // could be started anyway.
    if (!probe() || !db() || m_readOnly || !ConfirmSavePending())
        return;
    {
        const PageFill filling(*this);
        PageControl1->setCurrentWidget(DetailPage);
    }
    startInsert();
}

// Starts from the cleared page. The header is enabled and insert mode set after clearSlipView,
// because that disables the header and returns to browse.
bool TfmSiireSlip::startInsert()
{
    clearSlipView();
    HeaderPanel->setEnabled(true);
    // Without a setting a new slip is received (2); a value outside 0 to 2 leaves its state empty.
    const int newOp = iniInt("SiireSlip", "NewOp", 2);
    m_edit = PurchaseSlipEdit{};
    m_edit.slip.head.Card = NewSlipCard(newOp);
    setMode(Mode::Insert);
    showSlipStatus(m_edit.slip.head.Card);
    // The first supplier of the box is preset, so a new slip has one as soon as the register does.
    if (DB_SiireName->count() > 0)
        ChooseSupplier(DB_SiireName->itemData(0).toLongLong());
    // Read after the supplier is chosen, so that pricing starts from the tax mode then shown.
    m_pricingMode = Zei->currentIndex();
    DB_SiireName->setFocus();
    return true;
}

bool TfmSiireSlip::SaveSlip()
{
    if (!db() || m_readOnly)
        return false;
    // Nothing pending counts as saved, so callers can go on.
    if (m_state == EditState::Browse)
        return true;
    return postRecord();
}

bool TfmSiireSlip::saveRecord()
{
    return storeSlip(
        [this](Db &database) {
            gatherHead();
            // Saved from a copy: a refused save leaves the lines and asRead in m_edit untouched,
            // though gatherHead has already brought its header up to the fields.
            PurchaseSlipEdit edit = m_edit;
            edit.slip.lines = gatherLines();
            if (!SavePurchaseSlip(database, edit))
                return false;
            // The copy now carries the ID, the slip number and the stored header; without taking
            // it over, the next save would compare against an outdated asRead.
            m_edit = edit;
            return true;
        },
        [] {});
}

void TfmSiireSlip::readListAfterSave(const QVariant &key)
{
    // The list of the display period anew, with the phrases, classes and suppliers offered, on the
    // slip stored, which the slip page shows as stored.
    OpenByPeriod();
    {
        const PageFill filling(*this);
        locateKey(key);
    }
    updateNavigation();
    // Read back from the database, so the page shows the stored slip and not what was typed.
    LoadSlip();
}

bool TfmSiireSlip::DeleteSlip()
{
    if (!db() || m_readOnly)
        return false;
    // From the list page the delete is of the slip selected there.
    if (PageControl1->currentWidget() == ListPage && DBGrid1->currentRecord() >= 0 && !showSelectedSlip())
        return false;
    // False also when the user answers No; the page and its state then stay as they are.
    if (!DeletePurchaseSlip(*db(), m_edit))
        return false;
    // Browse comes first, so that reading the list does not meet a pending change of a slip that
    // is gone.
    setMode(Mode::Browse);
    OpenByPeriod();
    // Shows the slip that became current, the last row when the deleted one was selected, or the
    // cleared page when the list is empty.
    LoadSlip();
    return true;
}

// Drops the change without asking by reading the selected slip again. After a cancelled new slip
// this is the one still selected in the list.
void TfmSiireSlip::CancelEdit()
{
    if (m_state == EditState::Browse)
        return;
    setMode(Mode::Browse);
    LoadSlip();
    showPeriodTextAgain();
}

void TfmSiireSlip::eOptionExecute()
{
    // The page "伝票": the display period, the state of new purchase slips, the Enter moves.
    if (!db() || !runOptionsDialog(3))
        return;
    OpenByPeriod();
    // A slip being entered is not reloaded, as that would lose the input.
    if (PageControl1->currentWidget() == DetailPage && m_state == EditState::Browse)
        LoadSlip();
}

void TfmSiireSlip::OpenSireNote()
{
    if (!probe() || !db())
        return;
    WindowRegistry *registry = services().registry;
    if (!registry)
        return;
    // The unique_ptr destroys the dialog at the end of this block, although it also has this
    // window as parent; nothing happens when the registry returns none.
    if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmClsSiireNote"), services(), this))
        runDialog(*dialog);
}

void TfmSiireSlip::showElapsed(qint64 startTicks)
{
    if (!services().flags.ShowElapsedTime || !Ticks)
        return;
    // Ticks are milliseconds and the text is in seconds: from 4000 to 5250 shows "1.25".
    setStatusText(QString::number(double(Ticks() - startTicks) / 1000.0));
}

bool TfmSiireSlip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SupplierLabel && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Ctrl with a left click on the supplier label; returning true keeps the click from the
        // label itself.
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            ToggleSupplierBoxes();
            return true;
        }
    }
    if (watched == SireGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A plain Space in the name column picks a food by dialog when openEditor yields nothing;
        // otherwise the key goes on to the base class. openEditor stands last so that it is called
        // only once the other tests hold.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && SireGrid1->currentColumn() == cName
            && !SireGrid1->openEditor()) {
            PickFoodByDialog(SireGrid1->currentRow(),
                             services().settings.readBool(QStringLiteral("SiireSlip"), QStringLiteral("SupFoods"), true));
            return true;
        }
    }
    return TSlipWindow::eventFilter(watched, event);
}

void TfmSiireSlip::done(int result)
{
    // The window stays open, and no setting is written, when the pending change is not settled.
    if (!ConfirmSavePending())
        return;
    // The food list keeps the width the user gave it.
    if (Splitter1->isVisible())
        m_panelWidth = Splitter1->sizes().value(0, m_panelWidth);
    IniFile &ini = services().settings;
    ini.writeInteger(QStringLiteral("SiireSlip"), QStringLiteral("SelectPanelWidth"), m_panelWidth);
    // Index 0 and no selection both mean no class and are stored as "-1", which the constructor
    // reads back.
    ini.writeString(QStringLiteral("SiireSlip"), QStringLiteral("SelectBunrui"),
                    DB_Bunrui->currentIndex() > 0 ? DB_Bunrui->currentData().toString() : QStringLiteral("-1"));
    TSlipWindow::done(result);
}
