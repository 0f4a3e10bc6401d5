/*
 * Writes database tables to CSV from a fixed catalogue of export kinds. A kind holds a FROM
 * clause, a sort order, an optional period column and a list of columns, each with an SQL
 * expression and a rule for writing its value. The catalogue is built once and then only read;
 * callers pick a kind by its name and columns by their headers. WriteExportFile resolves both,
 * counts the rows, runs the kind's SELECT and passes the rows one at a time through addValue to a
 * CsvWriter. Count and SELECT take their condition from the same whereClause, which keeps them in
 * step.
 */
#include "maintenance/CsvExport.h"

#include "common/Conversions.h"
#include "common/CsvWriter.h"
#include "data/DbQuery.h"
#include "data/KeyList.h"
#include "data/Schema.h"


#include <charconv>
#include <stdexcept>

namespace {

using V = ExportValue;

// These lists translate stored codes to text by position: code 0 is the first entry, 1 the second.
// Reordering or inserting entries would change the meaning of the codes already in the database,
// so new texts belong at the end.
const QStringList DealKinds{QStringLiteral("現金販売"), QStringLiteral("掛(都度請求)"), QStringLiteral("掛(締め請求)")};
const QStringList PurchaseDealKinds{QStringLiteral("現金仕入"), QStringLiteral("掛(都度支払)"), QStringLiteral("掛(締め支払)")};
const QStringList TaxModes{QStringLiteral("税込"), QStringLiteral("税抜(伝票計)"), QStringLiteral("税抜(請求計)")};
// Code 0 is 当月 and code 7 is 締後, which sits after the month counts and is not one of them.
const QStringList Months{QStringLiteral("当月"), QStringLiteral("翌月"), QStringLiteral("翌々月"), QStringLiteral("３ヶ月"),
                         QStringLiteral("４ヶ月"), QStringLiteral("５ヶ月"), QStringLiteral("６ヶ月"), QStringLiteral("締後")};
const QStringList Roundings{QStringLiteral("四捨五入"), QStringLiteral("切り捨て"), QStringLiteral("切り上げ")};
const QStringList GuestTypes{QStringLiteral("シングル"), QStringLiteral("カップル"), QStringLiteral("ファミリー"),
                             QStringLiteral("ビジネス"), QStringLiteral("グループ"), QStringLiteral("その他")};
const QStringList GuestAges{QStringLiteral("１０代"), QStringLiteral("２０代"), QStringLiteral("３０代"),
                            QStringLiteral("４０代"), QStringLiteral("５０代"), QStringLiteral("６０代以上")};

// Builds one column from literals. The header may hold Japanese and is read as UTF-16, while the
// expression is read as Latin-1 and so has to stay plain ASCII SQL. The codes matter only for
// V::Coded; a coded column given no list would write an empty field for any code.
ExportColumn col(const char16_t *header, const char *expression, V value = V::Text, QStringList codes = {})
{
    return ExportColumn{QString::fromUtf16(header), QString::fromLatin1(expression), value, std::move(codes)};
}

// Describes a two-column table of codes and labels. The kind's name serves a second time as the
// header of the label column, so it must differ from codeHeader, or a search by header would find
// only the code column.
ExportKind codeList(const char16_t *name, const char *table, const char16_t *codeHeader, const char *code,
                    const char *label)
{
    ExportKind k;
    k.name = QString::fromUtf16(name);
    k.source = QString::fromLatin1(table) + QStringLiteral(" t");
    k.orderBy = QStringLiteral("t.") + QString::fromLatin1(code) + QString::fromUtf16(JapaneseOrder);
    // The QByteArray temporaries live until the end of the full statement, and col copies their
    // text into a QString, so the pointers handed over do not outlast their data.
    k.columns = {col(codeHeader, (QByteArray("t.") + code).constData()),
                 col(name, (QByteArray("t.") + label).constData())};
    return k;
}

// Describes a table exported as a single text column, which is also the sort key. The SELECT has
// no DISTINCT, so a text stored twice appears twice.
ExportKind noteList(const char16_t *name, const char *table, const char *column)
{
    ExportKind k;
    k.name = QString::fromUtf16(name);
    k.source = QString::fromLatin1(table) + QStringLiteral(" t");
    k.orderBy = QStringLiteral("t.") + QString::fromLatin1(column) + QString::fromUtf16(JapaneseOrder);
    k.columns = {col(name, (QByteArray("t.") + column).constData())};
    return k;
}

// The columns both partner registers share, up to the memo.
std::vector<ExportColumn> partnerHead(bool customer)
{
    // The expressions use the alias "p", so a source that takes these columns has to name its
    // register table "p". The customer flag changes only the code and name columns; the others
    // exist under the same names in both tables.
    return {
        customer ? col(u"得意先ｺｰﾄﾞ", "p.CustomerNo") : col(u"仕入先ｺｰﾄﾞ", "p.SupplierNo"),
        customer ? col(u"得意先名", "p.CustomerName") : col(u"仕入先名", "p.SupplierName"),
        col(u"会社名", "p.Companny"),
        col(u"担当者", "p.Person"),
        col(u"敬称", "p.Title"),
        col(u"郵便番号", "p.ZipCode"),
        col(u"都道府県", "p.Address0"),
        col(u"住所", "p.Address1"),
        col(u"建物名", "p.Address2"),
        col(u"電話番号", "p.Tel"),
        col(u"FAX番号", "p.Fax"),
        col(u"E-Mail", "p.eMail"),
        col(u"備考", "p.Memo"),
    };
}

// Builds the catalogue in the order in which ExportKindNames later lists it. Names must be unique,
// and so must the headers within a kind, because both are looked up by text and the first match
// wins.
std::vector<ExportKind> makeKinds()
{
    std::vector<ExportKind> kinds;
    kinds.push_back(codeList(u"得意先分類", "ClsCusto", u"分類ｺｰﾄﾞ", "Code", "ClsName"));
    kinds.push_back(codeList(u"仕入先分類", "ClsSuppl", u"分類ｺｰﾄﾞ", "Code", "ClsName"));
    kinds.push_back(codeList(u"材料分類１", "ClsFoods1", u"分類ｺｰﾄﾞ", "Code", "ClsName"));
    kinds.push_back(codeList(u"材料分類２", "ClsFoods2", u"分類ｺｰﾄﾞ", "Code", "ClsName"));
    kinds.push_back(codeList(u"材料保管庫", "Storage", u"分類ｺｰﾄﾞ", "Code", "StorageName"));
    kinds.push_back(codeList(u"商品分類", "ClsMenu", u"分類ｺｰﾄﾞ", "BunruiNo", "BunruiName"));
    kinds.push_back(codeList(u"商品区分", "ClsDish", u"区分ｺｰﾄﾞ", "KubunNo", "KubunName"));
    {
        // Written out instead of using codeList because the code here is a number: the column is
        // V::Integer and the sort is the plain numeric one, without the Japanese order added.
        ExportKind k;
        k.name = QStringLiteral("入出金区分");
        k.source = QStringLiteral("HowToTo t");
        k.orderBy = QStringLiteral("t.HowtoNo");
        k.columns = {col(u"入出金ｺｰﾄﾞ", "t.HowtoNo", V::Integer), col(u"入出金方法", "t.HowtoName")};
        kinds.push_back(k);
    }
    kinds.push_back(noteList(u"売上摘要", "SaleNote", "SalesNote"));
    kinds.push_back(noteList(u"仕入摘要", "SireNote", "SireNote"));
    {
        ExportKind k = codeList(u"従業員", "Employee", u"ｺｰﾄﾞ", "Code", "Name");
        kinds.push_back(k);
    }
    kinds.push_back(noteList(u"単位", "PricUnit", "Tani"));
    {
        ExportKind k;
        k.name = QStringLiteral("得意先台帳");
        // LEFT JOINs keep a customer whose class, payment method or employee is not found; those
        // columns are then NULL and come out as empty fields.
        k.source = QStringLiteral("Customer p LEFT JOIN ClsCusto c ON c.Code = p.ClsCode "
                                  "LEFT JOIN HowToTo h ON h.HowtoNo = p.Fix_4 LEFT JOIN Employee e ON e.Code = p.EmpCode");
        // Customer codes sort by Japanese collation, and the ID settles the order of customers
        // with equal codes.
        k.orderBy = QStringLiteral("p.CustomerNo COLLATE ja, p.ID");
        k.columns = partnerHead(true);
        const std::vector<ExportColumn> rest{
            col(u"得意先分類", "c.ClsName"),
            col(u"取引区分", "p.Fix_0", V::Coded, DealKinds),
            col(u"税区分", "p.Taxjob", V::Coded, TaxModes),
            col(u"締め日", "p.Fix_1", V::Integer),
            col(u"回収予定月", "p.Fix_2", V::Coded, Months),
            col(u"回収日", "p.Fix_3", V::Integer),
            col(u"締め日２", "p.Fix21", V::Integer),
            col(u"回収予定月２", "p.Fix22", V::Coded, Months),
            col(u"回収日２", "p.Fix23", V::Integer),
            col(u"回収方法", "h.HowtoName"),
            col(u"税端数処理", "p.TaxFrac", V::Coded, Roundings),
            col(u"開始掛残高", "p.FirstClaim", V::Money),
            col(u"自社担当", "e.Name"),
        };
        // The shared columns stay in front and the customer's own follow. This is also the order
        // in which LoadFieldNames offers them.
        k.columns.insert(k.columns.end(), rest.begin(), rest.end());
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("仕入先台帳");
        k.source = QStringLiteral("Supplier p LEFT JOIN ClsSuppl c ON c.Code = p.ClsCode "
                                  "LEFT JOIN HowToTo h ON h.HowtoNo = p.Fix_4");
        k.orderBy = QStringLiteral("p.SupplierNo COLLATE ja, p.ID");
        k.columns = partnerHead(false);
        // The same layout as for customers, but with the payment wording in the headers and
        // without an employee column, which is why this source has no Employee join.
        const std::vector<ExportColumn> rest{
            col(u"仕入先分類", "c.ClsName"),
            col(u"取引区分", "p.Fix_0", V::Coded, DealKinds),
            col(u"税区分", "p.Taxjob", V::Coded, TaxModes),
            col(u"締め日", "p.Fix_1", V::Integer),
            col(u"支払予定月", "p.Fix_2", V::Coded, Months),
            col(u"支払日", "p.Fix_3", V::Integer),
            col(u"締め日２", "p.Fix21", V::Integer),
            col(u"支払予定月２", "p.Fix22", V::Coded, Months),
            col(u"支払日２", "p.Fix23", V::Integer),
            col(u"支払方法", "h.HowtoName"),
            col(u"端数処理", "p.TaxFrac", V::Coded, Roundings),
            col(u"開始掛残高", "p.FirstClaim", V::Money),
        };
        k.columns.insert(k.columns.end(), rest.begin(), rest.end());
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("材料台帳");
        // Ingredients without a supplier are left out.
        k.source = QStringLiteral("FoodsPri f JOIN Supplier s ON s.ID = f.SupplierID "
                                  "LEFT JOIN ClsFoods1 c1 ON c1.Code = f.ClsLCode LEFT JOIN ClsFoods2 c2 ON c2.Code = f.ClsMCode "
                                  "LEFT JOIN Storage st ON st.Code = f.StorageCode");
        k.orderBy = QStringLiteral("f.FoodsNo COLLATE ja, f.ID");
        // Classes and storage place are exported by name, taken from the joined tables, not by
        // code. c1 and c2 both have a column ClsName, so the alias is needed to tell them apart.
        // The nutrition columns are read and written through the money type, not as floats.
        k.columns = {
            col(u"仕入先名", "s.SupplierName"),
            col(u"材料ｺｰﾄﾞ", "f.FoodsNo"),
            col(u"材料名", "f.FoodsName"),
            col(u"内容量", "f.Number", V::Float),
            col(u"容量単位", "f.Unit"),
            col(u"単価", "f.Price", V::Money),
            col(u"税込フラグ", "f.TaxChk", V::Boolean),
            col(u"仕入単位", "f.SiireUnit"),
            col(u"歩留まり", "f.Yield", V::Float),
            col(u"課税区分", "f.Taxation"),
            col(u"適正在庫数", "f.TekiZai", V::Float),
            col(u"備考", "f.Memo"),
            col(u"材料分類１", "c1.ClsName"),
            col(u"材料分類２", "c2.ClsName"),
            col(u"材料保管庫", "st.StorageName"),
            col(u"カロリー", "f.Ingr1", V::Money),
            col(u"たんぱく質", "f.Ingr2", V::Money),
            col(u"脂質", "f.Ingr3", V::Money),
            col(u"炭水化物", "f.Ingr4", V::Money),
            col(u"塩分", "f.Ingr5", V::Money),
            col(u"食物繊維", "f.Ingr6", V::Money),
            col(u"在庫管理フラグ", "f.NoStkFlg", V::Boolean),
            col(u"入出庫フラグ", "f.MarkFlg0", V::Boolean),
        };
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("商品台帳");
        k.source = QStringLiteral("CostMast m LEFT JOIN ClsMenu cm ON cm.BunruiNo = m.BunruiNo "
                                  "LEFT JOIN ClsDish cd ON cd.KubunNo = m.KubunNo");
        // Rows sort by CostNo, which is not among the exported columns, so the file need not run
        // in the order of 商品番号.
        k.orderBy = QStringLiteral("m.CostNo");
        k.columns = {
            col(u"販売フラグ", "m.GoodsFlg", V::Boolean),
            col(u"商品番号", "m.GoodsNo", V::Integer),
            col(u"商品名", "m.CostName"),
            col(u"商品分類", "cm.BunruiName"),
            col(u"商品区分", "cd.KubunName"),
            col(u"材料原価", "m.Genka", V::Money),
            col(u"販売価格", "m.Price", V::Money),
            col(u"税込フラグ", "m.TaxFlg", V::Boolean),
            col(u"登録日", "m.TourokuDate", V::Date),
            col(u"販売単位", "m.Unit"),
            col(u"課税区分", "m.Taxation"),
        };
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("原価台帳");
        // A line's FoodsID is matched against two tables, FoodsPri by ID and CostMast by CostNo,
        // and clsid tells which match counts. With FoodsID 12, clsid 1 takes the name of
        // ingredient 12, and another clsid takes the name of cost sheet 12. Since the same number
        // can exist in both tables, the CASE on clsid must stay. The query starts from the lines,
        // so a sheet without lines does not appear.
        k.source = QStringLiteral("CostDetl d JOIN CostMast m ON m.CostNo = d.CostNo "
                                  "LEFT JOIN FoodsPri f ON f.ID = d.FoodsID "
                                  "LEFT JOIN ClsMenu cm ON cm.BunruiNo = m.BunruiNo "
                                  "LEFT JOIN ClsDish cd ON cd.KubunNo = m.KubunNo "
                                  "LEFT JOIN CostMast pm ON pm.CostNo = d.FoodsID");
        k.orderBy = QStringLiteral("d.CostNo, d.ItemNo, d.FoodsID");
        // Columns from "m" belong to the whole sheet and repeat on each of its lines; those from
        // "d" belong to the single line. Adding up a sheet column over the rows would therefore
        // count it once per line.
        k.columns = {
            col(u"ID", "d.CostNo", V::Integer),
            col(u"行", "d.ItemNo", V::Integer),
            col(u"階層", "d.clsid", V::Integer),
            col(u"No.", "d.FoodsID", V::Integer),
            col(u"材料名", "CASE WHEN d.clsid = 1 THEN f.FoodsName ELSE pm.CostName END"),
            col(u"数量", "d.NumberStr"),
            col(u"単位", "f.Unit"),
            col(u"単価", "d.Price", V::Money),
            col(u"歩留", "d.Yield", V::Float),
            col(u"金額", "d.SubTotal", V::Money),
            col(u"備考", "d.Note"),
            col(u"販売番号", "m.GoodsNo", V::Integer),
            col(u"商品名", "m.CostName"),
            col(u"分類ｺｰﾄﾞ", "m.BunruiNo"),
            col(u"分類名", "cm.BunruiName"),
            col(u"区分ｺｰﾄﾞ", "m.KubunNo"),
            col(u"区分名", "cd.KubunName"),
            col(u"登録日", "m.TourokuDate", V::Date),
            col(u"作成者", "m.MakerNo"),
            col(u"材料費", "m.SumTotal", V::Money),
            col(u"減損率", "m.LossRate", V::Float),
            col(u"材料原価", "m.Genka", V::Money),
            // The sheet's selling price (the line's price is 単価).
            col(u"販売価格", "m.Price", V::Money),
            col(u"税込フラグ", "m.TaxFlg", V::Boolean),
            col(u"店内調理", "m.SauceCk", V::Boolean),
            col(u"仕上容量", "m.Sauce", V::Float),
            col(u"調理単位", "m.Tani"),
            col(u"歩留単価", "m.Perfoods", V::Money),
            col(u"販売単位", "m.Unit"),
            col(u"課税区分", "m.Taxation"),
            col(u"非販売", "m.HiHanbai", V::Boolean),
            col(u"非在庫", "m.NoStkFlg", V::Boolean),
        };
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("入出庫伝票");
        // LEFT JOINs keep a slip that has no lines: it gives one row with its date, number and
        // memo and with empty ingredient and quantity fields.
        k.source = QStringLiteral("ShipMast s LEFT JOIN ShipDetl d ON d.ID = s.ID LEFT JOIN FoodsPri f ON f.ID = d.FoodsID");
        k.periodColumn = QStringLiteral("s.ShipDate");
        // The slip's ID comes before the line number, so the lines of two slips that share a date
        // and a number do not mix.
        k.orderBy = QStringLiteral("s.ShipDate, s.ShipNo, s.ID, d.ItemNo");
        k.columns = {
            col(u"日付", "s.ShipDate", V::Date),
            col(u"伝票番号", "s.ShipNo", V::Integer),
            col(u"備考", "s.Memo"),
            col(u"材料番号", "f.FoodsNo"),
            col(u"材料名", "f.FoodsName"),
            col(u"入庫数", "d.Arrival", V::Float),
            col(u"出庫数", "d.Shipment", V::Float),
            col(u"入出庫先", "d.EditShip"),
        };
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("売上伝票");
        // Tax lines have no cost sheet and are left out.
        k.source = QStringLiteral("SaleMast s JOIN SaleDetl d ON d.ID = s.ID JOIN Customer c ON c.ID = s.CustomerID "
                                  "JOIN CostMast m ON m.CostNo = d.CostNo");
        k.periodColumn = QStringLiteral("s.SalesDate");
        k.orderBy = QStringLiteral("s.SalesDate, s.SalesNo, s.ID, d.ItemNo");
        // Columns from "s" and "c" describe the slip and its customer and repeat on each line. The
        // guest counts, times and guest codes are among them, so totals of these must be taken per
        // slip, not per row.
        k.columns = {
            col(u"伝票番号", "s.SalesNo", V::Integer),
            col(u"販売日", "s.SalesDate", V::Date),
            col(u"得意先ｺｰﾄﾞ", "c.CustomerNo"),
            col(u"得意先名", "c.CustomerName"),
            col(u"取引区分", "s.Fix_0", V::Coded, DealKinds),
            col(u"税区分", "s.TaxJob", V::Coded, TaxModes),
            col(u"締め日", "s.SimeDate", V::Date),
            col(u"回収日", "s.SihaDate", V::Date),
            col(u"行番号", "d.ItemNo", V::Integer),
            col(u"商品番号", "d.GoodsNo", V::Integer),
            col(u"商品名", "m.CostName"),
            col(u"数量", "d.Number", V::Float),
            col(u"単位", "m.Unit"),
            col(u"単価", "d.Price", V::Money),
            col(u"金額", "d.SubTotal", V::Money),
            col(u"摘要", "d.Bikou"),
            col(u"原価", "d.Genka", V::Money),
            col(u"値引", "d.Waribiki", V::Money),
            col(u"返品", "d.Henpin", V::Money),
            col(u"課税区分", "d.Taxation"),
            col(u"男", "s.Man", V::Integer),
            col(u"女", "s.Woman", V::Integer),
            col(u"入店時間", "s.InTime", V::Time),
            col(u"出店時間", "s.OutTime", V::Time),
            col(u"客タイプ", "s.GuestType", V::Coded, GuestTypes),
            col(u"客年代", "s.GuestAge", V::Coded, GuestAges),
            col(u"備考", "s.Memo"),
        };
        kinds.push_back(k);
    }
    {
        ExportKind k;
        k.name = QStringLiteral("仕入伝票");
        // Inner joins throughout: a slip without lines, or a line whose supplier or ingredient is
        // not found, gives no row.
        k.source = QStringLiteral("SireMast s JOIN SireDetl d ON d.ID = s.ID JOIN Supplier p ON p.ID = s.SupplierID "
                                  "JOIN FoodsPri f ON f.ID = d.FoodsID");
        // The period tests the order date, not the delivery date. An order placed on the last day
        // of the period is exported even if its goods arrived later.
        k.periodColumn = QStringLiteral("s.HachuDate");
        k.orderBy = QStringLiteral("s.HachuDate, s.SiireNo, s.ID, d.ItemNo");
        k.columns = {
            col(u"伝票番号", "s.SiireNo", V::Integer),
            col(u"発注日", "s.HachuDate", V::Date),
            col(u"入荷日", "s.SiireDate", V::Date),
            col(u"仕入先ｺｰﾄﾞ", "p.SupplierNo"),
            col(u"仕入先名", "p.SupplierName"),
            col(u"取引区分", "s.Fix_0", V::Coded, PurchaseDealKinds),
            col(u"税区分", "s.Taxjob", V::Coded, TaxModes),
            col(u"締め日", "s.SimeDate", V::Date),
            col(u"回収日", "s.SihaDate", V::Date),
            col(u"行番号", "d.ItemNo", V::Integer),
            col(u"材料番号", "f.FoodsNo"),
            col(u"材料名", "f.FoodsName"),
            col(u"数量", "d.Number", V::Float),
            col(u"単位", "f.Unit"),
            col(u"検品", "d.Kenpin", V::Boolean),
            col(u"単価", "d.Price", V::Money),
            col(u"金額", "d.SubTotal", V::Money),
            col(u"値引", "d.Waribiki", V::Money),
            col(u"返品", "d.Henpin", V::Money),
            col(u"課税区分", "d.Taxation"),
            col(u"摘要", "s.SireNote"),
            col(u"備考", "s.Memo"),
        };
        kinds.push_back(k);
    }
    // Receipts and payments have the same shape, so one body builds both, receipts first. The
    // tables, the partner and the headers differ; the aliases s, d, p and h are the same in both
    // sources, which lets the other columns be shared.
    for (const bool in : {true, false}) {
        ExportKind k;
        const QString slip = in ? QStringLiteral("MInn") : QStringLiteral("MOut");
        k.name = in ? QStringLiteral("入金伝票") : QStringLiteral("支払伝票");
        k.source = in ? QStringLiteral("MInnMast s JOIN MInnDetl d ON d.ID = s.ID JOIN Customer p ON p.ID = s.CustomerID "
                                       "JOIN HowToTo h ON h.HowtoNo = d.HowtoNo")
                      : QStringLiteral("MOutMast s JOIN MOutDetl d ON d.ID = s.ID JOIN Supplier p ON p.ID = s.SupplierID "
                                       "JOIN HowToTo h ON h.HowtoNo = d.HowtoNo");
        k.periodColumn = in ? QStringLiteral("s.MInnDate") : QStringLiteral("s.MOutDate");
        // Built from the period column, so that one has to be set first.
        k.orderBy = k.periodColumn + QStringLiteral(", s.CardNo, s.ID, d.ItemNo");
        // The code comes from the slip line, while the category and the name of the method come
        // from HowToTo. The due date is a V::NoteDate, which has a rule of its own for a day that
        // is written as empty.
        k.columns = {
            col(u"伝票番号", "s.CardNo", V::Integer),
            in ? col(u"入金日", "s.MInnDate", V::Date) : col(u"支払日", "s.MOutDate", V::Date),
            in ? col(u"得意先ｺｰﾄﾞ", "p.CustomerNo") : col(u"仕入先ｺｰﾄﾞ", "p.SupplierNo"),
            in ? col(u"得意先名", "p.CustomerName") : col(u"仕入先名", "p.SupplierName"),
            col(u"行番号", "d.ItemNo", V::Integer),
            in ? col(u"入金ｺｰﾄﾞ", "d.HowtoNo", V::Integer) : col(u"支払ｺｰﾄﾞ", "d.HowtoNo", V::Integer),
            in ? col(u"入金分類", "h.Bunrui") : col(u"支払分類", "h.Bunrui"),
            in ? col(u"入金方法", "h.HowtoName") : col(u"支払方法", "h.HowtoName"),
            col(u"金額", "d.Money", V::Money),
            col(u"手形No", "d.TegataNo"),
            col(u"手形期日", "d.TegataDate", V::NoteDate),
            col(u"備考", "s.Memo"),
        };
        kinds.push_back(k);
    }
    return kinds;
}

// The kind's own condition and its period, as " WHERE ..." (empty when it has neither); the
// period's bounds as :SDATE and :EDATE, or as "?" marks.
QString whereClause(const ExportKind &kind, bool marks = false)
{
    // Conditions are collected first and joined with AND, so either part may be missing. A kind's
    // own condition that contains OR needs its own parentheses, since AND binds tighter.
    QStringList where;
    if (!kind.where.isEmpty())
        where << kind.where;
    // BETWEEN includes both bounds, so a start equal to the end selects that one day, and a start
    // after the end selects nothing.
    if (kind.hasPeriod())
        where << kind.periodColumn + (marks ? QStringLiteral(" BETWEEN ? AND ?") : QStringLiteral(" BETWEEN :SDATE AND :EDATE"));
    return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

// Binds the two names only for a kind with a period, the same test whereClause uses to write them.
// The two functions must agree, or a name would be bound that the SQL does not contain.
void bindPeriod(DbQuery &q, const ExportKind &kind, const QDate &start, const QDate &end)
{
    if (kind.hasPeriod())
        q.bind(QStringLiteral(":SDATE"), start).bind(QStringLiteral(":EDATE"), end);
}

} // namespace

const std::vector<ExportKind> &ExportKinds()
{
    // Built on the first call and never changed afterwards, so pointers and references into it
    // stay valid until the program ends. The code lists above are file-level objects, so this must
    // not be called from the initializer of a global in another source file, where they may not be
    // constructed yet.
    static const std::vector<ExportKind> kinds = makeKinds();
    return kinds;
}

QStringList ExportKindNames()
{
    QStringList names;
    for (const ExportKind &k : ExportKinds())
        names << k.name;
    return names;
}

// Compares the whole name, including case and character width. The pointer refers into the shared
// catalogue, so the caller must not delete it; an unknown name gives a null pointer.
const ExportKind *FindExportKind(const QString &name)
{
    for (const ExportKind &k : ExportKinds())
        if (k.name == name)
            return &k;
    return nullptr;
}

// The headers in catalogue order. They double as the identifiers expected in
// ExportRequest::fields, so a changed header also changes what requests must contain.
QStringList LoadFieldNames(const ExportKind &kind)
{
    QStringList names;
    for (const ExportColumn &c : kind.columns)
        names << c.header;
    return names;
}

namespace {

// The kind's SELECT, with the period's bounds as "?" marks for the slip kinds.
QString exportSql(const ExportKind &kind)
{
    QStringList select;
    // Selects all columns of the kind, whatever the request chose, so that a column's position in
    // the row equals its index in kind.columns. The aliases c0, c1 and so on keep result names
    // distinct where two tables share a column name: 得意先分類 starts "SELECT t.Code AS c0, t.ClsName
    // AS c1 FROM ClsCusto t".
    for (qsizetype i = 0; i < qsizetype(kind.columns.size()); ++i)
        select << kind.columns[size_t(i)].expression + QStringLiteral(" AS c%1").arg(i);
    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + kind.source
                  + whereClause(kind, true);
    if (!kind.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + kind.orderBy;
    return sql;
}

// The digits of a whole number into `at`, which has room for 20 characters; their count.
qsizetype numberDigits(qint64 n, char16_t *at)
{
    // The longest qint64, the lowest negative one, takes 20 characters including its sign, so 24
    // are enough. to_chars writes no terminator, which is why callers need the returned count.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    const qsizetype count = ec == std::errc() ? end - digits : 0;
    for (qsizetype i = 0; i < count; ++i)
        at[i] = char16_t(digits[i]);
    return count;
}

// The value written as valueText writes it, added to the writer's line as its next field.
void addValue(CsvWriter &writer, const KeyListRow &row, int index, const ExportColumn &c)
{
    // NULL is tested before the type is looked at, so it gives an empty field in any column. That
    // keeps a missing number apart from a stored 0, and a missing flag apart from "False".
    if (row.isNull(index)) {
        writer.addField(QStringView());
        return;
    }
    char16_t buffer[24];
    switch (c.value) {
    case V::Text:
        writer.addField(row.text(index));
        return;
    case V::Integer:
        writer.addField(QStringView(buffer, numberDigits(row.int64(index), buffer)));
        return;
    case V::Date: {
        // "yyyy/MM/dd" for the years of four digits; any other as ShortDateText writes it.
        const QDate d = row.date(index);
        // The fixed positions below hold only if the year has exactly four digits; a fifth would
        // be overwritten by the slash at index 4. For 7 March 2024 the year fills 0 to 3, the
        // month gives 3 / 10 = 0 and 3 % 10 = 3, and the result is "2024/03/07".
        if (d.isValid() && d.year() >= 1000 && d.year() <= 9999) {
            const int parts[3] = {d.year(), d.month(), d.day()};
            numberDigits(parts[0], buffer);
            buffer[4] = u'/';
            buffer[5] = char16_t(u'0' + parts[1] / 10);
            buffer[6] = char16_t(u'0' + parts[1] % 10);
            buffer[7] = u'/';
            buffer[8] = char16_t(u'0' + parts[2] / 10);
            buffer[9] = char16_t(u'0' + parts[2] % 10);
            writer.addField(QStringView(buffer, 10));
        } else {
            writer.addField(ShortDateText(d));
        }
        return;
    }
    case V::Coded: {
        const qint64 code = row.int64(index);
        // A code outside the list gives an empty field, not an error. With the three tax modes, 1
        // gives 税抜(伝票計), while 3 and -1 give nothing. The view points into the catalogue's own
        // string, so no text is copied here.
        writer.addField(code >= 0 && code < c.codes.size() ? QStringView(c.codes[int(code)]) : QStringView());
        return;
    }
    case V::Float:
        writer.addField(FormatFloat(row.real(index)));
        return;
    case V::Money:
        writer.addField(row.money(index).toString());
        return;
    case V::Boolean:
        writer.addField(row.boolean(index) ? u"True" : u"False");
        return;
    case V::Time: {
        const QTime t = row.time(index);
        // Midnight counts as no time entered and is written empty, like an invalid time. A real
        // entry of 00:00:00 therefore cannot be told from a missing one in the file.
        writer.addField(!t.isValid() || t == QTime(0, 0) ? QString() : t.toString(u"HH:mm:ss"));
        return;
    }
    case V::NoteDate: {
        const QDate d = row.date(index);
        // The day 1899-12-30 is written as an empty field; other days go through ShortDateText. A
        // plain V::Date column has no such exception.
        writer.addField(d == QDate(1899, 12, 30) ? QString() : ShortDateText(d));
        return;
    }
    }
    // Reached only by a value kind without a case above. It still adds a field, so the columns
    // after it stay under their headers.
    writer.addField(QStringView());
}

} // namespace

// Returns the number of rows the export would give, 0 if the query yields none. It uses the kind's
// full source with its joins, so what is counted is joined rows, not slips: a sales slip with
// three exported lines counts as 3.
int OpenKindQuery(Db &db, const ExportKind &kind, const QDate &start, const QDate &end)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM ") + kind.source + whereClause(kind));
    bindPeriod(q, kind, start, end);
    return q.first() ? q.integer(0) : 0;
}

QString CsvExportFileName(const QString &typed)
{
    const QString name = typed.trimmed();
    // A blank name stays empty instead of becoming a bare extension.
    return name.isEmpty() ? QString() : WithCsvExtension(name);
}

// Exports one kind with the chosen columns. An unknown kind or field is a caller's mistake and
// throws std::invalid_argument before the try block; DbError and std::runtime_error raised later
// are turned into a Failed result with an error text. The progress callback may be empty.
ExportResult WriteExportFile(Db &db, const ExportRequest &request, const ExportProgress &progress)
{
    const ExportKind *kind = FindExportKind(request.kind);
    if (!kind)
        throw std::invalid_argument("unknown export kind");
    // Turns headers into column indexes in the order of the request, which becomes the order in
    // the file. For 売上伝票 the fields 金額 and 販売日 give 14 and 1. A header named twice is written
    // twice.
    std::vector<int> chosen;
    for (const QString &field : request.fields) {
        int index = -1;
        for (size_t i = 0; i < kind->columns.size(); ++i)
            if (kind->columns[i].header == field) {
                index = int(i);
                break;
            }
        if (index < 0)
            throw std::invalid_argument("unknown export field");
        chosen.push_back(index);
    }
    ExportResult result;
    result.fileName = CsvExportFileName(request.fileName);
    try {
        // Counting first serves two ends: with no rows the function returns before the CSV writer
        // is started, and the total gives the progress callback its scale.
        const int total = OpenKindQuery(db, *kind, request.start, request.end);
        if (total == 0) {
            result.outcome = ExportOutcome::NoData;
            return result;
        }
        if (progress)
            progress(0, total);
        // The rows read on the connection's own statement where the engine allows (KeyListRow),
        // each line built in place and the lines encoded and written many at a time.
        const QString sql = exportSql(*kind);
        QVariantList period;
        // The values are matched to the "?" marks by position, so start must come before end. For
        // a kind without a period the list stays empty, as its SQL has no marks.
        if (kind->hasPeriod())
            period << DbValue::param(request.start) << DbValue::param(request.end);
        bool any = false;
        result.error = WriteCsvFileWith(result.fileName, [&](CsvWriter &writer) {
            // The header line is the request's own field list. It fits the data because chosen was
            // built from that list in the same order.
            if (request.header)
                writer.writeRow(request.fields);
            // Counts rows as the writer reports them and not as they are read, so both result.rows
            // and the progress follow the output.
            const auto written = [&] {
                ++result.rows;
                if (progress)
                    progress(result.rows, total);
            };
            ReadRows(db, sql, [&](const KeyListRow &row) {
                for (int index : chosen)
                    addValue(writer, row, index, kind->columns[size_t(index)]);
                // Lines collect in the writer until endRow returns true, and only then are they
                // written out in one go.
                if (writer.endRow())
                    writer.writeBuiltRows(written);
            }, period);
            // Writes the lines built since the last full batch. Without this call the end of the
            // file would be missing, and a short export that never filled a batch would have no
            // data lines at all.
            writer.writeBuiltRows(written);
            any = result.rows > 0;
            return any;
        });
        if (!result.error.isEmpty())
            return result;
        // The count and the read are separate statements, so an earlier count above 0 does not
        // prove that rows were written. The outcome is judged again by what reached the writer.
        if (!any) {
            result.outcome = ExportOutcome::NoData;
            return result;
        }
        result.outcome = ExportOutcome::Written;
    } catch (const DbError &e) {
        // The general text for the error is preferred; the exception's own message is used only
        // when there is none, so the user does not get an empty text.
        result.error = DbErrorText(e).isEmpty() ? e.message() : DbErrorText(e);
        result.outcome = ExportOutcome::Failed;
    } catch (const std::runtime_error &e) {
        result.error = QString::fromUtf8(e.what());
        result.outcome = ExportOutcome::Failed;
    }
    return result;
}
