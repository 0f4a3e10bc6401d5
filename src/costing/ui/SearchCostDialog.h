#pragma once

#include "costing/CostSearch.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class Tdm;
class TfmGenka;

// "商品絞込・並べ替え": narrows and sorts the sheet list of the cost-sheet window. It opens with every
// condition cleared; "絞込/ソート" runs the search on the window and closes, "解除" lists every sheet
// again, "項目クリア" clears the conditions, "キャンセル" leaves the list as it was. A date counts only
// while its box is ticked; number boxes take numbers only.
class TfmSearchCost : public QDialog {
    Q_OBJECT
public:
    TfmSearchCost(TfmGenka &window, Tdm &dm, QWidget *parent = nullptr);

    // The conditions as the controls show them.
    CostSearchFilter filter() const;

    void Button1Click(); // 絞込/ソート
    void Button3Click(); // 項目クリア
    void Button4Click(); // 解除
    void ComboBox1Change();

    QLabel *Label3;
    QLineEdit *Edit6;
    QLineEdit *Edit1;
    QComboBox *DBLookupComboBox1;
    QComboBox *DBLookupComboBox2;
    QCheckBox *DateCheck1;
    QDateEdit *DateTimePicker1;
    QCheckBox *DateCheck2;
    QDateEdit *DateTimePicker2;
    QLineEdit *Edit2;
    QComboBox *ComboBox1;
    QLineEdit *Edit3;
    QComboBox *ComboBox2;
    QPushButton *Button1;
    QPushButton *Button4;
    QPushButton *Button3;
    QPushButton *Button2;

private:
    TfmGenka &m_window;
    Tdm &m_dm;
    int m_codeno = 0;
};
