#pragma once

// What the slip, payment and closing tests of both sides set up and read back alike: amounts from
// text, the tax classes, single values read back, the company's settings, stock-takes, a side's
// slip counter and issued closings written straight into their tables, and the groups and totals
// of a closing run. A test takes it with `using namespace ledgerfix;`.

#include "common/Currency.h"
#include "common/Messages.h"
#include "common/Tax.h"
#include "data/DbQuery.h"
#include "ledger/Closing.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace ledgerfix {

// Answers like ScriptedMessages and, the first time a message containing `cue` is shown (the
// stock-take question of a slip save, say), runs `during` first: what another seat does while this
// one waits for the user, at a point the test decides.
class MessagesWithInterlude : public ScriptedMessages {
public:
    QString cue = QStringLiteral("棚卸し");
    std::function<void()> during;

    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override
    {
        if (during && text.contains(cue)) {
            const std::function<void()> run = std::move(during);
            during = nullptr;
            run();
        }
        return ScriptedMessages::show(kind, buttons, text);
    }
};

inline Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

inline const QString Standard = QString::fromUtf16(TaxClassStandard);
inline const QString Reduced = QString::fromUtf16(TaxClassReduced);
inline const QString Exempt = QString::fromUtf16(TaxClassExempt);

// Runs an INSERT ... RETURNING with the values bound in order; the returned key, 0 without one.
inline qint64 insertReturning(Db &db, const QString &sql, const QVariantList &values)
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    return q.first() ? q.int64(0) : 0;
}

// The first value of a query's first row; -1 without a row.
inline qint64 count(Db &db, const QString &sql)
{
    DbQuery q(db, sql);
    return q.first() ? q.int64(0) : -1;
}

// The company's settings, the stock-takes, and one side's slip counter and issued closings.
struct Books {
    Db &db;
    const ClosingRunSide &side;

    void setCompany(const QString &column, const QVariant &value)
    {
        DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET %1 = ?").arg(column));
        q.sqlQuery().bindValue(0, value);
        q.exec();
    }
    void stockKeeping(bool on) { setCompany(QStringLiteral("StockFlg"), DbValue::param(on)); }
    void stockTake(const QDate &date)
    {
        DbQuery(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate) VALUES (?)")).bind(0, date).exec();
    }
    // The counter of the side's slip numbers.
    void counter(qint64 value)
    {
        DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = ?")).bind(0, value).bind(1, side.slipMast).exec();
    }
    qint64 counter()
    {
        DbQuery q(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = ?"));
        q.bind(0, side.slipMast);
        return q.first() ? q.int64(0) : -1;
    }
    // An issued closing of the partner (due a month after the closing date), holding the slip when
    // one is given.
    void issuedClosing(qint64 partnerId, const QDate &closing, qint64 slipId = 0)
    {
        const qint64 id = insertReturning(db,
                                          QStringLiteral("INSERT INTO %1 (%2, SimeDate, SihaDate) VALUES (?, ?, ?) RETURNING ID")
                                              .arg(side.closingMast, side.partnerColumn),
                                          {DbValue::param(partnerId), DbValue::param(closing),
                                           DbValue::param(closing.addMonths(1))});
        if (slipId > 0)
            DbQuery(db, QStringLiteral("INSERT INTO %1 (ID, Date, Card, CardID, ItemNo) VALUES (?, ?, '1', ?, 1)")
                            .arg(side.closingDetl))
                .bind(0, id)
                .bind(1, closing)
                .bind(2, slipId)
                .exec();
    }
};

// A closing run's totals as texts, in the order of the statement's amounts.
inline QStringList totalsOf(const ClosingTotals &t)
{
    return {t.ZenClaim.toString(), t.paid.toString(),     t.Kurikosi.toString(), t.ConPrice.toString(),
            t.ConTax.toString(),   t.ConTotal.toString(), t.ConClaim.toString()};
}

// The group of a partner's slips for a closing date, due a month later unless given.
inline ClosingGroup group(qint64 partnerId, const QDate &closing, const QDate &due = {})
{
    ClosingGroup g;
    g.partnerId = partnerId;
    g.closing = closing;
    g.due = due.isValid() ? due : closing.addMonths(1);
    return g;
}

} // namespace ledgerfix
