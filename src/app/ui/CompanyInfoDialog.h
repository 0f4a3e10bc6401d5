#pragma once

#include "data/CompanyInfo.h"

#include <QDialog>

#include <vector>

class Db;
class GradientButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class SpinEdit;
class StringGrid;

// "基本情報": the company row (FoundInfo) with the store and company details, the fiscal start
// month, the cost-sheet decimals, the default terms of new customers and suppliers, the printed
// messages, the nutrient labels, the tax-rate change date and registration number, the slip-number
// format, stock keeping and the weather place. Nothing reaches the database before "OK", which
// saves every field in one transaction; a failed save leaves the dialog open with the input as it
// was. A user who may not write sees the row read-only.
class TfmInfoCom : public QDialog {
    Q_OBJECT
public:
    explicit TfmInfoCom(Db &db, QWidget *parent = nullptr);

    // Reads the row and the payment methods into the controls (done when the dialog is shown).
    void FormShow();
    // The row as the controls show it (the columns the dialog does not edit as they were read).
    FoundInfoRow shownRow() const;
    // "OK": checks the closing and payment days, then saves; true when the row was written.
    bool SaveFoundInfo();
    // The postal-code box got / lost the focus: a changed code fills the address from the dictionary.
    void DBEdit41Enter();
    void DBEdit41Exit();
    bool isModifiable() const { return m_canModify; }

    QLineEdit *Edit1;  // StoreNo
    QLineEdit *Edit2;  // StoreName
    QTabWidget *PageControl1;
    // 会社情報
    QLineEdit *Companny;
    QLineEdit *Person;
    QLineEdit *DBEdit41;  // ZipCode
    QLineEdit *Address0;
    QLineEdit *Address1;
    QLineEdit *Address2;
    QLineEdit *Tel;
    QLineEdit *Fax;
    QComboBox *ComboBox8;  // StartMonth
    SpinEdit *GenkaBeam1;
    SpinEdit *GenkaBeam2;
    QComboBox *Beam1End;
    // 取引形態: sales side
    QComboBox *ComboBox1;  // Purcform_H
    QLineEdit *Bundleday_H;
    QComboBox *ComboBox7;  // Paymoon_H
    QLineEdit *Payday_H;
    QComboBox *Howtopay_H;
    QLineEdit *HowtoCode_H;
    QLineEdit *Bunrui1;
    GradientButton *plButton33;
    QComboBox *ComboBox2;  // Taxjob_H
    QComboBox *ComboBox3;  // TaxFrac_H
    // 取引形態: purchase side
    QComboBox *ComboBox4;  // Purcform_S
    QLineEdit *Bundleday_S;
    QComboBox *Fix_2Date;  // Paymoon_S
    QLineEdit *Payday_S;
    QComboBox *Howtopay_S;
    QLineEdit *HowtoCode_S;
    QLineEdit *Bunrui2;
    GradientButton *plButton34;
    QComboBox *ComboBox5;  // Taxjob_S
    QComboBox *ComboBox6;  // TaxFrac_S
    // 販売メモ, 仕入メモ
    QComboBox *SeikyuM1;
    QComboBox *SeikyuM2;
    QLineEdit *SeikyuF1;
    QLineEdit *SeikyuF2;
    QComboBox *NouhinM1;
    QComboBox *NouhinM2;
    QComboBox *HachuM1;
    QLineEdit *HachuM2;
    QCheckBox *HachuKin;
    // 栄養成分
    StringGrid *StrGridEx1;
    QCheckBox *Flg2;
    // 消費税
    QDateEdit *TaxDateTimePicker;
    QLineEdit *DBEdit1;  // RegNumber
    QComboBox *ReduTaxNote;
    QComboBox *ComboBox9;  // FreeInt
    // その他
    QLineEdit *FukaFormat;
    QCheckBox *StoreCodeFlg;
    QCheckBox *AreaCodeFlg;
    QCheckBox *StockFlg;
    QComboBox *ComboBox10;  // prefcode
    QComboBox *ComboBox11;  // citycode
    QCheckBox *Flg1;

    QPushButton *Btn_Post;
    QPushButton *CancelButton;
    QPushButton *Button3;  // ヘルプ

Q_SIGNALS:
    // "…": the window that owns the payment-method register opens it; the methods are read again
    // afterwards.
    void payMethodRegisterRequested();
    // "ヘルプ" with the dialog's help context.
    void helpRequested(int context);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *companyPage();
    QWidget *termsPage();
    QWidget *salesMemoPage();
    QWidget *purchaseMemoPage();
    QWidget *nutrientPage();
    QWidget *taxPage();
    QWidget *otherPage();
    void fillPayMethods(QComboBox *combo);
    void showPayMethod(QComboBox *combo, QLineEdit *code, QLineEdit *word, int howtoNo);
    int payMethodOf(const QComboBox *combo, const QLineEdit *code) const;
    void shadeTerms(int dealKind, QLineEdit *closingDay, QComboBox *month, QLineEdit *day, QComboBox *method);
    void ComboBox10Select(int index);
    void StrGridEx1ListBoxClick(int row, int col, int index);
    void reloadPayMethods();
    void applyModifiable();
    void Btn_PostClick();
    // The closing and payment days of both sides are 1 to 31 or empty; a box that holds another
    // number gets a message naming it and the focus.
    bool checkTermDays();

    Db &m_db;
    QWidget *m_termsPage = nullptr;
    FoundInfoRow m_row;
    std::vector<PayMethod> m_methods;
    bool m_canModify = false;
    bool m_loaded = false;
    bool m_loading = false;
    QString m_zipOnEntry;
};
