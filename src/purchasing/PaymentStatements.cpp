/*
 * Gives the shared closing reports their supplier side: report names, Japanese captions and
 * PaymentSide, while the ledger functions do the reading and drawing. The one query made here
 * fetches the supplier's address block for a statement. For the schedule, LoadPaymentSchedule
 * comes first and its rows are handed to PrintPaymentSchedule, which has no database to read from.
 */
#include "purchasing/PaymentStatements.h"

#include "common/Conversions.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/ClosingReports.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

bool PrintPaymentList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 supplierId, const QDate &today)
{
    // The layout is filled by position, and the nine captions stand in column order from left to
    // right; moving one would put it over another column's figures.
    const ClosingListLayout layout{PaymentListReportName,
                                   QStringLiteral("支払一覧表"),
                                   {QStringLiteral("請求日"), QStringLiteral("支払予定日"), QStringLiteral("仕入先名"),
                                    QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("今回仕入額"),
                                    QStringLiteral("消費税等"), QStringLiteral("今回未払額"), QStringLiteral("支払")}};
    return PrintClosingList(db, PaymentSide(), layout, canvas, settings, company, listStart, supplierId, today);
}

// Fills the layout field by field and passes a callback that turns the statement's supplier ID
// into the address block, so the shared code needs no knowledge of the Supplier table.
bool PrintPaymentStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 statementId)
{
    ClosingStatementLayout layout;
    layout.reportName = PaymentStatementReportName;
    layout.title = QStringLiteral("支　払　明　細　書");
    layout.titleLeft = 1000;
    layout.amountCaptions = {QStringLiteral("前回未払額"), QStringLiteral("今回支払額"), QStringLiteral("繰越金額"),
                             QStringLiteral("今回仕入額"), QStringLiteral("消費税等"),   QStringLiteral("今回仕入額計"),
                             QStringLiteral("今回未払額")};
    layout.storeNameFormat = QStringLiteral("%-30.30s");
    // Addressed to the statement's own supplier; an empty block when the supplier is gone.
    return PrintClosingStatement(db, PaymentSide(), layout, canvas, settings, company, statementId,
                                 [](Db &db, qint64 supplierId) {
                                     // Stays default-constructed when the query finds no row,
                                     // which gives the empty block.
                                     StatementParty party;
                                     // The column order has to match the fields of StatementParty,
                                     // because the texts are passed on by position below.
                                     // "Companny" is the column's name as the query needs it.
                                     DbQuery q(db, QStringLiteral("SELECT SupplierName, Title, ZipCode, Address0, "
                                                                  "Address1, Address2, Companny, Person, Tel "
                                                                  "FROM Supplier WHERE ID = ?"));
                                     q.bind(0, supplierId);
                                     if (q.first())
                                         party = StatementParty{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4),
                                                                q.text(5), q.text(6), q.text(7), q.text(8)};
                                     return party;
                                 });
}

QList<ScheduleRow> LoadPaymentSchedule(Db &db, const QDate &start, qint64 supplierId, bool withPaid)
{
    return LoadClosingSchedule(db, PaymentSide(), start, supplierId, withPaid);
}

const ScheduleLayout &PaymentScheduleLayout()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. The two empty texts keep the later values at their positions in the initializer;
    // dropping one would shift the captions into the wrong field.
    static const ScheduleLayout layout{PaymentScheduleReportName,
                                       QStringLiteral("支払予定表"),
                                       QStringLiteral("<未支払>"),
                                       QStringLiteral("<支払済み含む>"),
                                       QString(),
                                       QString(),
                                       {QStringLiteral("支払期限"), QStringLiteral("請求締日"), QStringLiteral("仕入先名"),
                                        QStringLiteral("前回未払額"), QStringLiteral("支払額"), QStringLiteral("今回仕入額"),
                                        QStringLiteral("支払予定額"), QStringLiteral("支払方法"), QStringLiteral("支払")}};
    return layout;
}

bool PrintPaymentSchedule(TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                          const QList<ScheduleRow> &rows, bool withPaid, const QDate &today)
{
    // The rows were chosen earlier, so withPaid should be the value they were loaded with;
    // otherwise the heading and the rows would disagree.
    return PrintClosingSchedule(canvas, settings, company, PaymentScheduleLayout(), rows, withPaid, true, today);
}
