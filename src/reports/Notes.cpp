/*
 * Reads the payment lines settled by note, adds them up and lays them out as a report. QueryNotes
 * does the only database work; its rows feed both NotesTotal and NotesReportLayout, which touch
 * nothing but their arguments. The ClosingRunSide supplies table and column names, so the same
 * query serves both kinds of partner.
 */
#include "reports/Notes.h"

#include "common/Conversions.h"
#include "data/DbQuery.h"
#include "ledger/Closing.h"

namespace {

// The note class of the payment methods (PayMethodClassOf 3).
constexpr int FirstNoteMethod = 401;
// Both bounds are included, as the query uses BETWEEN.
constexpr int LastNoteMethod = 415;

// Derives the detail table from the slip table's name: "MInnMast" would give "MInnDetl". A name
// without "Mast" would come back unchanged.
QString detailTable(const ClosingRunSide &side)
{
    QString table = side.payMast;
    table.replace(QStringLiteral("Mast"), QStringLiteral("Detl"));
    return table;
}

} // namespace

std::vector<NoteRow> QueryNotes(Db &db, const ClosingRunSide &side, const DateRange &period, qint64 partnerId)
{
    // Names are put into the text, values are bound. The joins are inner ones, so a line whose
    // partner or method no longer exists is left out.
    QString sql = QStringLiteral("SELECT D.TegataDate, M.%1, P.%2, H.HowtoName, D.TegataNo, D.Money "
                                 "FROM %3 D JOIN %4 M ON M.ID = D.ID JOIN %5 P ON P.ID = M.%6 "
                                 "JOIN HowToTo H ON H.HowtoNo = D.HowtoNo "
                                 "WHERE D.TegataDate BETWEEN ? AND ? AND D.HowtoNo BETWEEN ? AND ?")
                      .arg(side.payDateColumn, side.partnerNameColumn, detailTable(side), side.payMast,
                           side.partnerTable, side.partnerColumn);
    // This placeholder comes last and so gets index 4; the bind below has to stay under the same
    // condition.
    if (partnerId > 0)
        sql += QStringLiteral(" AND M.%1 = ?").arg(side.partnerColumn);
    // The slip ID ahead of the line number keeps the lines of one slip together when several slips
    // share both dates.
    sql += QStringLiteral(" ORDER BY D.TegataDate, M.%1, M.ID, D.ItemNo").arg(side.payDateColumn);
    DbQuery q(db, sql);
    q.bind(0, period.from).bind(1, period.to).bind(2, FirstNoteMethod).bind(3, LastNoteMethod);
    if (partnerId > 0)
        q.bind(4, partnerId);
    q.exec();
    std::vector<NoteRow> rows;
    // The selected columns stand in the order of NoteRow's fields, which are filled by position.
    while (q.next())
        rows.push_back({q.date(0), q.date(1), q.text(2), q.text(3), q.text(4), q.money(5)});
    return rows;
}

Currency NotesTotal(const std::vector<NoteRow> &rows)
{
    // Starts from zero, which is also the result for an empty list.
    Currency total;
    for (const NoteRow &r : rows)
        total = total + r.Money;
    return total;
}

DateRange NotesFirstPeriod(int viewDate, int fiscalStartMonth, const QDate &today)
{
    return GetPresetPeriod(viewDate, fiscalStartMonth, {today, today}, today);
}

ListReport NotesReportLayout(const NotesReportTexts &texts, const std::vector<NoteRow> &rows, const QString &storeNo,
                             const QString &storeName, const DateRange &period, const QDate &today)
{
    ListReport r;
    r.title = texts.title;
    r.store = StoreLine(storeNo, storeName);
    r.period = PeriodLine(period.from, period.to);
    r.pageFormat = texts.pageFormat;
    r.pageAt = texts.pageAt;
    r.createdOn = today;
    const auto column = [](const QString &title, int left, int right, const QString &format, int textX) {
        ListColumn c;
        c.title = title;
        c.left = left;
        c.right = right;
        c.format = format;
        c.textX = textX;
        return c;
    };
    // Each column starts where the one before it ends, from 0 to 1800, so a changed width moves
    // its neighbour's edge too.
    r.columns = {column(QStringLiteral("手形期日"), 0, 205, QStringLiteral("%-10.10s"), 15),
                 column(texts.payTitle, 205, 410, QStringLiteral("%-10.10s"), 220),
                 column(texts.partyTitle, 410, 1000, QStringLiteral("%-32.32s"), 420),
                 column(texts.methodTitle, 1000, 1330, QStringLiteral("%-18.18s"), 1010),
                 column(QStringLiteral("手形No"), 1330, 1530, QStringLiteral("%-10.10s"), 1340),
                 column(QStringLiteral("金額"), 1530, 1800, QStringLiteral("%11.0n"), 1540)};
    // Dates go in as text because their columns have string formats; the amount stays a Currency
    // for its numeric format.
    for (const NoteRow &n : rows)
        r.rows.push_back({ReportCell(ShortDateText(n.TegataDate)), ReportCell(ShortDateText(n.payDate)),
                          ReportCell(n.partnerName), ReportCell(n.HowtoName), ReportCell(n.TegataNo),
                          ReportCell(n.Money)});
    return r;
}
