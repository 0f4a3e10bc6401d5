/*
 * Works out who a customer's invoice is addressed to, and gives the shared closing reports the
 * titles, captions and report names they print for the customer side. The statement also passes a
 * callback, so the addressee is looked up for whatever customer ID the shared code hands it.
 * Nothing is kept between calls; the register is read anew.
 */
#include "sales/IssuedInvoices.h"

#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/ClosingReports.h"
#include "print/PrintSettings.h"

std::optional<qint64> FindBillToCustomer(Db &db, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("SELECT ClaimCustID FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    // A missing customer and a NULL column give the same answer, so a caller can't tell them
    // apart. A stored 0 is not NULL and comes back as 0.
    if (!q.first() || q.isNull(0))
        return std::nullopt;
    return q.int64(0);
}

namespace {

std::optional<InvoiceAddressee> readAddressee(Db &db, qint64 customerId)
{
    DbQuery q(db, QStringLiteral("SELECT CustomerName, Companny, Person, Title, ZipCode, Address0, Address1, Address2, Tel "
                                 "FROM Customer WHERE ID = ?"));
    q.bind(0, customerId);
    if (!q.first())
        return std::nullopt;
    // Filled by position: the order of the SELECT has to match the member order of
    // InvoiceAddressee.
    return InvoiceAddressee{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4),
                            q.text(5), q.text(6), q.text(7), q.text(8)};
}

} // namespace

InvoiceAddressee LoadInvoiceAddressee(Db &db, qint64 customerId)
{
    std::optional<InvoiceAddressee> own = readAddressee(db, customerId);
    if (!own)
        return {};
    // Only one step is followed: if customer 5 bills to 8 and 8 bills to 9, the invoice goes to 8.
    // A bill-to ID without a row falls through to the customer itself.
    if (const std::optional<qint64> billTo = FindBillToCustomer(db, customerId))
        if (std::optional<InvoiceAddressee> other = readAddressee(db, *billTo))
            return *other;
    return *own;
}

QString InvoiceClosingHeading(const QDate &closingDate)
{
    // An invalid date formats as an empty string, which leaves just the suffix.
    return closingDate.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("締切分");
}

bool PrintInvoiceList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                      const QDate &listStart, qint64 customerId, const QDate &today)
{
    const ClosingListLayout layout{InvoiceListReportName,
                                   QStringLiteral("請求一覧表"),
                                   {QStringLiteral("請求日"), QStringLiteral("回収予定日"), QStringLiteral("得意先名"),
                                    QStringLiteral("前回請求額"), QStringLiteral("今回入金額"), QStringLiteral("今回売上額"),
                                    QStringLiteral("消費税等"), QStringLiteral("今回請求額"), QStringLiteral("回収")}};
    return PrintClosingList(db, InvoiceSide(), layout, canvas, settings, company, listStart, customerId, today);
}

bool PrintInvoiceStatement(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                           qint64 invoiceId)
{
    ClosingStatementLayout layout;
    layout.reportName = InvoiceStatementReportName;
    layout.title = QStringLiteral("請　求　書");
    layout.titleLeft = 1028;
    layout.amountCaptions = {QStringLiteral("前回請求額"), QStringLiteral("今回入金額"), QStringLiteral("繰越金額"),
                             QStringLiteral("御買上額"),   QStringLiteral("消費税等"),   QStringLiteral("御買上額計"),
                             QStringLiteral("今回請求額")};
    // In printf terms: left-aligned, padded to 40 and cut off at 40.
    layout.storeNameFormat = QStringLiteral("%-40.40s");
    layout.invoiceTexts = true;
    return PrintClosingStatement(db, InvoiceSide(), layout, canvas, settings, company, invoiceId,
                                 [](Db &db, qint64 customerId) {
                                     // The order differs from InvoiceAddressee: title and address
                                     // come before company and person. The members are all
                                     // QString, so a swapped pair would still compile.
                                     const InvoiceAddressee to = LoadInvoiceAddressee(db, customerId);
                                     return StatementParty{to.CustomerName, to.Title,    to.ZipCode,
                                                           to.Address0,     to.Address1, to.Address2,
                                                           to.Companny,     to.Person,   to.Tel};
                                 });
}
