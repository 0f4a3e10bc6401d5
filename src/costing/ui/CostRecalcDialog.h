#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class HeaderPanel;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class Tdm;
class TfmProgBarDlg;

// The cost-ledger update dialog "原価台帳更新": the three steps to run, the price basis of step 2,
// 実行, the log of the last run (ログ) and 閉じる. The dialog stays open after a run.
class TfmCostRecalc : public QDialog {
    Q_OBJECT
public:
    TfmCostRecalc(Tdm &dm, TfmProgBarDlg *progress, QWidget *parent = nullptr);

    HeaderPanel *Dispanel1 = nullptr; // "更新内容"
    QLabel *Label1 = nullptr;         // what the update does
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QRadioButton *RadioButton1 = nullptr; // 標準単価
    QRadioButton *RadioButton2 = nullptr; // 最終仕入単価
    QCheckBox *CheckBox3 = nullptr;
    QPushButton *Button3 = nullptr;   // ログ
    QPushButton *ExeButton = nullptr; // 実行
    QPushButton *CancelBtn = nullptr; // 閉じる

    // The clock of the run (the date of tax rates, the log's time, the sheets' stamps) and the
    // folder of the log file; the program's clock and the user's documents unless a test sets them.
    std::function<QDateTime()> clock;
    QString logFolder;

    void FormCreate();
    // 実行 is enabled while at least one step is ticked.
    void UpdateExeButton();
    void ExeButtonClick();
    // Runs the update as the boxes say; true when it was committed.
    bool UpdateCostLedger();
    void Button3Click();

private:
    Tdm &m_dm;
    TfmProgBarDlg *m_progress;
};
