#pragma once

#include <QDialog>

#include <exception>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class Tdm;
struct RepairTarget;

// The dialog "データべースの修復／最適化": verifies the 43 tables and repairs the damaged ones, and/or
// optimises them, listing one result word per table and a verdict per task. It closes the shared
// database for the work and opens it again after each run; it also serves a database file that
// does not connect.
class TfmdbRepair : public QDialog {
    Q_OBJECT
public:
    TfmdbRepair(Tdm &dm, QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *TableNameLabel = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QLabel *Chk_TableNum = nullptr;
    QLabel *VerifyTableNum = nullptr;
    QLabel *RepairTableNum = nullptr;
    QLabel *UnderUse = nullptr;
    QLabel *Panel3 = nullptr;
    QLabel *Chk_OptiTableNum = nullptr;
    QLabel *UnderUse2 = nullptr;
    QLabel *Panel5 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Btn_Help = nullptr;
    QPushButton *Button3 = nullptr;

    // The main window's open sequence, run after each 実行; without it the data module connects.
    std::function<bool()> reopenDatabase;
    std::function<void(int context)> openHelp;
    // How long a step waits for another seat's lock before the table counts as in use.
    int waitMs = 1000;

    void FormCreate();
    void Button1Click();
    void Button3Click();
    void Btn_HelpClick();
    void VerifyAndRepairTables(const RepairTarget &target);
    void OptimizeTables(const RepairTarget &target);

protected:
    void reject() override; // neither Escape nor the close box ends the dialog while the work runs

private:
    bool targetOf(RepairTarget &target);
    void addRows(const QString &header, const QList<struct RepairRow> &rows);
    void showTable(int position, int count, const QString &description);
    // Shows the progress line and the wait cursor, and gives the events that feed them.
    struct RepairEvents beginWork();
    // Warns of missing rights and reports the run's error, if any.
    void reportTrouble(bool noRights, const std::exception_ptr &error);
    // Hides the progress line again.
    void endWork();

    Tdm &m_dm;
    bool m_running = false;
};
