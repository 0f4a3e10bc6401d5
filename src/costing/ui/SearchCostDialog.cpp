/*
 * Collects search terms and a sort order for cost sheets and passes them to the TfmGenka window.
 * The constructor fills the code lists from the database and finishes with Button3Click, which
 * blanks the form. Button1Click checks the boxes, packs them with filter(), and calls RunSearch
 * and closes only if nothing is refused; Button4Click takes the same path with a blank form. The
 * window is held by reference, so it has to outlive the dialog.
 */
#include "costing/ui/SearchCostDialog.h"

#include "common/EnvOption.h"
#include "common/Messages.h"
#include "costing/ui/GenkaWindow.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/TextBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Column 0 of the query becomes the item's data and column 1 its text. The blank entry goes in
// first, so index 0 exists and means no condition even without a database. A DbError ends the
// filling quietly, and the combo keeps the entries it has so far.
void fillCodes(QComboBox *combo, Db *db, const QString &sql)
{
    combo->clear();
    combo->addItem(QString(), QString());
    if (!db)
        return;
    try {
        DbQuery q(*db, sql);
        q.exec();
        while (q.next())
            combo->addItem(q.text(1), q.text(0));
    } catch (const DbError &) {
    }
}

} // namespace

TfmSearchCost::TfmSearchCost(TfmGenka &window, Tdm &dm, QWidget *parent) : QDialog(parent), m_window(window), m_dm(dm)
{
    setObjectName(QStringLiteral("fmSearchCost"));
    setWindowTitle(QStringLiteral("商品絞込・並べ替え"));
    // Read once and kept, so that the label, the input rule of Edit6 and the later check agree: 0
    // means searching by sheet number, anything else by code.
    m_codeno = ReadEnvOptions(dm.ini()).codeno;
    auto *g = new QGridLayout;
    Label3 = new QLabel(m_codeno != 0 ? QStringLiteral("調書コード") : QStringLiteral("調書ID"), this);
    Edit6 = new QLineEdit(this);
    Edit6->setObjectName(QStringLiteral("Edit6"));
    // The sheet number is a number; a code is compared as typed.
    SetTextRule(Edit6, m_codeno == 0 ? CharFilter(KeyFilters::Digits) : CharFilter(), m_codeno == 0 ? 9 : 16);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox2 = new QComboBox(this);
    DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
    fillCodes(DBLookupComboBox1, dm.db(), QStringLiteral("SELECT BunruiNo, BunruiName FROM ClsMenu ORDER BY BunruiNo COLLATE ja"));
    fillCodes(DBLookupComboBox2, dm.db(), QStringLiteral("SELECT KubunNo, KubunName FROM ClsDish ORDER BY KubunNo COLLATE ja"));
    DateCheck1 = new QCheckBox(this);
    DateCheck1->setObjectName(QStringLiteral("DateCheck1"));
    DateTimePicker1 = new DateBox(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateCheck2 = new QCheckBox(this);
    DateCheck2->setObjectName(QStringLiteral("DateCheck2"));
    DateTimePicker2 = new DateBox(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
    }
    // Picking a date ticks its box.
    connect(DateTimePicker1, &QDateEdit::dateChanged, DateCheck1, [this] { DateCheck1->setChecked(true); });
    connect(DateTimePicker2, &QDateEdit::dateChanged, DateCheck2, [this] { DateCheck2->setChecked(true); });
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    for (QLineEdit *e : {Edit2, Edit3}) {
        SetTextRule(e, KeyFilters::Decimal, 14);
        e->setAlignment(Qt::AlignRight);
    }
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // filter() casts the chosen index to PriceCompare, so these names must stand in the order of
    // the enum's values.
    ComboBox1->addItems(PriceCompareNames());
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(CostSortNames());
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfmSearchCost::ComboBox1Change);

    g->addWidget(Label3, 0, 0);
    g->addWidget(Edit6, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("商品名"), this), 1, 0);
    g->addWidget(Edit1, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("商品分類"), this), 2, 0);
    g->addWidget(DBLookupComboBox1, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("商品区分"), this), 3, 0);
    g->addWidget(DBLookupComboBox2, 3, 1);
    auto *dates = new QHBoxLayout;
    dates->addWidget(DateCheck1);
    dates->addWidget(DateTimePicker1);
    dates->addWidget(new QLabel(QStringLiteral("<"), this));
    dates->addWidget(DateCheck2);
    dates->addWidget(DateTimePicker2);
    g->addWidget(new QLabel(QStringLiteral("登録年月日"), this), 4, 0);
    g->addLayout(dates, 4, 1, 1, 3);
    auto *prices = new QHBoxLayout;
    prices->addWidget(Edit2);
    prices->addWidget(ComboBox1);
    prices->addWidget(Edit3);
    g->addWidget(new QLabel(QStringLiteral("販売価格"), this), 5, 0);
    g->addLayout(prices, 5, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("並べ替え"), this), 6, 0);
    g->addWidget(ComboBox2, 6, 1);

    Button1 = new QPushButton(QStringLiteral("絞込\nソート"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4 = new QPushButton(QStringLiteral("解除"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3 = new QPushButton(QStringLiteral("項目クリア"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TfmSearchCost::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TfmSearchCost::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TfmSearchCost::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {Button1, Button4, Button3, Button2})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(g, 1);
    layout->addLayout(buttons);
    // Runs last because it touches the boxes made above. Filling ComboBox1 and ComboBox2 selected
    // their first entries, and this takes them back to no selection.
    Button3Click();
}

// Packs the form as it stands, without checking it. A date is passed on only when its box is
// ticked; otherwise the field keeps its default. The blank entry of a code list gives an empty
// string.
CostSearchFilter TfmSearchCost::filter() const
{
    CostSearchFilter f;
    f.code = Edit6->text();
    f.name = Edit1->text();
    f.bunruiNo = DBLookupComboBox1->currentData().toString();
    f.kubunNo = DBLookupComboBox2->currentData().toString();
    if (DateCheck1->isChecked())
        f.from = DateTimePicker1->date();
    if (DateCheck2->isChecked())
        f.to = DateTimePicker2->date();
    f.priceFrom = Edit2->text();
    f.priceTo = Edit3->text();
    // With nothing chosen the index is -1, and both compare and sort carry that value on, so their
    // readers have to cope with it.
    f.compare = PriceCompare(ComboBox1->currentIndex());
    f.sort = ComboBox2->currentIndex();
    return f;
}

void TfmSearchCost::Button3Click()
{
    for (QLineEdit *e : {Edit6, Edit1, Edit2, Edit3})
        e->clear();
    DBLookupComboBox1->setCurrentIndex(0);
    DBLookupComboBox2->setCurrentIndex(0);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        // Keeps setDate from ticking the check box through dateChanged. The block ends with each
        // pass of the loop, so later picks by the user still tick it.
        const QSignalBlocker block(d);
        d->setDate(QDate::currentDate());
    }
    DateCheck1->setChecked(false);
    DateCheck2->setChecked(false);
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    // setCurrentIndex(-1) sends no signal when the index is -1 already, so the state of Edit3 is
    // set by a direct call.
    ComboBox1Change();
}

// The second price can be typed only for a Between comparison. Disabling the box does not clear
// it: filter() still passes its text on.
void TfmSearchCost::ComboBox1Change()
{
    Edit3->setEnabled(ComboBox1->currentIndex() == int(PriceCompare::Between));
}

void TfmSearchCost::Button1Click()
{
    // A box still holding what it cannot hold (a letter in the number) keeps the dialog open.
    if (!BoxesHoldTheirRules(this))
        return;
    // Taken once, so the values that are checked are the ones that are searched for.
    const CostSearchFilter f = filter();
    // An empty string means the filter is accepted; any other text is the reason to show.
    if (const QString why = CostSearchRefusal(f, m_codeno); !why.isEmpty()) {
        // The dialog stays open with what was typed.
        ShowWarning(why);
        return;
    }
    // The search runs while the dialog is still open, and the dialog closes after it returns.
    m_window.RunSearch(f);
    accept();
}

// Removes the filter by searching with a blank form: no code, name, dates or prices, and -1 for
// compare and sort. It passes the same checks as a normal search and closes the dialog in the same
// way.
void TfmSearchCost::Button4Click()
{
    Button3Click();
    Button1Click();
}
