/*
 * Lets the user tick suppliers and set an order date, then hands both back through tickedSuppliers
 * and orderDate. The grid itself holds the state: a check box, the name and the supplier ID as
 * text, from which the answers are read. The dialog only accepts or rejects; the caller must look
 * at the result code before using the answers.
 */
#include "analysis/ui/SuppselectDialog.h"

#include "widgets/ui/DateBox.h"
#include "widgets/ui/StringGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfmSuppselect::TfmSuppselect(const QList<SupplierEntry> &suppliers, const QDate &orderDate, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSuppselect"));
    setWindowTitle(QStringLiteral("仕入先選択"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("発注日"), this));
    HachuDate = new DateBox(this);
    HachuDate->setObjectName(QStringLiteral("HachuDate"));
    HachuDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd (ddd)"));
    HachuDate->setCalendarPopup(true);
    HachuDate->setDate(orderDate);
    top->addWidget(HachuDate);
    top->addStretch(1);
    layout->addLayout(top);

    StrGridEx1 = new StringGrid(this);
    StrGridEx1->setObjectName(QStringLiteral("StrGridEx1"));
    StrGridEx1->setRowNumbers(false);
    StrGridEx1->setFixedCols(0);
    // The third column carries the ID with each row, so no separate list has to be kept in step
    // with the grid.
    StrGridEx1->setColumns({GridColumn(QStringLiteral("転記"), 40).check(),
                            GridColumn(QStringLiteral("仕入先"), 200).unselectable(),
                            GridColumn(QString(), -1)});
    // Row 0 is the header. An empty list still gets one blank row, which has no ID and is passed
    // over below.
    StrGridEx1->setRowCount(std::max<int>(2, int(suppliers.size()) + 1));
    for (int i = 0; i < suppliers.size(); ++i) {
        StrGridEx1->setCellText(i + 1, 1, suppliers[i].SupplierName);
        StrGridEx1->setCellText(i + 1, 2, QString::number(suppliers[i].ID));
        StrGridEx1->setChecked(i + 1, 0, true);
    }
    StrGridEx1->setMinimumSize(270, 300);
    layout->addWidget(StrGridEx1, 1);

    auto *buttons = new QHBoxLayout;
    Button3 = new QPushButton(QStringLiteral("全解除"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button1 = new QPushButton(QStringLiteral("実行"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter runs the dialog's accept button.
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TfmSuppselect::Button3Click);
}

QList<qint64> TfmSuppselect::tickedSuppliers() const
{
    QList<qint64> ids;
    for (int r = 1; r < StrGridEx1->rowCount(); ++r) {
        // Blank text converts to 0, so the filler row drops out together with any ID that is not
        // positive.
        const qint64 id = StrGridEx1->cellText(r, 2).toLongLong();
        if (id > 0 && StrGridEx1->isChecked(r, 0))
            ids << id;
    }
    return ids;
}

QDate TfmSuppselect::orderDate() const
{
    return HachuDate->date();
}

// The button's caption is the only record of what the next click does: it is read first, then
// swapped. Ticking single rows by hand does not change it.
void TfmSuppselect::Button3Click()
{
    const bool clear = Button3->text() == QStringLiteral("全解除");
    Button3->setText(clear ? QStringLiteral("全選択") : QStringLiteral("全解除"));
    for (int r = 1; r < StrGridEx1->rowCount(); ++r)
        if (!StrGridEx1->cellText(r, 2).isEmpty())
            StrGridEx1->setChecked(r, 0, !clear);
}
