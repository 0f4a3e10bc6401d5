#pragma once

#include "common/CsvWriter.h"
#include "common/Periods.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/StringGrid.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QToolBar;
class QVBoxLayout;
class Db;
class Tdm;

// The frame of the read-only report screens (ledgers, totals, rankings, trends, notes, purchase tax,
// segment sales, year comparison): a child window (TChildWindow: closing, first size, status text,
// the print and CSV hook-up) with
//
//   TopPanel    "表示期間" StartDate "～" EndDate, the period actions eRefresh (code 0), eKongetu
//               (101, this month), Action2 (102, last month), Action3 (103, this fiscal year) as
//               one radio group, and at the right the actions eCsv, ePrint, eExit (and any the
//               screen adds with addToolAction);
//   KeyPanel    "項目" ComboBox1 (the key; item 0 is always the by-party key), the party lookup
//               DBLookupComboBox1 with CheckBox1 ("全得意先"/"全仕入先"), and "並順"/"集計項目"
//               ComboBox2 where the screen has a second choice; a screen may add its own controls;
//   body        what the screen puts there (setBody): usually one ReportGridPanel, a result grid
//               with the totals row under it.
//
// How a screen is made (one query, columns and a layout per screen):
//
//   class TfmSalesTotal : public ReportFrame {          // in src/reports/ui
//       Q_OBJECT
//   public:
//       TfmSalesTotal(Services &s, Db &db) : ReportFrame(s.dm, setup()) {
//           Panel = new ReportGridPanel(this);
//           setBody(Panel);
//           Panel->setColumns({...});                   // "#", the key, the measures with masks
//           Panel->setColumnFit({790, 753, 1, {{1, 272}, {2, 80}, ...}});
//           setParties(...);                            // the register's parties, read by the screen
//           showReports = [&s](const QStringList &n) { s.printDlg->ShowReports(n, 0); };
//           s.printDlg->Reports().attach(this, "PrintTotals", ...);   // the report routine
//       }
//       void Query(const DateRange &period) override;   // the screen's query object; fill Panel
//       int recordCount() const override;
//       QStringList reportNames() const override;       // the report name of the current key
//   };
//   registry.addChild("TfmSalesTotal", factory, &ReportFrame::ApplyKeyPreset);
//
// The query itself (period, key, sort or measure, party ID -> typed rows, Currency totals) lives
// in the screen's logic folder (src/reports), its report routine draws those rows through
// ListReport, and the window only fills the grids from them.
//
// Refresh(code) is the one refresh cycle: it does nothing while the program's busy flag is set
// (the open sequence; a choice in this window while another window reads, which is said: see
// RefusedWhileBusy), holds that flag for its own run, disables
// the panels, shows the hourglass and the main gauge, moves the pickers to the preset period
// (GetPresetPeriod with the company's fiscal start month; code 0 keeps them), calls Query with
// the pickers' period and shows the row count; a database error goes to ReportDbError and the
// screen stays usable. A read stopped by the close of its window or of the program (never by the
// close of another window) leaves the grids empty and says so, never showing a result of zeros.
// A period whose start lies after its end is simply empty. The query reads on the data module's
// reading connection (queryDb): on SQLite another connection, whose progress handler lets window
// events run meanwhile, and those events work on the main connection, which is inside no statement
// then; on a server the main connection, whose reads let no events run.
//
// The party filter (partyFilter()) holds the chosen party's ID, never a shared table's row: key 0
// never filters (unless the setup says partyOnEveryKey), "全得意先" ticked never filters, and unticking with no party chosen takes the
// lookup's first party and shows it.
//
// The CSV export (eCsv) writes the body grid's titles and cells as stored (see CsvWriter.h) to a
// file chosen in "エクスポート"; a failure is told and leaves no file.
struct ReportFrameSetup {
    QString caption;                 // the window's caption
    QStringList keys;                // items of ComboBox1; none: no key list
    QString partyLabel;              // "得意先" / "仕入先"; empty: no party lookup
    QString allPartiesCaption;       // "全得意先" / "全仕入先"
    QString secondLabel;             // "並順" / "集計項目"; empty: no ComboBox2
    QStringList secondItems;         // items of ComboBox2
    bool csv = false;                // the totals screens export their grid
    bool refuseEmptyPrint = true;    // "印刷するデータはありません。" for a print without rows
    bool partyOnEveryKey = false;    // the party filter applies to key 0 too (screens without keys)
    bool periodPickers = true;       // false: no period pickers or period actions, only 更新
};

// A party of the lookup list.
struct ReportParty {
    qint64 id = 0;
    QString name;
};

// How a grid's columns follow the window's width: f = (client width - deduct) / span; each scaled
// column gets Round(base x (1 + f)) (half to even); then the stretch column takes what is left so
// that the columns fill the client width exactly. Columns not named keep their width.
struct ColumnFit {
    int deduct = 0;
    int span = 1;
    int stretchColumn = 1;
    std::vector<std::pair<int, int>> scaled; // (column, base width)
};
void FitReportColumns(StringGrid &grid, const ColumnFit &fit);

// A result grid with its one-row totals grid underneath, the same columns in both.
class ReportGridPanel : public QWidget {
    Q_OBJECT
public:
    explicit ReportGridPanel(QWidget *parent = nullptr);

    // The columns of both grids (the totals grid shows no titles).
    void setColumns(const std::vector<GridColumn> &columns);
    // White figures on this colour in the totals row.
    void setTotalsColor(const QColor &color);
    // Rows for `records` result rows (one empty row when there is none), all emptied.
    void sizeRows(int records);
    // Fits the result grid and gives the totals grid the same widths.
    void fitColumns(const ColumnFit &fit);
    // The rule the grids follow from now on, whenever the result grid's visible width changes.
    void setColumnFit(const ColumnFit &fit);
    // The titles of columns 1 to the last and the texts of rows 1 to the last, as the CSV takes them.
    CsvTable csvTable() const;

    StringGrid *Grid;
    StringGrid *Totals;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<ColumnFit> m_fit;
};

class ReportFrame : public TChildWindow {
    Q_OBJECT
public:
    ReportFrame(Tdm &dm, ReportFrameSetup setup, QWidget *parent = nullptr);
    ~ReportFrame() override;

    // The refresh cycle with a period code (0 keeps the pickers, 101 this month, 102 last month,
    // 103 this fiscal year).
    void Refresh(int periodCode);
    // The pickers' period.
    DateRange period() const;
    void setPeriod(const DateRange &range);

    // The lookup's parties (the screen reads them from the register).
    void setParties(const QList<ReportParty> &parties);
    // The ID the queries filter on; 0: no party filter.
    qint64 partyFilter() const;
    int keyIndex() const;

    // Handlers under the names every screen uses.
    void ComboBox1Select();
    void ComboBox2Select();
    void CheckBox1Click();
    void DBLookupComboBox1Click();
    void eRefreshExecute(QAction *sender);
    void ePrintExecute();
    void eCsvExecute();
    void eExitExecute();
    void ShowRecordCount();
    virtual void FitColumns() {}
    // Whether the last refresh was stopped before its figures were read (the window or the program
    // closing meanwhile); the window then shows no figures and says so.
    bool readStopped() const { return m_stopped; }
    // How many times the screen's query has run (each refresh that reached it).
    int queriesRun() const { return m_queries; }
    static constexpr char16_t ReportStoppedText[] = u"集計を中止しました。表示中の数字はありません。「更新」で集計し直してください。";

    // The preset of a main-window action (the Preset of WindowRegistry::addChild): the menu entry's
    // key into ComboBox1, then ComboBox1Select, which refreshes with the pickers' period.
    static void ApplyKeyPreset(QWidget *window, int item);

    // Writes csvTable() to the file (its extension made ".csv"); false after telling the user why.
    bool ExportCsv(const QString &path);

    // What the screen hands in (TChildWindow): showReports, the print dialog's call with its report
    // names; csvFileName, the file the CSV goes to (the save dialog by default; empty: cancelled);
    // today, the program's date.

    QWidget *TopPanel;
    QWidget *KeyPanel;
    QWidget *GridPanel;
    QDateEdit *StartDate;
    QDateEdit *EndDate;
    QToolBar *PeriodBar;
    QToolBar *ActionBar;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QComboBox *DBLookupComboBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QAction *eRefresh;
    QAction *eKongetu;
    QAction *Action2;
    QAction *Action3;
    QAction *eCsv = nullptr;
    QAction *ePrint;
    QAction *eExit;

protected:
    // Runs the screen's query for the period and fills its grids. Exceptions go to ReportDbError.
    // The query reads through queryDb(the screen's database).
    virtual void Query(const DateRange &period) = 0;
    // The connection a query of db reads on: the data module's reading connection for its own
    // database (Tdm::readingConnection), on which Refresh lets window events run (SQLite).
    Db &queryDb(Db &db) const;
    // Rows of the last query (status bar, empty print).
    virtual int recordCount() const = 0;
    // The report names the print action offers now; none: no dialog.
    virtual QStringList reportNames() const { return {}; }
    // What the CSV export writes: the body's ReportGridPanel by default.
    virtual CsvTable csvTable() const;
    Tdm &dm() const { return m_dm; }
    const ReportFrameSetup &setup() const { return m_setup; }

    // Puts the screen's content under the key bar.
    void setBody(QWidget *body);
    // An action of the screen on the right tool bar, before ePrint.
    QAction *addToolAction(const char *name, const QString &caption, const QString &glyph);
    QHBoxLayout *keyLayout() const { return m_keyLayout; }
    // The panels a refresh disables (TopPanel, KeyPanel and GridPanel unless a screen says less).
    QList<QWidget *> busyPanels;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Back as the active child: the row count and the reference mark.
    void windowActivated() override;
    // A read stopped: the grids emptied (no totals row of zeros) and the stop said in the window's
    // status text. A screen whose body shows more than grids empties that too.
    virtual void ShowStopped();

private:

    Tdm &m_dm;
    ReportFrameSetup m_setup;
    QActionGroup *m_periodGroup;
    QHBoxLayout *m_keyLayout;
    QVBoxLayout *m_bodyLayout;
    bool m_stopped = false;
    bool m_refreshing = false;
    int m_queries = 0;
};
