/*
 * Turns ordered quantities into one purchase slip per supplier and saves them one after another.
 * PostOrderSlips groups the foods by their registered supplier, settles the stock-take question,
 * then for each ticked supplier loads the terms, has BuildOrderSlip work out the slip in memory
 * and hands it to SavePurchaseSlip. While a supplier is being handled, the message sink is
 * replaced so that messages carry its name. An error while building or saving costs only that
 * supplier's slip; one outside that step ends the run.
 */
#include "analysis/OrderPosting.h"

#include "common/ClosingDates.h"
#include "common/Messages.h"
#include "common/Conversions.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/KeyList.h"
#include "data/Lookups.h"
#include "ledger/TradeSlip.h"
#include "purchasing/PurchaseState.h"

#include <QHash>
#include <QMap>

#include <cmath>

namespace {

bool isTaxedClass(const QString &taxation)
{
    return taxation == QStringView(TaxClassStandard) || taxation == QStringView(TaxClassReduced);
}

// Forwards every message to the sink it replaced with the supplier's name before it, and notes
// that one was shown.
class SupplierMessages : public MessageSink {
public:
    // SetMessageSink hands back the sink that was active, which the destructor puts back. Objects
    // of this class must therefore end in the reverse order of their creation.
    explicit SupplierMessages(const QString &supplierName)
        : m_prefix(QStringLiteral("仕入先「%1」：").arg(supplierName)), m_previous(SetMessageSink(this))
    {
    }
    ~SupplierMessages() override { SetMessageSink(m_previous); }
    // A copy would put the old sink back a second time when destroyed.
    SupplierMessages(const SupplierMessages &) = delete;
    SupplierMessages &operator=(const SupplierMessages &) = delete;

    MsgAnswer show(MsgKind kind, MsgButtons buttons, const QString &text) override
    {
        m_shown = true;
        const QString named = m_prefix + text;
        if (m_previous)
            return m_previous->show(kind, buttons, named);
        // With no earlier sink the message goes to the normal display. This sink steps aside for
        // the call, since ShowMessage would otherwise lead back into show() without end.
        SetMessageSink(nullptr);
        const MsgAnswer answer = ShowMessage(kind, buttons, named);
        SetMessageSink(this);
        return answer;
    }
    bool shown() const { return m_shown; }

private:
    QString m_prefix;
    MessageSink *m_previous;
    bool m_shown = false;
};

// A supplier without a row comes back with its ID and the default terms; its empty name makes the
// caller use "ID n" instead.
OrderSupplier loadSupplier(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT SupplierName, Fix_0, Fix_1, Fix_2, Fix_3, Fix2Uses, Fix21, Fix22, Fix23, "
                                 "Taxjob, TaxFrac FROM Supplier WHERE ID = ?"),
              Kept);
    q.bind(0, id);
    OrderSupplier s;
    s.ID = id;
    if (!q.first())
        return s;
    // Keeps an unset term apart from a stored 0, which for Taxjob is a tax mode of its own.
    auto orNone = [&](int c) { return q.isNull(c) ? -1 : q.integer(c); };
    s.SupplierName = q.text(0);
    s.Fix_0 = orNone(1);
    s.Fix_1 = q.isNull(2) ? 31 : q.integer(2);
    s.Fix_2 = q.integer(3);
    s.Fix_3 = q.isNull(4) ? 31 : q.integer(4);
    s.Fix2Uses = q.boolean(5);
    s.Fix21 = q.integer(6);
    s.Fix22 = q.integer(7);
    s.Fix23 = q.integer(8);
    s.Taxjob = orNone(9);
    s.TaxFrac = q.integer(10);
    return s;
}

} // namespace

std::optional<double> OrderOfText(const QString &text)
{
    QString t = text.trimmed();
    // Commas are dropped wherever they stand: "1,200" gives 1200.
    t.remove(u',');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

QString OrderSlipMemo(const QDate &from, const QDate &to)
{
    return ShortDateText(from) + QStringLiteral("～") + ShortDateText(to) + QStringLiteral("までの販売予測数から算出");
}

PurchaseSlipEdit BuildOrderSlip(const TaxCalendar &calendar, const OrderSupplier &supplier,
                                const QList<OrderFood> &foods, const OrderPostingRun &run)
{
    const QDate date = run.orderDate;
    const int mode = supplier.TaxFrac;
    PurchaseSlipEdit edit;
    SireMastRow &h = edit.slip.head;
    h.Card = NewSlipCard(run.newOp);
    h.SupplierID = supplier.ID;
    h.HachuDate = date;
    h.SiireDate = date;
    h.Fix_0 = supplier.Fix_0;
    h.Taxjob = supplier.Taxjob;
    // Both dates start as the order date, so they hold a valid value before the closing terms are
    // applied.
    h.SimeDate = date;
    h.SihaDate = date;
    CalcClosingDates(supplier.Fix2Uses, supplier.Fix_0, supplier.Fix_1, date, supplier.Fix_2, supplier.Fix_3,
                     supplier.Fix21, supplier.Fix22, supplier.Fix23, h.SimeDate, h.SihaDate);
    h.Memo = OrderSlipMemo(run.from, run.to);

    const bool received = run.newOp == 2;
    const bool newPeriod = IsNewTaxPeriod(calendar, date);
    int itemNo = 0;
    for (const OrderFood &f : foods) {
        SireDetlRow l;
        l.ItemNo = ++itemNo;
        l.FoodsID = f.FoodsID;
        l.Number = f.quantity;
        l.Kenpin = received;
        l.Taxation = f.Taxation;
        // The net price is kept for every line whatever the tax mode, since JunTotal is built from
        // it; only the unit price depends on Taxjob.
        const GrossNet split = SplitNetGross(calendar, f.Taxation, f.TaxChk, mode, f.Price, date);
        l.JunPrice = split.net;
        if (isTaxedClass(f.Taxation)) {
            if (supplier.Taxjob == PurchaseTaxMode::Included)
                l.Price = split.gross;
            else if (supplier.Taxjob == PurchaseTaxMode::PerSlip || supplier.Taxjob == PurchaseTaxMode::OnStatement)
                l.Price = split.net;
        } else {
            l.Price = f.Price;
        }
        l.SubTotal = l.Price.times(l.Number);
        edit.slip.lines << l;

        h.DNumber += l.Number;
        h.KNumber += 1;
        h.SumTotal += l.SubTotal;
        h.JunTotal += l.JunPrice.times(l.Number);
        // SumPrice1 and SumPrice2 are the bases of the two tax rates below. Before the tax change
        // SumPrice2 stays 0, because reduced lines are then counted in SumPrice1.
        if (newPeriod) {
            if (l.Taxation == QStringView(TaxClassStandard))
                h.SumPrice1 += l.SubTotal;
            else if (l.Taxation == QStringView(TaxClassReduced))
                h.SumPrice2 += l.SubTotal;
            else
                h.SumPrice3 += l.SubTotal;
        } else if (l.Taxation == QStringView(TaxClassExempt)) {
            h.SumPrice3 += l.SubTotal;
        } else {
            h.SumPrice1 += l.SubTotal;
        }
    }
    const QString standard = QString::fromUtf16(TaxClassStandard);
    const QString reduced = QString::fromUtf16(TaxClassReduced);
    // Tax is worked out once per rate on the summed amounts, so rounding happens per slip and not
    // per line. With SumTotal 1000 and Tax 80, the total is 1000 when the tax is included and 1080
    // when it is added per slip.
    switch (supplier.Taxjob) {
    case PurchaseTaxMode::Included:
        h.Tax1 = TaxInGross(calendar, standard, mode, h.SumPrice1, date);
        h.Tax2 = TaxInGross(calendar, reduced, mode, h.SumPrice2, date);
        h.Tax = h.Tax1 + h.Tax2;
        h.Total = h.SumTotal;
        break;
    case PurchaseTaxMode::PerSlip:
        h.Tax1 = TaxOnNet(calendar, standard, mode, h.SumPrice1, date);
        h.Tax2 = TaxOnNet(calendar, reduced, mode, h.SumPrice2, date);
        h.Tax = h.Tax1 + h.Tax2;
        h.Total = h.SumTotal + h.Tax;
        break;
    // Covers tax on the statement and an unset mode: the slip's tax fields keep their defaults.
    default:
        h.Total = h.SumTotal;
        break;
    }
    return edit;
}

OrderPostingResult PostOrderSlips(Db &db, const OrderPostingRun &run, const std::function<void(int, int)> &progress)
{
    OrderPostingResult result;
    try {
        // The foods ordered, by supplier, each supplier's in the order of their IDs.
        QMap<int, double> quantities;
        // The map sorts by FoodsID, which fixes the line order of the slips. A food listed twice
        // keeps its last quantity; the two are not added.
        for (const FoodOrder &o : run.orders)
            if (o.FoodsID > 0 && std::isfinite(o.quantity) && o.quantity > 0)
                quantities[o.FoodsID] = o.quantity;
        QHash<qint64, QList<OrderFood>> bySupplier;
        {
            struct Registered {
                qint64 supplierId;
                OrderFood food;
            };
            QHash<int, Registered> registered;
            QList<qint64> ids;
            for (auto it = quantities.cbegin(); it != quantities.cend(); ++it)
                ids << it.key();
            RunForKeyList(db, QStringLiteral("SELECT ID, SupplierID, Price, TaxChk, Taxation FROM FoodsPri WHERE ID IN (%1)"),
                          ids, [&](DbQuery &q) {
                              const int id = q.integer(0);
                              registered.insert(id, {q.int64(1), OrderFood{id, quantities.value(id), q.money(2),
                                                                            q.boolean(3), q.text(4)}});
                          });
            // The query promises no row order, so the foods are picked up again in map order. A
            // food no longer in the register drops out here.
            for (auto it = quantities.cbegin(); it != quantities.cend(); ++it)
                if (const auto found = registered.constFind(it.key()); found != registered.cend())
                    bySupplier[found->supplierId] << found->food;
        }
        bool any = false;
        for (qint64 id : run.suppliers)
            any = any || bySupplier.contains(id);
        // Returning here spares the user a stock-take question when no slip would be made; stopped
        // stays false.
        if (!any)
            return result;

        // A later stock-take is asked about once for every slip.
        if (!ConfirmsStockTake(db, run.orderDate)) {
            result.stopped = true;
            return result;
        }
        // Works through its lifetime: it must exist until the last slip is saved, so that the
        // answer given above holds for all of them.
        const StockTakeAnswered asked;
        const TaxCalendar calendar = LoadTaxCalendar(db);
        int done = 0;
        for (qint64 id : run.suppliers) {
            // Reports the suppliers finished so far, including those without foods: for three
            // suppliers 0, 1 and 2, then 3 after the loop.
            if (progress)
                progress(done++, int(run.suppliers.size()));
            const auto foods = bySupplier.constFind(id);
            if (foods == bySupplier.cend())
                continue;
            // Outside the inner try: an error while loading the terms ends the whole run.
            const OrderSupplier supplier = loadSupplier(db, id);
            const QString name = supplier.SupplierName.isEmpty() ? QStringLiteral("ID %1").arg(id) : supplier.SupplierName;
            // Declared before the inner try, so that errors reported in its catch block also carry
            // the supplier's name.
            SupplierMessages named(name);
            bool saved = false;
            try {
                PurchaseSlipEdit edit = BuildOrderSlip(calendar, supplier, *foods, run);
                saved = SavePurchaseSlip(db, edit);
            } catch (const std::exception &e) {
                ReportDbError(e);
            }
            if (saved) {
                ++result.posted;
            } else {
                // A save can fail without having shown anything; the user then gets this general
                // warning, still with the supplier's name.
                if (!named.shown())
                    ShowWarning(QStringLiteral("仕入伝票を保存できませんでした。"));
                result.failed << name;
            }
        }
        if (progress)
            progress(done, int(run.suppliers.size()));
    } catch (const std::exception &e) {
        // Slips saved before the error stay stored and counted in posted.
        ReportDbError(e);
        result.stopped = true;
    }
    return result;
}
