/*
 * Builds one set of partner boxes whose captions, lists, colour and column sizes come from a
 * PartnerPageSide, so the same layout code serves either table. The box pointers are null until
 * buildPartnerBoxes has run; the two fill methods and showUsualMethodWord write into those boxes
 * and so must come after it. fillUsualMethods keeps the methods it read, and showUsualMethodWord
 * looks the class word up in that copy without asking the database again.
 */
#include "masters/ui/PartnerControls.h"

#include "common/TextFormat.h"
#include "data/DbError.h"
#include "masters/ui/DetailControls.h"
#include "masters/ui/MoneyEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

PartnerControls::PartnerControls(PartnerPageSide side) : m_side(std::move(side)) {}

// Leaves the widgets alone: their Qt parents delete them, so the pointers are not valid beyond the
// life of the page.
PartnerControls::~PartnerControls() = default;

int PartnerControls::columnBytes(const char *column) const
{
    return ColumnBytes(m_side.table, column);
}

QLineEdit *PartnerControls::textBox(QWidget *parent, const char *column, int chars, CharFilter filter,
                                    bool inputMethod) const
{
    return TextBox(parent, column, chars, columnBytes(column), std::move(filter), inputMethod);
}

QLabel *PartnerControls::caption(const QString &text, QWidget *parent, int width) const
{
    return CaptionLabel(text, m_side.captionColor, parent, width);
}

// Meant to run once per page. A second call would put another set of boxes on the grid and leave
// the members pointing at the new ones.
void PartnerControls::buildPartnerBoxes(QWidget *page, QGridLayout *grid)
{
    // 自由分類
    auto *free = new QGroupBox(QStringLiteral("自由分類"), page);
    ClsCode = ListBox(free, "ClsCode");
    ClsCode->setMinimumWidth(160);
    free->setLayout(ControlRow({caption(QStringLiteral("分類"), free), ClsCode}));
    grid->addWidget(free, 1, 0);

    // 住所
    auto *address = new QGroupBox(QStringLiteral("住所"), page);
    auto *al = new QVBoxLayout(address);
    // The strings are column names, not just labels: textBox looks up the byte limit by them, so
    // their spelling has to follow the table.
    Companny = textBox(address, "Companny", 48);
    Person = textBox(address, "Person", 24);
    Person->setFixedWidth(170);
    Title = ListBox(address, "Title", m_side.honorifics);
    // lineEdit() is null until the combo is editable, so this comes before the validator. A title
    // typed outside the list is held to the column's bytes, and NoInsert keeps Enter from adding
    // it to the items.
    Title->setEditable(true);
    Title->setInsertPolicy(QComboBox::NoInsert);
    Title->lineEdit()->setValidator(new TextRuleValidator({}, columnBytes("Title"), Title));
    Title->setFixedWidth(70);
    ZipCode = textBox(address, "ZipCode", 8, KeyFilters::DigitsHyphen, false);
    ZipCode->setFixedWidth(90);
    Address0 = textBox(address, "Address0", 8);
    Address0->setFixedWidth(90);
    Address1 = textBox(address, "Address1", 48);
    Address2 = textBox(address, "Address2", 48);
    Tel = textBox(address, "Tel", 14, KeyFilters::DigitsHyphen, false);
    Tel->setFixedWidth(120);
    Fax = textBox(address, "Fax", 14, KeyFilters::DigitsHyphen, false);
    Fax->setFixedWidth(120);
    eMail = textBox(address, "eMail", 48, {}, false);
    al->addLayout(ControlRow({caption(QStringLiteral("会社名"), address), Companny}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("担当者"), address), Person, caption(QStringLiteral("敬称"), address, 40), Title}));
    al->addLayout(ControlRow({caption(QStringLiteral("郵便番号"), address), ZipCode, caption(QStringLiteral("都道府県"), address), Address0}));
    al->addLayout(ControlRow({caption(QStringLiteral("住所"), address), Address1}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("建物名"), address), Address2}, false));
    al->addLayout(ControlRow({caption(QStringLiteral("電話番号"), address), Tel, caption(QStringLiteral("FAX番号"), address), Fax}));
    al->addLayout(ControlRow({caption(QStringLiteral("E-Mail"), address), eMail}, false));
    grid->addWidget(address, 2, 0, 2, 1);

    // 販売条件 / 支払条件
    auto *terms = new QGroupBox(m_side.termsTitle, page);
    auto *tl = new QVBoxLayout(terms);
    Fix_0 = ListBox(terms, "Fix_0", m_side.dealKinds);
    tl->addLayout(ControlRow({caption(QStringLiteral("取引区分"), terms), Fix_0}));
    TermTabs = new QTabWidget(terms);
    TermTabs->setObjectName(QStringLiteral("TermTabs"));
    // The three pointers are taken by reference and set in here, so one routine fills the members
    // of both conditions. The tab is made without a parent because addTab hands it to TermTabs.
    const auto condition = [&](QLineEdit *&closing, QComboBox *&month, QLineEdit *&day, const char *closingName,
                               const char *monthName, const char *dayName, QCheckBox *uses) {
        auto *tab = new QWidget;
        auto *l = new QVBoxLayout(tab);
        if (uses)
            l->addLayout(ControlRow({uses}));
        closing = DayBox(tab, closingName, 2);
        month = ListBox(tab, monthName, m_side.months);
        day = DayBox(tab, dayName, 3);
        l->addLayout(ControlRow({caption(QStringLiteral("締め日"), tab), closing, new QLabel(QStringLiteral("日"), tab)}));
        l->addLayout(ControlRow({caption(m_side.dueCaption, tab), month, day, new QLabel(QStringLiteral("日"), tab)}));
        l->addStretch();
        return tab;
    };
    TermTabs->addTab(condition(Fix_1, Fix_2, Fix_3, "Fix_1", "Fix_2", "Fix_3", nullptr), QStringLiteral("条件１"));
    // Only the second condition has this switch; the first passes nullptr and gets no such row.
    // Created without a parent, it goes to the tab when its row joins the tab's layout.
    Fix2Uses = new QCheckBox(QStringLiteral("採用"));
    Fix2Uses->setObjectName(QStringLiteral("Fix2Uses"));
    TermTabs->addTab(condition(Fix21, Fix22, Fix23, "Fix21", "Fix22", "Fix23", Fix2Uses), QStringLiteral("条件２"));
    tl->addWidget(TermTabs);
    Fix_4 = ListBox(terms, "Fix_4");
    // The list shows the class word and the name; the box shows the name.
    MakeTwoColumnList(Fix_4, 70);
    Fix_4->setMinimumWidth(150);
    // This box and the next only display; showUsualMethodWord fills both from a method number.
    HowtoCode = new QLineEdit(terms);
    MakeDisplayBox(HowtoCode);
    HowtoCode->setFixedWidth(40);
    HowtoCode->setMaxLength(3);
    HowtoBunrui = new QLineEdit(terms);
    MakeDisplayBox(HowtoBunrui);
    HowtoBunrui->setFixedWidth(70);
    HowtoButton = SmallButton(QStringLiteral("…"), terms);
    tl->addLayout(ControlRow({caption(m_side.methodCaption, terms), Fix_4, HowtoCode, HowtoBunrui, HowtoButton}));
    Taxjob = ListBox(terms, "Taxjob", m_side.taxModes);
    TaxFrac = ListBox(terms, "TaxFrac", m_side.roundings);
    tl->addLayout(ControlRow({caption(QStringLiteral("消費税"), terms), Taxjob, caption(QStringLiteral("端数処理"), terms), TaxFrac}));
    // Stays at MoneyEdit's default of whole yen, so a typed 1000.5 is refused rather than rounded.
    FirstClaim = new MoneyEdit(terms);
    FirstClaim->setObjectName(QStringLiteral("FirstClaim"));
    FirstClaim->setFixedWidth(120);
    FirstClaim->setAccessibleName(QStringLiteral("開始掛残高"));
    tl->addLayout(ControlRow({caption(QStringLiteral("開始掛残高"), terms), FirstClaim}));
    grid->addWidget(terms, 0, 1, 3, 1);

    // メモ
    auto *memo = new QGroupBox(QStringLiteral("メモ"), page);
    Memo = textBox(memo, "Memo", 100);
    memo->setLayout(ControlRow({caption(QStringLiteral("備考"), memo), Memo}, false));
    grid->addWidget(memo, 3, 1);
    // Row 4 holds nothing and takes the spare height, which keeps the groups together at the top.
    // The equal column stretches share out spare width evenly.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

void PartnerControls::fillPartnerClasses(Db &db)
{
    try {
        ClsCode->clear();
        // The name is what the user sees; the code rides along as the item's data, so a choice can
        // be matched by code even if two classes share a name.
        for (const CodeChoice &c : m_side.readClasses(db))
            ClsCode->addItem(c.name, c.code);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void PartnerControls::fillUsualMethods(Db &db)
{
    try {
        // A throwing read never reaches the assignment, and the return below skips the refill, so
        // m_methods and Fix_4 keep matching each other after a failure.
        m_methods = m_side.readMethods(db);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    // Each item carries the class word, the name and the method number, in that order.
    std::vector<TwoColumnItem> items;
    for (const PayMethod &m : m_methods)
        items.push_back({m.Bunrui, m.HowtoName, m.HowtoNo});
    FillTwoColumnList(Fix_4, items);
}

// Zero or a negative number empties the code box. A number that is not among the methods read, say
// 7 when only 1 to 5 were, still shows as 7 but with an empty word; the same happens to any number
// before fillUsualMethods has succeeded once.
void PartnerControls::showUsualMethodWord(int no)
{
    HowtoCode->setText(no > 0 ? QString::number(no) : QString());
    QString word;
    for (const PayMethod &m : m_methods)
        if (m.HowtoNo == no)
            word = CutCp932(m.Bunrui, 10);
    HowtoBunrui->setText(word);
}
