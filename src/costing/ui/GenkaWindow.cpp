/*
 * Drives the cost-sheet window: a search fills m_list, m_row names the current entry, and m_sheet
 * is the working copy that the controls show and change. m_state tells whether m_sheet may differ
 * from what is stored: startEdit() leads from Browse to Edit, adding and copying lead to Insert,
 * and saving, cancelling or searching leads back to Browse. Field and cell changes go through
 * startEdit() into m_sheet or the grid, then through RecalcSheet() or showTotals() to the figures.
 * Actions that leave a sheet call ConfirmPendingEdits() first. m_loading is raised while code
 * fills the controls, so that their signals are not taken for typing.
 */
#include "costing/ui/GenkaWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "costing/CostFormulas.h"
#include "costing/CostGridRules.h"
#include "costing/CostMoney.h"
#include "costing/CostPhotos.h"
#include "costing/CostSheetPrint.h"
#include "costing/CostSheetStore.h"
#include "costing/CostStructure.h"
#include "costing/ui/CostLineGrid.h"
#include "costing/ui/CostLinePicker.h"
#include "costing/ui/CostPhotoPanel.h"
#include "costing/ui/CostSheetFigures.h"
#include "costing/ui/CostSheetListPage.h"
#include "costing/ui/SearchCostDialog.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/Lookups.h"
#include "data/WriteRights.h"
#include "masters/ui/CostDlg.h"
#include "masters/ui/RegisterWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString Cost = QStringLiteral("Cost");
const QString NewSheetWord = QStringLiteral("新規");
const QString ReportNew = QStringLiteral("普通紙Ａ４（材料原価調書）[新]");
const QString ReportOld = QStringLiteral("普通紙Ａ４（材料原価調書）[旧]");
const QString LastRowQuestion = QStringLiteral("最終行にあるデータが削除されます。\r\nよろしいですか。");
const QString DeleteQuestion = QStringLiteral("削除してもよいですか？ 二度と復活することはできません。");

// Refills a code box and keeps its choice. The item text shows code and name, while the item data
// holds the bare code that comboCode() returns; the empty first item stands for no code.
void fillCodes(QComboBox *combo, Db *db, const QString &sql)
{
    const QString chosen = combo->currentData().toString();
    combo->clear();
    combo->addItem(QString(), QString());
    if (!db)
        return;
    try {
        DbQuery q(*db, sql);
        q.exec();
        while (q.next())
            combo->addItem(q.text(0) + QStringLiteral(" ") + q.text(1), q.text(0));
    } catch (const DbError &) {
        // a code list that cannot be read offers nothing to choose
    }
    // A code that is gone gives -1 from findData() and falls back to the empty item at 0, unlike
    // showCode(), which adds the missing code.
    combo->setCurrentIndex(std::max(0, combo->findData(chosen)));
}

// Shows code in combo; a code the list lacks is added so that it is kept as stored.
void showCode(QComboBox *combo, const QString &code)
{
    int at = combo->findData(code);
    if (at < 0) {
        combo->addItem(code, code);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

QString comboCode(const QComboBox *combo)
{
    return combo->currentData().toString();
}

} // namespace

// The order matters: pages and grid exist first, then the rights, decimals and code lists are
// settled, and OpenSheets() comes after them because it already shows a sheet with all of these.
TfmGenka::TfmGenka(Services &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_dm(services.dm)
{
    setObjectName(QStringLiteral("fmGenka"));
    setWindowTitle(QStringLiteral("原価台帳"));
    // Closing only hides the window, so it can be shown again with its list; showEvent() then
    // brings the status bar up to date.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildActions();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildListPage(), QStringLiteral("一覧表"));
    PageControl1->addTab(buildSheetPage(), QStringLiteral("原価調書"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(PageControl1, 1);
    resize(1100, 760);

    // Entering the sheet page reads the current sheet; going back to the list must pass the check
    // for pending edits. The signal comes after the page has changed, so a refusal has to switch
    // back, and does so under m_loading: otherwise the switch would load the stored sheet over the
    // edits being kept.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (m_loading)
            return;
        if (page == 1) {
            LoadSheetGrid();
        } else if (!ConfirmPendingEdits()) {
            // Leaving the sheet is refused: back to it.
            m_loading = true;
            PageControl1->setCurrentIndex(1);
            m_loading = false;
        }
        updateNavActions();
    });

    try {
        // No database, or rights that cannot be read, makes the window read-only.
        m_readOnly = !m_dm.db() || !CanModifyCardtbl(*m_dm.db());
    } catch (const DbError &e) {
        m_dm.reportError(e);
        m_readOnly = true;
    }
    const FoundInfoRow &company = m_dm.foundInfo();
    // Only 0 to 3 decimals are accepted; a setting of 5, for example, becomes -1 for "not set",
    // which showTotals() replaces with 1 for unit costs and 0 for amounts.
    m_unitDecimals = company.GenkaBeam1 >= 0 && company.GenkaBeam1 <= 3 ? company.GenkaBeam1 : -1;
    m_amountDecimals = company.GenkaBeam2 >= 0 && company.GenkaBeam2 <= 3 ? company.GenkaBeam2 : -1;
    m_grid->setDecimals(m_unitDecimals, m_amountDecimals);
    ApplyItemNames();
    fillLookups();
    // The cast is unchecked, so this list may hold line edits only.
    for (QWidget *w : std::initializer_list<QWidget *>{CostName, GoodsCode, Price, LossRate, Sauce})
        static_cast<QLineEdit *>(w)->setReadOnly(m_readOnly);
    for (QPlainTextEdit *m : {Memo_1, Memo_2, Bikou, Resipi})
        m->setReadOnly(m_readOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{BunruiNo, KubunNo, MakerNo, TaxFlg, SauceCk, Tani, Unit,
                                                        Taxation, HiHanbai, NoStkFlg, TourokuDate})
        w->setEnabled(!m_readOnly);
    CostGrid->setReadOnly(m_readOnly);
    CostGrid->setRowsMovable(!m_readOnly);
    OpenSheets();
    showState();

    // The cost-sheet report prints the sheet shown, and with ContPrint the sheets below it that
    // the list holds; the window stays on its sheet.
    if (m_services.printDlg) {
        m_services.printDlg->Reports().attach(this, QStringLiteral("PrintCostSheet"), [this](const ReportJob &job) {
            if (!m_dm.db() || CurrentCostNo() <= 0)
                return false;
            // Options are read when the report runs, not when it is attached. A code mode already
            // applied to the window goes before the one in the settings, so that paper and screen
            // agree.
            CostPrintOptions options = ReadCostPrintOptions(m_services.settings);
            if (m_codeMode >= 0)
                options.codeMode = m_codeMode;
            return PrintCostSheet(job.canvas, job.settings, *m_dm.db(), CurrentCostNo(), job.variant(), ListCostNos(),
                                  options);
        });
    }
}

TfmGenka::~TfmGenka() = default;

// --- Settings and small helpers ---------------------------------------------------------------

int TfmGenka::codeno() const
{
    // Read anew at each call; RunSearch() notices a changed setting by comparing this with
    // m_codeMode.
    return ReadEnvOptions(m_services.settings).codeno;
}

int TfmGenka::bikou() const
{
    return m_services.settings.readInteger(Cost, QStringLiteral("Bikou"), 0);
}

bool TfmGenka::photoGraph() const
{
    return m_services.settings.readBool(Cost, QStringLiteral("PhotoGraph"), false);
}

int TfmGenka::runDialog(QDialog &dialog)
{
    return dialogRunner ? dialogRunner(dialog) : dialog.exec();
}

bool TfmGenka::probe()
{
    // Here the session probe's answer counts too.
    if (m_dm.flags.DatabaseOpening)
        return ProbeBeforeAction(m_dm);
    return m_dm.checkSessionAlive();
}

bool TfmGenka::probeWrite()
{
    // Tested from left to right: the write right is asked for only with a live session and a
    // window that is not read-only.
    return probe() && !m_readOnly && m_dm.checkWriteRight();
}

// A sheet being inserted has no number yet and gives 0. Callers take 0 as "nothing stored" and
// then refuse to print, delete or build the structure tree.
int TfmGenka::CurrentCostNo() const
{
    if (m_state == EditState::Insert)
        return 0;
    return m_sheet.CostNo;
}

QList<int> TfmGenka::ListCostNos() const
{
    QList<int> out;
    for (const CostSheet &s : m_list)
        out << s.CostNo;
    return out;
}

std::vector<CostLine> TfmGenka::gridLines() const
{
    return m_grid->readLines();
}

void TfmGenka::fillLookups()
{
    Db *db = m_dm.db();
    // Clearing and filling the boxes sends change signals, which would otherwise start an edit.
    // The flag is simply lowered at the end, so this must not run inside another loading section.
    m_loading = true;
    fillCodes(BunruiNo, db, QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
    fillCodes(KubunNo, db, QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish ORDER BY KubunNo COLLATE ja"));
    fillCodes(MakerNo, db, QStringLiteral("SELECT Code, Name FROM Employee ORDER BY Code COLLATE ja"));
    QStringList units;
    if (db) {
        try {
            units = FillUnitNames(*db).value_or(QStringList());
        } catch (const DbError &) {
        }
    }
    // These two boxes take free text, so the text is put back even when the new list lacks it.
    for (QComboBox *c : {Tani, Unit}) {
        const QString text = c->currentText();
        c->clear();
        c->addItems(units);
        c->setEditText(text);
    }
    m_loading = false;
}

void TfmGenka::ApplyItemNames()
{
    const IniFile &ini = m_services.settings;
    SauceCk->setText(ini.readString(Cost, QStringLiteral("ItemName1"), QStringLiteral("店内調理品")));
    PhotoCaption1->setText(ini.readString(Cost, QStringLiteral("ItemName2"), QStringLiteral("盛付け例-1")));
    PhotoCaption2->setText(ini.readString(Cost, QStringLiteral("ItemName3"), QStringLiteral("盛付け例-2")));
    PageControl2->setTabText(0, ini.readString(Cost, QStringLiteral("ItemName4"), QStringLiteral("レシピ")));
}

void TfmGenka::ApplyCodeMode()
{
    // Mode 0 identifies a sheet by its number, shown in a label; the other modes use the code
    // typed in GoodsCode. A setting outside 0 to 2 is pulled to the nearer end, so 7 counts as 2.
    const int mode = std::clamp(codeno(), 0, 2);
    m_codeMode = mode;
    IdCaption->setText(mode == 0 ? QStringLiteral(" 調書ＩＤ") : mode == 1 ? QStringLiteral(" 調書ｺｰﾄﾞ") : QStringLiteral(" JAN CODE"));
    CostNoLabel->setVisible(mode == 0);
    GoodsCode->setVisible(mode != 0);
    m_grid->applyCodeMode(mode);
    ArrangeLayout();
}

// --- List -------------------------------------------------------------------------------------

void TfmGenka::OpenSheets()
{
    RunSearch(m_filter);
}

// Reads the list again and falls back to Browse without asking, so callers must settle pending
// edits first. A refused filter or a busy program returns false and leaves list and sheet as they
// were. Without a database, or when reading fails, it also returns false, but the list is then
// empty and the sheet page cleared.
bool TfmGenka::RunSearch(const CostSearchFilter &filter)
{
    const int code = codeno();
    if (const QString why = CostSearchRefusal(filter, code); !why.isEmpty()) {
        ShowWarning(why);
        return false;
    }
    bool ok = false;
    {
        // The guard covers the reading only: LoadSheetGrid() further down takes a guard of its
        // own, so this one must be released first.
        BusyGuard busy(m_dm.flags);
        if (!busy.acquired())
            return false;
        QElapsedTimer timer;
        timer.start();
        if (m_codeMode != code)
            ApplyCodeMode();
        // Taken before m_state is reset. The sheet with this number stays current if the new list
        // has it; otherwise the first row is chosen. An unsaved sheet gives 0 and so asks for no
        // stored sheet.
        const int keep = CurrentCostNo();
        m_filter = filter;
        m_list.clear();
        m_listOpen = false;
        if (Db *db = m_dm.db()) {
            try {
                m_list = ReadCostList(*db, filter, code);
                m_listOpen = true;
                ok = true;
                showElapsed(timer.elapsed());
            } catch (const DbError &e) {
                m_list.clear();
                m_dm.reportError(e);
            }
        }
        m_row = m_list.empty() ? -1 : 0;
        for (std::size_t i = 0; i < m_list.size(); ++i)
            if (m_list[i].CostNo == keep)
                m_row = int(i);
        m_state = EditState::Browse;
        m_copyMode = false;
        rebuildListPanels();
    }
    if (m_row < 0) {
        clearSheetPage();
    } else {
        BasePanel->setEnabled(true);
        // On the list page the header fields are enough; the lines are read when the sheet page is
        // opened.
        m_sheet = m_list[std::size_t(m_row)];
        if (PageControl1->currentIndex() == 1)
            LoadSheetGrid();
    }
    showState();
    updateNavActions();
    return ok;
}

void TfmGenka::rebuildListPanels()
{
    m_listPage->rebuild(m_list, m_dm.db(), codeno(), m_amountDecimals, TaxCalendar(m_dm.foundInfo().TaxDate));
    highlightListRow();
}

void TfmGenka::highlightListRow()
{
    m_listPage->highlight(m_row);
}

// Makes a row current without asking about pending edits: m_sheet is replaced and the state
// returns to Browse, so callers ask first. A row outside the list changes nothing.
void TfmGenka::SelectListRow(int row)
{
    if (row < 0 || row >= int(m_list.size()))
        return;
    m_row = row;
    m_sheet = m_list[std::size_t(row)];
    m_state = EditState::Browse;
    highlightListRow();
    if (PageControl1->currentIndex() == 1)
        LoadSheetGrid();
    updateNavActions();
    showState();
}

// Returns false and leaves the current sheet alone when the list does not hold costNo.
bool TfmGenka::LocateSheet(int costNo)
{
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i].CostNo == costNo) {
            SelectListRow(int(i));
            return true;
        }
    }
    return false;
}

// A number of 0 or less asks for a new sheet.
void TfmGenka::ShowSheet(int costNo)
{
    if (costNo <= 0) {
        eAddExecute();
        return;
    }
    if (!ConfirmPendingEdits())
        return;
    if (!LocateSheet(costNo)) {
        // A sheet the narrowed list leaves out: the whole list again.
        RunSearch(CostSearchFilter());
        if (!LocateSheet(costNo))
            return;
    }
    // Under m_loading the page change does not load the sheet. The explicit call below does, which
    // also works when page 1 is already in front and no signal would come.
    m_loading = true;
    PageControl1->setCurrentIndex(1);
    m_loading = false;
    LoadSheetGrid();
    BasePanel->setEnabled(true);
}

void TfmGenka::updateNavActions()
{
    // With 5 sheets and m_row at 0, first and prior are off, next and last are on, and the
    // position is shown as 1 of 5. Undo depends only on a remembered jump, not on the row.
    const int count = int(m_list.size());
    const bool any = m_listOpen && count > 0 && m_row >= 0;
    eFirst->setEnabled(any && m_row > 0);
    ePrior->setEnabled(any && m_row > 0);
    eNext->setEnabled(any && m_row < count - 1);
    eLast->setEnabled(any && m_row < count - 1);
    eUndo->setEnabled(m_returnSheet != 0);
    SetStatusPanelText(1, any ? RecordPositionText(m_row + 1, count, count) : QString());
}

void TfmGenka::showState()
{
    const bool editing = m_state != EditState::Browse;
    eAdd->setEnabled(!m_readOnly);
    eAddcopy->setEnabled(!m_readOnly);
    ePost->setEnabled(!m_readOnly && editing);
    eCancel->setEnabled(!m_readOnly && editing);
    // Stays enabled while a new sheet is being typed; eDeleteExecute() then answers that there is
    // nothing to delete.
    eDelete->setEnabled(!m_readOnly);
    SetStatusPanelText(5, EditStateWord(m_state, m_readOnly));
    ShowStatusIcon(m_readOnly ? 1 : 0);
    QPalette p = IdCaption->palette();
    // The red caption marks a copy that has not been saved yet.
    p.setColor(QPalette::Window, m_copyMode ? QColor(Qt::red) : palette().color(QPalette::Window));
    IdCaption->setPalette(p);
}

// --- Edit state -------------------------------------------------------------------------------

bool TfmGenka::startEdit()
{
    // Gate for changes to the fields and lines. It returns true when an edit is running, Insert
    // included, or can begin now, and false when the window is read-only or no stored sheet is
    // current. Calling it again during an edit changes nothing.
    if (m_readOnly)
        return false;
    if (m_state != EditState::Browse)
        return true;
    if (m_row < 0 || m_sheet.CostNo <= 0)
        return false;
    m_state = EditState::Edit;
    showState();
    return true;
}

void TfmGenka::cancelEdit()
{
    // Set first because showSheetFields() looks at m_state. m_row still names the sheet that was
    // current before an add or copy began, so cancelling returns to that one, read again from the
    // database with its lines.
    m_state = EditState::Browse;
    m_copyMode = false;
    if (m_row >= 0 && m_row < int(m_list.size())) {
        m_sheet = m_list[std::size_t(m_row)];
        LoadSheetGrid();
    } else {
        clearSheetPage();
    }
    showState();
}

bool TfmGenka::ConfirmPendingEdits()
{
    // True means the caller may leave the sheet. With the server lost it is given at once, without
    // a question, so the window does not hold the user back.
    if (m_dm.serverLost())
        return true;
    // A date typed is finished first (and so edits the sheet); one refused keeps the window, with
    // the reason shown, before anything is asked.
    if (!FinishTypedDates(this))
        return false;
    // So does a line's cell whose text is refused: its editor stays open with it.
    if (!CostGrid->commitEditor())
        return false;
    if (m_state == EditState::Browse)
        return true;
    BringChildForward(this);
    // Yes gives back the result of SaveSheet(), so a save that fails keeps the user on the sheet;
    // any other answer drops the edits and lets the caller go on.
    const MsgAnswer a = ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion);
    if (a == MsgAnswer::Yes)
        return SaveSheet();
    cancelEdit();
    return true;
}

namespace {

// The figure a box of a number gives the sheet: what it holds, or while that is a text the box
// refuses (1,500, 0.12345, 1.2.3) what it held before, never the part typed on the way.
QString figureText(const QLineEdit *box)
{
    return TextRuleRefusal(box).isEmpty() && NumberRuleHolds(box) ? box->text() : LastHeldText(box);
}

} // namespace

// Copies the one control that changed into m_sheet. When no edit may start, showSheetFields() puts
// the old values back, raising m_loading itself so that this reset does not arrive here again.
void TfmGenka::headerEdited(QWidget *control)
{
    if (m_loading)
        return;
    if (!startEdit()) {
        // Nothing may change: the control shows the sheet again.
        showSheetFields();
        return;
    }
    CostSheet &s = m_sheet;
    if (control == CostName)
        s.CostName = CostName->text();
    else if (control == GoodsCode)
        s.GoodsCode = GoodsCode->text();
    else if (control == BunruiNo)
        s.BunruiNo = comboCode(BunruiNo);
    else if (control == KubunNo)
        s.KubunNo = comboCode(KubunNo);
    else if (control == MakerNo)
        s.MakerNo = comboCode(MakerNo);
    else if (control == Taxation)
        s.Taxation = Taxation->currentText();
    else if (control == Tani)
        s.Tani = Tani->currentText();
    else if (control == Unit)
        s.Unit = Unit->currentText();
    else if (control == TaxFlg)
        s.TaxFlg = TaxFlg->isChecked();
    else if (control == HiHanbai)
        s.HiHanbai = HiHanbai->isChecked();
    else if (control == NoStkFlg)
        s.NoStkFlg = NoStkFlg->isChecked();
    else if (control == TourokuDate)
        s.TourokuDate = TourokuDate->date();
    else if (control == Memo_1)
        s.Memo_1 = Memo_1->toPlainText();
    else if (control == Memo_2)
        s.Memo_2 = Memo_2->toPlainText();
    else if (control == Bikou)
        s.Bikou = Bikou->toPlainText();
    else if (control == Resipi)
        s.Resipi = Resipi->toPlainText();
    else if (control == Price)
        s.Price = StrToCurrSafe(figureText(Price));
    else if (control == LossRate)
        // A refused rate is not taken: the figures go on with the rate the box last held, not with
        // the shorter one typed on the way (15 on the way to 150).
        s.LossRate = StrToFloatSafe(ValueRuleRefusal(LossRate).isEmpty() ? LossRate->text() : LastHeldText(LossRate));
    else if (control == Sauce) {
        // A blank box is stored as no value, which is not the same as a typed 0.
        const QString sauce = figureText(Sauce);
        s.Sauce = sauce.trimmed().isEmpty() ? std::nullopt : std::optional<double>(StrToFloatSafe(sauce));
    }
    // These two enter into the calculation over the lines, so the whole sheet is worked out again;
    // for the other fields the figures derived from the header are enough.
    if (control == LossRate || control == Sauce)
        RecalcSheet();
    else
        showTotals();
    showState();
}

std::optional<QString> TfmGenka::headerRefusal() const
{
    // Blank text is not an error here; only text that is present and cannot be parsed counts.
    const auto notNumber = [](const QLineEdit *e) {
        const QString t = e->text().trimmed();
        return !t.isEmpty() && !ParseFloat(t);
    };
    // Looks at the text in the boxes, not at m_sheet: while a refused text stands in a box,
    // headerEdited() has put the last accepted figure into m_sheet, and a save would store that
    // without the user noticing.
    for (const QLineEdit *e : {Price, LossRate, Sauce})
        if (const QString why = TextRuleRefusal(e); !why.isEmpty())
            return TypedRefusalMessage(ShownCaption(e), e->text(), why);
    if (notNumber(Price) || !NumberTextHolds(NumberKind::Money, Price->text()))
        return QStringLiteral("販売価格は数値で入力してください。");
    if (const QString why = LossRateRefusal(LossRate->text(), true); !why.isEmpty())
        return why;
    if (notNumber(Sauce))
        return QStringLiteral("仕上容量は数値で入力してください。");
    return std::nullopt;
}

// --- The sheet page ---------------------------------------------------------------------------

void TfmGenka::clearGridRows()
{
    m_grid->clearLines();
}

// Shows an empty, disabled page. m_row and m_state are left to the caller; RunSearch(),
// LoadSheetGrid() and the add actions enable the page again.
void TfmGenka::clearSheetPage()
{
    m_loading = true;
    m_sheet = CostSheet();
    clearGridRows();
    m_grid->clearTotals();
    showSheetFields();
    TourokuDate->setDate(QDate::currentDate());
    BasePanel->setEnabled(false);
    m_loading = false;
}

// Reads the sheet of m_row again, header and lines, and replaces m_sheet and the grid rows, so
// pending edits must be settled before. While the program is busy, or without a list row, nothing
// happens; a read error is reported and leaves the page as it was.
void TfmGenka::LoadSheetGrid()
{
    BusyGuard busy(m_dm.flags);
    if (!busy.acquired())
        return;
    Db *db = m_dm.db();
    if (!db || !m_listOpen || m_row < 0 || m_row >= int(m_list.size()))
        return;
    QElapsedTimer timer;
    timer.start();
    const int costNo = m_list[std::size_t(m_row)].CostNo;
    std::optional<CostSheetRecord> record;
    QHash<int, LineItemInfo> items;
    try {
        record = LoadCostSheet(*db, costNo);
        // Read before anything on the page is touched, so a failure here cannot leave a new header
        // over old lines.
        if (record)
            items = LoadLineItems(*db, costNo);
    } catch (const DbError &e) {
        m_dm.reportError(e);
        return;
    }
    if (!record) {
        // Deleted by another seat since the list was read.
        clearSheetPage();
        return;
    }
    m_loading = true;
    CostGrid->setUpdatesEnabled(false);
    m_sheet = record->sheet;
    // Must come before showSheetFields(), which shows the sheet number only outside Insert.
    m_state = EditState::Browse;
    m_grid->showLines(record->lines, items, std::clamp(codeno(), 0, 2), m_sheet.SumTotal);
    showSheetFields();
    BasePanel->setEnabled(true);
    CostGrid->setUpdatesEnabled(true);
    m_loading = false;
    ArrangeLayout();
    showState();
    showElapsed(timer.elapsed());
}

void TfmGenka::showSheetFields()
{
    // The previous value is put back at the end, not false: clearSheetPage() and LoadSheetGrid()
    // call this in the middle of their own loading and need the flag to stay raised.
    const bool loading = m_loading;
    m_loading = true;
    const CostSheet &s = m_sheet;
    CostNoLabel->setText(m_state == EditState::Insert ? QString() : (s.CostNo > 0 ? QString::number(s.CostNo) : QString()));
    GoodsCode->setText(s.GoodsCode);
    GoodsNoLabel->setText(s.GoodsNo > 0 ? QString::number(s.GoodsNo) : QString());
    DatePanel->setText(s.LastDate.isValid() ? QStringLiteral("更新日：") + ShortDateText(s.LastDate.date()) + QStringLiteral(" ")
                                            : QString());
    CostName->setText(s.CostName);
    showCode(BunruiNo, s.BunruiNo);
    showCode(KubunNo, s.KubunNo);
    showCode(MakerNo, s.MakerNo);
    // A sheet without a valid date shows today. SaveSheet() takes the date from this box, so the
    // next save stores the day shown.
    TourokuDate->setDate(s.TourokuDate.isValid() ? s.TourokuDate : QDate::currentDate());
    // An empty page has number 0 outside Insert and shows a blank price, while a new sheet shows
    // its price even when that is 0.
    Price->setText(s.CostNo > 0 || m_state == EditState::Insert ? s.Price.toString() : QString());
    TaxFlg->setChecked(s.TaxFlg);
    LossRate->setText(FormatFloat(s.LossRate));
    SauceCk->setChecked(s.SauceCk);
    Sauce->setText(s.Sauce ? FormatFloat(*s.Sauce) : QString());
    Tani->setEditText(s.Tani);
    Unit->setEditText(s.Unit);
    // A text the box does not list shows the first entry, but m_sheet keeps the stored text until
    // the user chooses another.
    Taxation->setCurrentIndex(std::max(0, Taxation->findText(s.Taxation)));
    HiHanbai->setChecked(s.HiHanbai);
    NoStkFlg->setChecked(s.NoStkFlg);
    Memo_1->setPlainText(s.Memo_1);
    Memo_2->setPlainText(s.Memo_2);
    Bikou->setPlainText(s.Bikou);
    Resipi->setPlainText(s.Resipi);
    for (QWidget *w : std::initializer_list<QWidget *>{Sauce, Tani}) {
        QPalette p = w->palette();
        // Only the colour follows the switch; the two boxes are not locked here.
        p.setColor(QPalette::Base, s.SauceCk ? QColor(Qt::white) : CostReadOnlyField);
        w->setPalette(p);
    }
    showPhotos();
    showTotals();
    m_loading = loading;
}

void TfmGenka::showTotals()
{
    const CostSheet &s = m_sheet;
    // The tax price and rates are worked out for today's date and are not written back to m_sheet.
    const SheetPriceFields fields = CalcSheetFields(s, TaxCalendar(m_dm.foundInfo().TaxDate), QDate::currentDate());
    const int amountDecimals = m_amountDecimals < 0 ? 0 : m_amountDecimals;
    SumTotal->setText(CostMoneyText(s.SumTotal, amountDecimals) + QStringLiteral(" 円"));
    Genka->setText(CostMoneyText(s.Genka, amountDecimals) + QStringLiteral(" 円"));
    // Without a setting, 1 decimal is proposed; UnitCostDecimals() has the last word, as it also
    // sees the value.
    Perfoods->setText(CostMoneyText(s.Perfoods, UnitCostDecimals(s.Perfoods, m_unitDecimals < 0 ? 1 : m_unitDecimals)));
    TaxPrice->setText(CostMoneyText(fields.TaxPrice, 1) + QStringLiteral(" 円"));
    GenkaRate->setText(CostRateText(fields.GenkaRate));
    Riekiritu->setText(CostRateText(fields.Riekiritu));
    KaisouComp->setText(fields.KaisouComp);
    refreshSheetLists();
}

void TfmGenka::refreshSheetLists()
{
    QStringList lines;
    FillNutrientList(lines, NutrientLabelsFor(m_dm.foundInfo()), m_sheet);
    NutrientList->clear();
    NutrientList->addItems(lines);
    lines.clear();
    const SheetPriceFields fields = CalcSheetFields(m_sheet, TaxCalendar(m_dm.foundInfo().TaxDate), QDate::currentDate());
    FillRateTable(true, lines, m_services.settings.readString(Cost, QStringLiteral("PieceRate"), QString::fromUtf16(DefaultPieceRate)),
                  fields.TaxPrice, m_sheet.Genka);
    RateList->clear();
    RateList->addItems(lines);
    // Comes last and does nothing unless its tab is in front, so ordinary typing does not query
    // the database for the tree.
    BuildStructureTree();
}

void TfmGenka::BuildStructureTree()
{
    if (PageControl2->currentWidget() != TreeView1)
        return;
    TreeView1->clear();
    Db *db = m_dm.db();
    // A sheet not yet stored has no structure to read, so the tree stays empty.
    if (!db || CurrentCostNo() <= 0)
        return;
    StructureNode root;
    try {
        root = LoadStructureTree(*db, CurrentCostNo());
    } catch (const std::exception &e) {
        m_dm.reportError(e);
        return;
    }
    // A std::function because the lambda calls itself by name. Each child becomes an item under
    // its parent: a sheet holding B, which holds C, shows C below B.
    std::function<void(QTreeWidgetItem *, const StructureNode &)> add = [&](QTreeWidgetItem *parent, const StructureNode &node) {
        for (const StructureNode &child : node.children) {
            auto *item = new QTreeWidgetItem(parent, {child.name});
            add(item, child);
        }
    };
    // The top item takes the name as edited, while the items below come from the stored structure.
    auto *top = new QTreeWidgetItem(TreeView1, {m_sheet.CostName});
    add(top, root);
    top->setExpanded(true);
}

void TfmGenka::showPhotos()
{
    m_photos->showPhotos();
}

bool TfmGenka::RecalcSheet()
{
    // Having nothing to work out counts as success: cellEdited() takes false to mean that the
    // amount cannot be calculated, and would undo the cell.
    if (m_readOnly || !m_listOpen || (m_row < 0 && m_state != EditState::Insert))
        return true;
    std::vector<CostLine> lines = gridLines();
    // The work is done on copies of header and lines, so an exception leaves both m_sheet and the
    // grid as they were.
    CostSheet sheet = m_sheet;
    SheetRecalc result;
    try {
        result = ::RecalcSheet(sheet, lines);
    } catch (const std::exception &) {
        ShowWarning(QStringLiteral("金額が大きすぎるため計算できません。"));
        return false;
    }
    m_grid->showAmounts(lines);
    m_grid->showTotals(result.quantityText, result.amountTotal);
    // A recalculation that changes nothing does not start an edit, so looking at a sheet leaves it
    // in Browse. The order of the two tests matters, because startEdit() changes the state.
    if (result.changed && startEdit())
        m_sheet = sheet;
    showTotals();
    return true;
}

void TfmGenka::ApplyPortionSwitch()
{
    if (m_loading)
        return;
    if (!startEdit()) {
        showSheetFields();
        return;
    }
    m_sheet.SauceCk = SauceCk->isChecked();
    // Switching portions on with no figure yet proposes the grid's quantity total: a total of 350
    // puts 350 into Sauce. A figure already there is kept.
    if (m_sheet.SauceCk && m_sheet.portions() == 0.0)
        m_sheet.Sauce = StrToCurrSafe(m_grid->quantityTotal()).toDouble();
    // Shows the proposed figure and the box colours before RecalcSheet() works with them.
    showSheetFields();
    RecalcSheet();
    showState();
}

void TfmGenka::ArrangeLayout()
{
    // Runs at each resize, but the panels are made again only when another number of columns fits;
    // an empty list has none to make.
    if (m_listPage->needsRebuild() && !m_list.empty())
        rebuildListPanels();
    m_grid->arrangeColumns(m_codeMode);
}

// --- Grid ---------------------------------------------------------------------------------------

void TfmGenka::cellEdited(int row, int col, const QString &oldText)
{
    // The grid already holds the new text when this is called; oldText is what the cell goes back
    // to when the change is refused.
    if (m_loading)
        return;
    if (!startEdit()) {
        CostGrid->setCellText(row, col, oldText);
        return;
    }
    if ((col == CostCell::Quantity || col == CostCell::Price) && !RecalcSheet()) {
        // The amount can't be worked out (the message was shown): the cell keeps what it held.
        CostGrid->setCellText(row, col, oldText);
        // The failed attempt showed no new amounts; with the old text back, the figures are worked
        // out again from it.
        RecalcSheet();
        return;
    }
    if (col == CostCell::Price) {
        // A unit cost is kept at four decimals: the cell shows what is kept, not the digits typed
        // beyond them (0.12345 keeps 0.1234, which a picture rounding the typed text would show as
        // 0.1235).
        const QString typed = CostGrid->cellText(row, col).trimmed();
        if (const std::optional<Currency> kept = Currency::parse(typed); kept && kept->toString() != typed) {
            // Keeps this rewriting of the cell from being handled as a further edit, and restores
            // the flag when the block ends.
            const QScopedValueRollback<bool> loading(m_loading, true);
            CostGrid->setCellText(row, col, kept->toString());
        }
    }
}

void TfmGenka::PickItem(int row)
{
    // Lines live in rows 1 to MaxLineRow; the other line commands keep the same bounds.
    if (m_readOnly || row < 1 || row > MaxLineRow)
        return;
    // In Browse a line needs a current sheet to go into. A new sheet may have no list row and is
    // let through.
    if (m_state == EditState::Browse && m_row < 0)
        return;
    const CostLine current = CostLineOfRow(CostGrid->rowTexts(row), row, bikou());
    // The picker receives startEdit() and the dialog runner as callbacks, so the edit is not
    // started here. An empty result leaves the row untouched.
    const std::optional<PickedCostLine> picked = PickCostLine(
        m_services, CurrentCostNo(), current, bikou(), [this](QDialog &dialog) { return runDialog(dialog); },
        [this] { return startEdit(); });
    if (!picked)
        return;
    // An ingredient clears the note of the line it replaces, but overwrites the remark only when
    // the picker supplies one.
    if (picked->ingredient) {
        if (picked->remark)
            CostGrid->setCellText(row, CostCell::Remark, *picked->remark);
        CostGrid->setCellText(row, CostCell::Note, QString());
    }
    m_grid->writePicked(row, picked->line, picked->itemCode, picked->name, std::clamp(codeno(), 0, 2));
    RecalcSheet();
}

void TfmGenka::JumpFromLine(int row)
{
    if (row < 1 || row > MaxLineRow)
        return;
    const int kind = StrToIntSafe(CostGrid->cellText(row, CostCell::Kind));
    const int item = StrToIntSafe(CostGrid->cellText(row, CostCell::Item));
    // A row without an item, or with a kind outside 1 to 6, leads nowhere. Food opens the register
    // on that item; for the other kinds the item is the number of another cost sheet.
    if (item <= 0 || kind < 1 || kind > 6)
        return;
    m_services.settings.writeInteger(QStringLiteral("Tanka"), QStringLiteral("SuppSort"), 1);
    if (kind == CostLineKind::Food) {
        if (!m_services.registry)
            return;
        std::unique_ptr<QDialog> d = m_services.registry->createDialog(QStringLiteral("TfmTanka"), m_services, this);
        auto *reg = qobject_cast<TRegisterWindow *>(d.get());
        // qobject_cast passes null on, so this one test covers both a registry that made no dialog
        // and a dialog of another type.
        if (!reg)
            return;
        reg->locateKey(item);
        reg->PageControl1->setCurrentWidget(reg->DetailPage);
        runDialog(*reg);
        return;
    }
    if (!ConfirmPendingEdits())
        return;
    const int from = CurrentCostNo();
    // Only the first departure is remembered: jumping from sheet 10 to 20 and on to 30 keeps 10,
    // and undo returns straight to it. A jump to a sheet the list lacks records nothing.
    if (LocateSheet(item) && m_returnSheet == 0)
        m_returnSheet = from;
    updateNavActions();
}

void TfmGenka::N3Click()
{
    const int row = CostGrid->currentRow();
    if (m_readOnly || row < 1 || row > MaxLineRow)
        return;
    // Inserting pushes the lines down and the last one drops out, so a filled last row needs the
    // user's consent. This is asked before startEdit(), so that answering No leaves the sheet in
    // Browse.
    if (!CostGrid->cellText(MaxLineRow, CostCell::Kind).isEmpty()
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, LastRowQuestion) != MsgAnswer::Yes)
        return;
    if (!startEdit())
        return;
    CostGrid->insertLine(row, true);
}

void TfmGenka::N6Click()
{
    const int row = CostGrid->currentRow();
    // startEdit() stands last because it changes the state: a read-only window or a row out of
    // range must end the test before an edit begins.
    if (m_readOnly || row < 1 || row > MaxLineRow || !startEdit())
        return;
    CostGrid->deleteLine(row, MaxLineRow + 1);
    RecalcSheet();
}

void TfmGenka::N7Click()
{
    const int row = CostGrid->currentRow();
    if (m_readOnly || row < 1 || row > MaxLineRow || !startEdit())
        return;
    // Empties the row in place, whereas N6Click() takes the line out.
    CostGrid->clearRow(row);
    RecalcSheet();
}

void TfmGenka::N11Click()
{
    RecalcSheet();
}

// --- Save and delete --------------------------------------------------------------------------

bool TfmGenka::SaveSheet()
{
    // Only a date taken is saved: one typed and refused stops the save, with the reason shown.
    if (!FinishTypedDates(this))
        return false;
    // Tested after the dates are finished, since a date typed just now may be what starts the
    // edit. Having nothing to save counts as false.
    if (m_state == EditState::Browse || m_readOnly)
        return false;
    Db *db = m_dm.db();
    if (!db)
        return false;
    // Text in an open cell editor is not in the grid yet; it has to be there before gridLines()
    // reads the lines.
    if (!CostGrid->commitEditor())
        return false;
    if (const std::optional<QString> why = headerRefusal()) {
        ShowWarning(*why);
        return false;
    }
    CostSheetRecord record;
    bool saved = false;
    {
        BusyGuard busy(m_dm.flags);
        if (!busy.acquired())
            return false;
        QElapsedTimer timer;
        timer.start();
        record.sheet = m_sheet;
        record.sheet.TourokuDate = TourokuDate->date();
        record.lines = gridLines();
        try {
            SheetSaveResult result = SaveCostSheet(*db, record);
            // The first call may return a question in place of saving. After a Yes the call is
            // repeated with the flag set, and that second result goes through the same tests
            // below.
            if (result.status == SheetSaveResult::Status::Ask) {
                if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, result.message) != MsgAnswer::Yes)
                    return false;
                result = SaveCostSheet(*db, record, true);
            }
            if (result.status == SheetSaveResult::Status::Refused) {
                ShowWarning(result.message);
                return false;
            }
            saved = result.status == SheetSaveResult::Status::Saved;
            if (saved)
                showElapsed(timer.elapsed());
        } catch (const std::exception &e) {
            m_dm.reportError(e);
            return false;
        }
    }
    if (!saved)
        return false;
    // State and sheet are set before the search because RunSearch() keeps the sheet that
    // CurrentCostNo() names, and in Insert that would be 0. The search itself is needed too:
    // cancelEdit() restores from m_list, which must hold the sheet as saved.
    m_state = EditState::Browse;
    m_copyMode = false;
    m_sheet = record.sheet;
    RunSearch(m_filter);
    if (!LocateSheet(record.sheet.CostNo) && PageControl1->currentIndex() == 1) {
        // A sheet the search leaves out is still shown until the user moves on.
        LoadSheetGrid();
    }
    showState();
    return true;
}

bool TfmGenka::DeleteSheet()
{
    Db *db = m_dm.db();
    if (!db || m_row < 0 || CurrentCostNo() <= 0) {
        ShowWarning(QStringLiteral("削除するデータはありません。"));
        return false;
    }
    const int costNo = CurrentCostNo();
    try {
        // Asked before the question to the user, so nobody confirms a deletion that is bound to be
        // refused.
        if (const QString why = CostSheetDeleteRefusal(*db, costNo); !why.isEmpty()) {
            ShowWarning(why);
            return false;
        }
    } catch (const DbError &e) {
        m_dm.reportError(e);
        return false;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, DeleteQuestion) != MsgAnswer::Yes)
        return false;
    // RunSearch() falls back to the first row once the sheet is gone, so the place is remembered.
    // Deleting row 1 of 5 selects the sheet that moves up into row 1; deleting row 4, the last,
    // selects row 3.
    const int row = m_row;
    {
        BusyGuard busy(m_dm.flags);
        if (!busy.acquired())
            return false;
        try {
            // Receives LastDate as the sheet was loaded. A text in return is a refusal, and the
            // sheet then stays current.
            if (const QString why = DeleteCostSheet(*db, costNo, m_sheet.LastDate); !why.isEmpty()) {
                ShowWarning(why);
                return false;
            }
        } catch (const std::exception &e) {
            m_dm.reportError(e);
            return false;
        }
    }
    m_state = EditState::Browse;
    // Undo must not lead back to a sheet that no longer exists.
    if (m_returnSheet == costNo)
        m_returnSheet = 0;
    // Emptied so that the search does not look for the deleted number.
    m_sheet = CostSheet();
    RunSearch(m_filter);
    if (!m_list.empty())
        SelectListRow(std::min(row, int(m_list.size()) - 1));
    updateNavActions();
    return true;
}

// --- Actions ----------------------------------------------------------------------------------

void TfmGenka::eAddExecute()
{
    if (!probeWrite() || !m_listOpen || !ConfirmPendingEdits())
        return;
    // Under m_loading the page change does not load the current sheet, which is about to be
    // replaced.
    m_loading = true;
    PageControl1->setCurrentIndex(1);
    m_loading = false;
    m_copyMode = false;
    CostSheet s;
    s.FreeInt = 1;
    s.LossRate = 0;
    s.Taxation = QStringLiteral("課税");
    s.TaxFlg = m_services.settings.readBool(Cost, QStringLiteral("Tax"), true);
    s.TourokuDate = QDate::currentDate();
    m_sheet = s;
    // Set before showSheetFields(), which shows a price for an unsaved sheet only in Insert. m_row
    // is left alone, so cancelling can return to the sheet shown before.
    m_state = EditState::Insert;
    m_loading = true;
    clearGridRows();
    m_grid->clearTotals();
    showSheetFields();
    m_loading = false;
    BasePanel->setEnabled(true);
    // The sheet page may be shown for the first time (a fresh database has no sheet to load): its
    // grid's columns take the width it now has.
    ArrangeLayout();
    showState();
    CostName->setFocus();
}

void TfmGenka::eAddcopyExecute()
{
    if (!probeWrite() || !m_listOpen || m_row < 0 || !ConfirmPendingEdits())
        return;
    // From the list page the grid does not hold this sheet's lines yet, so they are loaded before
    // they can be copied.
    if (PageControl1->currentIndex() == 0) {
        m_loading = true;
        PageControl1->setCurrentIndex(1);
        m_loading = false;
        LoadSheetGrid();
    }
    if (!CostGrid->commitEditor())
        return;
    // The copy starts with every field of the sheet shown and its lines, but is no product yet.
    m_copyMode = true;
    m_state = EditState::Insert;
    // Only what ties the sheet to its stored original is cleared. The grid rows stay in place, and
    // SaveSheet() reads them as the lines of the copy.
    m_sheet.CostNo = 0;
    m_sheet.GoodsNo = 0;
    m_sheet.GoodsFlg = false;
    m_sheet.LastDate = QDateTime();
    showSheetFields();
    BasePanel->setEnabled(true);
    showState();
}

void TfmGenka::ePostExecute()
{
    if (!probeWrite() || m_state == EditState::Browse)
        return;
    SaveSheet();
}

void TfmGenka::eCancelExecute()
{
    if (m_state == EditState::Browse)
        return;
    // The open cell editor is dropped first, so that its text is not left over when cancelEdit()
    // brings the stored lines back.
    CostGrid->cancelEditor();
    cancelEdit();
}

void TfmGenka::eDeleteExecute()
{
    if (!probeWrite())
        return;
    if (m_state == EditState::Insert) {
        ShowWarning(QStringLiteral("削除するデータはありません。"));
        return;
    }
    DeleteSheet();
}

void TfmGenka::eMoveExecute(int tag)
{
    if (!probe() || m_list.empty())
        return;
    if (!ConfirmPendingEdits())
        return;
    // Read after ConfirmPendingEdits(), because a save there reads the list again and may change
    // m_row.
    int row = std::max(0, m_row);
    // 1 is first, 2 prior, 3 next and any other tag last; prior and next stop at the ends. Should
    // the save have emptied the list, SelectListRow() ignores the row.
    switch (tag) {
    case 1: row = 0; break;
    case 2: row = std::max(0, row - 1); break;
    case 3: row = std::min(int(m_list.size()) - 1, row + 1); break;
    default: row = int(m_list.size()) - 1; break;
    }
    // An ordinary move ends the trail of a jump, so undo is switched off.
    m_returnSheet = 0;
    SelectListRow(row);
    updateNavActions();
}

void TfmGenka::eUndoExecute()
{
    if (!probe() || m_returnSheet == 0)
        return;
    if (!ConfirmPendingEdits())
        return;
    // Goes back one time only: the remembered number is cleared before the move. If the list no
    // longer holds that sheet, the current one stays.
    const int back = m_returnSheet;
    m_returnSheet = 0;
    LocateSheet(back);
    updateNavActions();
}

void TfmGenka::eSearchExecute()
{
    if (!probe() || !ConfirmPendingEdits())
        return;
    // The dialog works on this window, whose RunSearch() drops edits without asking; hence the
    // check above.
    TfmSearchCost dialog(*this, m_dm, this);
    runDialog(dialog);
    updateNavActions();
}

void TfmGenka::eRefreshExecute()
{
    if (!probe() || !ConfirmPendingEdits())
        return;
    RunSearch(m_filter);
}

void TfmGenka::eOptionExecute()
{
    if (!probe() || !ConfirmPendingEdits())
        return;
    const WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 2);
    if (runDialog(*dialog) != QDialog::Accepted)
        return;
    // The accepted settings are read again here: names first, then Enter handling and code mode,
    // and the search last, as it fills list and sheet under the new mode.
    ApplyItemNames();
    m_grid->applyEnterMoves();
    ApplyCodeMode();
    RunSearch(m_filter);
    ArrangeLayout();
}

void TfmGenka::ePrintExecute()
{
    // Pending edits are settled first because the report is handed the database and a sheet
    // number, not the sheet as typed.
    if (!probe() || !ConfirmPendingEdits())
        return;
    if (CurrentCostNo() <= 0) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (m_services.printDlg)
        m_services.printDlg->ShowReports({ReportNew, ReportOld}, 0);
}

void TfmGenka::eHelpExecute()
{
    if (m_services.openHelp)
        m_services.openHelp(68);
}

// --- Photos -----------------------------------------------------------------------------------

void TfmGenka::LoadPhotoFile(int slot, const QString &path) { m_photos->LoadPhotoFile(slot, path); }
void TfmGenka::LoadPhotoFromDialog(int slot) { m_photos->LoadPhotoFromDialog(slot); }
void TfmGenka::PastePhoto(int slot) { m_photos->PastePhoto(slot); }
void TfmGenka::SavePhotoAs(int slot) { m_photos->SavePhotoAs(slot); }
void TfmGenka::DeletePhoto(int slot) { m_photos->DeletePhoto(slot); }
void TfmGenka::CopyPhoto(int slot) { m_photos->CopyPhoto(slot); }
void TfmGenka::CopyThumbnail(int slot) { m_photos->CopyThumbnail(slot); }
void TfmGenka::PreviewPhoto(int slot) { m_photos->PreviewPhoto(slot); }

// --- Events -----------------------------------------------------------------------------------

void TfmGenka::closeEvent(QCloseEvent *event)
{
    // A window whose list could not be read has nothing to save and always closes.
    if (m_listOpen && !ConfirmPendingEdits()) {
        // A refused date or cell, or a save that did not succeed, keeps the window open with the
        // edits still in it.
        event->ignore();
        return;
    }
    ResetMainStatus();
    event->accept();
}

void TfmGenka::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeLayout();
}

void TfmGenka::keyPressEvent(QKeyEvent *event)
{
    // Outside the grid (which moves by its own rules) and the memos (which take new lines), Enter
    // goes to the next field and Shift+Enter to the one before.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPlainTextEdit *>(focusWidget()) && focusWidget() != CostGrid) {
        focusNextPrevChild(!(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmGenka::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another child window had the status bar: this window's state and position again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        SetStatusPanelText(0, QString());
        showState();
        updateNavActions();
    }
}

void TfmGenka::showElapsed(qint64 milliseconds)
{
    // Given in seconds: 1234 ms is shown as 1.234.
    if (m_dm.flags.ShowElapsedTime)
        SetMainStatusText(QString::number(double(milliseconds) / 1000.0));
}

void TfmGenka::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // closeEvent() reset the status bar, so a window shown again writes its state and position
    // anew. ArrangeLayout() comes last and fits the panels and columns to the width the window now
    // has.
    SetStatusPanelText(0, QString());
    showState();
    updateNavActions();
    ArrangeLayout();
}

