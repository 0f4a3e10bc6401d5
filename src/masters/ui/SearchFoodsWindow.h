#pragma once

#include "masters/EditSession.h"
#include "masters/Food.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// "材料絞込": the food search of the food register. Its fields start empty; "絞込" hands the filter
// of the fields filled back, "解除" asks for the whole list again, "キャンセル" changes nothing and
// "項目クリア" empties the fields and stays open.
class TfmSearchFoods : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Cancelled, Applied, Removed };

    // The choices of the three drop-downs: the food classes 1 and 2 and the storage places.
    TfmSearchFoods(const std::vector<CodeChoice> &classes1, const std::vector<CodeChoice> &classes2,
                   const std::vector<CodeChoice> &storages, QWidget *parent = nullptr);

    Outcome outcome() const { return m_outcome; }
    // The filter of the fields as they are.
    FoodFilter filter() const;

    // 絞込, 解除, 項目クリア.
    void SetFilterBtnClick();
    void Button4Click();
    void Button3Click();

    QLineEdit *FoodsNo;
    QLineEdit *FoodsName;
    QComboBox *ClsLCode;
    QComboBox *ClsMCode;
    QComboBox *StorageCode;
    QPushButton *Button3;      // 項目クリア
    QPushButton *CancelButton; // キャンセル
    QPushButton *SetFilterBtn; // 絞込
    QPushButton *Button4;      // 解除

private:
    Outcome m_outcome = Outcome::Cancelled;
};
