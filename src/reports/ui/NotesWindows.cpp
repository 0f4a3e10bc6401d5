/*
 * Runs the two promissory note lists, received and payable, through one window class that is given
 * a partner side and a set of screen texts. The constructor builds the grids, the party list and
 * the print hookup before it sets the first period and refreshes. Query loads the notes into
 * m_rows and fill() copies them to the grid with their total. PrintNotes draws from the same
 * m_rows, so the report lists what the last query loaded.
 */
#include "reports/ui/NotesWindows.h"

#include "common/IniFile.h"
#include "data/DataModule.h"
#include "print/ui/PrintDialog.h"
#include "purchasing/PaymentStatements.h"
#include "reports/Totals.h"
#include "sales/IssuedInvoices.h"
#include "widgets/ui/Services.h"

// The base class reads screen.frame before m_screen takes over the argument, because bases are
// initialised first; the body must then use m_screen. Services, database and side are held by
// reference and have to outlive the window.
NotesWindow::NotesWindow(Services &services, Db &db, const ClosingRunSide &side, NotesScreen screen, QWidget *parent)
    : ReportFrame(services.dm, screen.frame, parent), m_services(services), m_db(db), m_side(side),
      m_screen(std::move(screen))
{
    setObjectName(m_screen.objectName);
    Panel = new ReportGridPanel(this);
    setBody(Panel);
    DBGridEx1 = Panel->Grid;
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    MOStringGrid2 = Panel->Totals;
    Panel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("手形期日"), 80).centred(),
                       GridColumn(m_screen.payTitle, 80).centred(), GridColumn(m_screen.partyTitle, 346),
                       GridColumn(m_screen.methodTitle, 230), GridColumn(QStringLiteral("手形No"), 100),
                       GridColumn(QStringLiteral("金額"), 100).right().masked(QStringLiteral("#,###"))});
    // Column 6 is the amount. Its total gets a mask ending in 0 instead of #, the usual notation
    // for showing a digit even when the sum is zero.
    GridColumn total = MOStringGrid2->columnSpec(6);
    total.mask = QStringLiteral("#,##0");
    MOStringGrid2->setColumn(6, total);
    DBGridEx1->setFixedColors(m_screen.color, Qt::white);
    Panel->setTotalsColor(m_screen.color);

    QList<ReportParty> parties;
    for (const TotalsParty &p : side.side == PartnerSide::Supplier ? TotalsSuppliers(db) : TotalsCustomers(db))
        parties.push_back({p.id, p.name});
    setParties(parties);
    // The dialog pointer is tested at each call, not captured, so the request does nothing while
    // there is no print dialog.
    showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    if (services.printDlg)
        services.printDlg->Reports().attach(this, m_screen.windowClass, m_screen.routine,
                                            [this](const ReportJob &job) { return PrintNotes(job.canvas, job.settings); });
    // The first period comes from the settings: a code for which no period is computed starts at
    // today to today.
    const int viewDate = services.settings.readInteger(m_screen.settingsSection, QStringLiteral("ViewDate"), 12);
    // A today function, where set, replaces the system date; PrintNotes follows the same rule.
    const QDate now = today ? today() : QDate::currentDate();
    setPeriod(NotesFirstPeriod(viewDate, services.dm.foundInfo().StartMonth, now));
    eKongetu->setChecked(false);
    // Comes last, when grids, parties and period are in place. Virtual calls made during
    // construction reach NotesWindow's own overrides, not those of a derived class.
    Refresh(0);
}

// On failure the grid is refilled from an empty list before the exception goes on, so notes of the
// previous period do not stay on screen under the new one.
void NotesWindow::Query(const DateRange &period)
{
    m_rows.clear();
    try {
        m_rows = QueryNotes(queryDb(m_db), m_side, period, partyFilter());
    } catch (...) {
        m_rows.clear();
        fill();
        throw;
    }
    fill();
}

void NotesWindow::fill()
{
    Panel->sizeRows(int(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const NoteRow &n = m_rows[i];
        // Grid row 0 is the title row, hence the + 1: note 0 goes to row 1. The texts follow the
        // column order set in the constructor, with the # cell left empty.
        DBGridEx1->setRowTexts(int(i) + 1, {QString(), n.TegataDate.toString(QStringLiteral("yyyy/MM/dd")),
                                            n.payDate.toString(QStringLiteral("yyyy/MM/dd")), n.partnerName, n.HowtoName,
                                            n.TegataNo, n.Money.toString()});
    }
    MOStringGrid2->setCellText(0, 5, QStringLiteral("合計"));
    MOStringGrid2->setCellText(0, 6, NotesTotal(m_rows).toString());
    FitColumns();
}

void NotesWindow::FitColumns()
{
    // Columns 3 and 4, party and method, repeat their constructor widths, and 576 is their sum
    // (346 + 230). Change these numbers together.
    Panel->fitColumns(ColumnFit{942 + 30, 576, -1, {{3, 346}, {4, 230}}});
}

bool NotesWindow::PrintNotes(TPrevX &canvas, const PrintSettings &settings)
{
    // An empty list draws nothing and returns false to the print job.
    if (m_rows.empty())
        return false;
    return NotesReportLayout(m_screen.report, m_rows, dm().foundInfo().StoreNo, dm().foundInfo().StoreName, period(),
                             today ? today() : QDate::currentDate())
        .Draw(canvas, settings);
}

namespace {

// The settings section decides where the constructor looks up ViewDate, and report.reportName is
// also the name reportNames() returns. The page number's format and place keep the defaults of the
// report texts.
NotesScreen receivedScreen()
{
    NotesScreen s;
    s.windowClass = QStringLiteral("TfmSaleAcceRece");
    s.objectName = QStringLiteral("fmSaleAcceRece");
    s.routine = QStringLiteral("PrintNotesReceived");
    s.settingsSection = QStringLiteral("SaleAcceRece");
    s.frame.caption = QStringLiteral("受取手形一覧表");
    s.frame.partyLabel = QStringLiteral("得意先");
    s.frame.allPartiesCaption = QStringLiteral("全得意先");
    s.frame.partyOnEveryKey = true;
    s.payTitle = QStringLiteral("入金日");
    s.partyTitle = QStringLiteral("得意先名");
    s.methodTitle = QStringLiteral("入金内容");
    s.color = QColor(0, 103, 153);
    s.report.reportName = QStringLiteral("普通紙Ａ４（受取手形一覧表）");
    s.report.title = QStringLiteral("受取手形一覧表");
    s.report.payTitle = QStringLiteral("入金日");
    s.report.partyTitle = QStringLiteral("得意先");
    s.report.methodTitle = QStringLiteral("入金内容");
    return s;
}

NotesScreen payableScreen()
{
    NotesScreen s;
    s.windowClass = QStringLiteral("TfmSireAcceRece");
    s.objectName = QStringLiteral("fmSireAcceRece");
    s.routine = QStringLiteral("PrintNotesPayable");
    s.settingsSection = QStringLiteral("SireAcceRece");
    s.frame.caption = QStringLiteral("支払手形一覧表");
    s.frame.partyLabel = QStringLiteral("仕入先");
    s.frame.allPartiesCaption = QStringLiteral("全仕入先");
    s.frame.partyOnEveryKey = true;
    s.payTitle = QStringLiteral("支払日");
    s.partyTitle = QStringLiteral("仕入先名");
    s.methodTitle = QStringLiteral("支払内容");
    s.color = QColor(64, 121, 55);
    s.report.reportName = QStringLiteral("普通紙Ａ４（支払手形一覧表）");
    s.report.title = QStringLiteral("支払手形一覧表");
    s.report.payTitle = QStringLiteral("支払日");
    s.report.partyTitle = QStringLiteral("仕入先");
    s.report.methodTitle = QStringLiteral("支払内容");
    // Unlike the received list, this one sets its own page number format and position.
    s.report.pageFormat = QStringLiteral("Page:%2d/%2d");
    s.report.pageAt = {1615, 128};
    return s;
}

} // namespace

// Supplies just the side and the texts; the behaviour is all in NotesWindow.
TfmSaleAcceRece::TfmSaleAcceRece(Services &services, Db &db, QWidget *parent)
    : NotesWindow(services, db, InvoiceSide(), receivedScreen(), parent)
{
}

TfmSireAcceRece::TfmSireAcceRece(Services &services, Db &db, QWidget *parent)
    : NotesWindow(services, db, PaymentSide(), payableScreen(), parent)
{
}
