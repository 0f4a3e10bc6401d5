#pragma once

#include "purchasing/PaymentStatements.h"

#include <QList>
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

// "支払予定表": the payment statements still to pay (and with "支払済み含む" the paid ones of the
// display period), by payment date and supplier, for all suppliers or one; read only. The zoom
// opens a statement in the statements window; the print is "普通紙Ａ４（支払予定表）".
class TfmSireRecoSche : public QWidget {
    Q_OBJECT
public:
    TfmSireRecoSche(Services &services, Db &db, QWidget *parent = nullptr);
    ~TfmSireRecoSche() override;

    void RefreshSchedule();
    void UpdateNavActions();
    void FitColumns();
    bool PrintPaymentSchedule(TPrevX &canvas, const PrintSettings &settings);

    void eZoomExecute();
    void ePrintExecute();

    const QList<ScheduleRow> &rows() const { return m_rows; }
    int currentRow() const;
    qint64 supplierFilter() const;

    QToolBar *ToolBar1;
    QComboBox *DBLookupComboBox1;
    QCheckBox *CheckBox1; // 全仕入先
    QCheckBox *CheckBox2; // 支払済み含む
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
    void closeEvent(QCloseEvent *event) override;

private:
    void fillSuppliers();
    void showRows();
    void moveTo(int tag);
    void FormActivate();

    Services &m_services;
    Db &m_db;
    QList<ScheduleRow> m_rows;
};
