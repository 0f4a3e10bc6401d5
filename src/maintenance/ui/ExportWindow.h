#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
struct Services;

// "エクスポート": one register or one kind of slip to a comma-separated file (maintenance/CsvExport.h).
class TfmExport : public QDialog {
    Q_OBJECT
public:
    explicit TfmExport(Services &services, QWidget *parent = nullptr);

    QComboBox *SliptypeComboBox = nullptr; // "台帳・伝票"
    QDateEdit *StartDate = nullptr;        // "出力期間"
    QDateEdit *EndDate = nullptr;
    QCheckBox *UseHeadersCheckBox = nullptr; // "見出し項目を出力する"
    QLineEdit *FileNameEdit = nullptr;       // "出力ファイル名"
    QToolButton *SpeedButton1 = nullptr;     // the save dialog
    QPushButton *Button2 = nullptr;          // "出力項目"
    QPushButton *Button3 = nullptr;          // "実行"
    QPushButton *Button4 = nullptr;          // "閉じる"

    const QStringList &selectedFields() const { return m_selected; }
    const QStringList &availableFields() const { return m_available; }

    void SliptypeComboBoxSelect();
    void SpeedButton1Click();
    void Button2Click();
    void Button3Click();
    void LoadFieldNames();

    // Tests answer the file dialog and run the field picker here; the program shows them.
    std::function<QString(const QString &proposed)> saveFileDialog;
    std::function<void(class TfmImpExpFldsDlg &picker)> runFieldPicker;

private:
    Services &m_services;
    QString m_kind;
    QStringList m_selected;
    QStringList m_available;
};
