#include "masters/ui/SupplierWindow.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/Lookups.h"
#include "masters/ui/DetailControls.h"
#include "masters/ui/MoneyEdit.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 58;
// The list's column of the supplier name, which takes the width the others leave.
constexpr int NameColumn = 1;
// The colour of the list's title band and of the captions of the detail page.
const QColor CaptionColor(0xCF, 0xE8, 0xCB);

int columnBytes(const char *column)
{
    return ColumnBytes(QStringLiteral("Supplier"), column);
}

QLineEdit *textBox(QWidget *parent, const char *column, int chars, CharFilter filter = {}, bool inputMethod = true)
{
    return TextBox(parent, column, chars, columnBytes(column), std::move(filter), inputMethod);
}

QLabel *caption(const QString &text, QWidget *parent, int width = 76)
{
    return CaptionLabel(text, CaptionColor, parent, width);
}

} // namespace

TfmSupplier::TfmSupplier(Services &services, QWidget *parent) : TRegisterOf<SupplierRow>(services, parent)
{
    setObjectName(QStringLiteral("fmSupplier"));
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(4, 4, 4, 4);
    detail->addWidget(buildDetailPage());
    resize(790, 600);

    if (services.printDlg) {
        services.printDlg->Reports().attach(this, QStringLiteral("PrintSupplierList"), [this](const ReportJob &job) {
            return PrintSupplierList(job.canvas, job.settings);
        });
    }
    fillChoices();

    Setup setup;
    setup.caption = QStringLiteral("仕入先台帳");
    setup.detailCaption = QStringLiteral("仕入先情報");
    setup.titleColor = CaptionColor;
    setup.listSql = SupplierListSql();
    setup.columns = {
        DataColumn(QStringLiteral("SupplierNo"), QStringLiteral("コード"), 70),
        DataColumn(QStringLiteral("SupplierName"), QStringLiteral("仕入先名"), 243),
        DataColumn(QStringLiteral("Person"), QStringLiteral("担当者"), 80),
        DataColumn(QStringLiteral("Tel"), QStringLiteral("電話番号"), 100),
        DataColumn(QStringLiteral("Fax"), QStringLiteral("FAX番号"), 100),
        DataColumn(QStringLiteral("fFix_0"), QStringLiteral("取引"), 36).centred(),
        DataColumn(QStringLiteral("fFix_1"), QStringLiteral("締日"), 40).centred(),
        DataColumn(QStringLiteral("fFix_2"), QStringLiteral("支払予定日"), 76).centred(),
        DataColumn(QStringLiteral("Bunrui"), QStringLiteral("支払"), 44),
    };
    setup.reports = {SupplierListReportName};
    setup.helpContext = HelpContext;
    setup.deleteQuestion = QStringLiteral("選択している仕入先を削除します。よろしいですか？");
    setupRegister(setup);
}

TfmSupplier::~TfmSupplier() = default;

QWidget *TfmSupplier::buildDetailPage()
{
    auto *page = new QWidget(DetailPage);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    // 仕入先
    auto *supplier = new QGroupBox(QStringLiteral("仕入先"), page);
    SupplierNo = textBox(supplier, "SupplierNo", 8, KeyFilters::UpperAlnum, false);
    SupplierNo->setFixedWidth(90);
    SupplierName = textBox(supplier, "SupplierName", 32);
    SupplierName->setMinimumWidth(220);
    supplier->setLayout(ControlRow({caption(QStringLiteral("仕入先名"), supplier), SupplierNo, SupplierName}));
    grid->addWidget(supplier, 0, 0);

    // 自由分類
    auto *free = new QGroupBox(QStringLiteral("自由分類"), page);
    ClsCode = ListBox(free, "ClsCode");
    ClsCode->setMinimumWidth(160);
    free->setLayout(ControlRow({caption(QStringLiteral("分類"), free), ClsCode}));
    grid->addWidget(free, 1, 0);

    // 住所
    auto *address = new QGroupBox(QStringLiteral("住所"), page);
    auto *al = new QVBoxLayout(address);
    Companny = textBox(address, "Companny", 48);
    Person = textBox(address, "Person", 24);
    Person->setFixedWidth(170);
    Title = ListBox(address, "Title", {QStringLiteral("様"), QStringLiteral("殿"), QStringLiteral("御中")});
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

    // 支払条件
    auto *terms = new QGroupBox(QStringLiteral("支払条件"), page);
    auto *tl = new QVBoxLayout(terms);
    Fix_0 = ListBox(terms, "Fix_0", SupplierDealKindNames());
    tl->addLayout(ControlRow({caption(QStringLiteral("取引区分"), terms), Fix_0}));
    TermTabs = new QTabWidget(terms);
    TermTabs->setObjectName(QStringLiteral("TermTabs"));
    const auto condition = [&](QLineEdit *&closing, QComboBox *&month, QLineEdit *&day, const char *closingName,
                               const char *monthName, const char *dayName, QCheckBox *uses) {
        auto *tab = new QWidget;
        auto *l = new QVBoxLayout(tab);
        if (uses)
            l->addLayout(ControlRow({uses}));
        closing = DayBox(tab, closingName, 2);
        month = ListBox(tab, monthName, PaymentMonthNames());
        day = DayBox(tab, dayName, 3);
        l->addLayout(ControlRow({caption(QStringLiteral("締め日"), tab), closing, new QLabel(QStringLiteral("日"), tab)}));
        l->addLayout(ControlRow({caption(QStringLiteral("支払予定日"), tab), month, day, new QLabel(QStringLiteral("日"), tab)}));
        l->addStretch();
        return tab;
    };
    TermTabs->addTab(condition(Fix_1, Fix_2, Fix_3, "Fix_1", "Fix_2", "Fix_3", nullptr), QStringLiteral("条件１"));
    Fix2Uses = new QCheckBox(QStringLiteral("採用"));
    Fix2Uses->setObjectName(QStringLiteral("Fix2Uses"));
    TermTabs->addTab(condition(Fix21, Fix22, Fix23, "Fix21", "Fix22", "Fix23", Fix2Uses), QStringLiteral("条件２"));
    tl->addWidget(TermTabs);
    Fix_4 = ListBox(terms, "Fix_4");
    // The list shows the class word and the name; the box shows the name.
    MakeTwoColumnList(Fix_4, 70);
    Fix_4->setMinimumWidth(150);
    HowtoCode = new QLineEdit(terms);
    MakeDisplayBox(HowtoCode);
    HowtoCode->setFixedWidth(40);
    HowtoCode->setMaxLength(3);
    HowtoBunrui = new QLineEdit(terms);
    MakeDisplayBox(HowtoBunrui);
    HowtoBunrui->setFixedWidth(70);
    HowtoButton = SmallButton(QStringLiteral("…"), terms);
    tl->addLayout(ControlRow({caption(QStringLiteral("支払方法"), terms), Fix_4, HowtoCode, HowtoBunrui, HowtoButton}));
    Taxjob = ListBox(terms, "Taxjob", SupplierTaxModeNames());
    TaxFrac = ListBox(terms, "TaxFrac", SupplierRoundingNames());
    tl->addLayout(ControlRow({caption(QStringLiteral("消費税"), terms), Taxjob, caption(QStringLiteral("端数処理"), terms), TaxFrac}));
    FirstClaim = new MoneyEdit(terms);
    FirstClaim->setObjectName(QStringLiteral("FirstClaim"));
    FirstClaim->setFixedWidth(120);
    tl->addLayout(ControlRow({caption(QStringLiteral("開始掛残高"), terms), FirstClaim}));
    grid->addWidget(terms, 0, 1, 3, 1);

    // メモ
    auto *memo = new QGroupBox(QStringLiteral("メモ"), page);
    Memo = textBox(memo, "Memo", 100);
    memo->setLayout(ControlRow({caption(QStringLiteral("備考"), memo), Memo}, false));
    grid->addWidget(memo, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Every control of a column shows and takes that column.
    m_fields.text(SupplierNo, &SupplierRow::SupplierNo, QStringLiteral("SupplierNo"));
    m_fields.text(SupplierName, &SupplierRow::SupplierName, QStringLiteral("SupplierName"));
    m_fields.code(ClsCode, &SupplierRow::ClsCode, QStringLiteral("ClsCode"));
    m_fields.text(Companny, &SupplierRow::Companny, QStringLiteral("Companny"));
    m_fields.text(Person, &SupplierRow::Person, QStringLiteral("Person"));
    m_fields.phrase(Title, &SupplierRow::Title, QStringLiteral("Title"));
    m_fields.text(ZipCode, &SupplierRow::ZipCode, QStringLiteral("ZipCode"));
    m_fields.text(Address0, &SupplierRow::Address0, QStringLiteral("Address0"));
    m_fields.text(Address1, &SupplierRow::Address1, QStringLiteral("Address1"));
    m_fields.text(Address2, &SupplierRow::Address2, QStringLiteral("Address2"));
    m_fields.text(Tel, &SupplierRow::Tel, QStringLiteral("Tel"));
    m_fields.text(Fax, &SupplierRow::Fax, QStringLiteral("Fax"));
    m_fields.text(eMail, &SupplierRow::eMail, QStringLiteral("eMail"));
    m_fields.index(Fix_0, &SupplierRow::Fix_0, QStringLiteral("Fix_0"));
    m_fields.number(Fix_1, &SupplierRow::Fix_1, QStringLiteral("Fix_1"));
    m_fields.index(Fix_2, &SupplierRow::Fix_2, QStringLiteral("Fix_2"));
    m_fields.number(Fix_3, &SupplierRow::Fix_3, QStringLiteral("Fix_3"));
    m_fields.check(Fix2Uses, &SupplierRow::Fix2Uses, QStringLiteral("Fix2Uses"));
    m_fields.number(Fix21, &SupplierRow::Fix21, QStringLiteral("Fix21"));
    m_fields.index(Fix22, &SupplierRow::Fix22, QStringLiteral("Fix22"));
    m_fields.number(Fix23, &SupplierRow::Fix23, QStringLiteral("Fix23"));
    m_fields.key(Fix_4, &SupplierRow::Fix_4, QStringLiteral("Fix_4"));
    m_fields.index(Taxjob, &SupplierRow::Taxjob, QStringLiteral("Taxjob"));
    m_fields.index(TaxFrac, &SupplierRow::TaxFrac, QStringLiteral("TaxFrac"));
    m_fields.money(FirstClaim, &SupplierRow::FirstClaim, QStringLiteral("FirstClaim"));
    m_fields.text(Memo, &SupplierRow::Memo, QStringLiteral("Memo"));

    connect(HowtoButton, &QPushButton::clicked, this, [this] {
        if (services().registry) {
            if (std::unique_ptr<QDialog> dialog = services().registry->createDialog(QStringLiteral("TfmClsHowto"), services(), this))
                dialog->exec();
        }
        fillPayMethods();
        m_fields.showColumn(QStringLiteral("Fix_4"), m_session.current());
        showPayMethodWord();
    });
    const WindowRegistry *registry = services().registry;
    HowtoButton->setVisible(registry && registry->has(QStringLiteral("TfmClsHowto")));
    return page;
}

void TfmSupplier::fillChoices()
{
    if (!db())
        return;
    try {
        ClsCode->clear();
        for (const CodeChoice &c : ReadSupplierClasses(*db()))
            ClsCode->addItem(c.name, c.code);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    fillPayMethods();
}

void TfmSupplier::fillPayMethods()
{
    if (!db())
        return;
    try {
        m_methods = ReadSupplierPayMethods(*db());
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    std::vector<TwoColumnItem> items;
    for (const PayMethod &m : m_methods)
        items.push_back({m.Bunrui, m.HowtoName, m.HowtoNo});
    FillTwoColumnList(Fix_4, items);
}

// --- The record --------------------------------------------------------------------------------

std::optional<SupplierRow> TfmSupplier::loadRow(const QVariant &key)
{
    return LoadSupplier(*db(), key.toLongLong());
}

SupplierRow TfmSupplier::newRow()
{
    return NewSupplier(ReadFoundInfo(*db()));
}

std::optional<Refusal> TfmSupplier::checkRow(const SupplierRow &row)
{
    return CheckSupplier(row);
}

void TfmSupplier::storeRow(SupplierRow &row)
{
    ::SaveSupplier(*db(), row);
}

QVariant TfmSupplier::keyOf(const SupplierRow &row) const
{
    return row.ID > 0 ? QVariant(row.ID) : QVariant();
}

bool TfmSupplier::rowUsed(const SupplierRow &row)
{
    return IsSupplierUsed(*db(), row.ID);
}

bool TfmSupplier::removeRow(const SupplierRow &row)
{
    return ::DeleteSupplier(*db(), row) == DeleteResult::Deleted;
}

// --- Display -------------------------------------------------------------------------------------

void TfmSupplier::stateChanged()
{
    showPayMethodWord();
    shadeTerms();
}

void TfmSupplier::showPayMethodWord()
{
    const int no = m_session.current().Fix_4;
    HowtoCode->setText(no > 0 ? QString::number(no) : QString());
    QString word;
    for (const PayMethod &m : m_methods)
        if (m.HowtoNo == no)
            word = CutCp932(m.Bunrui, 10);
    HowtoBunrui->setText(word);
}

void TfmSupplier::shadeTerms()
{
    const std::optional<SupplierTermHints> hints = SupplierTermHintsFor(m_session.current().Fix_0);
    if (!hints)
        return;
    for (QWidget *w : {static_cast<QWidget *>(Fix_1), static_cast<QWidget *>(Fix21), static_cast<QWidget *>(Fix22),
                       static_cast<QWidget *>(Fix23)})
        ShadeControl(w, hints->closing);
    for (QWidget *w : {static_cast<QWidget *>(Fix_2), static_cast<QWidget *>(Fix_3), static_cast<QWidget *>(Fix_4),
                       static_cast<QWidget *>(FirstClaim)})
        ShadeControl(w, hints->payment);
}

void TfmSupplier::recordSaved()
{
    fitNameColumn();
}

void TfmSupplier::fitNameColumn()
{
    // The name takes what the other columns leave of the grid's width.
    int others = 0;
    for (int c = 0; c < int(DBGrid1->columns().size()); ++c)
        if (c != NameColumn)
            others += DBGrid1->columns()[size_t(c)].width;
    DBGrid1->setColWidth(NameColumn, std::max(80, DBGrid1->viewport()->width() - others));
}

void TfmSupplier::showEvent(QShowEvent *event)
{
    TRegisterOf<SupplierRow>::showEvent(event);
    fitNameColumn();
}

// --- Postal code ---------------------------------------------------------------------------------

void TfmSupplier::ZipCodeEnter()
{
    m_zipOnEntry = ZipCode->text();
}

void TfmSupplier::ZipCodeExit()
{
    const QString zip = ZipCode->text();
    if (zip == m_zipOnEntry || !db() || m_session.readOnly() || !m_session.hasRecord())
        return;
    m_zipOnEntry = zip;
    std::optional<ZipAddress> found;
    try {
        found = LookupZipCode(*db(), zip);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    if (!found)
        return;
    if (!m_session.current().Address1.isEmpty()
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("住所を上書きしてよろしいですか？")) != MsgAnswer::Yes)
        return;
    const QString pref = CutCp932(found->pref, columnBytes("Address0")).left(Address0->maxLength());
    const QString city = CutCp932(found->city, columnBytes("Address1")).left(Address1->maxLength());
    if (changeRecord([&](SupplierRow &r) {
            r.Address0 = pref;
            r.Address1 = city;
        })) {
        m_fields.showColumn(QStringLiteral("Address0"), m_session.current());
        m_fields.showColumn(QStringLiteral("Address1"), m_session.current());
    }
}

bool TfmSupplier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ZipCode) {
        if (event->type() == QEvent::FocusIn)
            ZipCodeEnter();
        else if (event->type() == QEvent::FocusOut)
            ZipCodeExit();
    }
    return TRegisterOf<SupplierRow>::eventFilter(watched, event);
}

// --- Report --------------------------------------------------------------------------------------

bool TfmSupplier::PrintSupplierList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    WaitCursor wait;
    return ::PrintSupplierList(*db(), canvas, settings, ReadFoundInfo(*db()));
}
