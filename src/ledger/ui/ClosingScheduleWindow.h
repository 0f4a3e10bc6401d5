#pragma once

#include "ledger/ClosingSchedule.h"
#include "widgets/ui/ChildWindow.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class Db;
class QAction;
class QCheckBox;
class QComboBox;
class QTableWidget;
class QToolBar;
class TPrevX;
struct PrintSettings;
struct Services;

// What the collection and the payment schedule windows name differently.
struct ScheduleWindowTexts {
    QString windowClass;    // "TfmSaleRecoSche": the owner of the report routine
    QString objectName;     // "fmSaleRecoSche"
    QString caption;        // "回収予定表"
    QString routine;        // "PrintSchedule"
    QString partnerCaption; // "　得意先"
    QString allPartners;    // "全得意先"
    QString withDone;       // "回収済み含む"
    QStringList titles;     // the nine grid columns, the mark column last
    QColor titleColor;      // the titles' fill
    QColor claimColor;      // the fill of the amount to collect (pay)
    QString closingsWindow; // "TfmSaleClaimWri": where the zoom opens a closing
    ScheduleLayout layout;  // the report
};

// The window over the closings still to collect (pay), and with the second box the done ones of
// the display period, by due date, for all partners or one; read only. The zoom opens the closing
// in the side's issued-closings window on all partners; the print is the side's schedule report.
class ClosingScheduleWindow : public TChildWindow {
    Q_OBJECT
public:
    ClosingScheduleWindow(Services &services, Db &db, const ClosingRunSide &side, ScheduleWindowTexts texts,
                          QWidget *parent = nullptr);
    ~ClosingScheduleWindow() override;

    void RefreshSchedule();
    void UpdateNavActions();
    void FitColumns();
    bool PrintSchedule(TPrevX &canvas, const PrintSettings &settings);

    void eZoomExecute();
    void ePrintExecute();

    const QList<ScheduleRow> &rows() const { return m_rows; }
    int currentRow() const;
    qint64 partnerFilter() const;

    QToolBar *ToolBar1;
    QComboBox *DBLookupComboBox1;
    QCheckBox *CheckBox1; // all partners
    QCheckBox *CheckBox2; // done ones too
    QTableWidget *DBGridEx1;
    QAction *eFirst;
    QAction *ePrior;
    QAction *eNext;
    QAction *eLast;
    QAction *eOption;
    QAction *eZoom;
    QAction *ePrint;
    QAction *eExit;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Back as the active child: the moves and the reference mark.
    void windowActivated() override;

private:
    void fillPartners();
    void showRows();
    void moveTo(int tag);

    Services &m_services;
    Db &m_db;
    const ClosingRunSide &m_side;
    ScheduleWindowTexts m_texts;
    QList<ScheduleRow> m_rows;
};
