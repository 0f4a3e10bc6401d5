#pragma once

#include <QDialog>

class IniFile;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class RadioGroup;
class SpinEdit;
struct TSessionSettings;

// "環境オプション": the user's preferences in the settings file and the server part of the current
// connection settings. Pages by index: 0 "バックアップ", 1 "台帳", 2 "原価台帳", 3 "伝票",
// 4 "資料・分析", 5 "DB設定" (shown only while remote sessions are allowed). A caller picks the page
// (PageControl1->setCurrentIndex) and runs it modally; Accepted means the settings were written.
// Every showing reloads the controls from the settings file and the connection settings.
class TfmEnvOption : public QDialog {
    Q_OBJECT
public:
    TfmEnvOption(IniFile &ini, TSessionSettings &session, QWidget *parent = nullptr);

    // The copy of [Option] UserRemotePoss the main window read at start-up.
    void setRemoteSessionAllowed(bool allowed);
    bool remoteSessionAllowed() const { return m_remoteAllowed; }

    // Loads every control (done on every showing).
    void FormShow();
    // "OK": checks the connection values when the DB page is shown, then stores everything. False
    // (with the warning shown, nothing stored) when a check fails.
    bool Button5Click();
    void SpeedButton1Click();
    void CheckBox2Click();

    void accept() override;

    QTabWidget *PageControl1;
    // Page 0
    RadioGroup *BackupType;
    SpinEdit *MaxBackupCount;
    QLineEdit *BackupDirectory;
    QPushButton *SpeedButton1;
    // Page 1
    QCheckBox *TaxFlg;
    QCheckBox *CheckBox2;  // CodeCheck
    QCheckBox *SuppCheck;
    RadioGroup *CodeNo;
    RadioGroup *SelectSort;
    // Page 2
    QCheckBox *CostTax;
    QCheckBox *PhotoGraph;
    QCheckBox *ContPrint;
    QCheckBox *Mori2;
    QCheckBox *ElementPrint;
    QCheckBox *PriceRatePrint;
    RadioGroup *Bikou;
    QLineEdit *PieceRate;
    QLineEdit *ItemName1;
    QLineEdit *ItemName2;
    QLineEdit *ItemName3;
    QLineEdit *ItemName4;
    // Page 3
    QCheckBox *Details;
    QCheckBox *Okonomi;
    RadioGroup *NewOp;
    RadioGroup *OBetween;
    RadioGroup *CaseUnit;
    RadioGroup *CellMovement;
    // Page 4
    SpinEdit *Between;
    QCheckBox *Chart;
    // Page 5
    QWidget *TabSheet4;
    QRadioButton *Pessimistic;
    QRadioButton *Optimistic;
    QLineEdit *RemoteAddress;
    QLineEdit *RemotePort;
    QLineEdit *RemoteHost;
    QLineEdit *RemoteService;
    QLineEdit *RemoteTimeout;
    QCheckBox *RemotePing;
    QLineEdit *RemotePingInterval;
    QCheckBox *RemoteEncryption;

    QPushButton *Button5;
    QPushButton *CancelButton;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *backupPage();
    QWidget *registerPage();
    QWidget *costPage();
    QWidget *slipPage();
    QWidget *analysisPage();
    QWidget *databasePage();

    IniFile &m_ini;
    TSessionSettings &m_session;
    bool m_remoteAllowed = false;
};

