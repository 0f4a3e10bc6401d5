/*
 * Turns a report name into a call of the window routine that draws it. A fixed table gives the
 * name a window class, a routine and a variant; attach files a callback under class and routine,
 * and find joins the two, so run and notifyPrinted work from the name alone. "普通紙Ａ４（売上集計表[商品別]）",
 * for example, leads to the key "TfmSalesTotal.PrintTotals" and variant 1. A window must attach
 * its routine before its names can run, and its entries go when it is destroyed.
 */
#include "print/ReportRegistry.h"

namespace {

// Literal form of a ReportNameEntry, converted to QString by ReportNameTable. A variant has
// meaning only together with its owner and routine: 0 of PrintTotals is "得意先別" in TfmSalesTotal
// but "仕入先別" in TfmSiireTotal.
struct NameRow {
    const char16_t *name;
    const char16_t *owner;
    const char16_t *routine;
    int variant;
};

// Every report name, the window class and routine that draw it, and the variant (-1: none). The
// blank after "[A4横]" is the full-width space U+3000.
const NameRow NameRows[] = {
    {u"普通紙Ａ４（得意先一覧表）", u"TfmCustomer", u"PrintCustomerList", -1},
    {u"普通紙Ａ４（仕入先一覧表）", u"TfmSupplier", u"PrintSupplierList", -1},
    {u"普通紙Ａ４（材料一覧表）", u"TfmTanka", u"PrintFoodList", -1},
    {u"普通紙Ａ４（材料原価調書）[旧]", u"TfmGenka", u"PrintCostSheet", 0},
    {u"普通紙Ａ４（材料原価調書）[新]", u"TfmGenka", u"PrintCostSheet", 1},
    {u"普通紙Ａ４（販売商品一覧表）", u"TfmGoods", u"PrintGoodsList", -1},
    {u"普通紙Ａ４（得意先分類）", u"TfmClsCustom", u"PrintClassList", -1},
    {u"普通紙Ａ４（仕入先分類）", u"TfmClsSiire", u"PrintClassList", -1},
    {u"普通紙Ａ４（材料分類）", u"TfmClsFood", u"PrintClassList", -1},
    {u"普通紙Ａ４（商品分類）", u"TfmClsCost", u"PrintClassList", -1},
    {u"普通紙Ａ４（入出金区分）", u"TfmClsHowto", u"PrintHowtoList", -1},
    {u"普通紙Ａ４（売上伝票一覧表）", u"TfmSalesSlip", u"PrintSlipList", -1},
    {u"白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）", u"TfmSalesSlip", u"PrintOrderSlip", 0},
    {u"白紙Ａ４[２面]（納品書・請求書）", u"TfmSalesSlip", u"PrintDeliveryNote", 0},
    {u"白紙Ａ４[２面]（納品書・納品書[控]）", u"TfmSalesSlip", u"PrintDeliveryNote", 1},
    {u"白紙Ａ４[２面]（請求書・請求書[控]）", u"TfmSalesSlip", u"PrintDeliveryNote", 2},
    {u"普通紙Ａ４（入金伝票一覧表）", u"TfmSaleDepoSlip", u"PrintSlipList", -1},
    {u"普通紙Ａ４（請求一覧表）", u"TfmSaleClaimWri", u"PrintInvoiceList", -1},
    {u"普通紙Ａ４（請求明細書）", u"TfmSaleClaimWri", u"PrintInvoiceStatement", -1},
    {u"普通紙Ａ４（得意先残高集計表）", u"TfmSaleLedger", u"PrintBalances", -1},
    {u"普通紙Ａ４（得意先元帳）", u"TfmSaleLedger", u"PrintLedger", -1},
    {u"普通紙Ａ４（売上集計表[得意先別]）", u"TfmSalesTotal", u"PrintTotals", 0},
    {u"普通紙Ａ４（売上集計表[商品別]）", u"TfmSalesTotal", u"PrintTotals", 1},
    {u"普通紙Ａ４（売上集計表[販売日別]）", u"TfmSalesTotal", u"PrintTotals", 2},
    {u"普通紙Ａ４（売上集計表[得意先分類別]）", u"TfmSalesTotal", u"PrintTotals", 3},
    {u"普通紙Ａ４（売上集計表[商品分類別]）", u"TfmSalesTotal", u"PrintTotals", 4},
    {u"普通紙Ａ４（売上集計表[商品区分別]）", u"TfmSalesTotal", u"PrintTotals", 5},
    {u"普通紙Ａ４（売上集計表[曜日別]）", u"TfmSalesTotal", u"PrintTotals", 6},
    {u"普通紙Ａ４（売上集計表[地域別]）", u"TfmSalesTotal", u"PrintTotals", 7},
    {u"普通紙Ａ４（売上順位表[得意先別]）", u"TfmSaleRanking", u"PrintRanking", 0},
    {u"普通紙Ａ４（売上順位表[商品別]）", u"TfmSaleRanking", u"PrintRanking", 1},
    {u"普通紙Ａ４（売上順位表[販売日別]）", u"TfmSaleRanking", u"PrintRanking", 2},
    {u"普通紙Ａ４（売上順位表[得意先分類別]）", u"TfmSaleRanking", u"PrintRanking", 3},
    {u"普通紙Ａ４（売上順位表[商品分類別]）", u"TfmSaleRanking", u"PrintRanking", 4},
    {u"普通紙Ａ４（売上順位表[商品区分別]）", u"TfmSaleRanking", u"PrintRanking", 5},
    {u"普通紙Ａ４（売上順位表[曜日別]）", u"TfmSaleRanking", u"PrintRanking", 6},
    {u"普通紙Ａ４（売上順位表[地域別]）", u"TfmSaleRanking", u"PrintRanking", 7},
    {u"普通紙Ａ４（売上推移表[得意先別]）", u"TfmSalesSuii", u"PrintTrend", 1},
    {u"普通紙Ａ４（売上推移表[商品別]）", u"TfmSalesSuii", u"PrintTrend", 2},
    {u"普通紙Ａ４（売上推移表[分類別]）", u"TfmSalesSuii", u"PrintTrend", 3},
    {u"普通紙Ａ４（回収予定表）", u"TfmSaleRecoSche", u"PrintSchedule", -1},
    {u"普通紙Ａ４（受取手形一覧表）", u"TfmSaleAcceRece", u"PrintNotesReceived", -1},
    {u"普通紙Ａ４（仕入伝票一覧表）", u"TfmSiireSlip", u"PrintSlipList", -1},
    {u"普通紙Ａ４（発注書）", u"TfmSiireSlip", u"PrintOrderSheet", -1},
    {u"普通紙Ａ４（支払伝票一覧表）", u"TfmSireDbitSlip", u"PrintSlipList", -1},
    {u"普通紙Ａ４（支払一覧表）", u"TfmSireClaimWri", u"PrintPaymentList", -1},
    {u"普通紙Ａ４（支払明細書）", u"TfmSireClaimWri", u"PrintPaymentStatement", -1},
    {u"普通紙Ａ４（仕入先残高集計表）", u"TfmSiireLedger", u"PrintBalances", -1},
    {u"普通紙Ａ４（仕入先元帳）", u"TfmSiireLedger", u"PrintLedger", -1},
    {u"普通紙Ａ４（仕入集計表[仕入先別]）", u"TfmSiireTotal", u"PrintTotals", 0},
    {u"普通紙Ａ４（仕入集計表[材料別]）", u"TfmSiireTotal", u"PrintTotals", 1},
    {u"普通紙Ａ４（仕入集計表[入荷日別]）", u"TfmSiireTotal", u"PrintTotals", 2},
    {u"普通紙Ａ４（仕入伝票集計表[仕入先別]）", u"TfmSireTotal2", u"PrintTotals", 0},
    {u"普通紙Ａ４（仕入伝票集計表[入荷日別]）", u"TfmSireTotal2", u"PrintTotals", 1},
    {u"普通紙Ａ４（仕入順位表[仕入先別]）", u"TfmSiireRanking", u"PrintRanking", 0},
    {u"普通紙Ａ４（仕入順位表[材料別]）", u"TfmSiireRanking", u"PrintRanking", 1},
    {u"普通紙Ａ４（仕入順位表[入荷日別]）", u"TfmSiireRanking", u"PrintRanking", 2},
    {u"普通紙Ａ４（仕入推移表[仕入先別]）", u"TfmSiireSuii", u"PrintTrend", 1},
    {u"普通紙Ａ４（仕入推移表[材料別]）", u"TfmSiireSuii", u"PrintTrend", 2},
    {u"普通紙Ａ４（支払予定表）", u"TfmSireRecoSche", u"PrintPaymentSchedule", -1},
    {u"普通紙Ａ４（支払手形一覧表）", u"TfmSireAcceRece", u"PrintNotesPayable", -1},
    {u"普通紙Ａ４（棚卸準備表）", u"TfmTanaSlip", u"PrintCountSheet", -1},
    {u"普通紙Ａ４（棚卸表）", u"TfmTanaSlip", u"PrintStockTakeList", -1},
    {u"普通紙Ａ４（棚卸明細表）", u"TfmTanaSlip", u"PrintStockTakeDetail", -1},
    {u"普通紙Ａ４（在庫一覧表）", u"TfmStock", u"PrintStockList", -1},
    {u"普通紙Ａ４（入出庫一覧表）", u"TfmStock", u"PrintInOutList", -1},
    {u"普通紙Ａ４（入出庫明細表）", u"TfmStock", u"PrintInOutDetail", -1},
    {u"[A4横]　棚卸原価計算（原価率）", u"TfmTanaGenka", u"PrintCostRate", -1},
    {u"[A4横]　材料別棚卸ロス順位表", u"TfmTanaGenka", u"PrintLossRanking", -1},
    {u"[A4横]　棚卸原価計算（利益率）", u"TfmTanaRieki", u"PrintProfitRate", -1},
    {u"[A4横]　月別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 1},
    {u"[A4横]　日別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 2},
    {u"[A4横]　曜日別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 3},
    {u"[A4横]　客タイプ別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 4},
    {u"[A4横]　客年代別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 5},
    {u"[A4横]　分類別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 6},
    {u"[A4横]　時間帯別売上集計表（客単価）", u"TfmGuestPrice", u"PrintTab", 7},
    {u"[A4横]　月別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 1},
    {u"[A4横]　日別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 2},
    {u"[A4横]　曜日別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 3},
    {u"[A4横]　客タイプ別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 4},
    {u"[A4横]　客年代別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 5},
    {u"[A4横]　分類別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 6},
    {u"[A4横]　時間帯別売上集計表（組単価）", u"TfmGuestPrice2", u"PrintTab", 7},
    {u"[A4横]　売上前年比（客単価）", u"TfmZennenhi", u"PrintYearComparison", -1},
    {u"[A4横]　売上前年同月比（客単価）", u"TfmZennenhi", u"PrintMonthComparison", -1},
    {u"[A4横]　売上前年比（組単価）", u"TfmZennenhi2", u"PrintYearComparison", -1},
    {u"[A4横]　売上前年同月比（組単価）", u"TfmZennenhi2", u"PrintMonthComparison", -1},
    {u"[A4横]　簡易課税", u"Tfmtaxes2", u"PrintSimplified", -1},
    {u"[A4横]　本則課税（税込）", u"Tfmtaxes2", u"PrintStandard", 1},
    {u"[A4横]　本則課税（税抜）", u"Tfmtaxes2", u"PrintStandard", 2},
    {u"[A4横]　本則課税（税込）消費税改正", u"Tfmtaxes2", u"PrintStandardRevised", 1},
    {u"[A4横]　本則課税（税抜）消費税改正", u"Tfmtaxes2", u"PrintStandardRevised", 2},
    {u"普通紙Ａ４（レポート）", u"TfmImport", u"PrintReport", -1},
};

// The class belongs in the key because routine names repeat across windows: PrintSlipList occurs
// under both TfmSalesSlip and TfmSiireSlip. attach and find must build the key the same way, or an
// attached routine is not found.
QString Key(const QString &owner, const QString &routine)
{
    return owner + QLatin1Char('.') + routine;
}

} // namespace

const std::vector<ReportNameEntry> &ReportNameTable()
{
    // Built on the first call and constant afterwards, so row pointers from FindReportName stay
    // valid while the program runs.
    static const std::vector<ReportNameEntry> table = [] {
        std::vector<ReportNameEntry> t;
        for (const NameRow &r : NameRows)
            t.push_back({QString::fromUtf16(r.name), QString::fromUtf16(r.owner), QString::fromUtf16(r.routine), r.variant});
        return t;
    }();
    return table;
}

const ReportNameEntry *FindReportName(const QString &name)
{
    // A linear scan with exact comparison; if a name stood in the table twice, the first row would
    // win.
    for (const ReportNameEntry &e : ReportNameTable())
        if (e.name == name)
            return &e;
    return nullptr;
}

ReportRegistry::ReportRegistry(QObject *parent) : QObject(parent) {}

ReportRegistry::~ReportRegistry() = default;

bool ReportRegistry::attach(QObject *owner, const QString &routine, ReportRoutine fn, std::function<void()> afterPrinted)
{
    // Checked here as well as in the other overload, because the class name is read through owner
    // before that overload is reached.
    if (!owner)
        return false;
    // The meta-object names the nearest class that declares Q_OBJECT. A window class without the
    // macro reports its base class, and then needs the overload that takes ownerClass.
    return attach(owner, QString::fromLatin1(owner->metaObject()->className()), routine, std::move(fn),
                  std::move(afterPrinted));
}

bool ReportRegistry::attach(QObject *owner, const QString &ownerClass, const QString &routine, ReportRoutine fn,
                            std::function<void()> afterPrinted)
{
    // An empty function is refused here, so run does not have to test for one before calling it.
    if (!owner || !fn)
        return false;
    // A misspelt class or routine fails here instead of being stored under a key that no report
    // name leads to. One matching row is enough: a single attach of TfmSalesTotal's PrintTotals
    // serves all its variants.
    bool known = false;
    for (const ReportNameEntry &e : ReportNameTable())
        known = known || (e.owner == ownerClass && e.routine == routine);
    if (!known)
        return false;
    // insert replaces an entry with the same key, so when two windows of one class attach the same
    // routine, the later one receives the calls. Destroying the earlier window then leaves the
    // newer entry alone, since detach goes by owner and not by key.
    m_attached.insert(Key(ownerClass, routine), Attached{owner, std::move(fn), std::move(afterPrinted)});
    // Detach before the owner's members are gone; a QPointer alone would only notice later.
    connect(owner, &QObject::destroyed, this, [this, owner] { detach(owner); });
    return true;
}

void ReportRegistry::detach(QObject *owner)
{
    for (auto it = m_attached.begin(); it != m_attached.end();) {
        // Qt clears QPointers before it emits destroyed, so in that case the null test is what
        // removes the entries. The pointer comparison serves direct calls for a window that still
        // lives; the address is only compared, not dereferenced.
        if (it->owner.isNull() || it->owner.data() == owner)
            it = m_attached.erase(it);
        else
            ++it;
    }
}

// Goes from name to table row to key to attached entry, and gives nullptr if any link is missing.
// The result points into m_attached, so it must not be used after an attach or detach.
const ReportRegistry::Attached *ReportRegistry::find(const QString &name) const
{
    const ReportNameEntry *entry = FindReportName(name);
    if (!entry)
        return nullptr;
    auto it = m_attached.constFind(Key(entry->owner, entry->routine));
    // An entry whose window is already gone counts as not attached, even if it has not been erased
    // yet.
    if (it == m_attached.constEnd() || it->owner.isNull())
        return nullptr;
    return &*it;
}

bool ReportRegistry::isAttached(const QString &name) const
{
    return find(name) != nullptr;
}

bool ReportRegistry::run(const QString &name, TPrevX &canvas, const PrintSettings &settings) const
{
    const Attached *attached = find(name);
    if (!attached)
        return false;
    // The job holds references only, so a routine must not keep it beyond its call. The row lookup
    // cannot give nullptr here, because find has just succeeded with the same name.
    const ReportJob job{canvas, settings, *FindReportName(name)};
    // A copy: the routine may close its own window, which detaches it.
    const ReportRoutine fn = attached->fn;
    return fn(job);
}

void ReportRegistry::notifyPrinted(const QString &name) const
{
    // Looked up afresh, since the window may have gone between drawing and printing; in that case
    // nothing is called.
    const Attached *attached = find(name);
    if (attached && attached->afterPrinted) {
        // Copied for the same reason as in run: the callback may detach its own entry while it is
        // running.
        const std::function<void()> after = attached->afterPrinted;
        after();
    }
}
