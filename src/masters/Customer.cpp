/*
 * Supplies the customer register with combo texts, defaults for a new customer, the checks before
 * a save, the search and the list, on screen and printed. Collection terms come as two sets, Fix_1
 * to Fix_3 and Fix21 to Fix23, and the second is checked only while Fix2Uses is set. Search and
 * list sort by the same keys, the code with NULLs first and then the ID, so a search finds the
 * match that stands first in the list. The printed list runs the same list statement and collects
 * its rows in a ListReport before drawing.
 */
#include "masters/Customer.h"

#include "common/ClosingDates.h"
#include "data/CompanyInfo.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/SqliteGroupSums.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

namespace {

QStringList texts(std::initializer_list<const char16_t *> items)
{
    QStringList out;
    for (const char16_t *s : items)
        out << QString::fromUtf16(s);
    return out;
}

bool validDay(int day)
{
    return day >= 1 && day <= 31;
}

// Second half of a message: CheckCustomer puts the caption of the refused field directly before
// it.
const QString DayRange = QStringLiteral("に不正な日付が入力されました。1 から 31 の範囲が許可されます 。");

// LIKE pattern of a substring typed by the user: "!" escapes the wildcards and itself.
QString containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        // The escape character needs escaping too, or a typed "!" would act on the character after
        // it. The text "50%" becomes "%50!%%".
        if (c == u'!' || c == u'%' || c == u'_')
            escaped += u'!';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

} // namespace

QStringList CustomerDealKindNames()
{
    return SalesDealKindNames();
}

QStringList CollectionMonthNames()
{
    return PayMonthNames();
}

QStringList CustomerTaxModeNames()
{
    return texts({u"税込", u"税抜(伝票計)", u"税抜(請求計)"});
}

QStringList CustomerRoundingNames()
{
    return RoundingNames();
}

QStringList HonorificNames()
{
    return texts({u"様", u"殿", u"御中"});
}

CustomerRow NewCustomer(const FoundInfoRow &company)
{
    CustomerRow r;
    r.Fix_0 = company.Purcform_H;
    r.Taxjob = company.Taxjob_H;
    r.Fix_1 = company.Bundleday_H;
    r.Fix_2 = company.Paymoon_H;
    r.Fix_3 = company.Payday_H;
    // The second set of terms starts as a copy of the first but switched off, so switching it on
    // begins with the company's values.
    r.Fix21 = company.Bundleday_H;
    r.Fix22 = company.Paymoon_H;
    r.Fix23 = company.Payday_H;
    r.Fix2Uses = false;
    r.Fix_4 = company.Howtopay_H;
    r.TaxFrac = company.TaxFrac_H;
    return r;
}

std::optional<Refusal> CheckCustomer(const CustomerRow &r)
{
    const auto refuse = [](const QString &message, const char *field) {
        return std::optional<Refusal>(Refusal{message, QString::fromLatin1(field)});
    };
    if (r.CustomerName.isEmpty())
        return refuse(QStringLiteral("得意先名は必須項目です 。"), "CustomerName");
    // Fix_0 is an index into the combo, so its valid range follows the number of names.
    if (r.Fix_0 < 0 || r.Fix_0 >= CustomerDealKindNames().size())
        return refuse(QStringLiteral("取引区分が未入力です 。"), "Fix_0");
    if (!validDay(r.Fix_1))
        return refuse(QStringLiteral("締め日") + DayRange, "Fix_1");
    // Days can be compared directly only when collection falls in the closing month (0). Closing
    // day 20 with collection day 10 is refused there, but with month 1 it passes. This runs before
    // the range check, so an empty day 0 in the same month gets this message.
    if (r.Fix_2 == 0 && r.Fix_3 < r.Fix_1)
        return refuse(QStringLiteral("回収予定日は締め日以降の日付でなくてはなりません。"), "Fix_3");
    if (r.Fix_2 != PayMonthDaysAfterClosing && !validDay(r.Fix_3))
        return refuse(QStringLiteral("回収予定日") + DayRange, "Fix_3");
    if (!r.Fix2Uses)
        return std::nullopt;
    if (!validDay(r.Fix21))
        return refuse(QStringLiteral("締め日《条件２》") + DayRange, "Fix21");
    // The same closing day in both conditions is allowed; only an earlier one in condition 2 is
    // refused.
    if (r.Fix21 < r.Fix_1)
        return refuse(QStringLiteral("販売《条件２》の締め日は《条件１》の締め日以降でなければなりません。"), "Fix21");
    if (r.Fix22 == 0 && r.Fix23 < r.Fix21)
        return refuse(QStringLiteral("回収予定日《条件２》は締め日以降の日付でなくてはなりません。"), "Fix23");
    if (r.Fix22 != PayMonthDaysAfterClosing && !validDay(r.Fix23))
        return refuse(QStringLiteral("回収予定日《条件２》") + DayRange, "Fix23");
    return std::nullopt;
}

std::optional<CustomerTermHints> CustomerTermHintsFor(int dealKind)
{
    switch (dealKind) {
    case DealKind::Cash: return CustomerTermHints{true, true};
    case DealKind::CreditPerSlip: return CustomerTermHints{true, false};
    case DealKind::CreditAtClosing: return CustomerTermHints{false, false};
    default: return std::nullopt;
    }
}

qint64 SearchCustomer(Db &db, const QString &text)
{
    // An empty text would give the pattern "%%", which matches every value that is not NULL.
    if (text.isEmpty())
        return 0;
    // The escape character has to be the one containsPattern writes. A NULL column makes its own
    // LIKE unknown, and the other three can still match.
    const QString matches = QStringLiteral("(CustomerNo LIKE ? ESCAPE '!' OR Tel LIKE ? ESCAPE '!' "
                                           "OR CustomerName LIKE ? ESCAPE '!' OR Address1 LIKE ? ESCAPE '!')");
    // Shared by the piecewise and the final query, so both pick by the same order. The ID decides
    // between equal codes.
    const QString first = QStringLiteral(" ORDER BY CustomerNo COLLATE ja NULLS FIRST, ID LIMIT 1");
    const QString pattern = containsPattern(text);
    if (db.isSqlite()) {
        // The four LIKEs over every customer cost SQLite more than reading the rows: the table is
        // read in pieces of its rowids on the connections of one snapshot, each piece giving its
        // first match in the list's order, and the first of those (the order is total, the ID
        // last) is the first match of all.
        SqliteParallelRead read(db);
        const std::vector<qint64> firsts = SqliteKeysInParts(
            read, QStringLiteral("SELECT ID FROM Customer NOT INDEXED WHERE ") + matches + QStringLiteral(" AND rowid BETWEEN ? AND ?") + first,
            QVariantList(4, DbValue::param(pattern)), SqliteRowidPieces(read, QStringLiteral("Customer")));
        if (firsts.empty())
            return 0;
        QStringList marks;
        for (size_t i = 0; i < firsts.size(); ++i)
            marks << QStringLiteral("?");
        // Each piece gave its own first match, so this sorts just those few IDs again and keeps
        // the first. The number of marks follows the number of IDs found.
        DbQuery q(db, QStringLiteral("SELECT ID FROM Customer WHERE ID IN (%1)").arg(marks.join(u", ")) + first);
        for (size_t i = 0; i < firsts.size(); ++i)
            q.bind(int(i), firsts[i]);
        return q.first() ? q.int64(0) : 0;
    }
    DbQuery q(db, QStringLiteral("SELECT ID FROM Customer WHERE ") + matches + first);
    for (int i = 0; i < 4; ++i)
        q.bind(i, pattern);
    return q.first() ? q.int64(0) : 0;
}

namespace {

// Fix_0 2 with Fix_1 20 shows "掛" and "20日", and with Fix_1 31 it shows "掛" and "月末". A NULL day
// is shown as "0日", since joining NULL to a text would give NULL. The trailing space lets callers
// append their WHERE or ORDER BY.
const char CustomerListColumns[] =
    "SELECT ID, CustomerNo, CustomerName, Address1, Address2, Tel, "
    "CASE WHEN Fix_0 IS NULL OR Fix_0 = 0 THEN '現金' WHEN Fix_0 = 1 OR Fix_0 = 2 THEN '掛' ELSE '' END AS fFix_0, "
    "CASE WHEN Fix_0 = 1 THEN '都度' "
    "WHEN Fix_0 = 2 THEN CASE WHEN Fix_1 = 31 THEN '月末' ELSE CAST(COALESCE(Fix_1, 0) AS VARCHAR(6)) || '日' END "
    "ELSE '' END AS fFix_1 "
    "FROM Customer ";

} // namespace

QString CustomerListSql()
{
    return QString::fromUtf8(CustomerListColumns) + QStringLiteral("ORDER BY CustomerNo COLLATE ja NULLS FIRST, ID");
}

// The subquery does not refer to the outer row, so its answer is the same for all rows: the
// statement gives the whole list or nothing.
QString CustomerListWithoutNullCodesSql()
{
    // Without a customer whose code is NULL, the order with NULLs last is the list's own, and
    // PostgreSQL reads it along the index of the codes instead of sorting every row. The test of
    // the NULL codes is part of the statement, so that it holds in the snapshot the rows come from.
    return QString::fromUtf8(CustomerListColumns)
        + QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM Customer WHERE CustomerNo IS NULL) ORDER BY CustomerNo COLLATE ja, ID");
}

std::vector<CodeChoice> ReadCustomerClasses(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, ClsName FROM ClsCusto ORDER BY Code COLLATE ja"));
}

std::vector<CodeChoice> ReadEmployees(Db &db)
{
    return ReadCodeChoices(db, QStringLiteral("SELECT Code, Name FROM Employee ORDER BY Code COLLATE ja"));
}

std::vector<PayMethod> ReadCollectionMethods(Db &db)
{
    std::vector<PayMethod> out;
    // Numbers 300 to 399 are dropped at both ends, so 299 and 400 are still offered. The order of
    // ReadNamedPayMethods is kept.
    for (const PayMethod &m : ReadNamedPayMethods(db))
        if (m.HowtoNo < 300 || m.HowtoNo > 399)
            out.push_back({m.HowtoNo, m.Bunrui, m.HowtoName});
    return out;
}

bool PrintCustomerList(Db &db, TPrevX &canvas, const PrintSettings &settings, const FoundInfoRow &company,
                       const QDate &today)
{
    // Row height R, text offset O: the band from 4R - O, rows from 5R.
    const int R = 59;
    ListReport r;
    r.title = QStringLiteral("得意先一覧表");
    r.paper = A4Portrait;
    r.store = StoreLine(company.StoreNo, company.StoreName);
    r.storeAt = {0, 3 * R};
    r.pageAt = {1580, 2 * R + 10};
    r.createdOn = today;
    r.createdFormat = QStringLiteral("%30.30s");
    r.createdAt = {1270, 3 * R};
    // The band starts at 4 × 59 - 16 = 220 and is 59 high, so the first row starts at 279. With
    // the text offset of 16 its text stands at 295, which is 5R.
    r.top = 4 * R - 16;
    r.headHeight = R;
    r.pitch = R;
    r.rowsPerPage = 40;
    r.textOffset = 16;
    r.headingSize = 9;
    r.rowSize = 9;
    const auto column = [](const char16_t *title, const char16_t *titleFormat, int left, int right,
                           const char16_t *format) {
        ListColumn c;
        c.title = Fmt(titleFormat, title);
        c.left = left;
        c.right = right;
        c.format = QString::fromUtf16(format);
        c.titleX = left + 10;
        return c;
    };
    // Each column starts where the one before it ends, so a changed width moves the edges of its
    // neighbours. The cells pushed below must keep this order.
    r.columns = {
        column(u"ｺｰﾄﾞ", u"%-4s", 0, 150, u"%-8.8s"),
        column(u"得意先名", u"%-8s", 150, 470, u"%-18.18s"),
        column(u"住所", u"%-8s", 470, 1400, u"%-56.56s"),
        column(u"電話番号", u"%-10s", 1400, 1640, u"%-14.14s"),
        column(u"取引", u"%-8s", 1640, 1720, u"%-4.4s"),
        column(u"締日", u"%-8s", 1720, 1800, u"%-4.4s"),
    };

    DbQuery q(db, CustomerListSql());
    q.exec();
    // Columns are looked up by name, so the report does not depend on their order in the SELECT.
    const int no = q.columnIndex(QStringLiteral("CustomerNo"));
    const int name = q.columnIndex(QStringLiteral("CustomerName"));
    const int address1 = q.columnIndex(QStringLiteral("Address1"));
    const int address2 = q.columnIndex(QStringLiteral("Address2"));
    const int tel = q.columnIndex(QStringLiteral("Tel"));
    const int deal = q.columnIndex(QStringLiteral("fFix_0"));
    const int closing = q.columnIndex(QStringLiteral("fFix_1"));
    while (q.next()) {
        // Both address lines share one cell; the wide space between them is there even when the
        // second is empty.
        r.rows.push_back({q.text(no), q.text(name), q.text(address1) + QStringLiteral("　") + q.text(address2), q.text(tel),
                          q.text(deal), q.text(closing)});
    }
    return r.Draw(canvas, settings);
}
