#include "costing/ui/GenkaWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/SafeFileWriter.h"
#include "costing/CostFormulas.h"
#include "costing/CostGridRules.h"
#include "costing/CostPhotos.h"
#include "costing/CostSheetPrint.h"
#include "costing/CostSheetStore.h"
#include "costing/CostStructure.h"
#include "costing/ui/CostPrevWindow.h"
#include "costing/ui/SearchCostDialog.h"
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
const QColor ShadedRemark(0xde, 0xe3, 0xc6); // 13034462 as a BGR colour value
const QColor PlainRemark(0xee, 0xee, 0xee);  // 15658734
const QColor ReadOnlyField(0xf0, 0xf0, 0xf0);

QString numberPicture(int decimals, const QString &fallback)
{
    switch (decimals) {
    case 0: return QStringLiteral("#,##0");
    case 1: return QStringLiteral("#,##0.0");
    case 2: return QStringLiteral("#,##0.00");
    case 3: return QStringLiteral("#,##0.000");
    default: return fallback;
    }
}

QString money(Currency value, int decimals)
{
    return value.format(std::clamp(decimals, 0, 4), true);
}

QString percent(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ％");
}

QLineEdit *readOnlyBox(QWidget *parent, const char *name, int width = 90)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, ReadOnlyField);
    e->setPalette(p);
    return e;
}

QLineEdit *numberBox(QWidget *parent, const char *name, int width = 90)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    e->setValidator(new TextRuleValidator(KeyFilters::Decimal, 14, e));
    SetNumberRule(e, NumberKind::Float);
    return e;
}

QComboBox *codeCombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(140);
    return c;
}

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

QPixmap thumbnail(const QByteArray &bmp)
{
    const QImage image = ImageFromData(bmp);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace

TfmGenka::TfmGenka(Services &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_dm(services.dm)
{
    setObjectName(QStringLiteral("fmGenka"));
    setWindowTitle(QStringLiteral("原価台帳"));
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
        m_readOnly = !m_dm.db() || !CanModifyCardtbl(*m_dm.db());
    } catch (const DbError &e) {
        m_dm.reportError(e);
        m_readOnly = true;
    }
    const FoundInfoRow &company = m_dm.foundInfo();
    m_unitDecimals = company.GenkaBeam1 >= 0 && company.GenkaBeam1 <= 3 ? company.GenkaBeam1 : -1;
    m_amountDecimals = company.GenkaBeam2 >= 0 && company.GenkaBeam2 <= 3 ? company.GenkaBeam2 : -1;
    {
        GridColumn c = CostGrid->columnSpec(CostCell::Price);
        c.mask = numberPicture(m_unitDecimals, QStringLiteral("#,##0.0"));
        CostGrid->setColumn(CostCell::Price, c);
        for (StringGrid *g : {CostGrid, CostGrid2}) {
            GridColumn a = g->columnSpec(CostCell::Amount);
            a.mask = numberPicture(m_amountDecimals, QStringLiteral("#,##0.00"));
            g->setColumn(CostCell::Amount, a);
        }
    }
    ApplyItemNames();
    fillLookups();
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
            CostPrintOptions options = ReadCostPrintOptions(m_services.settings);
            if (m_codeMode >= 0)
                options.codeMode = m_codeMode;
            return PrintCostSheet(job.canvas, job.settings, *m_dm.db(), CurrentCostNo(), job.variant(), ListCostNos(),
                                  options);
        });
    }
}

TfmGenka::~TfmGenka() = default;

void TfmGenka::buildActions()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto action = [this](const QString &text, const char *name) {
        auto *a = ToolBar1->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    eAddcopy = action(QStringLiteral("コピー新規"), "eAddcopy");
    eAdd = action(QStringLiteral("新規"), "eAdd");
    ePost = action(QStringLiteral("保存"), "ePost");
    eCancel = action(QStringLiteral("ｷｬﾝｾﾙ"), "eCancel");
    eDelete = action(QStringLiteral("削除"), "eDelete");
    ToolBar1->addSeparator();
    eFirst = action(QStringLiteral("先頭"), "eFirst");
    ePrior = action(QStringLiteral("前へ"), "ePrior");
    eNext = action(QStringLiteral("次へ"), "eNext");
    eLast = action(QStringLiteral("最終"), "eLast");
    ToolBar1->addSeparator();
    eUndo = action(QStringLiteral("戻る"), "eUndo");
    eSearch = action(QStringLiteral("絞込"), "eSearch");
    eRefresh = action(QStringLiteral("更新"), "eRefresh");
    eOption = action(QStringLiteral("オプション"), "eOption");
    ToolBar1->addSeparator();
    ePrint = action(QStringLiteral("印刷"), "ePrint");
    eHelp = action(QStringLiteral("ヘルプ"), "eHelp");
    eExit = action(QStringLiteral("閉じる"), "eExit");
    connect(eAddcopy, &QAction::triggered, this, &TfmGenka::eAddcopyExecute);
    connect(eAdd, &QAction::triggered, this, &TfmGenka::eAddExecute);
    connect(ePost, &QAction::triggered, this, &TfmGenka::ePostExecute);
    connect(eCancel, &QAction::triggered, this, &TfmGenka::eCancelExecute);
    connect(eDelete, &QAction::triggered, this, &TfmGenka::eDeleteExecute);
    int tag = 1;
    for (QAction *a : {eFirst, ePrior, eNext, eLast}) {
        connect(a, &QAction::triggered, this, [this, tag] { eMoveExecute(tag); });
        ++tag;
    }
    connect(eUndo, &QAction::triggered, this, &TfmGenka::eUndoExecute);
    connect(eSearch, &QAction::triggered, this, &TfmGenka::eSearchExecute);
    connect(eRefresh, &QAction::triggered, this, &TfmGenka::eRefreshExecute);
    connect(eOption, &QAction::triggered, this, &TfmGenka::eOptionExecute);
    connect(ePrint, &QAction::triggered, this, &TfmGenka::ePrintExecute);
    connect(eHelp, &QAction::triggered, this, &TfmGenka::eHelpExecute);
    connect(eExit, &QAction::triggered, this, [this] {
        // Inside a child window the frame closes (and asks the window first).
        if (QWidget *frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->close();
        else
            close();
    });
    const WindowRegistry *registry = m_services.registry;
    eOption->setVisible(registry && registry->has(QStringLiteral("TfmEnvOption")));
}

QWidget *TfmGenka::buildListPage()
{
    ListArea = new QScrollArea;
    ListArea->setObjectName(QStringLiteral("ListArea"));
    ListArea->setWidgetResizable(true);
    ListPanel = new QWidget;
    ListPanel->setObjectName(QStringLiteral("ListPanel"));
    m_panelLayout = new QGridLayout(ListPanel);
    m_panelLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_panelLayout->setSpacing(4);
    ListArea->setWidget(ListPanel);
    return ListArea;
}

QWidget *TfmGenka::buildSheetPage()
{
    BasePanel = new QWidget;
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    auto *v = new QVBoxLayout(BasePanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    v->addWidget(buildHeader());
    buildGrid();
    auto *gridBox = new QWidget;
    auto *gv = new QVBoxLayout(gridBox);
    gv->setContentsMargins(0, 0, 0, 0);
    gv->setSpacing(0);
    gv->addWidget(CostGrid, 1);
    gv->addWidget(CostGrid2);
    auto *split = new QSplitter(Qt::Vertical, BasePanel);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(gridBox);
    split->addWidget(buildLowerPanel());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    connect(split, &QSplitter::splitterMoved, this, [this] { ArrangeLayout(); });
    v->addWidget(split, 1);
    return BasePanel;
}

QWidget *TfmGenka::buildHeader()
{
    auto *box = new QWidget;
    auto *g = new QGridLayout(box);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);
    const auto label = [box](const QString &text) { return new QLabel(text, box); };

    IdCaption = label(QStringLiteral(" 調書ＩＤ"));
    IdCaption->setObjectName(QStringLiteral("IdCaption"));
    IdCaption->setAutoFillBackground(true);
    CostNoLabel = new QLabel(box);
    CostNoLabel->setObjectName(QStringLiteral("CostNo"));
    CostNoLabel->setMinimumWidth(70);
    CostNoLabel->setFrameShape(QFrame::StyledPanel);
    CostNoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GoodsCode = new QLineEdit(box);
    GoodsCode->setObjectName(QStringLiteral("GoodsCode"));
    GoodsCode->setFixedWidth(120);
    GoodsCode->setValidator(new TextRuleValidator({}, 13, GoodsCode));
    GoodsNoLabel = new QLabel(box);
    GoodsNoLabel->setObjectName(QStringLiteral("GoodsNo"));
    DatePanel = new QLabel(box);
    DatePanel->setObjectName(QStringLiteral("DatePanel"));
    CostName = new QLineEdit(box);
    CostName->setObjectName(QStringLiteral("CostName"));
    // Cut at the box by the column's code-page-932 bytes, as every text box is.
    SetTextRule(CostName, {}, 80);
    CostName->setMinimumWidth(240);
    BunruiNo = codeCombo(box, "BunruiNo");
    KubunNo = codeCombo(box, "KubunNo");
    MakerNo = codeCombo(box, "MakerNo");
    TourokuDate = new QDateEdit(box);
    TourokuDate->setObjectName(QStringLiteral("TourokuDate"));
    TourokuDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    TourokuDate->setCalendarPopup(true);
    Price = numberBox(box, "Price");
    Price->setAccessibleName(QStringLiteral("販売価格"));
    SetNumberRule(Price, NumberKind::Money);
    TaxFlg = new QCheckBox(QStringLiteral("販売価格は税込み"), box);
    TaxFlg->setObjectName(QStringLiteral("TaxFlg"));
    TaxPrice = readOnlyBox(box, "TaxPrice");
    Riekiritu = readOnlyBox(box, "Riekiritu", 70);
    SumTotal = readOnlyBox(box, "SumTotal");
    LossRate = numberBox(box, "LossRate", 60);
    LossRate->setAccessibleName(QStringLiteral("減損率"));
    Genka = readOnlyBox(box, "Genka");
    GenkaRate = readOnlyBox(box, "GenkaRate", 70);
    KaisouComp = readOnlyBox(box, "KaisouComp", 90);
    KaisouComp->setAlignment(Qt::AlignCenter);
    SauceCk = new QCheckBox(QStringLiteral("店内調理品（ソース、ドレッシング）"), box);
    SauceCk->setObjectName(QStringLiteral("SauceCk"));
    Sauce = numberBox(box, "Sauce", 60);
    Sauce->setAccessibleName(QStringLiteral("仕上容量"));
    Tani = new QComboBox(box);
    Tani->setObjectName(QStringLiteral("Tani"));
    Tani->setEditable(true);
    Tani->setFixedWidth(70);
    Perfoods = readOnlyBox(box, "Perfoods");
    Unit = new QComboBox(box);
    Unit->setObjectName(QStringLiteral("Unit"));
    Unit->setEditable(true);
    Unit->setFixedWidth(70);
    Taxation = new QComboBox(box);
    Taxation->setObjectName(QStringLiteral("Taxation"));
    Taxation->addItems({QStringLiteral("課税"), QStringLiteral("軽８％"), QStringLiteral("非課税")});
    HiHanbai = new QCheckBox(QStringLiteral("非販売対象商品"), box);
    HiHanbai->setObjectName(QStringLiteral("HiHanbai"));
    NoStkFlg = new QCheckBox(QStringLiteral("在庫管理対象外"), box);
    NoStkFlg->setObjectName(QStringLiteral("NoStkFlg"));

    const auto ellipsis = [this, box](const QString &windowClass, int item) {
        auto *b = new QToolButton(box);
        b->setText(QStringLiteral("…"));
        b->setObjectName(QStringLiteral("Button_") + windowClass + QString::number(item));
        connect(b, &QToolButton::clicked, this, [this, windowClass, item] {
            if (!probe() || !m_services.registry)
                return;
            if (std::unique_ptr<QDialog> d = m_services.registry->createDialog(windowClass, m_services, this)) {
                if (item >= 0)
                    m_services.registry->applyPreset(windowClass, d.get(), item);
                runDialog(*d);
            }
            fillLookups();
            showSheetFields();
        });
        return b;
    };
    const auto row = [](std::initializer_list<QWidget *> ws) {
        auto *h = new QHBoxLayout;
        h->setSpacing(4);
        for (QWidget *w : ws)
            h->addWidget(w);
        h->addStretch();
        return h;
    };
    g->addLayout(row({IdCaption, CostNoLabel, GoodsCode, label(QStringLiteral(" 商品番号")), GoodsNoLabel}), 0, 0, 1, 2);
    g->addWidget(DatePanel, 0, 2, Qt::AlignRight);
    g->addWidget(label(QStringLiteral("商品名")), 1, 0);
    g->addLayout(row({CostName, label(QStringLiteral("商品分類")), BunruiNo, ellipsis(QStringLiteral("TfmClsCost"), 0),
                      label(QStringLiteral("商品区分")), KubunNo, ellipsis(QStringLiteral("TfmClsCost"), 1)}),
                 1, 1, 1, 2);
    g->addWidget(label(QStringLiteral("登録月日")), 2, 0);
    g->addLayout(row({TourokuDate, label(QStringLiteral("作成者名")), MakerNo, ellipsis(QStringLiteral("TfmClsEmp"), -1),
                      label(QStringLiteral("販売価格")), Price, TaxFlg}),
                 2, 1, 1, 2);
    g->addWidget(label(QStringLiteral("材料費")), 3, 0);
    g->addLayout(row({SumTotal, label(QStringLiteral("減損率")), LossRate, label(QStringLiteral("材料原価")), Genka,
                      label(QStringLiteral("本体価格")), TaxPrice, label(QStringLiteral("原価率")), GenkaRate,
                      label(QStringLiteral("粗利益率")), Riekiritu}),
                 3, 1, 1, 2);
    g->addWidget(label(QStringLiteral("素材構成")), 4, 0);
    g->addLayout(row({KaisouComp, SauceCk, label(QStringLiteral("仕上容量")), Sauce, Tani, label(QStringLiteral("歩留原価/単位当り")),
                      Perfoods, label(QStringLiteral("円"))}),
                 4, 1, 1, 2);
    g->setColumnStretch(2, 1);
    g->addWidget(label(QStringLiteral("その他")), 5, 0);
    g->addLayout(row({label(QStringLiteral("販売単位：")), Unit, label(QStringLiteral("課税区分：")), Taxation, HiHanbai, NoStkFlg}),
                 5, 1, 1, 2);

    for (QLineEdit *e : {CostName, GoodsCode, Price, LossRate, Sauce})
        connect(e, &QLineEdit::textEdited, this, [this, e] { headerEdited(e); });
    for (QComboBox *c : {BunruiNo, KubunNo, MakerNo, Taxation})
        connect(c, &QComboBox::activated, this, [this, c] { headerEdited(c); });
    for (QComboBox *c : {Tani, Unit}) {
        connect(c, &QComboBox::activated, this, [this, c] { headerEdited(c); });
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { headerEdited(c); });
    }
    for (QCheckBox *c : {TaxFlg, HiHanbai, NoStkFlg})
        connect(c, &QCheckBox::clicked, this, [this, c] { headerEdited(c); });
    connect(SauceCk, &QCheckBox::clicked, this, &TfmGenka::ApplyPortionSwitch);
    connect(TourokuDate, &QDateEdit::dateChanged, this, [this] { headerEdited(TourokuDate); });
    return box;
}

void TfmGenka::buildGrid()
{
    CostGrid = new StringGrid;
    CostGrid->setObjectName(QStringLiteral("CostGrid"));
    std::vector<GridColumn> cols{
        GridColumn(QStringLiteral("#"), 26),
        GridColumn(QStringLiteral("層"), 22).centred(),
        GridColumn(QStringLiteral("ID"), 54).right(),
        GridColumn(QStringLiteral("材料名"), 181).ellipsis(true),
        // A number or a fraction such as 1/3.
        GridColumn(QStringLiteral("数量"), 60)
            .text(QuantityBytes, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'/' || c == u'-'; })
            .numeric(NumberKind::Fraction)
            .right()
            .noInputMethod(),
        GridColumn(QStringLiteral("単位"), 30).centred(),
        GridColumn(QStringLiteral("単価"), 60).text(14, KeyFilters::Decimal).numeric(NumberKind::Money).right().noInputMethod().masked(QStringLiteral("#,##0.0")),
        GridColumn(QStringLiteral("歩留"), 36).right(),
        GridColumn(QStringLiteral("金額"), 65).right().masked(QStringLiteral("#,##0.00")),
        GridColumn(QStringLiteral("備考"), 100).text(RemarkBytes),
    };
    for (int c = CostCell::Note; c < CostCell::Count; ++c)
        cols.push_back(GridColumn(QString()).hidden().unselectable());
    CostGrid->setColumns(cols);
    CostGrid->setRowCount(MaxLineRow + 1);
    CostGrid->setEditPredicate([this](int row, int col) {
        if (col == CostCell::Name)
            return !m_readOnly;
        return CostCellEditable(col, !CostGrid->cellText(row, CostCell::Kind).isEmpty(), bikou());
    });
    for (int mode : {1, 2})
        CostGrid->setEnterMoves(mode, CostEnterMoves(mode, bikou()));
    CostGrid->installEventFilter(this);
    CostGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CostGrid, &StringGrid::cellEdited, this, &TfmGenka::cellEdited);
    connect(CostGrid, &StringGrid::ellipsisClicked, this, [this](int row, int) { PickItem(row); });
    connect(CostGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (col == CostCell::Code)
            JumpFromLine(row);
    });
    connect(CostGrid, &StringGrid::rowMoved, this, [this] { startEdit(); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    connect(PopupMenu2->addAction(QStringLiteral("行挿入")), &QAction::triggered, this, &TfmGenka::N3Click);
    connect(PopupMenu2->addAction(QStringLiteral("行削除")), &QAction::triggered, this, &TfmGenka::N6Click);
    connect(PopupMenu2->addAction(QStringLiteral("行クリア")), &QAction::triggered, this, &TfmGenka::N7Click);
    PopupMenu2->addSeparator();
    connect(PopupMenu2->addAction(QStringLiteral("再計算")), &QAction::triggered, this, &TfmGenka::N11Click);
    connect(CostGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu2->popup(CostGrid->viewport()->mapToGlobal(at)); });

    CostGrid2 = new StringGrid;
    CostGrid2->setObjectName(QStringLiteral("CostGrid2"));
    std::vector<GridColumn> totals;
    for (int c = 0; c < CostCell::Count; ++c) {
        GridColumn col = cols[std::size_t(c)];
        col.editor = CellEditor::None;
        col.title.clear();
        totals.push_back(col);
    }
    CostGrid2->setColumns(totals);
    CostGrid2->setFixedRows(0);
    CostGrid2->setFixedCols(0);
    CostGrid2->setRowNumbers(false);
    CostGrid2->setRowCount(1);
    CostGrid2->setReadOnly(true);
    CostGrid2->setFocusPolicy(Qt::NoFocus);
    CostGrid2->setCellText(0, CostCell::Name, QStringLiteral("合計"));
    CostGrid2->setFixedHeight(CostGrid2->defaultRowHeight() + 4);
    CostGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CostGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QWidget *TfmGenka::buildLowerPanel()
{
    auto *panel = new QWidget;
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto photoPanel = [this, panel](int slot, QFrame *&frame, QLabel *&caption, QLabel *&image, QPlainTextEdit *&memo) {
        frame = new QFrame(panel);
        frame->setObjectName(QStringLiteral("PhotoPanel%1").arg(slot));
        frame->setFrameShape(QFrame::StyledPanel);
        auto *v = new QVBoxLayout(frame);
        v->setContentsMargins(3, 3, 3, 3);
        caption = new QLabel(frame);
        image = new QLabel(frame);
        image->setObjectName(QStringLiteral("Image%1").arg(slot));
        image->setFixedSize(154, 154);
        image->setAlignment(Qt::AlignCenter);
        image->setFrameShape(QFrame::Box);
        image->setContextMenuPolicy(Qt::CustomContextMenu);
        image->setProperty("slot", slot);
        connect(image, &QWidget::customContextMenuRequested, this, [this, image](const QPoint &at) {
            PopupMenu1->setProperty("slot", image->property("slot"));
            const QMimeData *mime = QApplication::clipboard()->mimeData();
            PastePhotoAction->setEnabled(!m_readOnly && mime && mime->hasImage());
            PopupMenu1->popup(image->mapToGlobal(at));
        });
        memo = new QPlainTextEdit(frame);
        memo->setObjectName(QStringLiteral("Memo_%1").arg(slot));
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFixedWidth(154);
        v->addWidget(caption);
        v->addWidget(image);
        v->addWidget(memo, 1);
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { headerEdited(memo); });
        return frame;
    };
    h->addWidget(photoPanel(1, PhotoPanel1, PhotoCaption1, Image1, Memo_1));
    h->addWidget(photoPanel(2, PhotoPanel2, PhotoCaption2, Image2, Memo_2));

    const auto slot = [this] { return PopupMenu1->property("slot").toInt() == 2 ? 2 : 1; };
    connect(PopupMenu1->addAction(QStringLiteral("画像ファイルの読込")), &QAction::triggered, this,
            [this, slot] { LoadPhotoFromDialog(slot()); });
    connect(PopupMenu1->addAction(QStringLiteral("画像ファイルに名前を付けて保存")), &QAction::triggered, this,
            [this, slot] { SavePhotoAs(slot()); });
    connect(PopupMenu1->addAction(QStringLiteral("画像ファイルの削除")), &QAction::triggered, this,
            [this, slot] { DeletePhoto(slot()); });
    connect(PopupMenu1->addAction(QStringLiteral("サムネイルのコピー")), &QAction::triggered, this,
            [this, slot] { CopyThumbnail(slot()); });
    PopupMenu1->addSeparator();
    QAction *copy = PopupMenu1->addAction(QStringLiteral("コピー(&C)"));
    copy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    connect(copy, &QAction::triggered, this, [this, slot] { CopyPhoto(slot()); });
    PastePhotoAction = PopupMenu1->addAction(QStringLiteral("貼り付け(&P)"));
    PastePhotoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    connect(PastePhotoAction, &QAction::triggered, this, [this, slot] { PastePhoto(slot()); });
    PopupMenu1->addSeparator();
    connect(PopupMenu1->addAction(QStringLiteral("プレビュー")), &QAction::triggered, this, [this, slot] { PreviewPhoto(slot()); });

    auto *right = new QWidget(panel);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(new QLabel(QStringLiteral("備考"), right));
    Bikou = new QPlainTextEdit(right);
    Bikou->setObjectName(QStringLiteral("Bikou"));
    Bikou->setMaximumHeight(60);
    rv->addWidget(Bikou);
    connect(Bikou, &QPlainTextEdit::textChanged, this, [this] { headerEdited(Bikou); });
    PageControl2 = new QTabWidget(right);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *recipe = new QWidget;
    auto *recipeLayout = new QVBoxLayout(recipe);
    recipeLayout->setContentsMargins(0, 0, 0, 0);
    recipeLayout->setSpacing(0);
    auto *ruler = new QLabel(QStringLiteral("1-------10--------20--------30--------40--------50--------60--------70--------80"), recipe);
    ruler->setFont(fixed);
    Resipi = new QPlainTextEdit(recipe);
    Resipi->setObjectName(QStringLiteral("Resipi"));
    Resipi->setFont(fixed);
    recipeLayout->addWidget(ruler);
    recipeLayout->addWidget(Resipi, 1);
    connect(Resipi, &QPlainTextEdit::textChanged, this, [this] { headerEdited(Resipi); });
    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    NutrientList = new QListWidget;
    NutrientList->setObjectName(QStringLiteral("NutrientList"));
    NutrientList->setFont(fixed);
    RateList = new QListWidget;
    RateList->setObjectName(QStringLiteral("RateList"));
    RateList->setFont(fixed);
    PageControl2->addTab(recipe, QStringLiteral("レシピ"));
    PageControl2->addTab(TreeView1, QStringLiteral("階層"));
    PageControl2->addTab(NutrientList, QStringLiteral("栄養成分"));
    PageControl2->addTab(RateList, QStringLiteral("販売率"));
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { BuildStructureTree(); });
    rv->addWidget(PageControl2, 1);
    h->addWidget(right, 1);
    return panel;
}

// --- Settings and small helpers ---------------------------------------------------------------

int TfmGenka::codeno() const
{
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
    if (m_dm.flags.DatabaseOpening)
        return false;
    return m_dm.checkSessionAlive();
}

bool TfmGenka::probeWrite()
{
    return probe() && !m_readOnly && m_dm.checkWriteRight();
}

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
    std::vector<CostLine> lines;
    const int b = bikou();
    for (int r = 1; r <= MaxLineRow; ++r) {
        CostLine line = CostLineOfRow(CostGrid->rowTexts(r), r, b);
        if (line.FoodsID > 0)
            lines.push_back(line);
    }
    return lines;
}

void TfmGenka::fillLookups()
{
    Db *db = m_dm.db();
    m_loading = true;
    fillCodes(BunruiNo, db, QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo"));
    fillCodes(KubunNo, db, QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish ORDER BY KubunNo"));
    fillCodes(MakerNo, db, QStringLiteral("SELECT Code, Name FROM Employee ORDER BY Code"));
    QStringList units;
    if (db) {
        try {
            units = FillUnitNames(*db).value_or(QStringList());
        } catch (const DbError &) {
        }
    }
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
    const int mode = std::clamp(codeno(), 0, 2);
    m_codeMode = mode;
    IdCaption->setText(mode == 0 ? QStringLiteral(" 調書ＩＤ") : mode == 1 ? QStringLiteral(" 調書ｺｰﾄﾞ") : QStringLiteral(" JAN CODE"));
    CostNoLabel->setVisible(mode == 0);
    GoodsCode->setVisible(mode != 0);
    GridColumn c = CostGrid->columnSpec(CostCell::Code);
    c.title = mode == 0 ? QStringLiteral("ID") : mode == 1 ? QStringLiteral("CODE") : QStringLiteral("JAN CODE");
    c.align = (mode == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    c.width = mode == 2 ? 84 : 54;
    CostGrid->setColumn(CostCell::Code, c);
    for (int r = 1; r <= MaxLineRow; ++r)
        if (StrToIntSafe(CostGrid->cellText(r, CostCell::Item)) > 0)
            CostGrid->setCellText(r, CostCell::Code,
                                  CostGrid->cellText(r, mode == 0 ? CostCell::Item : CostCell::ItemCode));
    ArrangeLayout();
}

// --- List -------------------------------------------------------------------------------------

void TfmGenka::OpenSheets()
{
    RunSearch(m_filter);
}

bool TfmGenka::RunSearch(const CostSearchFilter &filter)
{
    const int code = codeno();
    if (const QString why = CostSearchRefusal(filter, code); !why.isEmpty()) {
        ShowWarning(why);
        return false;
    }
    bool ok = false;
    {
        BusyGuard busy(m_dm.flags);
        if (!busy.acquired())
            return false;
        QElapsedTimer timer;
        timer.start();
        if (m_codeMode != code)
            ApplyCodeMode();
        const int keep = CurrentCostNo();
        m_filter = filter;
        m_list.clear();
        m_listOpen = false;
        if (Db *db = m_dm.db()) {
            try {
                const CostSearchStatement s = CostSearchSql(filter, code);
                DbQuery q(*db, s.sql);
                for (int i = 0; i < s.params.size(); ++i)
                    q.sqlQuery().bindValue(i, s.params[i]);
                q.exec();
                while (q.next()) {
                    CostSheet row;
                    row.CostNo = q.integer(0);
                    row.CostName = q.text(1);
                    row.BunruiNo = q.text(2);
                    row.KubunNo = q.text(3);
                    row.TourokuDate = q.date(4);
                    row.Price = q.money(5);
                    row.Genka = q.money(6);
                    row.TaxFlg = q.boolean(7);
                    row.Taxation = q.text(8);
                    row.FreeInt = q.integer(9);
                    row.GoodsCode = q.text(10);
                    row.GoodsNo = q.integer(11);
                    row.Bmp = q.blob(12);
                    m_list.push_back(std::move(row));
                }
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
    for (QFrame *f : m_panels)
        delete f;
    m_panels.clear();
    const int columns = std::max(1, ListArea->viewport()->width() / 460);
    m_panelColumns = columns;
    const int code = std::clamp(codeno(), 0, 2);
    const TaxCalendar calendar(m_dm.foundInfo().TaxDate);
    const QDate today = QDate::currentDate();
    QHash<QString, QString> classes, divisions;
    if (Db *db = m_dm.db()) {
        try {
            DbQuery c(*db, QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu"));
            c.exec();
            while (c.next())
                classes.insert(c.text(0), c.text(1));
            DbQuery d(*db, QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish"));
            d.exec();
            while (d.next())
                divisions.insert(d.text(0), d.text(1));
        } catch (const DbError &) {
        }
    }
    for (std::size_t i = 0; i < m_list.size(); ++i) {
        const CostSheet &s = m_list[i];
        auto *f = new QFrame(ListPanel);
        f->setObjectName(QStringLiteral("SheetPanel"));
        f->setFrameShape(QFrame::StyledPanel);
        f->setFixedSize(456, 84);
        f->setAutoFillBackground(true);
        f->setProperty("row", int(i));
        f->installEventFilter(this);
        auto *g = new QGridLayout(f);
        g->setContentsMargins(4, 2, 4, 2);
        g->setHorizontalSpacing(6);
        g->setVerticalSpacing(0);
        auto *pic = new QLabel(f);
        pic->setFixedSize(76, 76);
        pic->setScaledContents(true);
        pic->setFrameShape(QFrame::Box);
        pic->setPixmap(thumbnail(s.Bmp));
        g->addWidget(pic, 0, 0, 4, 1);
        const SheetPriceFields fields = CalcSheetFields(s, calendar, today);
        const auto text = [f](const QString &t) {
            auto *l = new QLabel(t, f);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            return l;
        };
        g->addWidget(text((code == 0 ? QStringLiteral("ID：") + QString::number(s.CostNo) : QStringLiteral("CODE：") + s.GoodsCode)), 0, 1);
        g->addWidget(text(QStringLiteral("商品名：") + s.CostName), 0, 2, 1, 2);
        g->addWidget(text(QStringLiteral("販売価格：") + money(s.Price, 0) + QStringLiteral(" 円")), 1, 1);
        g->addWidget(text(QStringLiteral("登録日：") + ShortDateText(s.TourokuDate)), 1, 2);
        g->addWidget(text(QStringLiteral("分　類：") + classes.value(s.BunruiNo)), 2, 1);
        g->addWidget(text(QStringLiteral("区　分：") + divisions.value(s.KubunNo)), 2, 2);
        g->addWidget(text(QStringLiteral("材料原価：") + money(s.Genka, std::max(0, m_amountDecimals)) + QStringLiteral(" 円")), 3, 1);
        g->addWidget(text(QStringLiteral("原 価 率：") + percent(fields.GenkaRate)), 3, 2);
        m_panelLayout->addWidget(f, int(i) / columns, int(i) % columns);
        m_panels.push_back(f);
    }
    highlightListRow();
}

void TfmGenka::highlightListRow()
{
    for (QFrame *f : m_panels) {
        QPalette p = f->palette();
        const bool current = f->property("row").toInt() == m_row;
        p.setColor(QPalette::Window, current ? QColor(0xcc, 0xe0, 0xff) : palette().color(QPalette::Window));
        f->setPalette(p);
    }
    if (m_row >= 0 && m_row < int(m_panels.size()))
        ListArea->ensureWidgetVisible(m_panels[std::size_t(m_row)]);
}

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
    m_loading = true;
    PageControl1->setCurrentIndex(1);
    m_loading = false;
    LoadSheetGrid();
    BasePanel->setEnabled(true);
}

void TfmGenka::updateNavActions()
{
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
    eDelete->setEnabled(!m_readOnly);
    SetStatusPanelText(5, EditStateWord(m_state, m_readOnly));
    ShowStatusIcon(m_readOnly ? 1 : 0);
    QPalette p = IdCaption->palette();
    p.setColor(QPalette::Window, m_copyMode ? QColor(Qt::red) : palette().color(QPalette::Window));
    IdCaption->setPalette(p);
}

// --- Edit state -------------------------------------------------------------------------------

bool TfmGenka::startEdit()
{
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
    if (m_dm.serverLost() || m_state == EditState::Browse)
        return true;
    raise();
    const MsgAnswer a = ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion);
    if (a == MsgAnswer::Yes)
        return SaveSheet();
    cancelEdit();
    return true;
}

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
        s.Price = StrToCurrSafe(Price->text());
    else if (control == LossRate)
        s.LossRate = StrToFloatSafe(LossRate->text());
    else if (control == Sauce)
        s.Sauce = Sauce->text().trimmed().isEmpty() ? std::nullopt : std::optional<double>(StrToFloatSafe(Sauce->text()));
    if (control == LossRate || control == Sauce)
        RecalcSheet();
    else
        showTotals();
    showState();
}

std::optional<QString> TfmGenka::headerRefusal() const
{
    const auto notNumber = [](const QLineEdit *e) {
        const QString t = e->text().trimmed();
        return !t.isEmpty() && !ParseFloat(t);
    };
    if (notNumber(Price) || !NumberTextHolds(NumberKind::Money, Price->text()))
        return QStringLiteral("販売価格は数値で入力してください。");
    if (notNumber(LossRate))
        return QStringLiteral("減損率は数値で入力してください。");
    if (StrToFloatSafe(LossRate->text()) < 0 || StrToFloatSafe(LossRate->text()) > 100)
        return QStringLiteral("減損率は0から100までの数値で入力してください。");
    if (notNumber(Sauce))
        return QStringLiteral("仕上容量は数値で入力してください。");
    return std::nullopt;
}

// --- The sheet page ---------------------------------------------------------------------------

void TfmGenka::clearGridRows()
{
    for (int r = 1; r <= MaxLineRow; ++r)
        CostGrid->clearRow(r);
}

void TfmGenka::clearSheetPage()
{
    m_loading = true;
    m_sheet = CostSheet();
    clearGridRows();
    CostGrid2->setCellText(0, CostCell::Quantity, QString());
    CostGrid2->setCellText(0, CostCell::Amount, QString());
    showSheetFields();
    TourokuDate->setDate(QDate::currentDate());
    BasePanel->setEnabled(false);
    m_loading = false;
}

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
    m_state = EditState::Browse;
    clearGridRows();
    const int code = std::clamp(codeno(), 0, 2);
    const int b = bikou();
    for (const CostLine &line : record->lines)
        if (line.ItemNo >= 1 && line.ItemNo <= MaxLineRow)
            CostGrid->setRowTexts(line.ItemNo, CostRowTexts(line, items.value(line.ItemNo), code, b));
    // The totals row shows this sheet's quantity total from the start, so that the portion switch
    // takes this sheet's total, not the one of the sheet shown before.
    CostGrid2->setCellText(0, CostCell::Quantity, QuantityTotalText(record->lines));
    CostGrid2->setCellText(0, CostCell::Amount, m_sheet.SumTotal.toString());
    CostGrid->setCurrentCell(1, 1);
    GridColumn remark = CostGrid->columnSpec(CostCell::Remark);
    remark.background = b != 0 ? ShadedRemark : PlainRemark;
    CostGrid->setColumn(CostCell::Remark, remark);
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
    TourokuDate->setDate(s.TourokuDate.isValid() ? s.TourokuDate : QDate::currentDate());
    Price->setText(s.CostNo > 0 || m_state == EditState::Insert ? s.Price.toString() : QString());
    TaxFlg->setChecked(s.TaxFlg);
    LossRate->setText(FormatFloat(s.LossRate));
    SauceCk->setChecked(s.SauceCk);
    Sauce->setText(s.Sauce ? FormatFloat(*s.Sauce) : QString());
    Tani->setEditText(s.Tani);
    Unit->setEditText(s.Unit);
    Taxation->setCurrentIndex(std::max(0, Taxation->findText(s.Taxation)));
    HiHanbai->setChecked(s.HiHanbai);
    NoStkFlg->setChecked(s.NoStkFlg);
    Memo_1->setPlainText(s.Memo_1);
    Memo_2->setPlainText(s.Memo_2);
    Bikou->setPlainText(s.Bikou);
    Resipi->setPlainText(s.Resipi);
    for (QWidget *w : std::initializer_list<QWidget *>{Sauce, Tani}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, s.SauceCk ? QColor(Qt::white) : ReadOnlyField);
        w->setPalette(p);
    }
    showPhotos();
    showTotals();
    m_loading = loading;
}

void TfmGenka::showTotals()
{
    const CostSheet &s = m_sheet;
    const SheetPriceFields fields = CalcSheetFields(s, TaxCalendar(m_dm.foundInfo().TaxDate), QDate::currentDate());
    const int amountDecimals = m_amountDecimals < 0 ? 0 : m_amountDecimals;
    SumTotal->setText(money(s.SumTotal, amountDecimals) + QStringLiteral(" 円"));
    Genka->setText(money(s.Genka, amountDecimals) + QStringLiteral(" 円"));
    Perfoods->setText(money(s.Perfoods, m_unitDecimals < 0 ? 1 : m_unitDecimals));
    TaxPrice->setText(money(fields.TaxPrice, 1) + QStringLiteral(" 円"));
    GenkaRate->setText(percent(fields.GenkaRate));
    Riekiritu->setText(percent(fields.Riekiritu));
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
    BuildStructureTree();
}

void TfmGenka::BuildStructureTree()
{
    if (PageControl2->currentWidget() != TreeView1)
        return;
    TreeView1->clear();
    Db *db = m_dm.db();
    if (!db || CurrentCostNo() <= 0)
        return;
    StructureNode root;
    try {
        root = LoadStructureTree(*db, CurrentCostNo());
    } catch (const std::exception &e) {
        m_dm.reportError(e);
        return;
    }
    std::function<void(QTreeWidgetItem *, const StructureNode &)> add = [&](QTreeWidgetItem *parent, const StructureNode &node) {
        for (const StructureNode &child : node.children) {
            auto *item = new QTreeWidgetItem(parent, {child.name});
            add(item, child);
        }
    };
    auto *top = new QTreeWidgetItem(TreeView1, {m_sheet.CostName});
    add(top, root);
    top->setExpanded(true);
}

void TfmGenka::showPhotos()
{
    for (int slot : {1, 2}) {
        QLabel *image = slot == 1 ? Image1 : Image2;
        const QPixmap pix = thumbnail(bmpOf(slot));
        image->setPixmap(pix);
    }
}

bool TfmGenka::RecalcSheet()
{
    if (m_readOnly || !m_listOpen || (m_row < 0 && m_state != EditState::Insert))
        return true;
    std::vector<CostLine> lines = gridLines();
    CostSheet sheet = m_sheet;
    SheetRecalc result;
    try {
        result = ::RecalcSheet(sheet, lines);
    } catch (const std::exception &) {
        ShowWarning(QStringLiteral("金額が大きすぎるため計算できません。"));
        return false;
    }
    for (const CostLine &line : lines)
        CostGrid->setCellText(line.ItemNo, CostCell::Amount, line.SubTotal.toString());
    CostGrid2->setCellText(0, CostCell::Quantity, result.quantityText);
    CostGrid2->setCellText(0, CostCell::Amount, result.amountTotal.toString());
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
    if (m_sheet.SauceCk && m_sheet.portions() == 0.0)
        m_sheet.Sauce = StrToCurrSafe(CostGrid2->cellText(0, CostCell::Quantity)).toDouble();
    showSheetFields();
    RecalcSheet();
    showState();
}

void TfmGenka::ArrangeLayout()
{
    if (m_panelColumns != std::max(1, ListArea->viewport()->width() / 460) && !m_list.empty())
        rebuildListPanels();
    const int mode = m_codeMode < 0 ? 0 : m_codeMode;
    const int client = CostGrid->viewport()->width();
    const double c = (CostGrid->width() - 658) / 410.0;
    const double x = mode == 2 ? 146 : 181;
    const auto px = [](double v) { return int(std::lround(v)); };
    int widths[10];
    widths[0] = CostGrid->colWidth(0);
    widths[1] = CostGrid->colWidth(1);
    widths[2] = mode == 2 ? 95 : 60;
    widths[3] = px(x + c * x);
    widths[4] = widths[6] = px(60 + 30 * c);
    widths[5] = 30;
    widths[7] = mode == 2 ? 30 : 36;
    widths[8] = px(65 + 32.5 * c);
    widths[9] = px(100 + 100 * c);
    int sum = 0;
    for (int w : widths)
        sum += w;
    widths[3] = std::max(60, widths[3] + (client - 10) - sum);
    for (int col = 2; col < 10; ++col) {
        CostGrid->setColWidth(col, widths[col]);
        CostGrid2->setColWidth(col, widths[col]);
    }
    CostGrid2->setColWidth(0, widths[0]);
    CostGrid2->setColWidth(1, widths[1]);
}

// --- Grid ---------------------------------------------------------------------------------------

void TfmGenka::cellEdited(int row, int col, const QString &oldText)
{
    if (m_loading)
        return;
    if (!startEdit()) {
        CostGrid->setCellText(row, col, oldText);
        return;
    }
    if ((col == CostCell::Quantity || col == CostCell::Price) && !RecalcSheet()) {
        // The amount can't be worked out (the message was shown): the cell keeps what it held.
        CostGrid->setCellText(row, col, oldText);
        RecalcSheet();
    }
}

void TfmGenka::PickItem(int row)
{
    if (m_readOnly || row < 1 || row > MaxLineRow)
        return;
    if (m_state == EditState::Browse && m_row < 0)
        return;
    TfmCostDlg &dlg = SharedCostDlg(m_services);
    dlg.setMode(TCostDlgMode::CostSheet);
    dlg.setExcludedSheet(CurrentCostNo());
    dlg.PageControl1->setCurrentIndex(0);
    dlg.ClearFilters();
    if (runDialog(dlg) != QDialog::Accepted || dlg.picked() == TfmCostDlg::Picked::None)
        return;
    if (!startEdit())
        return;
    CostLine line = CostLineOfRow(CostGrid->rowTexts(row), row, bikou());
    const int code = std::clamp(codeno(), 0, 2);
    QString itemCode;
    QString name;
    if (dlg.picked() == TfmCostDlg::Picked::Food) {
        const PickedFood &p = dlg.pickedFood();
        FoodForCost food;
        food.ID = int(p.ID);
        food.Number = p.Number;
        food.Unit = p.Unit;
        food.Price = p.Price;
        food.TaxChk = p.TaxChk;
        food.Taxation = p.Taxation;
        food.LastPrice = p.LastPrice;
        food.Yield = p.Yield;
        food.weight = p.Weight;
        for (int k = 0; k < NutrientCount; ++k)
            food.Ingr[k] = p.Ingr[k];
        ApplyIngredientLine(line, food, CostRulesFor(m_dm.foundInfo(), QDate::currentDate()));
        itemCode = p.FoodsNo;
        name = p.FoodsName;
        switch (bikou()) {
        case 0: CostGrid->setCellText(row, CostCell::Remark, QString()); break;
        case 1:
            CostGrid->setCellText(row, CostCell::Remark,
                                  FormatFloat(p.Number) + p.Unit + QLatin1Char('\\') + p.Price.toString());
            break;
        case 2: CostGrid->setCellText(row, CostCell::Remark, p.SupplierName); break;
        case 3: CostGrid->setCellText(row, CostCell::Remark, p.Memo.left(40)); break;
        default: break;
        }
        CostGrid->setCellText(row, CostCell::Note, QString());
    } else {
        const PickedSheet &p = dlg.pickedSheet();
        std::optional<CostSheetRecord> component;
        try {
            component = LoadCostSheet(*m_dm.db(), p.CostNo);
        } catch (const DbError &e) {
            m_dm.reportError(e);
            return;
        }
        if (!component)
            return;
        ApplyComponentLine(line, component->sheet);
        itemCode = p.GoodsCode;
        name = p.CostName;
    }
    CostGrid->setCellText(row, CostCell::Kind, QString::number(line.clsid));
    CostGrid->setCellText(row, CostCell::Code, code == 0 ? QString::number(line.FoodsID) : itemCode);
    CostGrid->setCellText(row, CostCell::Name, name);
    CostGrid->setCellText(row, CostCell::Unit, line.Unit);
    CostGrid->setCellText(row, CostCell::Price, line.Price.toString());
    CostGrid->setCellText(row, CostCell::Yield, FormatFloat(line.Yield));
    for (int k = 1; k <= NutrientCount; ++k)
        CostGrid->setCellText(row, CostCell::Ingr1 + k - 1, line.ingr(k).toString());
    CostGrid->setCellText(row, CostCell::Item, QString::number(line.FoodsID));
    CostGrid->setCellText(row, CostCell::ItemCode, itemCode);
    RecalcSheet();
}

void TfmGenka::JumpFromLine(int row)
{
    if (row < 1 || row > MaxLineRow)
        return;
    const int kind = StrToIntSafe(CostGrid->cellText(row, CostCell::Kind));
    const int item = StrToIntSafe(CostGrid->cellText(row, CostCell::Item));
    if (item <= 0 || kind < 1 || kind > 6)
        return;
    m_services.settings.writeInteger(QStringLiteral("Tanka"), QStringLiteral("SuppSort"), 1);
    if (kind == CostLineKind::Food) {
        if (!m_services.registry)
            return;
        std::unique_ptr<QDialog> d = m_services.registry->createDialog(QStringLiteral("TfmTanka"), m_services, this);
        auto *reg = qobject_cast<TRegisterWindow *>(d.get());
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
    if (LocateSheet(item) && m_returnSheet == 0)
        m_returnSheet = from;
    updateNavActions();
}

void TfmGenka::N3Click()
{
    const int row = CostGrid->currentRow();
    if (m_readOnly || row < 1 || row > MaxLineRow)
        return;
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
    if (m_state == EditState::Browse || m_readOnly)
        return false;
    Db *db = m_dm.db();
    if (!db)
        return false;
    CostGrid->commitEditor();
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
    const int row = m_row;
    {
        BusyGuard busy(m_dm.flags);
        if (!busy.acquired())
            return false;
        try {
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
    if (m_returnSheet == costNo)
        m_returnSheet = 0;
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
    m_state = EditState::Insert;
    m_loading = true;
    clearGridRows();
    CostGrid2->setCellText(0, CostCell::Quantity, QString());
    CostGrid2->setCellText(0, CostCell::Amount, QString());
    showSheetFields();
    m_loading = false;
    BasePanel->setEnabled(true);
    showState();
    CostName->setFocus();
}

void TfmGenka::eAddcopyExecute()
{
    if (!probeWrite() || !m_listOpen || m_row < 0 || !ConfirmPendingEdits())
        return;
    if (PageControl1->currentIndex() == 0) {
        m_loading = true;
        PageControl1->setCurrentIndex(1);
        m_loading = false;
        LoadSheetGrid();
    }
    CostGrid->commitEditor();
    // The copy starts with every field of the sheet shown and its lines, but is no product yet.
    m_copyMode = true;
    m_state = EditState::Insert;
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
    CostGrid->commitEditor();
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
    CostGrid->commitEditor();
    if (!ConfirmPendingEdits())
        return;
    int row = std::max(0, m_row);
    switch (tag) {
    case 1: row = 0; break;
    case 2: row = std::max(0, row - 1); break;
    case 3: row = std::min(int(m_list.size()) - 1, row + 1); break;
    default: row = int(m_list.size()) - 1; break;
    }
    m_returnSheet = 0;
    SelectListRow(row);
    updateNavActions();
}

void TfmGenka::eUndoExecute()
{
    if (!probe() || m_returnSheet == 0)
        return;
    CostGrid->commitEditor();
    if (!ConfirmPendingEdits())
        return;
    const int back = m_returnSheet;
    m_returnSheet = 0;
    LocateSheet(back);
    updateNavActions();
}

void TfmGenka::eSearchExecute()
{
    if (!probe() || !ConfirmPendingEdits())
        return;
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
    ApplyItemNames();
    for (int mode : {1, 2})
        CostGrid->setEnterMoves(mode, CostEnterMoves(mode, bikou()));
    ApplyCodeMode();
    RunSearch(m_filter);
    ArrangeLayout();
}

void TfmGenka::ePrintExecute()
{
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

QByteArray &TfmGenka::jpgOf(int slot)
{
    return slot == 2 ? m_sheet.Jpg1 : m_sheet.Jpg;
}

QByteArray &TfmGenka::bmpOf(int slot)
{
    return slot == 2 ? m_sheet.Bmp1 : m_sheet.Bmp;
}

void TfmGenka::setPhoto(int slot, const QByteArray &jpg, const QByteArray &bmp)
{
    jpgOf(slot) = jpg;
    bmpOf(slot) = bmp;
    showPhotos();
    showState();
}

void TfmGenka::LoadPhotoFile(int slot, const QString &path)
{
    if (m_readOnly || path.isEmpty())
        return;
    const std::optional<PhotoSlot> photo = PhotoFromFile(path, photoGraph());
    if (!photo) {
        ShowWarning(QString::fromUtf16(PhotoUnreadableText));
        return;
    }
    if (!startEdit())
        return;
    setPhoto(slot, photo->jpg, photo->bmp);
}

void TfmGenka::LoadPhotoFromDialog(int slot)
{
    const QString filter = QStringLiteral("イメージファイル(*.jpg *.jpeg *.bmp)");
    const QString path = openFileName ? openFileName(filter)
                                      : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    LoadPhotoFile(slot, path);
}

void TfmGenka::PastePhoto(int slot)
{
    if (m_readOnly)
        return;
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    const std::optional<PhotoSlot> photo = PhotoFromImage(image, photoGraph());
    if (!photo || !startEdit())
        return;
    setPhoto(slot, photo->jpg, photo->bmp);
}

void TfmGenka::SavePhotoAs(int slot)
{
    const QByteArray jpg = jpgOf(slot);
    if (jpg.isEmpty() || ImageFromData(jpg).isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                             + ProposedPhotoFileName(m_sheet.CostName, slot);
    const QString path = saveFileName ? saveFileName(proposed)
                                      : QFileDialog::getSaveFileName(this, QString(), proposed,
                                                                     QStringLiteral("jpgファイル (*.jpg)"));
    if (path.isEmpty())
        return;
    const QString error = WriteFileWhole(path, jpg);
    if (!error.isEmpty())
        ShowWarning(QStringLiteral("画像ファイルを保存できませんでした。\n") + error);
}

void TfmGenka::DeletePhoto(int slot)
{
    if (!startEdit())
        return;
    setPhoto(slot, QByteArray(), QByteArray());
}

void TfmGenka::CopyPhoto(int slot)
{
    const QImage image = ImageFromData(jpgOf(slot));
    if (image.isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    QApplication::clipboard()->setImage(image);
}

void TfmGenka::CopyThumbnail(int slot)
{
    if (slot != 1)
        return;
    QImage image = ImageFromData(m_sheet.Bmp);
    if (image.isNull())
        image = ImageFromData(m_sheet.Bmp1);
    if (!image.isNull())
        QApplication::clipboard()->setImage(image);
}

void TfmGenka::PreviewPhoto(int slot)
{
    const QImage image = ImageFromData(jpgOf(slot));
    if (image.isNull()) {
        ShowWarning(QString::fromUtf16(PhotoNotStoredText));
        return;
    }
    TfmCostPrev preview(image, this);
    if (m_services.mainWindow)
        preview.setGeometry(m_services.mainWindow->geometry());
    runDialog(preview);
}

// --- Events -----------------------------------------------------------------------------------

void TfmGenka::closeEvent(QCloseEvent *event)
{
    CostGrid->commitEditor();
    // A window whose list could not be read has nothing to save and always closes.
    if (m_listOpen && !ConfirmPendingEdits()) {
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
    if (m_dm.flags.ShowElapsedTime)
        SetMainStatusText(QString::number(double(milliseconds) / 1000.0));
}

void TfmGenka::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SetStatusPanelText(0, QString());
    showState();
    updateNavActions();
    ArrangeLayout();
}

bool TfmGenka::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == CostGrid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && CostGrid->currentColumn() == CostCell::Name && !CostGrid->openEditor()) {
            PickItem(CostGrid->currentRow());
            return true;
        }
    }
    if (auto *panel = qobject_cast<QFrame *>(watched); panel && panel->objectName() == u"SheetPanel") {
        if (event->type() == QEvent::MouseButtonPress) {
            const int row = panel->property("row").toInt();
            if (row != m_row && ConfirmPendingEdits())
                SelectListRow(row);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            SelectListRow(panel->property("row").toInt());
            PageControl1->setCurrentIndex(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
