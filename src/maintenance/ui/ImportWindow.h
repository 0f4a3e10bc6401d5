#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class StringGrid;
struct Services;

// "外部データのインポート": a register from a comma-separated file, or the postal-code dictionary from
// the national list (maintenance/CsvImport.h), with the report of the lines not taken.
class TfmImport : public QDialog {
    Q_OBJECT
public:
    explicit TfmImport(Services &services, QWidget *parent = nullptr);
    ~TfmImport() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "台帳データ"
    QWidget *TabSheet3 = nullptr; // "レポート"
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SelectFileName = nullptr; // "開く..."
    QCheckBox *CheckBox1 = nullptr;        // "先頭のレコードは見出しとする"
    QCheckBox *CheckBox2 = nullptr;        // "レポート出力"
    QWidget *GridArea = nullptr;
    StringGrid *MOStringGrid1 = nullptr;   // "変換先項目"
    StringGrid *MOStringGrid2 = nullptr;   // "変換元項目"
    QAction *N1 = nullptr;                 // "空行挿入"
    QPushButton *Btn_Import = nullptr;     // "インポート開始"
    QPlainTextEdit *Memo1 = nullptr;
    QAction *ePrint = nullptr;
    QAction *eHelp = nullptr;
    QAction *eExit = nullptr;
    QStatusBar *StatusBar1 = nullptr;

    void ComboBox2Select();
    void SelectFileNameClick();
    void PreviewFile(const QString &fileName);
    void Btn_ImportClick();
    void N1Click();
    void PageControl1Change();
    void ePrintExecute();
    bool CheckRequiredColumns(QString &fieldName) const;
    bool PrintReport(class TPrevX &canvas, const struct PrintSettings &settings) const;

    // Tests answer the open dialog here; the program shows it.
    std::function<QString()> openFileDialog;

private:
    int target() const;
    QList<int> mapping() const;
    Services &m_services;
    QStringList m_report;
    QString m_reportTarget;
};
