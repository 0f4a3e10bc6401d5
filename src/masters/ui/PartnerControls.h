#pragma once

#include "data/CompanyInfo.h"
#include "masters/EditSession.h"
#include "widgets/TextRules.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Db;
class MoneyEdit;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// What the customer and the supplier detail pages name, list and read differently.
struct PartnerPageSide {
    QString table;          // "Customer": the table whose column sizes the boxes take
    QColor captionColor;    // the captions' colour (and the list's title band)
    QStringList honorifics; // the items of Title: "様", "殿", "御中"
    QString termsTitle;     // "販売条件"
    QStringList dealKinds;  // the items of Fix_0
    QStringList months;     // the items of Fix_2 and Fix22
    QString dueCaption;     // "回収予定日"
    QString methodCaption;  // "回収方法"
    QStringList taxModes;   // the items of Taxjob
    QStringList roundings;  // the items of TaxFrac
    std::function<std::vector<CodeChoice>(Db &)> readClasses; // the items of ClsCode
    std::function<std::vector<PayMethod>(Db &)> readMethods;  // the usual methods offered in Fix_4
};

// The controls of the detail page that both registers have, under their columns' names: the free
// class, the address block, the terms of condition 1 and 2 with the usual method, the tax mode and
// rounding, the opening balance, and the remark.
class PartnerControls {
public:
    // 自由分類
    QComboBox *ClsCode = nullptr;
    // 住所
    QLineEdit *Companny = nullptr;
    QLineEdit *Person = nullptr;
    QComboBox *Title = nullptr;
    QLineEdit *ZipCode = nullptr;
    QLineEdit *Address0 = nullptr;
    QLineEdit *Address1 = nullptr;
    QLineEdit *Address2 = nullptr;
    QLineEdit *Tel = nullptr;
    QLineEdit *Fax = nullptr;
    QLineEdit *eMail = nullptr;
    // 販売条件 / 支払条件
    QComboBox *Fix_0 = nullptr;
    QTabWidget *TermTabs = nullptr; // 条件１, 条件２
    QLineEdit *Fix_1 = nullptr;
    QComboBox *Fix_2 = nullptr;
    QLineEdit *Fix_3 = nullptr;
    QCheckBox *Fix2Uses = nullptr;
    QLineEdit *Fix21 = nullptr;
    QComboBox *Fix22 = nullptr;
    QLineEdit *Fix23 = nullptr;
    QComboBox *Fix_4 = nullptr;
    QLineEdit *HowtoCode = nullptr;
    QLineEdit *HowtoBunrui = nullptr;
    QPushButton *HowtoButton = nullptr; // …
    QComboBox *Taxjob = nullptr;
    QComboBox *TaxFrac = nullptr;
    MoneyEdit *FirstClaim = nullptr;
    // メモ
    QLineEdit *Memo = nullptr;

protected:
    explicit PartnerControls(PartnerPageSide side);
    ~PartnerControls();
    PartnerControls(const PartnerControls &) = delete;
    PartnerControls &operator=(const PartnerControls &) = delete;

    // The bytes of a column of the side's table.
    int columnBytes(const char *column) const;
    // A box of at most `chars` characters that also fits its column's bytes.
    QLineEdit *textBox(QWidget *parent, const char *column, int chars, CharFilter filter = {},
                       bool inputMethod = true) const;
    // A caption in the side's colour.
    QLabel *caption(const QString &text, QWidget *parent, int width = 76) const;

    // Builds the boxes on the page's grid, below the side's own box at row 0 of the left column:
    // 自由分類 (row 1), 住所 (rows 2 and 3), the terms (rows 0 to 2 of the right column) and メモ (row
    // 3 of the right column).
    void buildPartnerBoxes(QWidget *page, QGridLayout *grid);

    // Reads the classes into ClsCode and the usual methods into Fix_4; a failure is reported and
    // leaves the list as it was.
    void fillPartnerClasses(Db &db);
    void fillUsualMethods(Db &db);
    // The code and class word of the usual method `no` beside its box.
    void showUsualMethodWord(int no);

    const PartnerPageSide &partnerSide() const { return m_side; }

private:
    PartnerPageSide m_side;
    std::vector<PayMethod> m_methods;
};
