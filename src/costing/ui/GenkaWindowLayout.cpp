// How the cost-sheet window is put together: its tool bar, the list page, the sheet page with its
// header fields, the line grid and the lower panel of photos, remarks and the recipe, structure,
// nutrient and rate tabs. What the controls do is in GenkaWindow.cpp and in the pieces.
#include "costing/ui/GenkaWindow.h"

#include "costing/CostFormulas.h"
#include "costing/ui/CostLineGrid.h"
#include "costing/ui/CostPhotoPanel.h"
#include "costing/ui/CostSheetFigures.h"
#include "costing/ui/CostSheetListPage.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Makes a right-aligned box for a figure the user may read but not type. NoFocus goes further than
// read-only: neither Tab nor a click lands here, so the keyboard moves only between boxes that can
// be changed.
QLineEdit *readOnlyBox(QWidget *parent, const char *name, int width = 90)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    // The palette is copied and only its Base colour replaced, so text and selection keep the
    // colours of the style.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, CostReadOnlyField);
    e->setPalette(p);
    return e;
}

// A box of a number of 14 characters at most, and at most `decimals` after the point (below 0: any).
QLineEdit *numberBox(QWidget *parent, const char *name, int width = 90, int decimals = -1)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(width);
    SetTextRule(e, KeyFilters::Decimal, 14)->setMaxDecimals(decimals);
    SetNumberRule(e, NumberKind::Float);
    return e;
}

// Makes a lookup box without items. It stays empty until other code fills it, and the minimum
// width keeps its place in the row meanwhile.
QComboBox *codeCombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(140);
    return c;
}

} // namespace

// Makes the tool bar first and wires it afterwards: each button is an action kept in a member, and
// its triggered signal goes to the execute method of the same name. The wiring needs those members
// set, so a new button has to be created in the upper half before it is connected in the lower.
void TfmGenka::buildActions()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tool bar owns the actions it makes, and shows them in the order of these calls, so
    // moving a call moves its button.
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
    // The tag tells eMoveExecute where to go: eFirst sends 1, ePrior 2, eNext 3 and eLast 4. It
    // follows from the order of the list, so reordering the list changes what the buttons do. The
    // lambda copies the tag; by reference it would read a variable that no longer exists when the
    // button is pressed.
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
    // The options button shows only when its window is registered, and is hidden when there is no
    // registry at all. This is decided once, while the tool bar is built, so a later registration
    // does not bring the button back.
    const WindowRegistry *registry = m_services.registry;
    eOption->setVisible(registry && registry->has(QStringLiteral("TfmEnvOption")));
}

// Creates the list page, keeps its area and panel in members for the rest of the window, and
// returns the area for the caller to place. The handlers use PageControl1 only when a row is
// clicked, so it need not exist yet when this runs.
QWidget *TfmGenka::buildListPage()
{
    m_listPage = new CostSheetListPage(this);
    ListArea = m_listPage->area();
    ListPanel = m_listPage->panel();
    // A click on the row already shown does nothing, so it neither asks about unsaved edits nor
    // reloads over them. With m_row at 3, a click on row 5 first calls ConfirmPendingEdits, and
    // the row changes only if that returns true.
    connect(m_listPage, &CostSheetListPage::rowClicked, this, [this](int row) {
        if (row != m_row && ConfirmPendingEdits())
            SelectListRow(row);
    });
    connect(m_listPage, &CostSheetListPage::rowDoubleClicked, this, [this](int row) {
        SelectListRow(row);
        PageControl1->setCurrentIndex(1);
    });
    return ListArea;
}

// Stacks the header above a vertical splitter, with the line grid and its totals in the upper half
// and the lower panel in the other. BasePanel is made without a parent, so the caller has to put
// it in a container that takes ownership.
QWidget *TfmGenka::buildSheetPage()
{
    BasePanel = new QWidget;
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    auto *v = new QVBoxLayout(BasePanel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    v->addWidget(buildHeader());
    // This sets CostGrid and CostGrid2, which are added to the layout below, so it has to come
    // first.
    buildGrid();
    auto *gridBox = new QWidget;
    auto *gv = new QVBoxLayout(gridBox);
    gv->setContentsMargins(0, 0, 0, 0);
    // No spacing, so the totals sit directly under the lines. The stretch of 1 gives spare height
    // to the lines alone.
    gv->setSpacing(0);
    gv->addWidget(CostGrid, 1);
    gv->addWidget(CostGrid2);
    auto *split = new QSplitter(Qt::Vertical, BasePanel);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(gridBox);
    split->addWidget(buildLowerPanel());
    // Spare height is shared 3 to 2: when the window grows by 100 pixels, about 60 go to the grids
    // and 40 to the lower panel.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // Dragging the handle changes the heights of both halves without resizing the window, so the
    // window's own resize would not lead to ArrangeLayout here.
    connect(split, &QSplitter::splitterMoved, this, [this] { ArrangeLayout(); });
    v->addWidget(split, 1);
    return BasePanel;
}

// Creates the header boxes with their input rules, lays them out in six rows, and connects their
// signals at the end. Most changes go to headerEdited with the box itself as argument, so a new
// editable box needs both a place in a row and an entry in one of the connection lists.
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
    // The empty filter bars no characters, which leaves the limit of 13 as the rule. The box is
    // the validator's parent and deletes it.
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
    TourokuDate = new DateBox(box);
    TourokuDate->setObjectName(QStringLiteral("TourokuDate"));
    TourokuDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    TourokuDate->setCalendarPopup(true);
    // At most the four decimals money holds: 0.12345 is refused, never cut to 0.1234.
    Price = numberBox(box, "Price", 90, 4);
    Price->setAccessibleName(QStringLiteral("販売価格"));
    // numberBox has already given this box the Float kind; the price is declared as Money on top
    // of that.
    SetNumberRule(Price, NumberKind::Money);
    TaxFlg = new QCheckBox(QStringLiteral("販売価格は税込み"), box);
    TaxFlg->setObjectName(QStringLiteral("TaxFlg"));
    TaxPrice = readOnlyBox(box, "TaxPrice");
    Riekiritu = readOnlyBox(box, "Riekiritu", 70);
    SumTotal = readOnlyBox(box, "SumTotal");
    LossRate = numberBox(box, "LossRate", 60);
    LossRate->setAccessibleName(QStringLiteral("減損率"));
    // A rate of 100 or more is refused whole, with the reason, and stays in the box as typed until
    // it is corrected: the figures never show the cost of an impossible rate nor of a shorter one.
    SetValueRule(LossRate, KeyFilters::Decimal, 14, [](const QString &text) { return LossRateRefusal(text, false); });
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
    // The order fixes the indexes: 課税 is 0, 軽８％ is 1 and 非課税 is 2. A new entry put in front would
    // shift them for code that reads the box by index.
    Taxation->addItems({QStringLiteral("課税"), QStringLiteral("軽８％"), QStringLiteral("非課税")});
    HiHanbai = new QCheckBox(QStringLiteral("非販売対象商品"), box);
    HiHanbai->setObjectName(QStringLiteral("HiHanbai"));
    NoStkFlg = new QCheckBox(QStringLiteral("在庫管理対象外"), box);
    NoStkFlg->setObjectName(QStringLiteral("NoStkFlg"));

    // Makes a "…" button that opens the dialog registered as windowClass. An item of 0 or more is
    // applied as a preset before the dialog is shown; -1 means no preset. The item also keeps the
    // object names apart: the two buttons for TfmClsCost become Button_TfmClsCost0 and
    // Button_TfmClsCost1.
    const auto ellipsis = [this, box](const QString &windowClass, int item) {
        auto *b = new QToolButton(box);
        b->setText(QStringLiteral("…"));
        b->setObjectName(QStringLiteral("Button_") + windowClass + QString::number(item));
        connect(b, &QToolButton::clicked, this, [this, windowClass, item] {
            if (!probe() || !m_services.registry)
                return;
            // A null result means no dialog could be made, and the block is skipped. The
            // unique_ptr deletes the dialog when the block ends, although it also has this window
            // as parent, so repeated clicks do not pile up dialogs.
            if (std::unique_ptr<QDialog> d = m_services.registry->createDialog(windowClass, m_services, this)) {
                if (item >= 0)
                    m_services.registry->applyPreset(windowClass, d.get(), item);
                runDialog(*d);
            }
            // The dialog may have changed the codes, so the lists are filled again, even after a
            // cancel. The fields are shown afterwards because a box can select a code only once
            // its list holds it.
            fillLookups();
            showSheetFields();
        });
        return b;
    };
    // Puts the given widgets side by side. The stretch at the end takes the spare width, so they
    // stay packed to the left at their own size.
    const auto row = [](std::initializer_list<QWidget *> ws) {
        auto *h = new QHBoxLayout;
        h->setSpacing(4);
        for (QWidget *w : ws)
            h->addWidget(w);
        h->addStretch();
        return h;
    };
    // The grid has three columns. This row spans columns 0 and 1 to leave column 2 for the date
    // panel at the right edge; the later rows have a caption in column 0 and span columns 1 and 2.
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

    // textEdited fires for typing but not for setText, so filling the boxes from a sheet does not
    // count as an edit. The activated and clicked signals used below make the same distinction.
    for (QLineEdit *e : {CostName, GoodsCode, Price, LossRate, Sauce})
        connect(e, &QLineEdit::textEdited, this, [this, e] { headerEdited(e); });
    for (QComboBox *c : {BunruiNo, KubunNo, MakerNo, Taxation})
        connect(c, &QComboBox::activated, this, [this, c] { headerEdited(c); });
    // These two boxes can be picked from or typed into. activated reports the pick and the inner
    // line edit reports the typing; with activated alone, a unit being typed would go unnoticed.
    for (QComboBox *c : {Tani, Unit}) {
        connect(c, &QComboBox::activated, this, [this, c] { headerEdited(c); });
        connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c] { headerEdited(c); });
    }
    for (QCheckBox *c : {TaxFlg, HiHanbai, NoStkFlg})
        connect(c, &QCheckBox::clicked, this, [this, c] { headerEdited(c); });
    // This switch goes to ApplyPortionSwitch instead of headerEdited, unlike the other check
    // boxes.
    connect(SauceCk, &QCheckBox::clicked, this, &TfmGenka::ApplyPortionSwitch);
    // dateChanged also fires when code sets a different date, so loading a sheet reaches
    // headerEdited as well unless signals are blocked or the call is ignored there.
    connect(TourokuDate, &QDateEdit::dateChanged, this, [this] { headerEdited(TourokuDate); });
    return box;
}

// Creates the grid object and takes its parts into members, then leads its signals to the window,
// which does the editing. The remarks setting and the read-only state are passed as functions, not
// values, so the grid can ask for them at the moment it needs them.
void TfmGenka::buildGrid()
{
    m_grid = new CostLineGrid([this] { return bikou(); }, [this] { return m_readOnly; }, this);
    CostGrid = m_grid->lines();
    CostGrid2 = m_grid->totals();
    PopupMenu2 = m_grid->menu();
    connect(CostGrid, &StringGrid::cellEdited, this, &TfmGenka::cellEdited);
    // A moved line starts an edit just as a changed cell does; the result of startEdit is not used
    // here.
    connect(CostGrid, &StringGrid::rowMoved, this, [this] { startEdit(); });
    connect(m_grid, &CostLineGrid::pickRequested, this, &TfmGenka::PickItem);
    connect(m_grid, &CostLineGrid::jumpRequested, this, &TfmGenka::JumpFromLine);
    connect(m_grid->insertAction(), &QAction::triggered, this, &TfmGenka::N3Click);
    connect(m_grid->deleteAction(), &QAction::triggered, this, &TfmGenka::N6Click);
    connect(m_grid->clearAction(), &QAction::triggered, this, &TfmGenka::N7Click);
    connect(m_grid->recalcAction(), &QAction::triggered, this, &TfmGenka::N11Click);
}

// Builds the two photo slots with their memos on the left, and on the right the remarks above the
// tabs. The right side is the one with a stretch, so it takes the extra width when the window is
// widened.
QWidget *TfmGenka::buildLowerPanel()
{
    auto *panel = new QWidget;
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    // The photo panel works on the window through these functions alone. They all capture this, so
    // the panel must not outlive the window, which is why the window is its parent.
    CostPhotoPanel::Hooks hooks;
    // The return type has to be written out: without it the lambda would return a copy of the
    // sheet, and photos put in through the hook would be lost.
    hooks.sheet = [this]() -> CostSheet & { return m_sheet; };
    hooks.readOnly = [this] { return m_readOnly; };
    hooks.startEdit = [this] { return startEdit(); };
    hooks.keepJpeg = [this] { return photoGraph(); };
    hooks.changed = [this] { showState(); };
    hooks.runDialog = [this](QDialog &dialog) { return runDialog(dialog); };
    // When the openFileName member is set it answers in place of the file dialog, so a path can be
    // supplied without user input. The file dialog returns an empty string when cancelled.
    // saveFileName works the same way below.
    hooks.openFileName = [this](const QString &filter) {
        return openFileName ? openFileName(filter) : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    };
    hooks.saveFileName = [this](const QString &proposed) {
        return saveFileName ? saveFileName(proposed)
                            : QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("jpgファイル (*.jpg)"));
    };
    hooks.previewGeometry = [this] { return m_services.mainWindow; };
    // The hooks are moved into the panel, so the local variable must not be used after this.
    m_photos = new CostPhotoPanel(std::move(hooks), this);
    PopupMenu1 = m_photos->menu();
    PastePhotoAction = m_photos->pasteAction();
    // Slots count from 1. A slot's memo is asked for only after buildSlot has run for it, and the
    // members below are filled after both slots are built; keep that order.
    for (int slot : {1, 2}) {
        h->addWidget(m_photos->buildSlot(slot, panel));
        QPlainTextEdit *memo = m_photos->memo(slot);
        // QPlainTextEdit has no signal for typing alone. textChanged also fires when code sets the
        // text, so headerEdited is reached while a sheet is being shown too; the same goes for
        // Bikou and Resipi.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { headerEdited(memo); });
    }
    PhotoPanel1 = m_photos->frame(1);
    PhotoPanel2 = m_photos->frame(2);
    PhotoCaption1 = m_photos->caption(1);
    PhotoCaption2 = m_photos->caption(2);
    Image1 = m_photos->image(1);
    Image2 = m_photos->image(2);
    Memo_1 = m_photos->memo(1);
    Memo_2 = m_photos->memo(2);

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
    // Each number ends at the column it names: the 0 of 10 is the 10th character and the 0 of 80
    // the 80th. The marks match the text only while ruler and recipe share the fixed-pitch font.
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
    // Connected after the tabs are added, because adding the first tab already changes the current
    // index from -1 to 0 and would call BuildStructureTree during construction. From then on it
    // runs on a change to any tab, not just the tree's.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { BuildStructureTree(); });
    rv->addWidget(PageControl2, 1);
    h->addWidget(right, 1);
    return panel;
}
