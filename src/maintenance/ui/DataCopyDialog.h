#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class StringGrid;
struct Services;

// The register copy dialog "台帳データの一括複写": the registers to copy (all ticked at the start), the
// target (another folder, or another database of the server), 実行 and 閉じる. 実行 is enabled only
// for a target that exists and is not the current database.
class TfmDataCopy : public QDialog {
    Q_OBJECT
public:
    TfmDataCopy(Services &services, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;                         // "出力先ＤＢ（ローカル）" / "（リモート）"
    QComboBox *AvailableDatabasesComboBox = nullptr;  // the target
    QPushButton *SpeedButton1 = nullptr;              // 参照
    QLabel *Label2 = nullptr;                         // "現在の接続先（ローカル）" / "（リモート）"
    QLineEdit *Edit2 = nullptr;                       // the current database, or "未接続"
    StringGrid *CopyTableGrid = nullptr;              // check, テーブル名, Table
    QPushButton *Button2 = nullptr;                   // 全選択 / 全解除
    QPushButton *ExeButton = nullptr;                 // 実行
    QPushButton *Button4 = nullptr;                   // 閉じる
    QPushButton *Btn_Help = nullptr;                  // ヘルプ

    void FormShow();
    void FillTargetList();
    void Button2Click();
    void SpeedButton1Click();
    void AvailableDatabasesComboBoxChange();
    void Edit1Change();
    void ExeButtonClick();
    void Btn_HelpClick();

    // How a run ended: copied, failed (after its error was shown), or not started (a refused
    // target or a question answered No; the dialog stays open).
    enum class CopyResult { Copied, Failed, NotStarted };
    // Copies the ticked registers into the target and clears the copy.
    CopyResult CopyTables(const QString &target);
    // The tables ticked in the grid, in its order.
    QStringList CheckedTables() const;

private:
    bool sessionReady() const;
    bool remote() const;
    void setExecutable(bool on);

    Services &m_services;
};
