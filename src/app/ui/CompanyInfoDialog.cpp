/*
 * Shows one row of company settings in a tabbed dialog and writes it back. The constructor builds
 * the pages and connects the signals; the first show event runs FormShow(), which reads the row
 * into m_row, fills the boxes and decides whether they may be edited. On OK, SaveFoundInfo()
 * checks the boxes, gathers them with shownRow() and stores the result, and the dialog closes only
 * if that worked. m_canModify gates saving, m_loading keeps the payment-method handlers quiet
 * while code changes their lists, and m_methods backs both of those lists.
 */
#include "app/ui/CompanyInfoDialog.h"

#include "data/Lookups.h"
#include "common/Messages.h"
#include "common/TextFormat.h"
#include "common/WeatherPlaces.h"
#include "data/DbError.h"
#include "data/WriteRights.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/GradientButton.h"
#include "widgets/ui/TwoColumnList.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/StringGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kHelpContext = 44;
// The row holds nutrients as eight names, A1 to A8, and eight units, B1 to B8. FormShow() and
// shownRow() both list these fields in arrays of this size, so the count, the arrays and the row
// type have to change together.
constexpr int kNutrientRows = 8;
// Used before the row is read and whenever its TaxDate is invalid. Saving stores the date on show,
// so an invalid TaxDate becomes this one.
const QDate kDefaultTaxDate(2019, 10, 1);

// A box under its column's rule (and a limit in characters where the dialog has one), wide
// enough to show the whole limit.
QLineEdit *edit(QWidget *parent, int maxBytes, CharFilter filter = {}, bool inputMethod = true, int maxChars = 0)
{
    auto *e = new QLineEdit(parent);
    // maxChars stays 0 for the boxes that have a byte limit only.
    SetTextRule(e, std::move(filter), maxBytes)->setMaxCharacters(maxChars);
    FitTextBoxWidth(e, maxBytes);
    if (!inputMethod)
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
    return e;
}

// A box for a day of the month: digits only, two bytes, no input method. That still lets 0 or 45
// be typed, which checkTermDays() refuses when saving.
QLineEdit *dayEdit(QWidget *parent)
{
    QLineEdit *e = edit(parent, 2, KeyFilters::Digits, false);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(std::max(36, TextBoxWidth(e, 2)));
    return e;
}

QComboBox *choice(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

QComboBox *phrase(QWidget *parent, const QStringList &items, int maxBytes)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    // NoInsert keeps typed text out of the list, so the offered phrases stay fixed while the box
    // itself can hold other text within maxBytes.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    SetTextRule(c, {}, maxBytes);
    // The whole limit in view, beside the drop-down button.
    c->setMinimumWidth(TextBoxWidth(c->lineEdit(), maxBytes) + c->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    return c;
}

// The payment-method lookup: the box shows the method's name, its list the class word beside it.
QComboBox *payMethodBox(QWidget *parent)
{
    auto *c = new QComboBox(parent);
    MakeTwoColumnList(c);
    c->setMinimumWidth(160);
    return c;
}

QLineEdit *readOnlyBox(QWidget *parent, int width)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    // Besides keeping the box out of the tab order, NoFocus marks it for other code: the
    // constructor gives it no event filter, and applyModifiable() skips it, so it stays read-only
    // even for a user who may edit.
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(width);
    return e;
}

// Lines the widgets up in the given order. With stretch on, spare width gathers at the right
// instead of widening the widgets. The layout is returned without a parent, so the caller has to
// install it on a widget or in another layout.
QHBoxLayout *hbox(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *l = new QHBoxLayout;
    for (QWidget *w : widgets)
        l->addWidget(w);
    if (stretch)
        l->addStretch();
    return l;
}

// Shows zero or a negative day as an empty box. dayValue() reads an empty box as 0 again, so a
// missing day survives loading and saving: 0 gives "" and then 0, while 25 gives "25" and then 25.
QString dayText(int day)
{
    return day > 0 ? QString::number(day) : QString();
}

int dayValue(const QLineEdit *e)
{
    return e->text().trimmed().toInt();
}

void setPhrase(QComboBox *c, const QString &text)
{
    // The order matters: selecting an index also replaces the edit text, and a phrase that is not
    // in the list gives index -1, which clears it. Setting the text afterwards shows the stored
    // phrase in both cases.
    c->setCurrentIndex(c->findText(text));
    c->setEditText(text);
}

} // namespace

TfmInfoCom::TfmInfoCom(Db &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(QStringLiteral("基本情報"));
    setObjectName(QStringLiteral("fmInfoCom"));

    Edit1 = edit(this, 10);
    Edit2 = edit(this, 40);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("店舗番号"), this));
    top->addWidget(Edit1);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("店舗名"), this));
    top->addWidget(Edit2, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(companyPage(), QStringLiteral("会社情報"));
    // Kept so that checkTermDays() can turn to this tab when it refuses a day.
    m_termsPage = termsPage();
    PageControl1->addTab(m_termsPage, QStringLiteral("取引形態"));
    PageControl1->addTab(salesMemoPage(), QStringLiteral("販売メモ"));
    PageControl1->addTab(purchaseMemoPage(), QStringLiteral("仕入メモ"));
    PageControl1->addTab(nutrientPage(), QStringLiteral("栄養成分"));
    PageControl1->addTab(taxPage(), QStringLiteral("消費税"));
    PageControl1->addTab(otherPage(), QStringLiteral("その他"));

    Btn_Post = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    Button3 = new QPushButton(QStringLiteral("ヘルプ"), this);
    // Stays off until FormShow() has read the row and applyModifiable() knows whether saving is
    // allowed.
    Btn_Post->setEnabled(false);
    // Buttons in a QDialog are auto-default, so Enter in a box could press one of them. Here Enter
    // is meant to move the focus.
    for (QPushButton *b : {Btn_Post, CancelButton, Button3})
        b->setAutoDefault(false);
    connect(Btn_Post, &QPushButton::clicked, this, &TfmInfoCom::Btn_PostClick);
    connect(CancelButton, &QPushButton::clicked, this, &TfmInfoCom::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Q_EMIT helpRequested(kHelpContext); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Post);
    buttons->addWidget(CancelButton);
    buttons->addWidget(Button3);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(PageControl1, 1);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // Enter moves to the next box and Shift+Enter to the previous one, everywhere but in the grid.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus || w == StrGridEx1 || StrGridEx1->isAncestorOf(w))
            continue;
        w->installEventFilter(this);
    }
    DBEdit41->installEventFilter(this);
}

QWidget *TfmInfoCom::companyPage()
{
    // Created without a parent; addTab() in the constructor takes ownership. The other page
    // builders work the same way.
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    auto *company = new QGroupBox(QStringLiteral("会社情報"), page);
    auto *form = new QFormLayout(company);
    Companny = edit(company, 40);
    Person = edit(company, 14);
    DBEdit41 = edit(company, 8, KeyFilters::DigitsHyphen, false);
    DBEdit41->setFixedWidth(TextBoxWidth(DBEdit41, 8));
    // The limits of 8 bytes here and 40 for Address1 are the ones DBEdit41Exit() cuts looked-up
    // addresses to. Keep both places in step.
    Address0 = edit(company, 8);
    Address0->setFixedWidth(TextBoxWidth(Address0, 8));
    Address1 = edit(company, 40);
    Address2 = edit(company, 40);
    Tel = edit(company, 14, KeyFilters::DigitsHyphen, false);
    Fax = edit(company, 14, KeyFilters::DigitsHyphen, false);
    form->addRow(QStringLiteral("会社名"), Companny);
    form->addRow(QStringLiteral("担当者"), Person);
    form->addRow(QStringLiteral("郵便番号"), DBEdit41);
    form->addRow(QStringLiteral("都道府県"), Address0);
    form->addRow(QStringLiteral("住　所(1)"), Address1);
    form->addRow(QStringLiteral("建物名"), Address2);
    form->addRow(QStringLiteral("電話番号"), Tel);
    form->addRow(QStringLiteral("FAX番号"), Fax);
    grid->addWidget(company, 0, 0, 3, 1);

    auto *fiscal = new QGroupBox(QStringLiteral("決算関係"), page);
    ComboBox8 = choice(fiscal, StartMonthNames());
    fiscal->setLayout(hbox({new QLabel(QStringLiteral("会計開始月"), fiscal), ComboBox8}));
    grid->addWidget(fiscal, 0, 1);

    auto *cost = new QGroupBox(QStringLiteral("原価台帳"), page);
    auto *cl = new QVBoxLayout(cost);
    cl->addWidget(new QLabel(QStringLiteral("材料原価調書明細-小数点表示桁数"), cost));
    GenkaBeam1 = new SpinEdit(0, 3, 0, cost);
    GenkaBeam2 = new SpinEdit(0, 3, 0, cost);
    cl->addLayout(hbox({new QLabel(QStringLiteral("単　価"), cost), GenkaBeam1, new QLabel(QStringLiteral("金　額"), cost), GenkaBeam2}));
    grid->addWidget(cost, 1, 1);

    auto *rounding = new QGroupBox(QStringLiteral("端数処理"), page);
    Beam1End = choice(rounding, RoundingNames());
    rounding->setLayout(hbox({new QLabel(QStringLiteral("端数調整"), rounding), Beam1End}));
    grid->addWidget(rounding, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TfmInfoCom::termsPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    // Builds one group of trade terms and stores each new widget through the pointer references,
    // so a single layout serves both sides. The two calls below fill the sales members and the
    // purchase members; the argument order decides which member becomes which box.
    const auto side = [&](const QString &title, const QStringList &deals, QComboBox *&deal, QLineEdit *&closing,
                          QComboBox *&month, QLineEdit *&day, QComboBox *&method, QLineEdit *&code, QLineEdit *&word,
                          GradientButton *&button, QComboBox *&taxMode, QComboBox *&rounding, const QString &dayCaption,
                          const QString &methodCaption) {
        auto *box = new QGroupBox(title, page);
        auto *g = new QGridLayout(box);
        deal = choice(box, deals);
        closing = dayEdit(box);
        month = choice(box, PayMonthNames());
        day = dayEdit(box);
        method = payMethodBox(box);
        code = readOnlyBox(box, 44);
        word = readOnlyBox(box, 80);
        button = new GradientButton(QStringLiteral("…"), box);
        button->setFixedWidth(28);
        taxMode = choice(box, TaxModeNames());
        rounding = choice(box, RoundingNames());
        g->addWidget(new QLabel(QStringLiteral("取引区分"), box), 0, 0);
        g->addLayout(hbox({deal}), 0, 1);
        g->addWidget(new QLabel(QStringLiteral("締め日"), box), 1, 0);
        g->addLayout(hbox({closing, new QLabel(QStringLiteral("日"), box)}), 1, 1);
        g->addWidget(new QLabel(dayCaption, box), 2, 0);
        g->addLayout(hbox({month, day, new QLabel(QStringLiteral("日"), box)}), 2, 1);
        g->addWidget(new QLabel(methodCaption, box), 3, 0);
        g->addLayout(hbox({method, code, word, button}), 3, 1);
        g->addWidget(new QLabel(QStringLiteral("消費税"), box), 4, 0);
        g->addLayout(hbox({taxMode, new QLabel(QStringLiteral("端数処理"), box), rounding}), 4, 1);
        l->addWidget(box);
    };
    side(QStringLiteral("販売条件"), SalesDealKindNames(), ComboBox1, Bundleday_H, ComboBox7, Payday_H, Howtopay_H, HowtoCode_H,
         Bunrui1, plButton33, ComboBox2, ComboBox3, QStringLiteral("回収予定日"), QStringLiteral("入金方法"));
    side(QStringLiteral("仕入条件"), PurchaseDealKindNames(), ComboBox4, Bundleday_S, Fix_2Date, Payday_S, Howtopay_S, HowtoCode_S,
         Bunrui2, plButton34, ComboBox5, ComboBox6, QStringLiteral("支払予定日"), QStringLiteral("支払方法"));
    l->addWidget(new QLabel(QStringLiteral("※ 販売先台帳、仕入先台帳の新規作成時の初期値として使います。"), page));
    l->addStretch();

    // Connected after the lists are filled, so adding the items does not trigger it. It reacts to
    // changes made by code as well as by the user, and m_loading does not hold it back.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int i) { shadeTerms(i, Bundleday_H, ComboBox7, Payday_H, Howtopay_H); });
    connect(ComboBox4, &QComboBox::currentIndexChanged, this,
            [this](int i) { shadeTerms(i, Bundleday_S, Fix_2Date, Payday_S, Howtopay_S); });
    // Copies a picked method's number and class word into the two read-only boxes. Changes made
    // while m_loading is set are ignored: refilling a list moves its index, and following that
    // would overwrite the number that payMethodOf() relies on.
    connect(Howtopay_H, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading && Howtopay_H->currentIndex() >= 0)
            showPayMethod(Howtopay_H, HowtoCode_H, Bunrui1, Howtopay_H->currentData().toInt());
    });
    connect(Howtopay_S, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading && Howtopay_S->currentIndex() >= 0)
            showPayMethod(Howtopay_S, HowtoCode_S, Bunrui2, Howtopay_S->currentData().toInt());
    });
    // Both buttons ask for the same registration and refresh both lists, since sales and purchase
    // share m_methods. The reload follows the signal directly, so new methods appear only if the
    // connected slot has finished its work before returning.
    for (GradientButton *b : {plButton33, plButton34}) {
        connect(b, &GradientButton::clicked, this, [this] {
            Q_EMIT payMethodRegisterRequested();
            reloadPayMethods();
        });
    }
    return page;
}

QWidget *TfmInfoCom::salesMemoPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *invoice = new QGroupBox(QStringLiteral("請求書"), page);
    auto *f = new QFormLayout(invoice);
    SeikyuM1 = phrase(invoice, InvoiceUpperMessages(), 80);
    SeikyuM2 = phrase(invoice, InvoiceLowerMessages(), 80);
    // Two limits apply here, 60 bytes and 30 characters. Thirty half-width letters take only 30
    // bytes but already reach the character limit.
    SeikyuF1 = edit(invoice, 60, {}, true, 30);
    SeikyuF2 = edit(invoice, 60, {}, true, 30);
    f->addRow(QStringLiteral("上段メッセージ"), SeikyuM1);
    f->addRow(QStringLiteral("下段メッセージ"), SeikyuM2);
    f->addRow(QStringLiteral("振込先名"), SeikyuF1);
    f->addRow(QStringLiteral("振込先口座"), SeikyuF2);
    l->addWidget(invoice);
    auto *delivery = new QGroupBox(QStringLiteral("ご注文伝票・納品書"), page);
    auto *d = new QFormLayout(delivery);
    NouhinM1 = phrase(delivery, DeliveryMessages(), 80);
    NouhinM2 = phrase(delivery, DeliveryMessages(), 80);
    d->addRow(QStringLiteral("上段メッセージ"), NouhinM1);
    d->addRow(QStringLiteral("下段メッセージ"), NouhinM2);
    l->addWidget(delivery);
    l->addStretch();
    return page;
}

QWidget *TfmInfoCom::purchaseMemoPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *order = new QGroupBox(QStringLiteral("発注書"), page);
    auto *f = new QFormLayout(order);
    HachuM1 = phrase(order, OrderMessages(), 80);
    HachuM2 = edit(order, 80);
    HachuKin = new QCheckBox(QStringLiteral("金抜き印刷"), order);
    f->addRow(QStringLiteral("メッセージ"), HachuM1);
    f->addRow(QStringLiteral("摘要"), HachuM2);
    f->addRow(QString(), HachuKin);
    l->addWidget(order);
    l->addStretch();
    return page;
}

QWidget *TfmInfoCom::nutrientPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    StrGridEx1 = new StringGrid(page);
    // Column 1 holds the nutrient name and column 2 its unit; FormShow(), shownRow() and
    // StrGridEx1ListBoxClick() address them by these positions.
    StrGridEx1->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("成分名"), 200).list(NutrientNames(), 20),
        GridColumn(QStringLiteral("単位"), 80).text(4),
    });
    // Row 0 is the header, so nutrient i, counted from 0, sits in row i + 1.
    StrGridEx1->setRowCount(kNutrientRows + 1);
    // Leaves room for the header and all eight rows, which is needed because both scroll bars are
    // switched off.
    StrGridEx1->setFixedSize(336, StrGridEx1->defaultRowHeight() * (kNutrientRows + 1) + 6);
    StrGridEx1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGridEx1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(StrGridEx1, &StringGrid::itemPicked, this, &TfmInfoCom::StrGridEx1ListBoxClick);
    l->addWidget(StrGridEx1);
    Flg2 = new QCheckBox(QStringLiteral("重量100ｇあたりの含有量とする"), page);
    l->addWidget(Flg2);
    l->addStretch();
    return page;
}

QWidget *TfmInfoCom::taxPage()
{
    auto *page = new QWidget;
    auto *g = new QGridLayout(page);
    auto *rates = new QGroupBox(QStringLiteral("新税率施行日"), page);
    auto *rl = new QVBoxLayout(rates);
    rl->addWidget(new QLabel(QStringLiteral("1981年　4月　1日～　3％"), rates));
    rl->addWidget(new QLabel(QStringLiteral("1997年　4月　1日～　5％"), rates));
    rl->addWidget(new QLabel(QStringLiteral("2014年　4月　1日～　8％"), rates));
    TaxDateTimePicker = new DateBox(rates);
    TaxDateTimePicker->setCalendarPopup(true);
    TaxDateTimePicker->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    TaxDateTimePicker->setDate(kDefaultTaxDate);
    rl->addLayout(hbox({TaxDateTimePicker, new QLabel(QStringLiteral("から　10％"), rates)}));
    g->addWidget(rates, 0, 0);

    auto *reg = new QGroupBox(QStringLiteral("登録番号"), page);
    auto *rg = new QVBoxLayout(reg);
    rg->addWidget(new QLabel(QStringLiteral("適格請求書発行事業者の登録番号"), reg));
    // Lower-case letters can still be left in this box; SaveFoundInfo() refuses them through
    // BoxesHoldTheirRules().
    DBEdit1 = edit(reg, 16, KeyFilters::UpperAlnum, false);
    DBEdit1->setAccessibleName(QStringLiteral("登録番号"));
    rg->addWidget(DBEdit1);
    g->addWidget(reg, 0, 1);

    auto *note = new QGroupBox(QStringLiteral("軽減税率注釈"), page);
    ReduTaxNote = phrase(note, ReducedRateNotes(), 50);
    note->setLayout(hbox({ReduTaxNote}));
    g->addWidget(note, 1, 0, 1, 2);

    auto *simple = new QGroupBox(QStringLiteral("簡易課税事業区分"), page);
    ComboBox9 = choice(simple, BusinessKindNames());
    simple->setLayout(hbox({new QLabel(QStringLiteral("事業区分"), simple), ComboBox9}));
    g->addWidget(simple, 2, 0);
    g->setRowStretch(3, 1);
    return page;
}

QWidget *TfmInfoCom::otherPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *slips = new QGroupBox(QStringLiteral("伝票発行"), page);
    auto *sl = new QVBoxLayout(slips);
    FukaFormat = edit(slips, 15, {}, false);
    FukaFormat->setFixedWidth(TextBoxWidth(FukaFormat, 15));
    StoreCodeFlg = new QCheckBox(QStringLiteral("伝票番号に店舗コードを付加する"), slips);
    AreaCodeFlg = new QCheckBox(QStringLiteral("住所に都道府県を付加する"), slips);
    sl->addLayout(hbox({new QLabel(QStringLiteral("伝票番号ﾌｫｰﾏｯﾄ"), slips), FukaFormat}));
    sl->addWidget(StoreCodeFlg);
    sl->addWidget(AreaCodeFlg);
    l->addWidget(slips);

    auto *stock = new QGroupBox(QStringLiteral("在庫管理"), page);
    StockFlg = new QCheckBox(QStringLiteral("在庫管理をする"), stock);
    stock->setLayout(hbox({StockFlg}));
    l->addWidget(stock);

    auto *weather = new QGroupBox(QStringLiteral("天気情報（地方コード）"), page);
    ComboBox10 = new QComboBox(weather);
    ComboBox10->setMaxVisibleItems(20);
    ComboBox11 = new QComboBox(weather);
    ComboBox11->setMaxVisibleItems(20);
    ComboBox11->setMinimumWidth(220);
    weather->setLayout(hbox({new QLabel(QStringLiteral("都道府県コード"), weather), ComboBox10,
                             new QLabel(QStringLiteral("都市コード"), weather), ComboBox11}));
    l->addWidget(weather);
    // activated is emitted only for a choice by the user, not for setCurrentIndex(). FormShow()
    // can therefore select the stored prefecture without the stored city being replaced, but it
    // has to fill the city list itself.
    connect(ComboBox10, &QComboBox::activated, this, &TfmInfoCom::ComboBox10Select);

    Flg1 = new QCheckBox(QStringLiteral("原価台帳への材料台帳の単価取込みは税込/税抜にかかわらずそのまま取り込む"), page);
    l->addWidget(Flg1);
    l->addStretch();
    return page;
}

void TfmInfoCom::showEvent(QShowEvent *event)
{
    // Only the first show reads the database. Hiding and showing the same dialog again keeps what
    // the boxes hold.
    if (!m_loaded)
        FormShow();
    QDialog::showEvent(event);
}

void TfmInfoCom::FormShow()
{
    // Set before the read, so a failed read is not tried again on the next show.
    m_loaded = true;
    m_loading = true;
    ComboBox10->clear();
    ComboBox10->addItems(FillPrefectureList());
    bool read = false;
    try {
        m_row = ReadFoundInfo(m_db);
        m_methods = ReadNamedPayMethods(m_db);
        m_canModify = CanModifyCardtbl(m_db);
        // Reached only if all three calls succeed. If a later one throws, m_row may already hold
        // the real row, but it is still replaced with defaults below and saving is blocked.
        read = true;
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    if (!read) {
        // Without the row nothing may be saved: saving would overwrite it with defaults.
        m_row = DefaultFoundInfo();
        m_canModify = false;
    }
    const FoundInfoRow &r = m_row;
    Edit1->setText(r.StoreNo);
    Edit2->setText(r.StoreName);
    Companny->setText(r.Companny);
    Person->setText(r.Person);
    DBEdit41->setText(r.ZipCode);
    Address0->setText(r.Address0);
    Address1->setText(r.Address1);
    Address2->setText(r.Address2);
    Tel->setText(r.Tel);
    Fax->setText(r.Fax);
    // The list counts months from 0 and the row from 1, so 4 selects index 3 and shownRow() turns
    // that back into 4. A month outside 1 to 12 selects the first entry and would be saved as 1.
    ComboBox8->setCurrentIndex(r.StartMonth >= 1 && r.StartMonth <= 12 ? r.StartMonth - 1 : 0);
    GenkaBeam1->setValue(r.GenkaBeam1);
    GenkaBeam2->setValue(r.GenkaBeam2);
    Beam1End->setCurrentIndex(r.Beam1End);

    // The lists must be filled before showPayMethod() looks up the stored numbers in them.
    fillPayMethods(Howtopay_H);
    fillPayMethods(Howtopay_S);
    ComboBox1->setCurrentIndex(r.Purcform_H);
    Bundleday_H->setText(dayText(r.Bundleday_H));
    ComboBox7->setCurrentIndex(r.Paymoon_H);
    Payday_H->setText(dayText(r.Payday_H));
    showPayMethod(Howtopay_H, HowtoCode_H, Bunrui1, r.Howtopay_H);
    ComboBox2->setCurrentIndex(r.Taxjob_H);
    ComboBox3->setCurrentIndex(r.TaxFrac_H);
    ComboBox4->setCurrentIndex(r.Purcform_S);
    Bundleday_S->setText(dayText(r.Bundleday_S));
    Fix_2Date->setCurrentIndex(r.Paymoon_S);
    Payday_S->setText(dayText(r.Payday_S));
    showPayMethod(Howtopay_S, HowtoCode_S, Bunrui2, r.Howtopay_S);
    ComboBox5->setCurrentIndex(r.Taxjob_S);
    ComboBox6->setCurrentIndex(r.TaxFrac_S);
    // Called directly because setCurrentIndex() emits nothing when the index does not change. A
    // stored deal kind of 0 matches the entry selected since construction, and its boxes would
    // otherwise stay unshaded.
    shadeTerms(ComboBox1->currentIndex(), Bundleday_H, ComboBox7, Payday_H, Howtopay_H);
    shadeTerms(ComboBox4->currentIndex(), Bundleday_S, Fix_2Date, Payday_S, Howtopay_S);

    setPhrase(SeikyuM1, r.SeikyuM1);
    setPhrase(SeikyuM2, r.SeikyuM2);
    SeikyuF1->setText(r.SeikyuF1);
    SeikyuF2->setText(r.SeikyuF2);
    setPhrase(NouhinM1, r.NouhinM1);
    setPhrase(NouhinM2, r.NouhinM2);
    setPhrase(HachuM1, r.HachuM1);
    HachuM2->setText(r.HachuM2);
    HachuKin->setChecked(r.HachuKin);

    // Position i here belongs to grid row i + 1. shownRow() lists the same fields in the same
    // order, or values would move between rows on saving.
    const QString names[kNutrientRows] = {r.A1, r.A2, r.A3, r.A4, r.A5, r.A6, r.A7, r.A8};
    const QString units[kNutrientRows] = {r.B1, r.B2, r.B3, r.B4, r.B5, r.B6, r.B7, r.B8};
    for (int i = 0; i < kNutrientRows; ++i) {
        StrGridEx1->setCellText(i + 1, 1, names[i]);
        StrGridEx1->setCellText(i + 1, 2, units[i]);
    }
    Flg2->setChecked(r.Flg2);

    TaxDateTimePicker->setDate(r.TaxDate.isValid() ? r.TaxDate : kDefaultTaxDate);
    DBEdit1->setText(r.RegNumber);
    setPhrase(ReduTaxNote, r.ReduTaxNote);
    // An unknown kind leaves the box with no selection, and shownRow() then keeps the stored
    // number instead of writing -1.
    ComboBox9->setCurrentIndex(r.FreeInt >= 0 && r.FreeInt < ComboBox9->count() ? r.FreeInt : -1);

    FukaFormat->setText(r.FukaFormat);
    StoreCodeFlg->setChecked(r.StoreCodeFlg);
    AreaCodeFlg->setChecked(r.AreaCodeFlg);
    StockFlg->setChecked(r.StockFlg);
    // Gives -1 for a code that is not in the list. The box then stays unselected and shownRow()
    // keeps the stored code; the city below is treated alike.
    const int region = ComboBox10->findText(r.prefcode);
    ComboBox10->setCurrentIndex(region);
    ComboBox11->clear();
    ComboBox11->addItems(FillWeatherPointList(region));
    ComboBox11->setCurrentIndex(ComboBox11->findText(r.citycode));
    Flg1->setChecked(r.Flg1);

    // From here on, a change in a payment list counts as the user's choice.
    m_loading = false;
    applyModifiable();
    // Every box shows its text from the first character.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setCursorPosition(0);
}

// Opens or locks the inputs according to m_canModify. The tabs, Cancel and Help stay usable
// without the right, so the settings can still be looked at.
void TfmInfoCom::applyModifiable()
{
    const bool on = m_canModify;
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        // Skips the code and class word boxes, which have no focus and must stay read-only, the
        // edits inside combo boxes, which follow their combo box below, and the editors of the
        // grid, which has its own switch.
        if (e->focusPolicy() != Qt::NoFocus && !qobject_cast<QComboBox *>(e->parentWidget()) && !StrGridEx1->isAncestorOf(e))
            e->setReadOnly(!on);
    }
    for (QComboBox *c : findChildren<QComboBox *>()) {
        if (!StrGridEx1->isAncestorOf(c))
            c->setEnabled(on);
    }
    for (QCheckBox *c : findChildren<QCheckBox *>())
        c->setEnabled(on);
    GenkaBeam1->setReadOnly(!on);
    GenkaBeam2->setReadOnly(!on);
    TaxDateTimePicker->setReadOnly(!on);
    StrGridEx1->setReadOnly(!on);
    plButton33->setEnabled(on);
    plButton34->setEnabled(on);
    Btn_Post->setEnabled(on);
}

// Puts m_methods into one list. Each item carries its HowtoNo as the value that showPayMethod()
// searches for and payMethodOf() reads back. Call it with m_loading set, because refilling can
// change the current index.
void TfmInfoCom::fillPayMethods(QComboBox *combo)
{
    std::vector<TwoColumnItem> items;
    for (const PayMethod &m : m_methods)
        items.push_back({m.Bunrui, m.HowtoName, m.HowtoNo});
    FillTwoColumnList(combo, items);
}

// Shows the method with the given number in the list, the code box and the word box. If the number
// is not in m_methods, the list has no selection and the word is empty, but the code box still
// shows the number. With an unlisted 7, payMethodOf() thus returns 7 and saving does not lose it.
void TfmInfoCom::showPayMethod(QComboBox *combo, QLineEdit *code, QLineEdit *word, int howtoNo)
{
    // Restores the earlier value instead of false, because FormShow() calls this in the middle of
    // its own loading and needs the flag to stay set.
    const bool loading = m_loading;
    m_loading = true;
    combo->setCurrentIndex(combo->findData(howtoNo));
    m_loading = loading;
    code->setText(howtoNo > 0 ? QString::number(howtoNo) : QString());
    QString bunrui;
    for (const PayMethod &m : m_methods) {
        if (m.HowtoNo == howtoNo)
            bunrui = m.Bunrui.left(10);
    }
    word->setText(bunrui);
}

// Prefers the list's selection and falls back to the code box when nothing is selected. An empty
// code box gives 0, meaning no method.
int TfmInfoCom::payMethodOf(const QComboBox *combo, const QLineEdit *code) const
{
    if (combo->currentIndex() >= 0)
        return combo->currentData().toInt();
    return code->text().toInt();
}

void TfmInfoCom::reloadPayMethods()
{
    // The choices are remembered by number, not by position, since the refreshed list may have
    // entries added, removed or reordered.
    const int sales = payMethodOf(Howtopay_H, HowtoCode_H);
    const int purchase = payMethodOf(Howtopay_S, HowtoCode_S);
    try {
        m_methods = ReadNamedPayMethods(m_db);
    } catch (const std::exception &e) {
        ReportDbError(e);
        // Nothing has been changed yet, so the old lists and selections remain usable.
        return;
    }
    m_loading = true;
    fillPayMethods(Howtopay_H);
    fillPayMethods(Howtopay_S);
    m_loading = false;
    showPayMethod(Howtopay_H, HowtoCode_H, Bunrui1, sales);
    showPayMethod(Howtopay_S, HowtoCode_S, Bunrui2, purchase);
}

// Colours the boxes that do not matter for the chosen deal kind grey and the others white. It
// changes the look only: a shaded box can still be edited, is still checked by checkTermDays() and
// is still saved.
void TfmInfoCom::shadeTerms(int dealKind, QLineEdit *closingDay, QComboBox *month, QLineEdit *day, QComboBox *method)
{
    const TermShading s = TermShadingFor(dealKind);
    const QColor grey = QApplication::palette().color(QPalette::Button);
    const auto paint = [&](QWidget *w, bool shaded) {
        const QColor colour = shaded ? grey : QColor(Qt::white);
        // Starts from the application's palette for this widget, not from its current one, so
        // nothing from an earlier shading carries over.
        QPalette p = QApplication::palette(w);
        p.setColor(QPalette::Base, colour);
        p.setColor(QPalette::Button, colour);
        w->setPalette(p);
        // A drop-down list draws its face with the style's gradient; a style sheet shows the colour.
        if (qobject_cast<QComboBox *>(w))
            w->setStyleSheet(QStringLiteral("QComboBox { background-color: %1; border: 1px solid #a0a0a0; padding: 1px 4px; }")
                                 .arg(colour.name()));
    };
    paint(closingDay, s.closingDay);
    paint(month, s.payMonth);
    paint(day, s.payDay);
    paint(method, s.payMethod);
}

void TfmInfoCom::ComboBox10Select(int index)
{
    ComboBox11->clear();
    ComboBox11->addItems(FillWeatherPointList(index));
    // Selects the first city of the new prefecture, as the old one is not in this list; an empty
    // list leaves no selection.
    ComboBox11->setCurrentIndex(ComboBox11->count() > 0 ? 0 : -1);
}

// Fills in the usual unit when a nutrient name is picked. The picked index is used directly on
// NutrientUnits(), so that list has to keep the same order as NutrientNames().
void TfmInfoCom::StrGridEx1ListBoxClick(int row, int col, int index)
{
    const QStringList units = NutrientUnits();
    // Picks in other columns, and names beyond the end of the unit list, leave the unit cell as it
    // was.
    if (col == 1 && index >= 0 && index < units.size())
        StrGridEx1->setCellText(row, 2, units[index]);
}

// Remembers the code on entry so that DBEdit41Exit() can tell whether it was edited.
void TfmInfoCom::DBEdit41Enter()
{
    m_zipOnEntry = DBEdit41->text();
}

// Looks up the address when the focus leaves the postal code box. Nothing happens without the
// right to modify, or if the code is the same as on entry, so merely tabbing through does not
// replace an address corrected by hand.
void TfmInfoCom::DBEdit41Exit()
{
    const QString zip = DBEdit41->text();
    if (!m_canModify || zip == m_zipOnEntry)
        return;
    // Noted before the lookup, so a further loss of focus with the same code does not repeat the
    // search or the question.
    m_zipOnEntry = zip;
    std::optional<ZipAddress> found;
    try {
        found = LookupZipCode(m_db, zip);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (!found)
        return;
    // Only a filled Address1 triggers the question; Address0 alone is replaced without asking. Any
    // answer but Yes leaves both boxes alone.
    if (!Address1->text().isEmpty()
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("住所を上書きしてよろしいですか？")) != MsgAnswer::Yes)
        return;
    // Cut to the byte limits of the two boxes. In CP932 a kanji takes two bytes, so the four
    // characters of 神奈川県 use exactly the 8 allowed here.
    Address0->setText(CutCp932(found->pref, 8));
    Address1->setText(CutCp932(found->city, 40));
}

// Builds the row to be saved from the boxes and changes neither m_row nor the database. It mirrors
// FormShow(): a field added to one needs its counterpart in the other.
FoundInfoRow TfmInfoCom::shownRow() const
{
    // Starting from the row as read keeps the values of fields that are not assigned below.
    FoundInfoRow r = m_row;
    r.StoreNo = Edit1->text();
    r.StoreName = Edit2->text();
    r.Companny = Companny->text();
    r.Person = Person->text();
    r.ZipCode = DBEdit41->text();
    r.Address0 = Address0->text();
    r.Address1 = Address1->text();
    r.Address2 = Address2->text();
    r.Tel = Tel->text();
    r.Fax = Fax->text();
    r.StartMonth = ComboBox8->currentIndex() + 1;
    r.GenkaBeam1 = GenkaBeam1->value();
    r.GenkaBeam2 = GenkaBeam2->value();
    r.Beam1End = Beam1End->currentIndex();
    r.Purcform_H = ComboBox1->currentIndex();
    r.Bundleday_H = dayValue(Bundleday_H);
    r.Paymoon_H = ComboBox7->currentIndex();
    r.Payday_H = dayValue(Payday_H);
    r.Howtopay_H = payMethodOf(Howtopay_H, HowtoCode_H);
    r.Taxjob_H = ComboBox2->currentIndex();
    r.TaxFrac_H = ComboBox3->currentIndex();
    r.Purcform_S = ComboBox4->currentIndex();
    r.Bundleday_S = dayValue(Bundleday_S);
    r.Paymoon_S = Fix_2Date->currentIndex();
    r.Payday_S = dayValue(Payday_S);
    r.Howtopay_S = payMethodOf(Howtopay_S, HowtoCode_S);
    r.Taxjob_S = ComboBox5->currentIndex();
    r.TaxFrac_S = ComboBox6->currentIndex();
    r.SeikyuM1 = SeikyuM1->currentText();
    r.SeikyuM2 = SeikyuM2->currentText();
    r.SeikyuF1 = SeikyuF1->text();
    r.SeikyuF2 = SeikyuF2->text();
    r.NouhinM1 = NouhinM1->currentText();
    r.NouhinM2 = NouhinM2->currentText();
    r.HachuM1 = HachuM1->currentText();
    r.HachuM2 = HachuM2->text();
    r.HachuKin = HachuKin->isChecked();
    QString *names[kNutrientRows] = {&r.A1, &r.A2, &r.A3, &r.A4, &r.A5, &r.A6, &r.A7, &r.A8};
    QString *units[kNutrientRows] = {&r.B1, &r.B2, &r.B3, &r.B4, &r.B5, &r.B6, &r.B7, &r.B8};
    for (int i = 0; i < kNutrientRows; ++i) {
        *names[i] = StrGridEx1->cellText(i + 1, 1);
        *units[i] = StrGridEx1->cellText(i + 1, 2);
    }
    r.Flg2 = Flg2->isChecked();
    r.TaxDate = TaxDateTimePicker->date();
    r.RegNumber = DBEdit1->text();
    r.ReduTaxNote = ReduTaxNote->currentText();
    // No selection means that the stored kind was not in the list, so the stored value is kept.
    r.FreeInt = ComboBox9->currentIndex() >= 0 ? ComboBox9->currentIndex() : m_row.FreeInt;
    r.FukaFormat = FukaFormat->text();
    r.StoreCodeFlg = StoreCodeFlg->isChecked();
    r.AreaCodeFlg = AreaCodeFlg->isChecked();
    r.StockFlg = StockFlg->isChecked();
    // The text of the entry is stored, not its index. Without a selection, the code from the row
    // is kept.
    r.prefcode = ComboBox10->currentIndex() >= 0 ? ComboBox10->currentText() : m_row.prefcode;
    r.citycode = ComboBox11->currentIndex() >= 0 ? ComboBox11->currentText() : m_row.citycode;
    r.Flg1 = Flg1->isChecked();
    return r;
}

// Checks the four day boxes in order and stops at the first bad one, so the user sees one warning
// at a time.
bool TfmInfoCom::checkTermDays()
{
    const std::pair<QLineEdit *, const char16_t *> days[] = {
        {Bundleday_H, u"販売条件の締め日"},
        {Payday_H, u"販売条件の回収予定日"},
        {Bundleday_S, u"仕入条件の締め日"},
        {Payday_S, u"仕入条件の支払予定日"},
    };
    for (const auto &[box, name] : days) {
        // An empty box is no day (stored as NULL, shown as the month end again).
        const QString text = box->text().trimmed();
        bool ok = false;
        const int day = text.toInt(&ok);
        // 1 and 31 are accepted, while 0 and 32 are refused. The range does not depend on a month,
        // so 31 passes whatever pay month is selected.
        if (text.isEmpty() || (ok && day >= 1 && day <= 31))
            continue;
        ShowWarning(QString::fromUtf16(name) + QStringLiteral("に不正な日付が入力されました。1 から 31 の範囲が許可されます。"));
        // Turns to the tab first, so that the box is visible when it receives the focus.
        PageControl1->setCurrentWidget(m_termsPage);
        box->setFocus();
        box->selectAll();
        return false;
    }
    return true;
}

// Runs its checks in a fixed order and returns false at the first one that fails, leaving the
// dialog open. The grid editor is committed first because shownRow() reads cells, and text still
// in an open editor would be missing. The database is written only after all checks have passed.
bool TfmInfoCom::SaveFoundInfo()
{
    if (!m_canModify)
        return false;
    // A cell whose text is refused keeps its editor open with it, on its page.
    if (!StrGridEx1->commitEditor()) {
        for (QWidget *p = StrGridEx1; p; p = p->parentWidget())
            if (PageControl1->indexOf(p) >= 0)
                PageControl1->setCurrentWidget(p);
        return false;
    }
    // A box still holding what it cannot hold (a lower-case letter in the registration number)
    // is refused with its reason before anything is read.
    if (!BoxesHoldTheirRules(this, [this](QWidget *box) {
            // indexOf() is -1 for everything but a tab page, so climbing the parents finds the
            // page that holds the box. The store number and name lie outside the tabs, and for
            // them the current tab stays.
            for (QWidget *p = box; p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0)
                    PageControl1->setCurrentWidget(p);
            box->setFocus();
        }))
        return false;
    if (!checkTermDays())
        return false;
    const FoundInfoRow row = shownRow();
    try {
        ::SaveFoundInfo(m_db, row);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
    // Updated only after a successful write, so m_row matches what was last stored and shownRow()
    // falls back on current values.
    m_row = row;
    return true;
}

void TfmInfoCom::Btn_PostClick()
{
    if (SaveFoundInfo())
        accept();
}

// Serves two purposes: it tells the postal code box's handlers about focus changes, and it turns
// Enter into a move between boxes. Focus events are only observed and still reach the box, whereas
// a handled Enter is swallowed. As buttons are filtered too, Enter moves on from them and Space
// presses them.
bool TfmInfoCom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBEdit41) {
        if (event->type() == QEvent::FocusIn)
            DBEdit41Enter();
        else if (event->type() == QEvent::FocusOut)
            DBEdit41Exit();
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // While a drop-down list is open, Enter has to reach it to choose the marked entry.
            if (auto *combo = qobject_cast<QComboBox *>(watched); combo && combo->view()->isVisible())
                return QDialog::eventFilter(watched, event);
            // Passes true to go forward, which is the case when Shift is not held down.
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
