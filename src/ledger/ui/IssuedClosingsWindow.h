#pragma once

#include "ledger/IssuedClosings.h"
#include "widgets/ui/ChildWindow.h"

#include <QDate>
#include <QStringList>

#include <functional>

class DataGrid;
class Db;
class TPrevX;
struct FoundInfoRow;
struct PrintSettings;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QToolBar;
struct Services;

// The partner box of the closing windows: every partner of the side by number, none chosen.
void FillClosingPartners(QComboBox *box, Db &db, const ClosingRunSide &side);
// The partner the box filters by: 0 for all (the "all" box ticked, or none chosen).
qint64 ChosenClosingPartner(const QCheckBox *all, const QComboBox *box);

// What the invoice and the payment-statement windows name differently.
struct IssuedClosingsTexts {
    QString windowClass;        // "TfmSaleClaimWri": the owner of the two report routines
    QString objectName;         // "fmSaleClaimWri"
    QString caption;            // "請求書"
    QString partnerCaption;     // "　得意先"
    QString allPartners;        // "全得意先"
    QStringList listTitles;     // the nine list columns, the mark column last
    QStringList totalTitles;    // the seven totals of the detail
    QString nameTitle;          // "商品名"
    QString numberMask;         // "#,###.###"
    QString undoCaption;        // "請求取り消し"
    QString listReport;         // the report of the list page
    QString detailReport;       // the report of the detail page
    QString listRoutine;        // "PrintInvoiceList": the routine of listReport
    QString detailRoutine;      // "PrintInvoiceStatement": the routine of detailReport
    // The side's two reports: the list of the closings from the list start within the dialog's
    // range, of one partner or (0) of all; the statement of one closing.
    std::function<bool(Db &, TPrevX &, const PrintSettings &, const FoundInfoRow &, const QDate &listStart,
                       qint64 partnerId, const QDate &today)>
        printList;
    std::function<bool(Db &, TPrevX &, const PrintSettings &, const FoundInfoRow &, qint64 closingId)> printDetail;
    int helpContext = 0;
    QString slipWindow;         // the window a slip line zooms to
    QString paymentWindow;      // the window a payment line zooms to
    QStringList closeOnCancel;  // windows closed before closings are cancelled
    QString cancelQuestion;     // "%1 件 ... よろしいですか？" with the number that go
    QString markedWarning;      // a line added when %1 of them are marked
};

// The window over the issued closings of one side: the list of the display period for all
// partners or one, the detail of one closing with its running balance, the marks (collected or
// paid) toggled with a left click on the mark cell and saved or dropped together, the cancelling of
// a closing with every later one of its partner, the zoom to a line's slip and the two reports.
// The storage work is ClosingMarks and CancelClosings (ledger/IssuedClosings.h).
class IssuedClosingsWindow : public TChildWindow {
    Q_OBJECT
public:
    IssuedClosingsWindow(Services &services, Db &db, const ClosingRunSide &side, IssuedClosingsTexts texts,
                         QWidget *parent = nullptr);
    ~IssuedClosingsWindow() override;

    // Reloads the list for the display period of the options, standing on its latest closing.
    void LoadList();
    void ShowDetail();
    void UpdateNavigation();
    void AdjustColumnWidths();
    // May the list be left, reloaded or closed? Pending marks are offered for saving.
    bool ConfirmSavePending();
    bool LockMarks();
    bool ToggleMark();
    bool SaveMarks();
    void CancelEdits();
    // The cancel of the context menu: asks, then removes the current closing and every later one
    // of its partner. True when they were removed.
    bool UndoClosings();
    // Opens the list page on a closing, for the zoom of other windows; allPartners ticks the
    // box first. Not listed: "目的のページは見つかりませんでした。" and the window closes.
    Q_INVOKABLE bool zoomToRecord(qint64 id, bool allPartners = false);

    // The report routines: the list of the window's closings (from its display period, of the
    // partner chosen or all) within the dialog's range, and the statement of the current closing.
    bool PrintList(TPrevX &canvas, const PrintSettings &settings);
    bool PrintDetail(TPrevX &canvas, const PrintSettings &settings);

    qint64 currentId() const;
    bool currentShownMark() const;
    // 0 while all partners are listed.
    qint64 partnerFilter() const;
    QDate listStart() const { return m_listStart; }
    const QString &periodText() const { return m_periodText; }
    ClosingMarks &marks() { return m_marks; }
    Db &db() const { return m_db; }
    Services &services() const { return m_services; }

    // The handlers, callable by tests as the controls call them.
    void ePostExecute();
    void eCancelExecute();
    void eZoomExecute();
    void ePrintExecute();
    void eRefreshExecute();
    void eOptionExecute();
    void eExitExecute();
    void markCellReleased(int row, int col, Qt::MouseButton button);

    QToolBar *ToolBar1;
    QComboBox *DBLookupComboBox1;
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    DataGrid *DBGridEx1;
    QLabel *Label4;
    QTableWidget *MOStringGrid1;
    QTableWidget *SubDetlGrid;
    QAction *ePost;
    QAction *eCancel;
    QAction *eFirst;
    QAction *ePrior;
    QAction *eNext;
    QAction *eLast;
    QAction *eZoom;
    QAction *eRefresh;
    QAction *eOption;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;
    QAction *eUndo;

    static constexpr int MarkColumn = 8;
    static constexpr int CardIdColumn = 10;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Where the list's columns and the detail page fit (a child frame takes its first size from it).
    QSize sizeHint() const override { return QSize(960, 600); }
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Back as the active child: the moves and the edit state.
    void windowActivated() override;

private:
    void buildWindow();
    void fillPartners();
    void OpenList(const QDate &start);
    void updateEditState();
    void partnerPicked();
    void allPartnersClicked();
    void pageChanged(int index);
    void showDetailPage();
    void moveTo(int tag);
    void drawMarkCell(class QPainter &painter, const QRect &rect, int row);

    Services &m_services;
    Db &m_db;
    const ClosingRunSide &m_side;
    IssuedClosingsTexts m_texts;
    ClosingMarks m_marks;
    QDate m_listStart;
    QString m_periodText;
    int m_rememberedRow = -1;
    int m_lastPage = 0;
    bool m_canWrite = false;
    bool m_pageGuard = false;
    bool m_closing = false;
};
