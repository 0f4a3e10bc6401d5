#include "sales/ui/SaleDepoSlipWindow.h"

#include "common/Conversions.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "masters/Customer.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

enum LineCol { ColNo, ColCode, ColClass, ColName, ColAmount, ColNoteNo, ColDue };
enum ListCol { LDate = 1, LCardNo, LCustomer, LSum, LCash, LTransfer, LFee, LNote, LOther, LClosed };

QPushButton *toolButton(QWidget *parent, QHBoxLayout *bar, const char16_t *text, const char *name)
{
    auto *b = new QPushButton(QString::fromUtf16(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

} // namespace

TfmSaleDepoSlip::TfmSaleDepoSlip(Services &services, QWidget *parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmSaleDepoSlip"));
    setWindowTitle(QStringLiteral("入金伝票"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QHBoxLayout;
    eAdd = toolButton(this, bar, u"新規", "eAdd");
    ePost = toolButton(this, bar, u"保存", "ePost");
    eCancel = toolButton(this, bar, u"ｷｬﾝｾﾙ", "eCancel");
    eDelete = toolButton(this, bar, u"削除", "eDelete");
    bar->addSpacing(12);
    eFirst = toolButton(this, bar, u"最初のレコード", "eFirst");
    ePrior = toolButton(this, bar, u"前のレコード", "ePrior");
    eNext = toolButton(this, bar, u"次のレコード", "eNext");
    eLast = toolButton(this, bar, u"最後のレコード", "eLast");
    bar->addSpacing(12);
    eRefresh = toolButton(this, bar, u"更新", "eRefresh");
    ePrint = toolButton(this, bar, u"印刷", "ePrint");
    eHelp = toolButton(this, bar, u"ヘルプ", "eHelp");
    eExit = toolButton(this, bar, u"閉じる", "eExit");
    bar->addStretch();
    layout->addLayout(bar);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget(PageControl1);
    TabSheet2 = new QWidget(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("一覧表"));
    PageControl1->addTab(TabSheet2, QStringLiteral("伝票"));
    layout->addWidget(PageControl1, 1);
    buildListPage();
    buildSlipPage();

    connect(eAdd, &QPushButton::clicked, this, &TfmSaleDepoSlip::eAddExecute);
    connect(ePost, &QPushButton::clicked, this, &TfmSaleDepoSlip::ePostExecute);
    connect(eCancel, &QPushButton::clicked, this, &TfmSaleDepoSlip::eCancelExecute);
    connect(eDelete, &QPushButton::clicked, this, &TfmSaleDepoSlip::eDeleteExecute);
    connect(eFirst, &QPushButton::clicked, this, [this] { eNavigate(1); });
    connect(ePrior, &QPushButton::clicked, this, [this] { eNavigate(2); });
    connect(eNext, &QPushButton::clicked, this, [this] { eNavigate(3); });
    connect(eLast, &QPushButton::clicked, this, [this] { eNavigate(4); });
    connect(eRefresh, &QPushButton::clicked, this, [this] {
        if (probe() && ConfirmSavePending()) {
            readMethods();
            fillList();
            if (PageControl1->currentWidget() == TabSheet2)
                LoadSlip();
        }
    });
    connect(ePrint, &QPushButton::clicked, this, &TfmSaleDepoSlip::ePrintExecute);
    connect(eHelp, &QPushButton::clicked, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(96);
    });
    connect(eExit, &QPushButton::clicked, this, &QWidget::close);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_filling)
            return;
        if (index == 1) {
            ePrint->setEnabled(false);
            LoadSlip();
        } else if (!ConfirmSavePending()) {
            QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(1);
        } else {
            ePrint->setEnabled(true);
        }
    });

    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintSlipList"), [this](const ReportJob &job) {
            return PrintSlipList(job.canvas, job.settings);
        });
    }
    resize(1000, 620);
    readMethods();
    OpenByPeriod();
}

TfmSaleDepoSlip::~TfmSaleDepoSlip()
{
    ResetMainStatus();
}

Db *TfmSaleDepoSlip::db() const
{
    return m_services.dm.db();
}

bool TfmSaleDepoSlip::probe()
{
    m_services.dm.checkSessionAlive();
    return !m_services.flags.DatabaseOpening;
}

void TfmSaleDepoSlip::buildListPage()
{
    DBGridEx2 = new StringGrid(TabSheet1);
    DBGridEx2->setObjectName(QStringLiteral("DBGridEx2"));
    const auto money = [](const char16_t *title, int width) {
        return GridColumn(QString::fromUtf16(title), width).right().masked(QStringLiteral("#,##0"));
    };
    DBGridEx2->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("入金日"), 80).centred(),
        GridColumn(QStringLiteral("伝票番号"), 70).right(),
        GridColumn(QStringLiteral("得意先"), 220),
        money(u"入金合計", 90),
        money(u"現金", 80),
        money(u"振込", 80),
        money(u"手数料", 80),
        money(u"手形", 80),
        money(u"その他", 80),
        GridColumn(QStringLiteral("締切"), 40).centred(),
    });
    DBGridEx2->setReadOnly(true);
    DBGridEx2->setRowSelect(true);
    DBGridEx2->setRowCount(2);
    auto *l = new QVBoxLayout(TabSheet1);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(DBGridEx2);
    connect(DBGridEx2, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 1 && row <= m_list.size()) {
            m_index = row - 1;
            PageControl1->setCurrentWidget(TabSheet2);
        }
    });
    connect(DBGridEx2, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling && row >= 1 && row <= m_list.size()) {
            m_index = row - 1;
            updateNavigation();
        }
    });
}

void TfmSaleDepoSlip::buildSlipPage()
{
    auto *outer = new QHBoxLayout(TabSheet2);
    outer->setContentsMargins(0, 0, 0, 0);
    DenpyoPanel = new QWidget(TabSheet2);
    auto *slip = new QVBoxLayout(DenpyoPanel);
    slip->setContentsMargins(0, 0, 0, 0);

    StatusPanel_1 = new QWidget(DenpyoPanel);
    auto *head = new QHBoxLayout(StatusPanel_1);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(new QLabel(QStringLiteral("伝票番号"), StatusPanel_1));
    DBEdit1 = new QLineEdit(StatusPanel_1);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setFixedWidth(80);
    DBEdit1->setValidator(nullptr);
    head->addWidget(DBEdit1);
    head->addWidget(new QLabel(QStringLiteral("得意先"), StatusPanel_1));
    CustCode = new QLineEdit(StatusPanel_1);
    CustCode->setObjectName(QStringLiteral("CustCode"));
    CustCode->setFixedWidth(80);
    head->addWidget(CustCode);
    DB_CustomerName = new QComboBox(StatusPanel_1);
    DB_CustomerName->setObjectName(QStringLiteral("DB_CustomerName"));
    DB_CustomerName->setMinimumWidth(220);
    DB_CustomerName->setMaxVisibleItems(30);
    head->addWidget(DB_CustomerName);
    plButton4 = new QPushButton(QStringLiteral("…"), StatusPanel_1);
    plButton4->setFixedWidth(28);
    head->addWidget(plButton4);
    head->addWidget(new QLabel(QStringLiteral("入金日"), StatusPanel_1));
    MInnDate = new QDateEdit(QDate::currentDate(), StatusPanel_1);
    MInnDate->setObjectName(QStringLiteral("MInnDate"));
    MInnDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    MInnDate->setCalendarPopup(true);
    head->addWidget(MInnDate);
    head->addStretch();
    slip->addWidget(StatusPanel_1);

    SaleDepoGrid = new StringGrid(DenpyoPanel);
    SaleDepoGrid->setObjectName(QStringLiteral("SaleDepoGrid"));
    SaleDepoGrid->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("ｺｰﾄﾞ"), 50).text(3, &KeyFilters::Digits).noInputMethod().centred(),
        GridColumn(QStringLiteral("分類"), 50),
        GridColumn(QStringLiteral("回収方法"), 198),
        GridColumn(QStringLiteral("金額"), 90).text(13, &KeyFilters::Decimal).noInputMethod().right().masked(QStringLiteral("#,###")),
        GridColumn(QStringLiteral("手形No."), 80).text(12),
        GridColumn(QStringLiteral("手形期日"), 90).date(),
    });
    SaleDepoGrid->setRowCount(PaymentSlipRows + 1);
    SaleDepoGrid->setRowsMovable(true);
    SaleDepoGrid->setEditPredicate([this](int row, int col) {
        if (!canModify() || col == ColClass || col == ColName)
            return false;
        return col == ColCode || !SaleDepoGrid->cellText(row, ColCode).trimmed().isEmpty();
    });
    SaleDepoGrid->setEnterMoves(1, {EnterMove{ColCode, ColName, ColAmount, false},
                                    EnterMove{ColAmount, ColDue, ColCode, true}});
    SaleDepoGrid->setEnterMoves(2, {EnterMove{ColCode, ColName, ColAmount, false}, EnterMove{ColAmount, ColAmount, ColNoteNo, false},
                                    EnterMove{ColNoteNo, ColNoteNo, ColDue, false}, EnterMove{ColDue, ColDue, ColCode, true}});
    slip->addWidget(SaleDepoGrid, 1);
    SaleDepoGrid2 = new StringGrid(DenpyoPanel);
    SaleDepoGrid2->setObjectName(QStringLiteral("SaleDepoGrid2"));
    SaleDepoGrid2->setFixedRows(0);
    SaleDepoGrid2->setColumns({GridColumn(QString(), 30), GridColumn(QString(), 50), GridColumn(QString(), 50),
                               GridColumn(QString(), 198).right(),
                               GridColumn(QString(), 90).right().masked(QStringLiteral("#,##0")),
                               GridColumn(QString(), 80), GridColumn(QString(), 90)});
    SaleDepoGrid2->setRowNumbers(false);
    SaleDepoGrid2->setRowCount(1);
    SaleDepoGrid2->setReadOnly(true);
    SaleDepoGrid2->setFixedHeight(24);
    SaleDepoGrid2->setCellText(0, ColName, QStringLiteral("合計"));
    slip->addWidget(SaleDepoGrid2);

    auto *foot = new QHBoxLayout;
    ProsMsg01 = new QLabel(QStringLiteral("未締切"), DenpyoPanel);
    ProsMsg01->setObjectName(QStringLiteral("ProsMsg01"));
    foot->addWidget(ProsMsg01);
    foot->addWidget(new QLabel(QStringLiteral("備考"), DenpyoPanel));
    DB_Memo = new QLineEdit(DenpyoPanel);
    DB_Memo->setObjectName(QStringLiteral("DB_Memo"));
    foot->addWidget(DB_Memo, 1);
    slip->addLayout(foot);
    outer->addWidget(DenpyoPanel, 3);

    auto *side = new QVBoxLayout;
    auto *pick = new QHBoxLayout;
    ComboBox1 = new QComboBox(TabSheet2);
    ComboBox1->addItems({QStringLiteral("現金"), QStringLiteral("振込"), QStringLiteral("手数料"), QStringLiteral("手形"),
                         QStringLiteral("その他")});
    pick->addWidget(ComboBox1);
    Button1 = new QPushButton(QStringLiteral("分類"), TabSheet2);
    Button1->setAutoDefault(false);
    pick->addWidget(Button1);
    side->addLayout(pick);
    DB_Shouhin = new QListWidget(TabSheet2);
    DB_Shouhin->setObjectName(QStringLiteral("DB_Shouhin"));
    side->addWidget(DB_Shouhin, 1);
    auto *terms = new QGroupBox(QStringLiteral("得意先販売条件"), TabSheet2);
    auto *tl = new QGridLayout(terms);
    Label7 = new QLabel(terms);
    Label8 = new QLabel(terms);
    Label9 = new QLabel(terms);
    Label12 = new QLabel(terms);
    QLabel *const values[] = {Label7, Label8, Label9, Label12};
    const char16_t *captions[] = {u"【取引区分】", u"【締め日】", u"【回収予定日】", u"【回収方法】"};
    for (int i = 0; i < 4; ++i) {
        tl->addWidget(new QLabel(QString::fromUtf16(captions[i]), terms), i, 0);
        tl->addWidget(values[i], i, 1);
    }
    side->addWidget(terms);
    side->addWidget(new QLabel(QStringLiteral("  請求履歴"), TabSheet2));
    DBGridEx1 = new StringGrid(TabSheet2);
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    const auto money = [](const char16_t *title) {
        return GridColumn(QString::fromUtf16(title), 70).right().masked(QStringLiteral("#,##0"));
    };
    DBGridEx1->setRowNumbers(false);
    DBGridEx1->setFixedCols(0);
    DBGridEx1->setColumns({GridColumn(QStringLiteral("請求日"), 70).centred(), GridColumn(QStringLiteral("入金予定日"), 70).centred(),
                           money(u"繰越額"), money(u"売上額"), money(u"入金額"), money(u"残　高")});
    DBGridEx1->setReadOnly(true);
    DBGridEx1->setRowSelect(true);
    DBGridEx1->setRowCount(2);
    side->addWidget(DBGridEx1, 1);
    outer->addLayout(side, 1);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("行挿入"), this, &TfmSaleDepoSlip::InsertRow);
    PopupMenu2->addAction(QStringLiteral("行削除"), this, &TfmSaleDepoSlip::DeleteRow);
    PopupMenu2->addAction(QStringLiteral("行クリア"), this, &TfmSaleDepoSlip::ClearRow);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(QStringLiteral("売上額貼り付け"), this, [this] { PasteFromHistory(HistoryPaste::Sales); });
    PopupMenu2->addAction(QStringLiteral("残高貼り付け"), this, [this] { PasteFromHistory(HistoryPaste::Balance); });
    PopupMenu2->addAction(QStringLiteral("残高回収合計一致"), this,
                          [this] { PasteFromHistory(HistoryPaste::BalanceLessOthers); });
    SaleDepoGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SaleDepoGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu2->popup(SaleDepoGrid->viewport()->mapToGlobal(pos)); });

    connect(SaleDepoGrid, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) {
        if (m_filling)
            return;
        if (col == ColCode) {
            FilterMethods(-1);
            writeMethod(row, SaleDepoGrid->cellText(row, ColCode));
        }
        markEdited();
        RecalcTotal();
    });
    connect(SaleDepoGrid, &StringGrid::rowMoved, this, [this] {
        markEdited();
        RecalcTotal();
    });
    connect(CustCode, &QLineEdit::editingFinished, this, [this] {
        if (m_filling || CustCode->text() == m_codeBefore)
            return;
        setCustomerByCode(CustCode->text());
    });
    connect(DB_CustomerName, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_customers.size() && canModify()) {
            setCustomer(m_customers[index].ID);
            markEdited();
        }
    });
    connect(plButton4, &QPushButton::clicked, this, [this] {
        if (!probe() || !m_services.registry)
            return;
        if (std::unique_ptr<QDialog> dialog = m_services.registry->createDialog(QStringLiteral("TfmCustomer"), m_services, this)) {
            dialog->exec();
            m_customers = db() ? ReadCustomerChoices(*db()) : QList<CustomerChoice>();
            setCustomer(currentCustomerId());
        }
    });
    connect(MInnDate, &QDateEdit::dateChanged, this, [this] {
        if (!m_filling)
            markEdited();
    });
    connect(DB_Memo, &QLineEdit::textEdited, this, [this] { markEdited(); });
    connect(DBEdit1, &QLineEdit::textEdited, this, [this] { markEdited(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { FilterMethods(index); });
    connect(Button1, &QPushButton::clicked, this, [this] { FilterMethods(-1); });
    connect(DB_Shouhin, &QListWidget::itemDoubleClicked, this, [this] { PutMethodInRow(); });
    connect(DB_Shouhin, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int c = PayMethodClassOf(item->data(Qt::UserRole).toInt());
        if (c >= 0)
            ComboBox1->setCurrentIndex(c);
    });
}

void TfmSaleDepoSlip::readMethods()
{
    m_methods.clear();
    m_methodByCode.clear();
    if (!db())
        return;
    try {
        m_methods = ReadNamedPayMethods(*db());
        m_customers = ReadCustomerChoices(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    for (const PayMethod &m : m_methods)
        m_methodByCode.insert(m.HowtoNo, m);
    QSignalBlocker block(DB_CustomerName);
    DB_CustomerName->clear();
    for (const CustomerChoice &c : m_customers)
        DB_CustomerName->addItem(c.CustomerName);
    FilterMethods(-1);
}

void TfmSaleDepoSlip::FilterMethods(int classIndex)
{
    DB_Shouhin->clear();
    for (const PayMethod &m : m_methods) {
        if (classIndex >= 0 && PayMethodClassOf(m.HowtoNo) != classIndex)
            continue;
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2").arg(m.HowtoNo).arg(m.HowtoName), DB_Shouhin);
        item->setData(Qt::UserRole, m.HowtoNo);
    }
    Button1->setText(classIndex >= 0 ? QStringLiteral("解除") : QStringLiteral("分類"));
    if (classIndex >= 0)
        ComboBox1->setCurrentIndex(classIndex);
}

QString TfmSaleDepoSlip::methodName(int code) const
{
    return m_methodByCode.value(code).HowtoName;
}

QString TfmSaleDepoSlip::classWord(int code) const
{
    const auto it = m_methodByCode.constFind(code);
    if (it != m_methodByCode.constEnd() && !it->Bunrui.isEmpty())
        return it->Bunrui;
    return PayMethodClassWord(PayMethodClassOf(code));
}

void TfmSaleDepoSlip::writeMethod(int row, const QString &code)
{
    const QString c = code.trimmed();
    SaleDepoGrid->setCellText(row, ColCode, c);
    if (c.isEmpty() || !m_methodByCode.contains(c.toInt())) {
        SaleDepoGrid->setCellText(row, ColClass, c.isEmpty() ? QString() : classWord(c.toInt()));
        SaleDepoGrid->setCellText(row, ColName, QString());
        return;
    }
    SaleDepoGrid->setCellText(row, ColClass, classWord(c.toInt()));
    SaleDepoGrid->setCellText(row, ColName, methodName(c.toInt()));
}

void TfmSaleDepoSlip::OpenByPeriod()
{
    if (!db())
        return;
    const int choice = m_services.settings.readInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 0);
    if (choice != m_period) {
        m_period = choice;
        FoundInfoRow company;
        try {
            company = ReadFoundInfo(*db());
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
        m_periodStart = GetPeriodStartDate(choice, company.StartMonth);
        const int name = choice >= 0 && choice < int(PeriodChoiceNames.size()) ? choice : 0;
        SetMainStatusText(PeriodChoiceNames[name].toString() + QStringLiteral(" のデータを表示対象としています。"));
    }
    fillList();
    if (!m_list.isEmpty())
        m_index = int(m_list.size()) - 1;
    updateNavigation();
}

void TfmSaleDepoSlip::fillList()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const qint64 current = m_index >= 0 && m_index < m_list.size() ? m_list[m_index].ID : 0;
    try {
        m_list = ListDepoSlips(*db(), m_periodStart, {});
    } catch (const std::exception &e) {
        m_list.clear();
        ReportDbError(e);
    }
    m_filling = true;
    DBGridEx2->setRowCount(std::max<int>(2, int(m_list.size()) + 1));
    DBGridEx2->clearRow(1);
    m_index = m_list.isEmpty() ? -1 : int(m_list.size()) - 1;
    for (int i = 0; i < m_list.size(); ++i) {
        const PaymentListRow &r = m_list[i];
        DBGridEx2->setRowTexts(i + 1, {QString(), ShortDateText(r.date), QString::number(r.CardNo), r.partnerName,
                                       r.SumMoney.toString(), r.byClass[0].toString(), r.byClass[1].toString(),
                                       r.byClass[2].toString(), r.byClass[3].toString(), r.byClass[4].toString(),
                                       r.closed ? QStringLiteral("済") : QString()});
        DBGridEx2->setCellColors(i + 1, LClosed, QColor(), r.closed ? QColor(Qt::red) : QColor());
        if (r.ID == current)
            m_index = i;
    }
    if (m_index >= 0)
        DBGridEx2->setCurrentCell(m_index + 1, LDate);
    m_filling = false;
    updateNavigation();
}

bool TfmSaleDepoSlip::LocateSlip(qint64 id)
{
    for (int i = 0; i < m_list.size(); ++i) {
        if (m_list[i].ID == id) {
            m_index = i;
            DBGridEx2->setCurrentCell(i + 1, LDate);
            updateNavigation();
            return true;
        }
    }
    ShowWarning(QStringLiteral("目的のページは見つかりませんでした。"));
    return false;
}

void TfmSaleDepoSlip::LoadSlip()
{
    if (!db() || m_index < 0 || m_index >= m_list.size()) {
        clearSlipView();
        return;
    }
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    try {
        std::optional<PaymentSlipEdit> edit = LoadDepoSlip(*db(), m_list[m_index].ID);
        if (!edit) {
            clearSlipView();
            return;
        }
        m_edit = std::move(*edit);
        m_closed = m_list[m_index].closed;
        showSlip(m_edit);
        setEditState(EditState::Browse);
    } catch (const std::exception &e) {
        ReportDbError(e);
        clearSlipView();
    }
}

void TfmSaleDepoSlip::showSlip(const PaymentSlipEdit &edit)
{
    m_filling = true;
    DenpyoPanel->setEnabled(true);
    for (int r = 1; r <= PaymentSlipRows; ++r)
        SaleDepoGrid->clearRow(r);
    for (int i = 0; i < edit.slip.rows.size() && i < PaymentSlipRows; ++i) {
        const PaymentLine &l = edit.slip.rows[i];
        if (l.isEmpty())
            continue;
        writeMethod(i + 1, l.code);
        SaleDepoGrid->setCellText(i + 1, ColAmount, l.amount);
        SaleDepoGrid->setCellText(i + 1, ColNoteNo, l.noteNo);
        SaleDepoGrid->setCellText(i + 1, ColDue, l.dueDate);
    }
    DBEdit1->setText(edit.slip.CardNo > 0 ? QString::number(edit.slip.CardNo) : QString());
    DB_Memo->setText(edit.slip.memo);
    MInnDate->setDate(edit.slip.date.isValid() ? edit.slip.date : QDate::currentDate());
    setCustomer(edit.slip.partnerId);
    m_filling = false;
    RecalcTotal();
    showClosedState();
}

void TfmSaleDepoSlip::clearSlipView()
{
    m_filling = true;
    m_edit = PaymentSlipEdit{};
    m_closed = false;
    MInnDate->setDate(QDate::currentDate());
    CustCode->clear();
    DB_CustomerName->setCurrentIndex(-1);
    DBEdit1->clear();
    DB_Memo->clear();
    for (int r = 1; r <= PaymentSlipRows; ++r)
        SaleDepoGrid->clearRow(r);
    SaleDepoGrid2->setCellText(0, ColAmount, QString());
    DenpyoPanel->setEnabled(false);
    m_filling = false;
    setEditState(EditState::Browse);
}

void TfmSaleDepoSlip::showClosedState()
{
    if (m_closed) {
        ProsMsg01->setText(QStringLiteral("締切"));
        ProsMsg01->setStyleSheet(QStringLiteral("color: red;"));
    } else {
        ProsMsg01->setText(QStringLiteral("未締切"));
        ProsMsg01->setStyleSheet(QStringLiteral("color: #845900;"));
    }
    StatusPanel_1->setEnabled(!m_closed);
    showCustomerTerms();
    updateActions();
}

qint64 TfmSaleDepoSlip::currentCustomerId() const
{
    const int i = DB_CustomerName->currentIndex();
    return i >= 0 && i < m_customers.size() ? m_customers[i].ID : 0;
}

void TfmSaleDepoSlip::setCustomer(qint64 id)
{
    const bool filling = m_filling;
    m_filling = true;
    int index = -1;
    for (int i = 0; i < m_customers.size(); ++i)
        if (m_customers[i].ID == id)
            index = i;
    DB_CustomerName->setCurrentIndex(index);
    CustCode->setText(index >= 0 ? m_customers[index].CustomerNo : QString());
    m_codeBefore = CustCode->text();
    m_filling = filling;
    showCustomerTerms();
    showHistory();
}

bool TfmSaleDepoSlip::setCustomerByCode(const QString &code)
{
    for (const CustomerChoice &c : m_customers) {
        if (c.CustomerNo == code.trimmed() && canModify()) {
            setCustomer(c.ID);
            markEdited();
            return true;
        }
    }
    CustCode->setText(m_codeBefore);
    return false;
}

void TfmSaleDepoSlip::showCustomerTerms()
{
    const qint64 id = currentCustomerId();
    CustomerTermsText t;
    t.deal = QStringLiteral("情報なし");
    t.closing = t.collection = t.method = QStringLiteral("----");
    if (db() && id > 0) {
        try {
            if (const std::optional<CustomerRow> c = LoadCustomer(*db(), id))
                t = DescribeCustomerTerms(*db(), *c);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    Label7->setText(t.deal);
    Label8->setText(t.closing);
    Label9->setText(t.collection);
    Label12->setText(t.method);
}

void TfmSaleDepoSlip::showHistory()
{
    m_history.clear();
    const qint64 id = currentCustomerId();
    if (db() && id > 0) {
        try {
            m_history = LoadClaimHistory(*db(), id);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    DBGridEx1->setRowCount(std::max<int>(2, int(m_history.size()) + 1));
    DBGridEx1->clearRow(1);
    for (int i = 0; i < m_history.size(); ++i) {
        const ClaimHistoryRow &h = m_history[i];
        DBGridEx1->setRowTexts(i + 1, {ShortDateText(h.SimeDate), ShortDateText(h.SihaDate), h.ZenClaim.toString(),
                                       h.ConTotal.toString(), h.ConInMoney.toString(), h.ConClaim.toString()});
    }
    if (!m_history.isEmpty())
        DBGridEx1->setCurrentCell(int(m_history.size()), 0);
}

void TfmSaleDepoSlip::RecalcTotal()
{
    Currency total;
    for (int r = 1; r <= PaymentSlipRows; ++r) {
        const QString amount = SaleDepoGrid->cellText(r, ColAmount).trimmed();
        if (!amount.isEmpty())
            total += StrToCurrSafe(amount);
    }
    SaleDepoGrid2->setCellText(0, ColAmount, total.toString());
}

bool TfmSaleDepoSlip::canModify() const
{
    return !m_closed && DenpyoPanel->isEnabled();
}

void TfmSaleDepoSlip::markEdited()
{
    if (m_filling || !canModify())
        return;
    if (m_state == EditState::Browse)
        setEditState(EditState::Edit);
}

void TfmSaleDepoSlip::setEditState(EditState state)
{
    m_state = state;
    SetStatusPanelText(5, state == EditState::Insert ? QStringLiteral("新規")
                          : state == EditState::Edit ? QStringLiteral("変更")
                                                     : QString());
    updateActions();
}

void TfmSaleDepoSlip::updateActions()
{
    const bool editing = m_state != EditState::Browse;
    ePost->setEnabled(editing);
    eCancel->setEnabled(editing);
    eDelete->setEnabled(!editing && !m_closed && m_index >= 0);
}

void TfmSaleDepoSlip::updateNavigation()
{
    const int n = int(m_list.size());
    eFirst->setEnabled(n > 0 && m_index > 0);
    ePrior->setEnabled(n > 0 && m_index > 0);
    eNext->setEnabled(n > 0 && m_index < n - 1);
    eLast->setEnabled(n > 0 && m_index < n - 1);
    SetStatusPanelText(1, n > 0 && m_index >= 0 ? QStringLiteral("%1/%2").arg(m_index + 1).arg(n) : QString());
    updateActions();
}

PaymentSlipEdit TfmSaleDepoSlip::gather() const
{
    PaymentSlipEdit edit = m_edit;
    edit.slip.CardNo = StrToIntSafe(DBEdit1->text().trimmed());
    edit.slip.partnerId = currentCustomerId();
    edit.slip.date = MInnDate->date();
    edit.slip.memo = DB_Memo->text();
    edit.slip.rows.clear();
    for (int r = 1; r <= PaymentSlipRows; ++r)
        edit.slip.rows << PaymentLine{SaleDepoGrid->cellText(r, ColCode), SaleDepoGrid->cellText(r, ColAmount),
                                      SaleDepoGrid->cellText(r, ColNoteNo), SaleDepoGrid->cellText(r, ColDue)};
    return edit;
}

void TfmSaleDepoSlip::eAddExecute()
{
    if (!probe() || !db() || !m_services.dm.checkWriteRight() || !ConfirmSavePending())
        return;
    const qint64 customer = currentCustomerId();
    m_filling = true;
    PageControl1->setCurrentWidget(TabSheet2);
    m_filling = false;
    clearSlipView();
    DenpyoPanel->setEnabled(true);
    StatusPanel_1->setEnabled(true);
    setCustomer(customer);
    MInnDate->setDate(QDate::currentDate());
    RecalcTotal();
    showClosedState();
    setEditState(EditState::Insert);
    DBEdit1->setFocus();
}

bool TfmSaleDepoSlip::ePostExecute()
{
    if (!probe() || !db() || !m_services.dm.checkWriteRight() || m_state == EditState::Browse)
        return false;
    SaleDepoGrid->commitEditor();
    PaymentSlipEdit edit = gather();
    bool saved = false;
    {
        BusyGuard busy(m_services.flags);
        if (!busy.acquired())
            return false;
        WaitCursor wait;
        saved = SaveDepoSlip(*db(), edit);
    }
    if (!saved)
        return false;
    m_edit = edit;
    setEditState(EditState::Browse);
    fillList();
    for (int i = 0; i < m_list.size(); ++i)
        if (m_list[i].ID == edit.slip.ID)
            m_index = i;
    updateNavigation();
    if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    return true;
}

void TfmSaleDepoSlip::eCancelExecute()
{
    probe();
    SaleDepoGrid->commitEditor();
    if (m_index >= 0 && m_index < m_list.size())
        LoadSlip();
    else
        clearSlipView();
    setEditState(EditState::Browse);
}

bool TfmSaleDepoSlip::eDeleteExecute()
{
    if (!probe() || !db() || !m_services.dm.checkWriteRight())
        return false;
    if (m_index < 0 || m_index >= m_list.size()) {
        ShowWarning(QStringLiteral("削除する伝票はありません。"));
        return false;
    }
    if (PageControl1->currentWidget() == TabSheet1 || !m_edit.asRead || m_edit.slip.ID != m_list[m_index].ID) {
        std::optional<PaymentSlipEdit> edit;
        try {
            edit = LoadDepoSlip(*db(), m_list[m_index].ID);
        } catch (const std::exception &e) {
            ReportDbError(e);
            return false;
        }
        if (!edit)
            return false;
        m_edit = *edit;
    }
    if (!DeleteDepoSlip(*db(), m_edit))
        return false;
    m_index = std::min(m_index, int(m_list.size()) - 2);
    fillList();
    if (m_list.isEmpty())
        clearSlipView();
    else if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    return true;
}

void TfmSaleDepoSlip::eNavigate(int tag)
{
    SaleDepoGrid->commitEditor();
    if (!ConfirmSavePending() || m_list.isEmpty())
        return;
    const int n = int(m_list.size());
    switch (tag) {
    case 1: m_index = 0; break;
    case 2: m_index = std::max(0, m_index - 1); break;
    case 3: m_index = std::min(n - 1, m_index + 1); break;
    default: m_index = n - 1; break;
    }
    DBGridEx2->setCurrentCell(m_index + 1, LDate);
    if (PageControl1->currentWidget() == TabSheet2)
        LoadSlip();
    updateNavigation();
}

bool TfmSaleDepoSlip::ConfirmSavePending()
{
    if (m_state == EditState::Browse || (db() && db()->serverLost()))
        return true;
    raise();
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("編集中のデータを保存しますか？")) == MsgAnswer::Yes)
        return ePostExecute();
    eCancelExecute();
    return true;
}

void TfmSaleDepoSlip::ePrintExecute()
{
    if (!probe())
        return;
    if (m_list.isEmpty()) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (PageControl1->currentWidget() != TabSheet1 || !m_services.printDlg)
        return;
    m_services.printDlg->ShowReports({DepoSlipListReportName});
}

bool TfmSaleDepoSlip::PrintSlipList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    return PrintDepoSlipList(*db(), canvas, settings, ReadFoundInfo(*db()), settings.DateFrom, settings.DateTo);
}

void TfmSaleDepoSlip::InsertRow()
{
    if (!canModify())
        return;
    const int row = std::max(1, SaleDepoGrid->currentRow());
    const bool lastFilled = !SaleDepoGrid->cellText(PaymentSlipRows, ColCode).trimmed().isEmpty();
    if (lastFilled
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("最終行にあるデータが削除されます。\r\nよろしいですか。"))
               != MsgAnswer::Yes)
        return;
    markEdited();
    for (int r = PaymentSlipRows; r > row; --r)
        SaleDepoGrid->setRowTexts(r, SaleDepoGrid->rowTexts(r - 1));
    SaleDepoGrid->clearRow(row);
    RecalcTotal();
}

void TfmSaleDepoSlip::DeleteRow()
{
    if (!canModify())
        return;
    const int row = std::max(1, SaleDepoGrid->currentRow());
    markEdited();
    for (int r = row; r < PaymentSlipRows; ++r)
        SaleDepoGrid->setRowTexts(r, SaleDepoGrid->rowTexts(r + 1));
    SaleDepoGrid->clearRow(PaymentSlipRows);
    RecalcTotal();
}

void TfmSaleDepoSlip::ClearRow()
{
    if (!canModify())
        return;
    markEdited();
    SaleDepoGrid->clearRow(std::max(1, SaleDepoGrid->currentRow()));
    RecalcTotal();
}

void TfmSaleDepoSlip::PasteFromHistory(HistoryPaste paste)
{
    const int row = std::max(1, SaleDepoGrid->currentRow());
    const int h = DBGridEx1->currentRow() - 1;
    if (!canModify() || h < 0 || h >= m_history.size() || SaleDepoGrid->cellText(row, ColClass).isEmpty())
        return;
    QStringList others;
    for (int r = 1; r <= PaymentSlipRows; ++r)
        if (r != row)
            others << SaleDepoGrid->cellText(r, ColAmount);
    markEdited();
    SaleDepoGrid->setCellText(row, ColAmount, PasteAmount(paste, m_history[h], others).toString());
    RecalcTotal();
}

void TfmSaleDepoSlip::PutMethodInRow()
{
    QListWidgetItem *item = DB_Shouhin->currentItem();
    if (!item || !canModify())
        return;
    const int row = std::max(1, SaleDepoGrid->currentRow());
    markEdited();
    writeMethod(row, QString::number(item->data(Qt::UserRole).toInt()));
    if (row < PaymentSlipRows)
        SaleDepoGrid->setCurrentCell(row, ColAmount);
    SaleDepoGrid->setFocus();
}

void TfmSaleDepoSlip::closeEvent(QCloseEvent *event)
{
    if (!ConfirmSavePending()) {
        event->ignore();
        return;
    }
    ResetMainStatus();
    QWidget::closeEvent(event);
}
