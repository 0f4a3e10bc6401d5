/*
 * Changes the taxation class of the goods register, of the foods of ticked suppliers, or of both
 * in one run. The constructor builds the widgets and loads the suppliers into a grid that also
 * carries their IDs in a hidden column. The execute button checks that something is ticked, and
 * ApplyTaxClass turns the widgets' state into a TaxClassChange for the function that does the
 * database work. Tick cells hold the text "-1" when set and "0" when not, and both loading and
 * reading depend on that.
 */
#include "maintenance/ui/UpdateTaxDialog.h"

#include "common/Messages.h"
#include "common/Tax.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "maintenance/TaxClassChange.h"
#include "widgets/ui/StringGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The order matters: classBox preselects by position.
QStringList taxClasses()
{
    return {QString::fromUtf16(TaxClassStandard), QString::fromUtf16(TaxClassReduced), QString::fromUtf16(TaxClassExempt)};
}

QComboBox *classBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(taxClasses());
    // Index 1 is the reduced class, the usual aim of this bulk change. Another order in
    // taxClasses() would silently change the default.
    box->setCurrentIndex(1);
    return box;
}

QLabel *label(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TfmUpdateTax::TfmUpdateTax(Tdm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmUpdateTax"));
    setWindowTitle(QStringLiteral("課税区分一括変更"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *goods = new QGroupBox(QStringLiteral("商品台帳"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("商品台帳（原価台帳）"), goods);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    ComboBox1 = classBox(goods, "ComboBox1");
    auto *goodsClass = new QLabel(QStringLiteral("課税区分"), goods);
    goodsClass->setBuddy(ComboBox1);
    auto *goodsRow = new QHBoxLayout;
    goodsRow->addWidget(CheckBox1);
    goodsRow->addStretch(1);
    goodsRow->addWidget(goodsClass);
    goodsRow->addWidget(ComboBox1);
    auto *goodsLayout = new QVBoxLayout(goods);
    goodsLayout->addLayout(goodsRow);
    goodsLayout->addWidget(label(goods, QStringLiteral("※すべての商品の課税区分を一括変更します。")));

    auto *foods = new QGroupBox(QStringLiteral("材料台帳"), this);
    ComboBox2 = classBox(foods, "ComboBox2");
    auto *foodsClass = new QLabel(QStringLiteral("課税区分"), foods);
    foodsClass->setBuddy(ComboBox2);
    auto *foodsRow = new QHBoxLayout;
    foodsRow->addWidget(label(foods, QStringLiteral("※仕入先ごとに課税区分を一括変更します。")), 1);
    foodsRow->addWidget(foodsClass);
    foodsRow->addWidget(ComboBox2);
    StrGridEx1 = new StringGrid(foods);
    StrGridEx1->setObjectName(QStringLiteral("StrGridEx1"));
    StrGridEx1->setFixedCols(0);
    // Column 2 is hidden and holds the supplier ID. FillSuppliers writes the three cells in this
    // order, and ApplyTaxClass reads columns 0 and 2 by number.
    StrGridEx1->setColumns({GridColumn(QStringLiteral("対象"), 40).check().centred(), GridColumn(QStringLiteral("仕入先"), 300),
                            GridColumn(QString(), 0).hidden()});
    StrGridEx1->setRowSelect(false);
    auto *foodsLayout = new QVBoxLayout(foods);
    foodsLayout->addLayout(foodsRow);
    foodsLayout->addWidget(StrGridEx1, 1);

    Button1 = new QPushButton(QStringLiteral("実行"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off on both buttons, Enter presses neither, so the bulk change cannot start
    // by a stray key.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(label(this, QStringLiteral("軽減税率適用商品は課税区分を修正する必要があります。")));
    layout->addWidget(label(this, QStringLiteral("簡略化のため、販売商品および仕入商品の主体が軽減税率８％対象となる場合に"
                                                 "一括して修正します。その後個別に見直しをしてください。")));
    layout->addWidget(label(this, QStringLiteral("変更対象にチェックをします。")));
    layout->addWidget(goods);
    layout->addWidget(foods, 1);
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(460, 520)));

    connect(Button1, &QPushButton::clicked, this, &TfmUpdateTax::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come last, as it writes into the grid and needs its columns in place.
    FillSuppliers();
}

void TfmUpdateTax::FillSuppliers()
{
    // The rows are collected first because the grid's height depends on their number. With no
    // database open the list simply stays empty.
    QList<QStringList> rows;
    if (Db *db = m_dm.db()) {
        try {
            DbQuery q(*db, QStringLiteral("SELECT ID, SupplierName FROM Supplier ORDER BY ID"));
            q.exec();
            while (q.next())
                rows.push_back({QStringLiteral("0"), q.text(1), QString::number(q.int64(0))});
        } catch (const std::exception &e) {
            // Rows read before the error are kept and still shown.
            m_dm.reportError(e);
        }
    }
    // One row more for the heading: three suppliers give four rows. An empty list keeps one blank
    // row, which ApplyTaxClass has to skip.
    StrGridEx1->setRowCount(int(qMax<qsizetype>(rows.size(), 1)) + 1);
    for (int r = 0; r < rows.size(); ++r)
        StrGridEx1->setRowTexts(r + 1, rows[r]);
    StrGridEx1->setEnabled(!rows.isEmpty());
}

// Without a tick the dialog stays open for another try. Once the change has been started it closes
// in any case, with reject after an error and accept otherwise.
void TfmUpdateTax::Button1Click()
{
    const bool goods = CheckBox1->isChecked();
    bool suppliers = false;
    // Stops at the first ticked supplier, since only the fact that there is one matters here;
    // ApplyTaxClass collects them all.
    for (int r = 1; r < StrGridEx1->rowCount() && !suppliers; ++r)
        suppliers = StrGridEx1->cellText(r, 0) == u"-1";
    if (!goods && !suppliers) {
        ShowWarning(QStringLiteral("課税区分の変更対象がありません。"));
        return;
    }
    int n = 0;
    try {
        n = ApplyTaxClass(goods, suppliers);
    } catch (const std::exception &e) {
        // Hidden before the message, so the error appears without the dialog behind it; the
        // success path does the same.
        hide();
        m_dm.reportError(e);
        reject();
        return;
    }
    hide();
    // Zero also covers a missing database, for which ApplyTaxClass returns 0 without an error.
    if (n <= 0)
        ShowWarning(QStringLiteral("課税区分の変更はありませんでした。"));
    else
        ShowInformation(QStringLiteral("課税区分の変更が完了しました。(") + QString::number(n) + u')');
    accept();
}

int TfmUpdateTax::ApplyTaxClass(bool goods, bool suppliers)
{
    Db *db = m_dm.db();
    if (!db)
        return 0;
    TaxClassChange change;
    change.goods = goods;
    // Both class names are passed whatever is ticked; the goods flag and the supplier list say
    // what was chosen.
    change.goodsClass = ComboBox1->currentText();
    change.foodsClass = ComboBox2->currentText();
    if (suppliers) {
        for (int r = 1; r < StrGridEx1->rowCount(); ++r) {
            bool ok = false;
            const qint64 id = StrGridEx1->cellText(r, 2).toLongLong(&ok);
            // The blank row of an empty list has no number in its ID cell, so ok is false and it
            // is left out even if ticked.
            if (StrGridEx1->cellText(r, 0) == u"-1" && ok)
                change.suppliers << id;
        }
    }
    // The :: is needed to reach the free function, as the plain name would find this method.
    return ::ApplyTaxClass(*db, change);
}
