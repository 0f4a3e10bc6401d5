#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

class QDateEdit;
class QPushButton;
class StringGrid;

// "仕入先選択": the suppliers to post the order quantities for, all ticked when shown, and the order
// date of the slips.
class TfmSuppselect : public QDialog {
    Q_OBJECT
public:
    struct SupplierEntry {
        qint64 ID = 0;
        QString SupplierName;
    };
    TfmSuppselect(const QList<SupplierEntry> &suppliers, const QDate &orderDate, QWidget *parent = nullptr);

    // The ticked suppliers, top to bottom.
    QList<qint64> tickedSuppliers() const;
    QDate orderDate() const;

    void Button3Click(); // "全解除" / "全選択"

    StringGrid *StrGridEx1;
    QDateEdit *HachuDate;
    QPushButton *Button1; // 実行
    QPushButton *Button2; // キャンセル
    QPushButton *Button3; // 全解除 / 全選択
};
