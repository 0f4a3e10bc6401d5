#pragma once

#include "common/Currency.h"
#include "common/Tax.h"
#include "costing/CostSheet.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// The cost-ledger update ("原価台帳更新"): refreshes every cost sheet from the food register in one
// batch. It can (1) copy each food's last purchase price into its standard price, (2) push the food
// prices, units, yields and nutrients into every ingredient line, (3) roll costs and nutrients up
// the recipe tree from layer 2 to layer 7, refreshing the component lines that use each sheet, and
// always (4) lists the sheets nested deeper than seven layers and the sheets that contain themselves.
//
// The work runs on the rows held in memory (CostLedgerData, read once) and hands only the rows whose
// values changed to a CostLedgerWriter. Its log is a list of text lines.

// What the dialog asks for.
struct CostLedgerOptions {
    bool lastToStandard = false; // 1) the last purchase price becomes the standard price
    bool foodsToLines = false;   // 2) food values into the ingredient lines ...
    bool useLastPrice = false;   //    ... priced at the last purchase price instead of the standard one
    bool rollUp = false;         // 3) roll the layers up
};

// A food of FoodsPri, with the rounding mode of its supplier.
struct LedgerFood {
    int ID = 0;
    QString FoodsName;
    QString Unit;
    double Number = 0;
    Currency Price;
    bool TaxChk = false;
    QString Taxation;
    std::optional<Currency> LastPrice; // empty when never bought
    double Yield = 0;
    int weight = 0;
    Currency Ingr[NutrientCount];
    int TaxFrac = 0; // the supplier's rounding mode; 0 without a supplier
};

// A sheet of CostMast, as far as the update reads and writes it.
struct LedgerSheet {
    int CostNo = 0;
    QString CostName;
    std::optional<double> LossRate; // empty stops the roll-up of the sheet
    bool SauceCk = false;
    std::optional<double> Sauce;
    QString Tani;
    QString Unit;
    Currency SumTotal;
    Currency Genka;
    Currency Perfoods;
    Currency Ingr[NutrientCount];
    int FreeInt = 0;
    QDateTime LastDate;
    bool sameValues(const LedgerSheet &o) const;
};

// A line of CostDetl, keyed by (CostNo, ItemNo, FoodsID).
struct LedgerLine {
    int CostNo = 0;
    int ItemNo = 0;
    int FoodsID = 0;
    int clsid = 0;
    QString NumberStr;
    QString Unit;
    Currency Price;
    double Yield = 0;
    Currency SubTotal;
    Currency Ingr[NutrientCount];
    bool sameValues(const LedgerLine &o) const;
};

// Everything the update reads, in key order: foods by ID, sheets by CostNo, lines by CostNo, ItemNo
// and FoodsID.
struct CostLedgerData {
    bool Flg1 = false;
    bool Flg2 = false;
    TaxCalendar calendar;
    std::vector<LedgerFood> foods;
    std::vector<LedgerSheet> sheets;
    std::vector<LedgerLine> lines;
};

// Writes the rows the update changed. Each call raises on failure, except writeIngredientLines,
// which writes every line it can and answers per line whether it was written (a line that could not
// be written is left as it was in the database).
class CostLedgerWriter {
public:
    virtual ~CostLedgerWriter() = default;
    // Price of each food.
    virtual void writeFoodPrices(const std::vector<const LedgerFood *> &foods) = 0;
    // Unit, Price, Yield, SubTotal and Ingr1 .. Ingr8 of each line.
    virtual std::vector<bool> writeIngredientLines(const std::vector<const LedgerLine *> &lines) = 0;
    // SumTotal, Genka, Perfoods, Ingr1 .. Ingr8, FreeInt and LastDate of each sheet.
    virtual void writeSheets(const std::vector<const LedgerSheet *> &sheets) = 0;
    // Unit, Price, Yield, Ingr1 .. Ingr8, clsid and SubTotal of each line.
    virtual void writeComponentLines(const std::vector<const LedgerLine *> &lines) = 0;
};

// The progress of the work: a step begins with its text and row count; advance follows every row.
struct CostLedgerProgress {
    std::function<void(const QString &step, int count)> beginStep;
    std::function<void(int row, int count)> advance;
};

// The heading of the refusal, above one line per fault.
inline constexpr char16_t CostLedgerStopHeading[] = u"原価台帳を更新できません。次の調書を修正してください。";

// The roll-up cannot go on: a sheet holds figures that give no cost (see CostLedgerFaults). The
// message is the heading and the faults, each naming its sheet.
class CostLedgerStop : public std::runtime_error {
public:
    explicit CostLedgerStop(QStringList faults);
    const QStringList &faults() const { return m_faults; }
    // The heading and every fault, as the log takes them.
    QStringList lines() const;
    QString message() const { return QString::fromUtf8(what()); }

private:
    QStringList m_faults;
};

// One line per fault that keeps the roll-up from giving a cost, each naming its sheet, in the order
// of the sheets: of the sheets with lines, a loss rate that is empty, negative or 100 and more, and a
// portioned sheet without portions (0, negative or empty); then every cycle of sheets that contain
// themselves.
QStringList CostLedgerFaults(const CostLedgerData &data);

// One line per food of an ingredient line whose values would give its lines a cost that is none
// (a division by 0, or a negative cost): contents or a yield of 0 or less, each naming the food and
// the first sheet that uses it, in the order of the foods.
QStringList CostLedgerFoodFaults(const CostLedgerData &data);

// The log's first two lines: "原価台帳更新　" with the date and time, and an empty line.
QStringList CostLedgerLogHeader(const QDateTime &now);

// Runs steps 1 to 4 over data, writing through writer and appending to log as it goes. `now` gives
// today for the tax rates and the time stamp of the sheets written. A fault raises CostLedgerStop
// before anything is written (after logging its lines): of CostLedgerFaults with the roll-up asked
// for, of CostLedgerFoodFaults with the food values asked for; otherwise it raises whatever the writer raises; the log then ends where the work stopped, and
// the caller rolls back what was written.
void RunCostLedgerSteps(CostLedgerData &data, const CostLedgerOptions &options, const QDateTime &now,
                        CostLedgerWriter &writer, const CostLedgerProgress &progress, QStringList &log);
