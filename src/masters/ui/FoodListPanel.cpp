/*
 * Lets the user narrow a list of foods by class and pick one of them. Choosing or dropping a class
 * changes only the box and its button here and sends filterChanged; the list is read when the
 * owner calls open, which joins the owner's filter to the chosen class. open keeps what it last
 * read in m_key, so a repeated call reads nothing until the filter, the class or invalidate
 * changes that key.
 */
#include "masters/ui/FoodListPanel.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "widgets/ui/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FoodListPanel::FoodListPanel(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *classRow = new QHBoxLayout;
    DB_Bunrui = new QComboBox(this);
    DB_Bunrui->setObjectName(QStringLiteral("DB_Bunrui"));
    DB_Bunrui->setMaxVisibleItems(30);
    // The blank first entry stands for no class; classCode goes by its index 0, so its data "-1"
    // never reaches the query.
    DB_Bunrui->addItem(QString(), QStringLiteral("-1"));
    BunruiButton = new QPushButton(QStringLiteral("分類"), this);
    BunruiButton->setObjectName(QStringLiteral("BunruiButton"));
    classRow->addWidget(DB_Bunrui, 1);
    classRow->addWidget(BunruiButton);
    v->addLayout(classRow);
    DB_Shouhin = new DataGrid(this);
    DB_Shouhin->setObjectName(QStringLiteral("DB_Shouhin"));
    DB_Shouhin->setToolTip(QStringLiteral("ダブルクリックで明細に入力"));
    v->addWidget(DB_Shouhin, 1);

    connect(DB_Bunrui, &QComboBox::activated, this, [this] {
        showClassState();
        emit filterChanged();
    });
    connect(BunruiButton, &QPushButton::clicked, this, [this] {
        DB_Bunrui->setCurrentIndex(0);
        showClassState();
        emit filterChanged();
    });
    connect(DB_Shouhin, &QAbstractItemView::doubleClicked, this, [this] {
        if (const int id = currentFoodID(); id > 0)
            emit foodActivated(id);
    });
}

void FoodListPanel::fillClasses(Db &db)
{
    // More than the blank entry means the box was filled before; while ClsFoods1 has no rows, each
    // call reads it again.
    if (DB_Bunrui->count() > 1)
        return;
    DbQuery c(db, QStringLiteral("SELECT Code, ClsName FROM ClsFoods1 ORDER BY Code COLLATE ja"));
    c.exec();
    while (c.next())
        DB_Bunrui->addItem(c.text(0) + u' ' + c.text(1), c.text(0));
}

QString FoodListPanel::classCode() const
{
    return DB_Bunrui->currentIndex() > 0 ? DB_Bunrui->currentData().toString() : QString();
}

void FoodListPanel::setClassCode(const QString &code)
{
    const int index = code.isEmpty() ? -1 : DB_Bunrui->findData(code);
    DB_Bunrui->setCurrentIndex(index < 0 ? 0 : index);
    showClassState();
}

void FoodListPanel::showClassState()
{
    BunruiButton->setText(DB_Bunrui->currentIndex() > 0 ? QStringLiteral("解除") : QStringLiteral("分類"));
}

bool FoodListPanel::open(Db &db, const FoodListFilter &filter, bool force)
{
    const QString cls = classCode();
    // Supplier 12, sort 1, codeno 0 and class 03 give "12|1|0|03"; a cleared key matches no key
    // built here.
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(filter.supplierID).arg(filter.selectSort).arg(filter.codeno).arg(cls);
    if (!force && key == m_key)
        return false;
    m_key = key;
    QString sql = QStringLiteral("SELECT ID, FoodsNo, FoodsName, Number, Unit, SiireUnit, Taxation FROM FoodsPri "
                                 "WHERE COALESCE(FreeBol, 0) = 0");
    QVariantList params;
    if (filter.supplierID > 0) {
        sql += QStringLiteral(" AND SupplierID = ?");
        params << DbValue::param(filter.supplierID);
    }
    if (!cls.isEmpty()) {
        sql += QStringLiteral(" AND ClsLCode = ?");
        params << DbValue::param(cls);
    }
    // Sort 0 goes by name whatever codeno is; otherwise codeno decides between code and ID. The
    // trailing ID fixes the order of equal names or codes.
    sql += filter.selectSort == 0 ? QStringLiteral(" ORDER BY FoodsName COLLATE ja, ID")
           : filter.codeno != 0   ? QStringLiteral(" ORDER BY FoodsNo COLLATE ja, ID")
                                  : QStringLiteral(" ORDER BY ID");
    const bool byCode = filter.codeno != 0;
    DB_Shouhin->setColumns({DataColumn(byCode ? QStringLiteral("FoodsNo") : QStringLiteral("ID"),
                                       byCode ? QStringLiteral("CODE") : QStringLiteral("ID"), 60,
                                       byCode ? FieldKind::Text : FieldKind::Integer),
                            DataColumn(QStringLiteral("FoodsName"), QStringLiteral("材料名"), 160)});
    try {
        DbQuery q(db, sql);
        // params was filled in the order the question marks were added to the SQL, so the position
        // is the bind index.
        for (int i = 0; i < params.size(); ++i)
            q.sqlQuery().bindValue(i, params[i]);
        DB_Shouhin->open(q);
    } catch (const std::exception &e) {
        // The key was set before the read; clearing it lets the next open try the same filter
        // again.
        m_key.clear();
        ReportDbError(e);
    }
    return true;
}

int FoodListPanel::currentFoodID() const
{
    if (DB_Shouhin->currentRecord() < 0)
        return 0;
    // Taken from the query's ID field, also when the first column shows FoodsNo.
    return DB_Shouhin->currentValue(QStringLiteral("ID")).toInt();
}
