#include "ledger/Closing.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/Messages.h"
#include "common/Tax.h"
#include "common/TextFormat.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "data/KeyList.h"
#include "data/LockService.h"
#include "data/RecordGateway.h"
#include "data/RowLocks.h"
#include "data/SqliteWorkSettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

namespace {

const QDate ZeroDate(1899, 12, 30);
const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString StandardLabel = QStringLiteral("（標準税率10％対象）");
const QString ReducedLabel = QStringLiteral("（軽減税率 8％対象）");
const QString ReducedMark = QStringLiteral(" (※)");

// The deal kinds of credit slips (`TDealKind` 1 and 2).
const QString CreditSlips = QStringLiteral("M.Fix_0 IN (1, 2)");

QString slipCondition(const ClosingRunSide &side)
{
    return side.slipCondition.isEmpty() ? QString() : QStringLiteral(" AND (") + side.slipCondition + u')';
}

// A name as the line's column holds it: cut to the column's bytes, keeping a mark at its end.
QString fitName(const QString &name, const QString &mark = {})
{
    constexpr int NameBytes = 50;
    return CutCp932(name, NameBytes - Cp932ByteLength(mark)) + mark;
}

ClosingRunLine infoLine(const QDate &date, int itemNo, const QString &name, Currency price, Currency subTotal)
{
    ClosingRunLine l;
    l.date = date;
    l.kind = ClosingLineKind::Tax;
    l.itemNo = itemNo;
    l.name = name;
    l.price = price;
    l.subTotal = subTotal;
    return l;
}

// Carry-forward first, then by date, kind, slip ID, slip number and line code, all as numbers.
bool lineBefore(const ClosingRunLine &a, const ClosingRunLine &b)
{
    const bool aCarry = a.kind == ClosingLineKind::CarryForward;
    const bool bCarry = b.kind == ClosingLineKind::CarryForward;
    if (aCarry != bCarry)
        return aCarry;
    return std::tie(a.date, a.kind, a.cardId, a.cardNo, a.itemNo) < std::tie(b.date, b.kind, b.cardId, b.cardNo, b.itemNo);
}

int countIssued(Db &db, const ClosingRunSide &side, qint64 partnerId, const QDate &closing, const QDate &due)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND SimeDate = ? AND SihaDate = ?")
                      .arg(side.closingMast, side.partnerColumn), Kept);
    q.bind(0, partnerId).bind(1, closing).bind(2, due);
    return q.first() ? q.integer(0) : 0;
}

QString partnerName(Db &db, const ClosingRunSide &side, qint64 partnerId)
{
    DbQuery q(db, QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(side.partnerNameColumn, side.partnerTable));
    q.bind(0, partnerId);
    return q.first() ? q.text(0) : QString();
}

// The text a closing line stores as its kind ("0" to "3"): the same few texts shared by every line.
QString kindText(int kind)
{
    static const QString texts[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    return kind >= 0 && kind < int(std::size(texts)) ? texts[kind] : QString::number(kind);
}

// The gateways of a side's closing tables, kept for a run: a run stores thousands of closings.
struct ClosingWriter {
    ClosingWriter(Db &db, const ClosingRunSide &side)
        : heads(db, side.closingMast), lines(db, side.closingDetl), today(QDate::currentDate()), sqlite(db.isSqlite()),
          lineColumns{QStringLiteral("ID"),     QStringLiteral("Date"),   QStringLiteral("Card"),  QStringLiteral("CardID"),
                      QStringLiteral("ItemNo"), QStringLiteral("CardNo"), side.closingCodeColumn, side.closingNameColumn,
                      QStringLiteral("Number"), QStringLiteral("Unit"),   QStringLiteral("Price"), QStringLiteral("SubTotal")}
    {
    }
    RecordGateway heads;
    RecordGateway lines;
    QDate today; // of the defaults of a new closing
    bool sqlite;
    // The columns of a closing's line, in the order storeClosings gives their values.
    QStringList lineColumns;
};

Record headRecord(ClosingWriter &w, const ClosingRunSide &side, const ClosingStatement &st)
{
    Record head = w.heads.newRecord(w.today);
    head.set(side.partnerColumn, st.partnerId);
    head.set(QStringLiteral("SimeDate"), st.closing);
    head.set(QStringLiteral("SihaDate"), st.due);
    head.set(QStringLiteral("ZenClaim"), st.totals.ZenClaim);
    head.set(side.paidColumn, st.totals.paid);
    head.set(QStringLiteral("Kurikosi"), st.totals.Kurikosi);
    head.set(QStringLiteral("ConPrice"), st.totals.ConPrice);
    head.set(QStringLiteral("ConTax"), st.totals.ConTax);
    head.set(QStringLiteral("ConTotal"), st.totals.ConTotal);
    head.set(QStringLiteral("ConClaim"), st.totals.ConClaim);
    head.set(side.doneFlagColumn, false);
    return head;
}

// The closing's lines under the head of ID id, added to lines.
void addLineRecords(ClosingWriter &w, const ClosingRunSide &side, const ClosingStatement &st, qint64 id,
                    QList<Record> &lines)
{
    for (const ClosingRunLine &l : st.lines) {
        Record r(w.lines.table());
        r.set(QStringLiteral("ID"), id);
        r.set(QStringLiteral("Date"), l.date);
        r.set(QStringLiteral("Card"), kindText(l.kind));
        r.set(QStringLiteral("CardID"), l.cardId);
        r.set(QStringLiteral("ItemNo"), qint64(l.itemNo));
        r.set(QStringLiteral("CardNo"), l.cardNo);
        r.set(side.closingCodeColumn, l.code);
        r.set(side.closingNameColumn, l.name);
        r.set(QStringLiteral("Number"), l.number);
        r.set(QStringLiteral("Unit"), l.unit);
        r.set(QStringLiteral("Price"), l.price);
        r.set(QStringLiteral("SubTotal"), l.subTotal);
        lines << r;
    }
}

void storeClosing(ClosingWriter &w, const ClosingRunSide &side, const ClosingStatement &st)
{
    Record head = headRecord(w, side, st);
    w.heads.insert(head);
    QList<Record> lines;
    addLineRecords(w, side, st, head.int64(QStringLiteral("ID")), lines);
    for (Record &r : lines)
        w.lines.insert(r);
}

// The closings of several groups, their heads and then their lines written in groups of rows. On
// SQLite the lines go a few hundred at a time, so that what is bound stays in the processor's cache
// rather than a whole batch's lines being built first; PostgreSQL takes a batch's lines in one
// COPY, as each piece would cost a round trip. A failure undoes the caller's transaction whole.
void storeClosings(ClosingWriter &w, const ClosingRunSide &side, const QList<ClosingStatement> &statements)
{
    const qsizetype linesAtOnce = w.sqlite ? 512 : std::numeric_limits<qsizetype>::max();
    QList<Record> heads;
    heads.reserve(statements.size());
    for (const ClosingStatement &st : statements)
        heads << headRecord(w, side, st);
    w.heads.insertBulk(heads);
    QList<QVariantList> lines;
    lines.reserve(std::min<qsizetype>(linesAtOnce, 512));
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QVariant id(qlonglong(heads[i].int64(QStringLiteral("ID"))));
        for (const ClosingRunLine &l : statements[i].lines) {
            lines << QVariantList{id, l.date, kindText(l.kind), qlonglong(l.cardId), qlonglong(l.itemNo),
                                  qlonglong(l.cardNo), qlonglong(l.code), l.name, l.number, l.unit,
                                  QVariant::fromValue(l.price), QVariant::fromValue(l.subTotal)};
            if (lines.size() == linesAtOnce) {
                w.lines.insertBulk(w.lineColumns, lines);
                lines.clear();
            }
        }
    }
    w.lines.insertBulk(w.lineColumns, lines);
}

ClosingStatement computeClosing(Db &db, const ClosingRunSide &side, const TaxCalendar &calendar, qint64 partnerId,
                                const QDate &closing, const QDate &due);

QString partnerWord(const ClosingRunSide &side)
{
    return side.side == PartnerSide::Customer ? QStringLiteral("得意先") : QStringLiteral("仕入先");
}

} // namespace

bool ClosingRunLine::addsToBalance() const
{
    if (kind == ClosingLineKind::Payment)
        return true;
    if (kind != ClosingLineKind::Slip && kind != ClosingLineKind::Tax)
        return false;
    return itemNo <= ClosingLineCode::LastGoodsLine || itemNo == ClosingLineCode::SlipTax
           || itemNo == ClosingLineCode::ClosingTax;
}

QList<ClosingGroup> ListOpenClosings(Db &db, const ClosingRunSide &side, const QDate &endDate,
                                     QList<ClosingGroup> *overflowing)
{
    // The slips' totals are summed here rather than by the engine: a sum past the range of money
    // would fail the whole list on either engine.
    const QString sql =
        QStringLiteral("SELECT M.SimeDate, M.SihaDate, M.%1, C.%2, M.SumTotal "
                       "FROM %3 M JOIN %4 C ON C.ID = M.%1 "
                       "WHERE M.SimeDate <= ? AND %5%6 "
                       "AND NOT EXISTS (SELECT 1 FROM %7 S WHERE S.%1 = M.%1 AND S.SimeDate = M.SimeDate "
                       "AND S.SihaDate = M.SihaDate) "
                       "ORDER BY M.SimeDate, M.SihaDate, M.%1")
            .arg(side.partnerColumn, side.partnerNameColumn, side.slipMast, side.partnerTable, CreditSlips,
                 slipCondition(side), side.closingMast);
    QList<ClosingGroup> groups;
    QList<ClosingGroup> overflowed;
    bool groupOverflows = false;
    const auto finishGroup = [&] {
        if (groups.isEmpty() || !groupOverflows)
            return;
        ClosingGroup g = groups.takeLast();
        g.total = Currency();
        overflowed << g;
        groupOverflows = false;
    };
    ReadRows(db, sql, [&](const KeyListRow &q) {
        const QDate closing = q.date(0);
        const QDate due = q.date(1);
        const qint64 partnerId = q.int64(2);
        if (groups.isEmpty() || groups.last().closing != closing || groups.last().due != due
            || groups.last().partnerId != partnerId) {
            finishGroup();
            ClosingGroup g;
            g.closing = closing;
            g.due = due;
            g.partnerId = partnerId;
            g.partnerName = q.text(3);
            groups << g;
        }
        ClosingGroup &g = groups.last();
        ++g.slips;
        if (groupOverflows)
            return;
        try {
            g.total += q.money(4);
        } catch (const CurrencyOverflow &) {
            groupOverflows = true;
        }
    }, {DbValue::param(endDate)});
    finishGroup();
    if (overflowing)
        *overflowing = overflowed;
    return groups;
}

QString OverflowingClosingsMessage(const ClosingRunSide &side, const QList<ClosingGroup> &overflowing)
{
    if (overflowing.isEmpty())
        return QString();
    QStringList names;
    QSet<qint64> named;
    for (const ClosingGroup &g : overflowing) {
        if (named.contains(g.partnerId))
            continue;
        named.insert(g.partnerId);
        names << QStringLiteral("　") + g.partnerName;
    }
    return QStringLiteral("次の") + partnerWord(side)
           + QStringLiteral("は伝票の金額が大きすぎて合計できないため、一覧に表示できません。\n") + names.join(u'\n');
}

ClosingStatement ComputeClosing(Db &db, const ClosingRunSide &side, qint64 partnerId, const QDate &closing, const QDate &due)
{
    return computeClosing(db, side, LoadTaxCalendar(db), partnerId, closing, due);
}

namespace {

// What a closing of a partner's group is made of, as read from the database.
struct ClosingSlipRow {
    QDate date;
    qint64 slipId = 0;
    qint64 slipNo = 0;
    int itemNo = 0;
    qint64 code = 0;
    QString name;
    double number = 0;
    QString unit;
    Currency price;
    Currency subTotal;
    int mode = 0;         // the slip's TaxJob
    QString lineTaxation; // the class stored on the line
    QString itemTaxation; // the item's class
};

struct ClosingPaymentRow {
    QDate date;
    qint64 id = 0;
    qint64 cardNo = 0;
    Currency amount;
};

struct ClosingInputs {
    Currency firstBalance;
    int rounding = 0;
    bool hasPrevious = false;
    QDate previousClosing;
    QDate previousDue;
    Currency previousClaim;
    QList<ClosingSlipRow> slipLines;      // by date, slip and line code
    QList<ClosingPaymentRow> payments;    // after the previous closing date up to the closing date
};

// The statements below take the partners as a list of keys: "@keys" stands for its marks.
QString withKeys(QString sql)
{
    return sql.replace(QStringLiteral("@keys"), QStringLiteral("%1"));
}

// What the closings of the partners' groups of one closing date and due date are made of, read
// with one statement per kind of row for all of them. Raises DbError.
QHash<qint64, ClosingInputs> readClosingInputs(Db &db, const ClosingRunSide &side, const QList<qint64> &partners,
                                               const QDate &closing, const QDate &due)
{
    QHash<qint64, ClosingInputs> inputs;
    inputs.reserve(partners.size());
    for (qint64 p : partners)
        inputs.insert(p, ClosingInputs{});

    // The partners' opening balances and rounding.
    ReadForKeyList(db, withKeys(QStringLiteral("SELECT ID, FirstClaim, TaxFrac FROM %1 WHERE ID IN (@keys)").arg(side.partnerTable)),
                   partners, [&](const KeyListRow &q) {
                       ClosingInputs &in = inputs[q.int64(0)];
                       in.firstBalance = q.money(1);
                       in.rounding = q.integer(2);
                   });

    // The previous closing: each partner's latest by closing date and due date.
    ReadForKeyList(db,
                   withKeys(QStringLiteral("SELECT P, SimeDate, SihaDate, ConClaim FROM (SELECT %2 AS P, SimeDate, SihaDate, ConClaim, "
                                           "ROW_NUMBER() OVER (PARTITION BY %2 ORDER BY SimeDate DESC, SihaDate DESC, ID DESC) AS N "
                                           "FROM %1 WHERE %2 IN (@keys)) L WHERE N = 1")
                                .arg(side.closingMast, side.partnerColumn)),
                   partners, [&](const KeyListRow &q) {
                       ClosingInputs &in = inputs[q.int64(0)];
                       in.hasPrevious = true;
                       in.previousClosing = q.date(1);
                       in.previousDue = q.date(2);
                       in.previousClaim = q.money(3);
                   });

    // The groups' slips, then their lines by slip: joined in one statement, the server's planner
    // would rather scan every line of the table for each batch of partners than look the slips'
    // lines up.
    struct Slip {
        qint64 partner = 0;
        QDate date;
        qint64 id = 0;
        qint64 no = 0;
        int mode = 0;
    };
    QList<Slip> slips; // by partner, date and ID
    QList<qint64> slipIds;
    ReadForKeyList(db,
                   withKeys(QStringLiteral("SELECT M.%1, M.ID, M.%2, M.TaxJob, M.%3 FROM %4 M "
                                           "WHERE M.SimeDate = ? AND M.SihaDate = ? AND %5%6 AND M.%3 IN (@keys) "
                                           "ORDER BY M.%3, M.%1, M.ID")
                                .arg(side.slipDateColumn, side.slipNoColumn, side.partnerColumn, side.slipMast, CreditSlips,
                                     slipCondition(side))),
                   partners,
                   [&](const KeyListRow &q) {
                       slips << Slip{q.int64(4), q.date(0), q.int64(1), q.int64(2), q.integer(3)};
                       slipIds << slips.last().id;
                   },
                   {DbValue::param(closing), DbValue::param(due)});
    QHash<qint64, QList<ClosingSlipRow>> linesOf; // by slip ID, by line code
    linesOf.reserve(slipIds.size());
    // What the item register says of the lines' items, read once per item: the lines of a batch
    // name a few hundred items thousands of times. An item the register lacks reads as NULL texts.
    struct Item {
        QString name;
        QString unit;
        QString taxation;
    };
    QHash<qint64, Item> items;
    ReadForKeyList(db,
                   withKeys(QStringLiteral("SELECT D.ID, D.ItemNo, D.%1, C.%2, D.Number, C.%3, D.Price, D.SubTotal, "
                                           "D.Taxation, C.Taxation, D.%7, C.%6 IS NULL FROM %4 D LEFT JOIN %5 C ON C.%6 = D.%7 "
                                           "WHERE D.ID IN (@keys) ORDER BY D.ID, D.ItemNo")
                                .arg(side.lineCodeColumn, side.itemNameColumn, side.itemUnitColumn, side.slipDetl,
                                     side.itemTable, side.itemKeyColumn, side.lineItemColumn)),
                   slipIds, [&](const KeyListRow &q) {
                       ClosingSlipRow r;
                       r.itemNo = q.integer(1);
                       r.code = q.int64(2);
                       r.number = q.real(4);
                       r.price = q.money(6);
                       r.subTotal = q.money(7);
                       r.lineTaxation = q.text(8);
                       if (q.integer(11) != 0) {
                           r.name = q.text(3);
                           r.unit = q.text(5);
                           r.itemTaxation = q.text(9);
                       } else {
                           const qint64 key = q.int64(10);
                           auto known = items.constFind(key);
                           if (known == items.constEnd())
                               known = items.insert(key, Item{q.text(3), q.text(5), q.text(9)});
                           r.name = known->name;
                           r.unit = known->unit;
                           r.itemTaxation = known->taxation;
                       }
                       linesOf[q.int64(0)] << std::move(r);
                   });
    for (const Slip &slip : std::as_const(slips)) {
        QList<ClosingSlipRow> &to = inputs[slip.partner].slipLines;
        for (ClosingSlipRow &r : linesOf[slip.id]) {
            r.date = slip.date;
            r.slipId = slip.id;
            r.slipNo = slip.no;
            r.mode = slip.mode;
            to << std::move(r);
        }
    }

    // Payments up to the closing date; each partner keeps those after its previous closing date.
    // The earliest previous closing date bounds them all when every partner has one.
    std::optional<QDate> after;
    for (const ClosingInputs &in : std::as_const(inputs)) {
        if (!in.hasPrevious) {
            after.reset();
            break;
        }
        if (!after || in.previousClosing < *after)
            after = in.previousClosing;
    }
    QVariantList leading{DbValue::param(closing)};
    QString bound;
    if (after) {
        leading << DbValue::param(*after);
        bound = QStringLiteral(" AND %1 > ?").arg(side.payDateColumn);
    }
    ReadForKeyList(db,
                   withKeys(QStringLiteral("SELECT %1, ID, CardNo, SumMoney, %3 FROM %2 WHERE %1 <= ?%4 AND %3 IN (@keys) "
                                           "ORDER BY %3, %1, CardNo, ID")
                                .arg(side.payDateColumn, side.payMast, side.partnerColumn, bound)),
                   partners,
                   [&](const KeyListRow &q) {
                       ClosingInputs &in = inputs[q.int64(4)];
                       const QDate date = q.date(0);
                       if (in.hasPrevious && !(date > in.previousClosing))
                           return;
                       in.payments << ClosingPaymentRow{date, q.int64(1), q.int64(2), q.money(3)};
                   },
                   leading);
    return inputs;
}

// The closing of a partner's group from what it is made of.
ClosingStatement assembleClosing(const ClosingRunSide &side, const TaxCalendar &calendar, qint64 partnerId,
                                 const QDate &closing, const QDate &due, const ClosingInputs &in)
{
    ClosingStatement st;
    st.partnerId = partnerId;
    st.closing = closing;
    st.due = due;
    const bool newPeriod = IsNewTaxPeriod(calendar, closing);
    const int rounding = in.rounding;

    // The previous closing: the partner's latest by closing date and due date.
    if (in.hasPrevious) {
        st.previousClosing = in.previousClosing;
        st.previousDue = in.previousDue;
        st.totals.ZenClaim = in.previousClaim;
        st.beforeLatest = std::tie(closing, due) < std::tie(st.previousClosing, st.previousDue);
    } else {
        st.totals.ZenClaim = in.firstBalance;
    }
    ClosingRunLine carry;
    carry.date = ZeroDate;
    carry.kind = ClosingLineKind::CarryForward;
    carry.name = QStringLiteral("＜繰越＞");
    st.lines << carry;

    // The group's slip lines.
    Currency sales, slipTax, containedStandard, containedReduced, closingStandard, closingReduced;
    for (const ClosingSlipRow &row : in.slipLines) {
        const int itemNo = row.itemNo;
        const Currency subTotal = row.subTotal;
        ClosingRunLine l;
        l.date = row.date;
        l.kind = ClosingLineKind::Slip;
        l.cardId = row.slipId;
        l.cardNo = row.slipNo;
        l.itemNo = itemNo;
        if (itemNo <= ClosingLineCode::LastGoodsLine) {
            // The class stored on the line; lines of older versions that hold none take the
            // item's class.
            QString taxation = row.lineTaxation;
            if (taxation.isEmpty())
                taxation = row.itemTaxation;
            sales += subTotal;
            const int mode = row.mode;
            if (mode == 0 || mode == 2) {
                Currency &standard = mode == 0 ? containedStandard : closingStandard;
                Currency &reduced = mode == 0 ? containedReduced : closingReduced;
                if (taxation == Standard)
                    standard += subTotal;
                else if (taxation == Reduced)
                    reduced += subTotal;
            }
            l.code = row.code;
            l.name = fitName(row.name, IsReducedRate(calendar, taxation, closing) ? ReducedMark : QString());
            l.number = row.number;
            l.unit = CutCp932(row.unit, 4);
            l.price = row.price;
            l.subTotal = subTotal;
        } else if (itemNo == ClosingLineCode::SlipTax) {
            slipTax += subTotal;
            l.name = QStringLiteral("＜伝票計消費税＞");
            l.subTotal = subTotal;
        } else if ((itemNo == ClosingLineCode::SlipTaxStandard || itemNo == ClosingLineCode::SlipTaxReduced) && newPeriod) {
            l.name = itemNo == ClosingLineCode::SlipTaxStandard ? StandardLabel : ReducedLabel;
            l.price = row.price;
            l.subTotal = subTotal;
        } else {
            continue;
        }
        st.lines << l;
    }

    // Tax contained in tax-inclusive prices: information only.
    if (newPeriod && containedStandard + containedReduced > Currency()) {
        const Currency t10 = TaxInGross(calendar, Standard, rounding, containedStandard, closing);
        const Currency t8 = TaxInGross(calendar, Reduced, rounding, containedReduced, closing);
        st.lines << infoLine(closing, ClosingLineCode::ContainedTax, QStringLiteral("＜税込消費税＞"), {}, {});
        st.lines << infoLine(closing, ClosingLineCode::ContainedStandard, StandardLabel, containedStandard, t10);
        st.lines << infoLine(closing, ClosingLineCode::ContainedReduced, ReducedLabel, containedReduced, t8);
    }
    // Tax of the slips priced without tax to be taxed on the closing, the two rates rounded apart.
    Currency closingTax;
    if (closingStandard + closingReduced > Currency()) {
        const Currency s10 = TaxOnNet(calendar, Standard, rounding, closingStandard, closing);
        const Currency s8 = TaxOnNet(calendar, Reduced, rounding, closingReduced, closing);
        closingTax = s10 + s8;
        st.lines << infoLine(closing, ClosingLineCode::ClosingTax, QStringLiteral("＜請求時消費税＞"), {}, closingTax);
        if (newPeriod) {
            st.lines << infoLine(closing, ClosingLineCode::ClosingTaxStandard, StandardLabel, closingStandard, s10);
            st.lines << infoLine(closing, ClosingLineCode::ClosingTaxReduced, ReducedLabel, closingReduced, s8);
        }
    }
    st.totals.ConPrice = sales;
    st.totals.ConTax = slipTax + closingTax;
    st.totals.ConTotal = st.totals.ConPrice + st.totals.ConTax;

    // Payments dated after the previous closing date up to this one.
    for (const ClosingPaymentRow &p : in.payments) {
        ClosingRunLine l;
        l.date = p.date;
        l.kind = ClosingLineKind::Payment;
        l.cardId = p.id;
        l.cardNo = p.cardNo;
        l.name = side.paymentLabel;
        l.subTotal = p.amount;
        st.totals.paid += l.subTotal;
        st.lines << l;
    }
    st.totals.Kurikosi = st.totals.ZenClaim - st.totals.paid;
    st.totals.ConClaim = st.totals.Kurikosi + st.totals.ConTotal;
    std::stable_sort(st.lines.begin(), st.lines.end(), lineBefore);
    return st;
}

ClosingStatement computeClosing(Db &db, const ClosingRunSide &side, const TaxCalendar &calendar, qint64 partnerId,
                                const QDate &closing, const QDate &due)
{
    const QHash<qint64, ClosingInputs> inputs = readClosingInputs(db, side, {partnerId}, closing, due);
    return assembleClosing(side, calendar, partnerId, closing, due, inputs.value(partnerId));
}

// The closing of one group, inside the caller's transaction (or savepoint) and with the partner's
// account locked alone. Raises DbError.
// A refused group is rolled back and its message left in refusal, for the caller to show once
// nothing is held.
IssueOutcome issueLocked(Db &db, const ClosingRunSide &side, const TaxCalendar &calendar, ClosingWriter &writer,
                         qint64 partnerId, const QDate &closing, const QDate &due, DbTransaction &tx, QString &refusal)
{
    if (countIssued(db, side, partnerId, closing, due) > 0)
        return IssueOutcome::AlreadyIssued;
    const ClosingStatement st = computeClosing(db, side, calendar, partnerId, closing, due);
    if (st.beforeLatest) {
        const QString name = partnerName(db, side, partnerId);
        tx.rollback();
        refusal = QStringLiteral("%1：%2締切分は、発行済みの%3（%4締切分）より前のため発行できません。"
                                 "後の%3の取消しを行う必要があります。")
                      .arg(name, ShortDateText(closing), side.documentWord, ShortDateText(st.previousClosing));
        return IssueOutcome::Refused;
    }
    storeClosing(writer, side, st);
    return IssueOutcome::Issued;
}

// The partner's account locked alone, tried again for up to waitMs while other seats hold it.
std::unique_ptr<PartnerLock> lockPartner(Db &db, const ClosingRunSide &side, qint64 partnerId, int waitMs,
                                         const std::function<void()> &whileWaiting)
{
    std::unique_ptr<PartnerLock> lock;
    const bool locked = RetryForAWhile(
        [&] {
            lock = std::make_unique<PartnerLock>(db, side.side, QList<qint64>{partnerId}, PartnerLockMode::Sole);
            if (lock->acquired())
                return true;
            lock.reset();
            return false;
        },
        waitMs, whileWaiting);
    return locked ? std::move(lock) : nullptr;
}

// Issues the groups of a run several partners to one transaction, each group in a savepoint of
// its own: a commit per partner would make the run wait on the disk far longer than it works. A
// group that is refused or fails is undone alone and the others of the batch stay; what a batch
// issued counts as issued only once it is committed. The partners' locks are held until their
// batch is committed. A batch is committed after BatchGroups groups or BatchMs milliseconds, and
// before the run waits for a partner that another seat holds, so that no seat waits for the run's
// write lock while the run waits for its partner.
class ClosingBatches {
public:
    static constexpr int BatchGroups = 200;
    static constexpr int BatchMs = 250;

    ClosingBatches(Db &db, const ClosingRunSide &side, ClosingRunCounts &counts)
        : m_db(db), m_side(side), m_counts(counts), m_calendar(LoadTaxCalendar(db)), m_settings(db, true),
          m_writer(db, side)
    {
        lookAtSlipTables();
    }
    ~ClosingBatches()
    {
        // Not committed: undone, counted as it stands.
        m_tx.reset();
        m_locks.clear();
    }

    IssueOutcome issue(qint64 partnerId, const QDate &closing, const QDate &due, int waitMs,
                       const std::function<void()> &whileWaiting)
    {
        try {
            if (!holds(partnerId)) {
                auto lock = lockPartner(m_db, m_side, partnerId, 0, {});
                if (!lock) {
                    // Held by another seat: what the batch did goes in before the wait.
                    commit();
                    lock = lockPartner(m_db, m_side, partnerId, waitMs, whileWaiting);
                    if (!lock)
                        return IssueOutcome::Busy;
                }
                m_locks.insert(partnerId, std::shared_ptr<PartnerLock>(std::move(lock)));
            }
            if (!m_tx) {
                m_tx.emplace(m_db);
                m_timer.start();
            }
        } catch (const std::exception &e) {
            commit();
            ReportDbError(e);
            return IssueOutcome::Failed;
        }
        IssueOutcome outcome = IssueOutcome::Failed;
        QString refusal;
        std::exception_ptr failure;
        try {
            DbTransaction group(m_db);
            outcome = issueLocked(m_db, m_side, m_calendar, m_writer, partnerId, closing, due, group, refusal);
            group.commit();
        } catch (const DbError &e) {
            // Another seat stored the same group first.
            if (e.kind() == DbErrorKind::Duplicate)
                outcome = IssueOutcome::AlreadyIssued;
            else
                failure = std::current_exception();
            if (m_db.transactionFailed() || m_db.serverLost())
                abandon();
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        if (outcome == IssueOutcome::Issued)
            ++m_pending;
        if (!refusal.isEmpty() || failure) {
            // Nothing stays held while the user reads the message.
            commit();
            if (!refusal.isEmpty())
                ShowWarning(refusal);
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    ReportDbError(e);
                }
            }
        } else {
            commitIfDue();
        }
        return outcome;
    }

    // How many more groups the open batch takes.
    int room() const { return std::max(1, BatchGroups - m_pending); }

    // Issues groups of one closing date and due date, each of another partner, their accounts
    // locked together. The plain ones (no closing of the partner on or after the group yet, figures
    // within range) are read with a few statements for all of them and stored in groups of rows;
    // the others go through issue() one by one, in their order, after them. The outcome of each
    // group in the order given; none when some partner's account was held by another seat (the
    // caller then issues the groups one by one). The batch is left open: commitIfDue() follows.
    std::optional<QList<IssueOutcome>> issueTogether(const QList<ClosingGroup> &groups, int waitMs,
                                                     const std::function<void()> &whileWaiting)
    {
        QList<qint64> unheld;
        for (const ClosingGroup &g : groups)
            if (!holds(g.partnerId))
                unheld << g.partnerId;
        try {
            if (!unheld.isEmpty()) {
                auto lock = std::make_shared<PartnerLock>(m_db, m_side.side, unheld, PartnerLockMode::Sole);
                if (!lock->acquired())
                    return std::nullopt;
                for (qint64 p : unheld)
                    m_locks.insert(p, lock);
            }
            if (!m_tx) {
                m_tx.emplace(m_db);
                m_timer.start();
            }
        } catch (const std::exception &) {
            return std::nullopt;
        }
        QList<IssueOutcome> outcomes(groups.size(), IssueOutcome::Failed);
        QList<bool> plain(groups.size(), false);
        try {
            DbTransaction together(m_db);
            QList<qint64> partners;
            for (const ClosingGroup &g : groups)
                partners << g.partnerId;
            const QHash<qint64, ClosingInputs> inputs =
                readClosingInputs(m_db, m_side, partners, groups.first().closing, groups.first().due);
            QList<ClosingStatement> statements;
            for (qsizetype i = 0; i < groups.size(); ++i) {
                const ClosingGroup &g = groups[i];
                const ClosingInputs &in = inputs[g.partnerId];
                // A closing on or after the group: issued already, or the group is refused.
                if (in.hasPrevious && !(std::tie(in.previousClosing, in.previousDue) < std::tie(g.closing, g.due)))
                    continue;
                try {
                    statements << assembleClosing(m_side, m_calendar, g.partnerId, g.closing, g.due, in);
                } catch (const std::exception &) {
                    continue; // issue() reports it
                }
                plain[i] = true;
            }
            storeClosings(m_writer, m_side, statements);
            together.commit();
        } catch (const std::exception &) {
            // Undone together: each group goes alone, and says why it fails.
            plain.fill(false);
            if (m_db.serverLost()) {
                abandon();
                return std::nullopt;
            }
        }
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (plain[i]) {
                outcomes[i] = IssueOutcome::Issued;
                ++m_pending;
            }
        }
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (!plain[i])
                outcomes[i] = issue(groups[i].partnerId, groups[i].closing, groups[i].due, waitMs, whileWaiting);
        return outcomes;
    }

    // Commits the open batch once it holds BatchGroups groups or is BatchMs old.
    void commitIfDue()
    {
        if (m_tx && (m_pending >= BatchGroups || m_timer.elapsed() >= BatchMs))
            commit();
    }

    // Commits the open batch; when that fails, its groups count as failed.
    void commit()
    {
        if (m_tx) {
            try {
                m_tx->commit();
            } catch (const std::exception &e) {
                ReportDbError(e);
                abandon();
                return;
            }
            m_tx.reset();
        }
        m_counts.issued += m_pending;
        m_pending = 0;
        m_locks.clear();
    }

private:
    // The server plans each batch's reads of the slips by what it knows of their tables: tables it
    // never looked at (just filled, say) are looked at first, or it would scan every slip line for
    // each batch. A server that refuses leaves the run as it would be without.
    void lookAtSlipTables()
    {
        if (!m_db.isPostgres())
            return;
        for (const QString &table : {m_side.slipMast, m_side.slipDetl}) {
            try {
                DbQuery q(m_db, QStringLiteral("SELECT reltuples FROM pg_class WHERE oid = to_regclass(?)"));
                q.bind(0, table.toLower());
                if (q.first() && q.real(0) < 0)
                    m_db.exec(QStringLiteral("ANALYZE ") + table);
            } catch (const DbError &) {
            }
        }
    }
    bool holds(qint64 partnerId) const { return m_locks.contains(partnerId); }
    // The batch cannot go on: undone, its issued groups counted as failed.
    void abandon()
    {
        try {
            m_tx.reset();
        } catch (...) {
        }
        m_counts.failed += m_pending;
        m_pending = 0;
        m_locks.clear();
    }

    Db &m_db;
    const ClosingRunSide &m_side;
    ClosingRunCounts &m_counts;
    TaxCalendar m_calendar;
    SqliteWorkSettings m_settings; // a batch writes more pages than the default cache holds, a savepoint a partner
    ClosingWriter m_writer;
    std::optional<DbTransaction> m_tx;
    QHash<qint64, std::shared_ptr<PartnerLock>> m_locks;
    QElapsedTimer m_timer;
    int m_pending = 0; // issued in the open batch
};

} // namespace

IssueOutcome IssueClosing(Db &db, const ClosingRunSide &side, qint64 partnerId, const QDate &closing, const QDate &due,
                          int waitMs, const std::function<void()> &whileWaiting)
{
    try {
        // Seats saving the partner's slips hold the account shared for a moment each.
        const std::unique_ptr<PartnerLock> lock = lockPartner(db, side, partnerId, waitMs, whileWaiting);
        if (!lock)
            return IssueOutcome::Busy;
        DbTransaction tx(db);
        QString refusal;
        ClosingWriter writer(db, side);
        const IssueOutcome outcome = issueLocked(db, side, LoadTaxCalendar(db), writer, partnerId, closing, due, tx, refusal);
        tx.commit();
        if (!refusal.isEmpty())
            ShowWarning(refusal);
        return outcome;
    } catch (const DbError &e) {
        // Another seat stored the same group first.
        if (e.kind() == DbErrorKind::Duplicate)
            return IssueOutcome::AlreadyIssued;
        ReportDbError(e);
        return IssueOutcome::Failed;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return IssueOutcome::Failed;
    }
}

QString ClosingMarksLockName(const ClosingRunSide &side)
{
    return side.lockName + QStringLiteral("/marks");
}

bool ClosingMarksPending(Db &db, const ClosingRunSide &side)
{
    const QString name = ClosingMarksLockName(side);
    if (db.locks().holds(name))
        return true;
    if (!db.locks().tryLock(name))
        return true;
    db.locks().unlock(name);
    return false;
}

ClosingRunLock::ClosingRunLock(Db &db, const ClosingRunSide &side) : m_db(db), m_name(side.lockName)
{
    m_acquired = m_db.locks().tryLock(m_name);
}

ClosingRunLock::~ClosingRunLock()
{
    if (!m_acquired)
        return;
    try {
        m_db.locks().unlock(m_name);
    } catch (...) {
        // The connection is gone; its locks went with it.
    }
}

ClosingRunCounts RunClosings(Db &db, const ClosingRunSide &side, const QList<ClosingGroup> &ticked, const QDate &today,
                             const std::function<void(int done)> &progress, const std::function<void()> &whileWaiting)
{
    ClosingRunCounts counts;
    if (ticked.isEmpty()) {
        ShowWarning(side.documentWord + QStringLiteral("を発行する伝票の締切にチェックが必要です。"));
        return counts;
    }
    const bool undue = std::any_of(ticked.begin(), ticked.end(), [&](const ClosingGroup &g) { return g.closing > today; });
    if (undue
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo,
                       QStringLiteral("締め日に達していない伝票が含まれています。よろしいですか。"))
               != MsgAnswer::Yes)
        return counts;
    // Marks pending in the issued-closings window hold the side's lock until they are saved or
    // dropped: the user is told where, not that a closing runs.
    if (ClosingMarksPending(db, side)) {
        ShowWarning(side.documentWord + QStringLiteral("の画面で") + side.markWord
                    + QStringLiteral("のマークが編集中です。保存するか取り消してから実行して下さい。"));
        return counts;
    }
    ClosingRunLock runLock(db, side);
    if (!runLock.acquired()) {
        ShowWarning(QStringLiteral("別のユーザーが") + side.documentWord
                    + QStringLiteral("を処理中です。しばらくしてから実行して下さい。"));
        return counts;
    }
    int done = 0;
    QList<qint64> busyPartners; // in the order met
    QStringList busyNames;
    ClosingBatches batches(db, side, counts);
    const auto count = [&](const ClosingGroup &g, IssueOutcome outcome) {
        switch (outcome) {
        case IssueOutcome::Issued:
            break; // counted once its batch is committed
        case IssueOutcome::AlreadyIssued:
            ++counts.skipped;
            break;
        case IssueOutcome::Refused:
        case IssueOutcome::Failed:
            ++counts.failed;
            break;
        case IssueOutcome::Busy:
            ++counts.busy;
            if (!busyPartners.contains(g.partnerId)) {
                busyPartners << g.partnerId;
                busyNames << QStringLiteral("　") + g.partnerName;
            }
            break;
        }
        if (progress)
            progress(++done);
    };
    for (qsizetype at = 0; at < ticked.size();) {
        const ClosingGroup &first = ticked[at];
        if (busyPartners.contains(first.partnerId)) {
            count(first, IssueOutcome::Busy);
            ++at;
            continue;
        }
        // The groups that follow of the same closing date and due date, each of another partner.
        QList<ClosingGroup> together{first};
        QSet<qint64> partners{first.partnerId};
        for (qsizetype next = at + 1; next < ticked.size() && together.size() < batches.room(); ++next) {
            const ClosingGroup &g = ticked[next];
            if (g.closing != first.closing || g.due != first.due || partners.contains(g.partnerId)
                || busyPartners.contains(g.partnerId))
                break;
            together << g;
            partners.insert(g.partnerId);
        }
        const std::optional<QList<IssueOutcome>> outcomes =
            together.size() > 1 ? batches.issueTogether(together, ClosingPartnerWaitMs, whileWaiting) : std::nullopt;
        for (qsizetype i = 0; i < together.size(); ++i) {
            const ClosingGroup &g = together[i];
            count(g, outcomes ? (*outcomes)[i]
                              : batches.issue(g.partnerId, g.closing, g.due, ClosingPartnerWaitMs, whileWaiting));
        }
        if (outcomes)
            batches.commitIfDue();
        at += together.size();
    }
    batches.commit();
    QString busyText;
    if (!busyNames.isEmpty())
        busyText = QStringLiteral("次の") + partnerWord(side)
                   + QStringLiteral("は別のユーザーが使用中のため締切できませんでした。しばらくしてから実行して下さい。\n")
                   + busyNames.join(u'\n');
    const auto withBusy = [&](const QString &text) { return busyText.isEmpty() ? text : text + QStringLiteral("\n\n") + busyText; };
    if (counts.skipped == 0 && counts.issued > 0 && busyText.isEmpty())
        ShowInformation(QString::number(counts.issued) + side.issuedText);
    else if (counts.skipped == 0 && counts.issued > 0)
        ShowWarning(withBusy(QString::number(counts.issued) + side.issuedText));
    else if (counts.skipped > 0 && counts.issued > 0)
        ShowWarning(withBusy(QString::number(counts.issued) + side.issuedText + QStringLiteral("\n\n")
                             + QString::number(counts.skipped) + side.skippedText));
    else if (counts.skipped > 0)
        ShowWarning(withBusy(QStringLiteral("別のユーザーによって既に発行済みでした。")));
    else if (counts.failed == 0 && !busyText.isEmpty())
        ShowWarning(busyText);
    else
        ShowWarning(withBusy(side.documentWord + QStringLiteral("を発行できませんでした。")));
    return counts;
}

QList<ClosingPreviewRow> ClosingPreviewRows(const ClosingRunSide &side, const ClosingStatement &st)
{
    using namespace ClosingLineCode;
    QList<ClosingPreviewRow> rows;
    Currency balance = st.totals.ZenClaim;
    const auto isBreakdown = [](int itemNo) {
        return itemNo == ContainedStandard || itemNo == ContainedReduced || itemNo == SlipTaxStandard
               || itemNo == SlipTaxReduced || itemNo == ClosingTaxStandard || itemNo == ClosingTaxReduced;
    };
    for (qsizetype i = 0; i < st.lines.size(); ++i) {
        const ClosingRunLine &l = st.lines[i];
        ClosingPreviewRow r;
        if (l.kind == ClosingLineKind::CarryForward) {
            r.name = l.name;
            r.balance = st.totals.ZenClaim;
            rows << r;
            continue;
        }
        const ClosingRunLine *before = i > 0 ? &st.lines[i - 1] : nullptr;
        if (!(before && before->date == l.date && before->kind == l.kind))
            r.date = ShortDateText(l.date);
        r.slip = l.kind == ClosingLineKind::Payment ? side.paymentWord : side.slipWord;
        if (l.cardNo != 0)
            r.cardNo = QString::number(l.cardNo);
        r.name = l.name;
        if (l.kind == ClosingLineKind::Slip && l.itemNo <= LastGoodsLine) {
            r.number = FormatFloat(l.number);
            r.unit = l.unit;
        }
        if (!l.price.isZero())
            r.price = l.price;
        r.amount = l.subTotal;
        if (l.addsToBalance())
            balance = l.kind == ClosingLineKind::Payment ? balance - l.subTotal : balance + l.subTotal;
        const ClosingRunLine *next = i + 1 < st.lines.size() ? &st.lines[i + 1] : nullptr;
        const bool slipGoesOn = next && next->date == l.date && next->kind == l.kind && next->cardId == l.cardId
                                && next->itemNo != SlipTax && l.itemNo != ContainedTax && l.itemNo != SlipTax
                                && l.itemNo != ClosingTax;
        if (!slipGoesOn && !isBreakdown(l.itemNo))
            r.balance = balance;
        rows << r;
    }
    return rows;
}
