// The tables of schema 2.1, in master-list order: the one description of every table's columns,
// key and indexes, from which the SQL, the upgrade, copies, CSV files and backups are made.
//
// A column is written "Name TYPE [=default] [spare] [nullzero] [nonull] [was Old|Older]", columns
// separated by ";". TYPE is VARCHAR(n) (n code page 932 bytes), MEMO, BOOLEAN, SMALLINT, WORD,
// INTEGER, AUTOINC, RECORDID, FLOAT, MONEY, DECIMAL (four decimals), DATE, TIME, TIMESTAMP, BLOB or
// GRAPHIC. A default is a number, FALSE/TRUE, a quoted text or date ('2019-10-01'), or TODAY.
// "nullzero" (numbers) stores NULL for 0; "nonull" (numbers, Booleans, texts) stores 0, false or ""
// for NULL and keeps an empty text as ""; both are write rules (ColumnDef) and leave the DDL alone.
// "was" names the column in older layouts. Indexes are written "Name(col, col); ...", a unique one
// "UNIQUE Name(col, col)".

#include "data/Schema.h"

#include "common/Currency.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace {

// One row of the schema in the short notation above, held as plain literals until buildTable turns
// it into a TableDef. Rows are filled by position and most fields share one type, so two swapped
// texts still compile; only the checks in buildTable can notice, and only for columns, key and
// indexes.
struct TableText {
    // In Tables this equals the row's position, 1 to 47. It is copied as it stands and not
    // compared with other rows.
    int number;
    const char16_t *name;
    const char16_t *description;
    // Also decides TableDef::required: with a text the table is required, with nullptr it is not,
    // and description then stands in for this text.
    const char16_t *tableDescription; // nullptr for the old tables
    // Any value above 0 makes the table copyable. The values 1 to 18 are used once each and do not
    // follow the row order: Customer has 2 although Supplier, with 3, comes first.
    int copyOrder;                    // 0: not in the copyable list
    // May differ from description, as in SaleNote and CostMast. A nullptr becomes an empty
    // QString.
    const char16_t *copyDescription;
    // Column names separated by commas, in key order. Each must occur in columns, ignoring case;
    // if the table has an identity column, this must be that column alone, spelled exactly alike.
    const char16_t *key;
    // Adjacent literals are joined with nothing between them, so each piece that another follows
    // must end its last column with ";". Without it "MONEY" and "FreeInt" would fuse into the
    // unknown type "MONEYFreeInt".
    const char16_t *columns;
    // An empty text means no index. Index names may recur in other tables: OneClosing stands in
    // both SaleClMat and BuysClMat.
    const char16_t *indexes;
    // The single older name of the whole table, or nullptr. ZipDic names Post and SireNote names
    // Messages, which keep their own rows without columns.
    const char16_t *formerName;
    // Names of columns that are no longer in the layout, separated by commas. They are not checked
    // against columns; nullptr gives an empty list.
    const char16_t *dropped;
};

// Ends in ";" so that more columns can follow, as GuestType does in SaleMast; the literal before
// it must end in ";" too. Tables that use one of these columns or give it a default spell them out
// instead, such as FoodsPri with its FreeBol. A change here alters every table that uses the
// macro.
#define FREE4 u"FreeInt INTEGER spare; FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol BOOLEAN spare;"
// The short set for small tables, with the same rule about ";" on both sides as FREE4.
#define FREE2 u"FreeInt INTEGER spare; FreeBol BOOLEAN spare;"
// The nutrient columns; older layouts held them as Ingredi0 to Ingredi9 in another order.
#define INGR8                                                                                      \
    u"Ingr1 DECIMAL =0 was Ingredi0; Ingr2 DECIMAL =0 was Ingredi2; Ingr3 DECIMAL =0 was Ingredi5;" \
    u"Ingr4 DECIMAL =0 was Ingredi3; Ingr5 DECIMAL =0 was Ingredi1; Ingr6 DECIMAL =0 was Ingredi7;" \
    u"Ingr7 DECIMAL =0 was Ingredi4; Ingr8 DECIMAL =0 was Ingredi6;"
// Both arguments must be u"" literals, because they are joined with the texts around them.
// CODELIST(u"Code", u"ClsName") gives "Code VARCHAR(4); ClsName VARCHAR(20);" and then the two
// columns of FREE2, so four columns in all. The key field of the row must repeat the first
// argument.
#define CODELIST(key, name) key u" VARCHAR(4); " name u" VARCHAR(20); " FREE2

// buildAll keeps this order in the finished list. The compiler sees only texts here, so a slip in
// the notation shows up when the list is first asked for, as the exception of badTable. Rows with
// empty key, columns and indexes (CardID, Post, Goods, Messages) hold a number and a name for a
// table that is not required.
const TableText Tables[] = {
    {1, u"FoundInfo", u"基本情報", u"基本情報", 1, u"基本情報", u"RecordID",
     u"RecordID RECORDID; StoreNo VARCHAR(10); StoreName VARCHAR(40); Companny VARCHAR(40); Person VARCHAR(14);"
     u"ZipCode VARCHAR(8) was PostNo; Address0 VARCHAR(8); Address1 VARCHAR(40); Address2 VARCHAR(40);"
     u"Tel VARCHAR(14); Fax VARCHAR(14); eMail VARCHAR(60); SeikyuuCheck BOOLEAN spare; StartMonth WORD =1;"
     u"Accounts WORD spare; Possession WORD spare;"
     u"Purcform_S SMALLINT =0; Bundleday_S SMALLINT =31 nullzero; Paymoon_S SMALLINT =1;"
     u"Payday_S SMALLINT =31 nullzero;"
     u"Howtopay_S SMALLINT nullzero; Taxjob_S SMALLINT =0; TaxFrac_S SMALLINT =0;"
     u"Purcform_H SMALLINT =0; Bundleday_H SMALLINT =31 nullzero; Paymoon_H SMALLINT =1;"
     u"Payday_H SMALLINT =31 nullzero;"
     u"Howtopay_H SMALLINT nullzero; Taxjob_H SMALLINT =0; TaxFrac_H SMALLINT =0;"
     u"Calendar VARCHAR(4) spare; GenkaBeam1 SMALLINT =0; GenkaBeam2 SMALLINT =0; Beam1End SMALLINT =0;"
     u"Beam2End SMALLINT =0 spare; SeikyuM1 VARCHAR(80); SeikyuM2 VARCHAR(80); SeikyuF1 VARCHAR(60);"
     u"SeikyuF2 VARCHAR(60); Password VARCHAR(16) spare; HachuM1 VARCHAR(80); HachuM2 VARCHAR(80);"
     u"NouhinM1 VARCHAR(80); NouhinM2 VARCHAR(80); HachuCheck BOOLEAN spare; HachuKin BOOLEAN =FALSE;"
     u"CycleDate_S SMALLINT spare; CycleDate_H SMALLINT spare; Beam1 SMALLINT spare; Beam2 SMALLINT spare;"
     u"FukaFormat VARCHAR(15); AreaCodeFlg BOOLEAN =FALSE; StoreCodeFlg BOOLEAN =FALSE; DbName VARCHAR(30);"
     u"InstDate DATE =TODAY; DelDate DATE; StockFlg BOOLEAN =FALSE; UpDate DATE; FreeInt INTEGER =3;"
     u"FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol BOOLEAN =FALSE spare; FreeInta INTEGER =100 spare;"
     u"FreeFlta FLOAT spare; FreeStra VARCHAR(20) spare; FreeBola BOOLEAN =FALSE spare;"
     u"prefcode VARCHAR(40); citycode VARCHAR(40);"
     u"Flg1 BOOLEAN =FALSE; Flg2 BOOLEAN =FALSE; Flg3 BOOLEAN =FALSE spare; Flg4 BOOLEAN =FALSE spare;"
     u"A1 VARCHAR(20) ='エネルギー'; A2 VARCHAR(20) ='たんぱく質'; A3 VARCHAR(20) ='脂質';"
     u"A4 VARCHAR(20) ='炭水化物'; A5 VARCHAR(20) ='塩分'; A6 VARCHAR(20) ='植物繊維'; A7 VARCHAR(20); A8 VARCHAR(20);"
     u"B1 VARCHAR(4) ='kcal'; B2 VARCHAR(4) ='g'; B3 VARCHAR(4) ='g'; B4 VARCHAR(4) ='g'; B5 VARCHAR(4) ='g';"
     u"B6 VARCHAR(4) ='g'; B7 VARCHAR(4); B8 VARCHAR(4);"
     u"HistDate DATE; TaxDate DATE ='2019-10-01'; ADate DATE spare; RegNumber VARCHAR(16); ReduTaxNote VARCHAR(50)",
     u"", nullptr, nullptr},
    {2, u"CardID", u"伝票番号", nullptr, 0, nullptr, u"", u"", u"", nullptr, nullptr},
    {3, u"Post", u"郵便番号", nullptr, 0, nullptr, u"", u"", u"", nullptr, nullptr},
    {4, u"ZipDic", u"郵便番号", u"郵便番号", 18, u"郵便番号", u"ZipCode",
     u"ZipCode VARCHAR(8) was PostNo; Address0 VARCHAR(8) was Capital; Address1 VARCHAR(20);"
     u"Address2 VARCHAR(60) was City",
     u"", u"Post", nullptr},
    {5, u"Supplier", u"仕入先台帳", u"仕入先台帳", 3, u"仕入先台帳", u"ID",
     u"ID AUTOINC; SupplierNo VARCHAR(10); SupplierName VARCHAR(40); Companny VARCHAR(50); Person VARCHAR(24);"
     u"Title VARCHAR(4); ZipCode VARCHAR(8) was PostNo; Address0 VARCHAR(8); Address1 VARCHAR(50);"
     u"Address2 VARCHAR(50); Tel VARCHAR(14); Fax VARCHAR(14); Portable VARCHAR(14) spare; eMail VARCHAR(64);"
     u"Memo VARCHAR(120) was Bikou; Fix_0 SMALLINT; Fix_1 SMALLINT =31 nullzero; Fix_2 SMALLINT;"
     u"Fix_3 SMALLINT =31 nullzero; Fix_4 SMALLINT nullzero; Cycle SMALLINT spare; Taxjob SMALLINT;"
     u"TaxFrac SMALLINT; LastDate TIMESTAMP; FirstClaim MONEY nonull; ZanClaim MONEY spare;"
     u"LastClaim MONEY spare; ClsCode VARCHAR(4); ClaimSuppID INTEGER spare; EmpCode VARCHAR(4) spare;"
     u"Fix20 SMALLINT spare; Fix21 SMALLINT =31 nullzero; Fix22 SMALLINT; Fix23 SMALLINT =31 nullzero;"
     u"Fix24 SMALLINT spare; Cycle2 SMALLINT spare; Taxjob2 SMALLINT spare; TaxFrac2 SMALLINT spare;"
     u"SireCls VARCHAR(12) spare; Bumon VARCHAR(4) spare; Busho VARCHAR(4) spare;"
     u"Yaku VARCHAR(4) spare; Yosin FLOAT spare; CompCode VARCHAR(16) spare; FreeInt INTEGER spare;"
     u"FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol2 BOOLEAN =FALSE spare; Fix2Uses BOOLEAN =FALSE;"
     u"NeedSupp BOOLEAN =FALSE spare",
     u"SuppNo(SupplierNo)", nullptr, u"FreeBol"},
    {6, u"Customer", u"得意先台帳", u"得意先台帳", 2, u"得意先台帳", u"ID",
     u"ID AUTOINC; CustomerNo VARCHAR(10); CustomerName VARCHAR(40); Companny VARCHAR(50); Person VARCHAR(24);"
     u"Title VARCHAR(4); ZipCode VARCHAR(8) was PostNo; Address0 VARCHAR(8); Address1 VARCHAR(50);"
     u"Address2 VARCHAR(50); Tel VARCHAR(14); Fax VARCHAR(14); Portable VARCHAR(14) spare; eMail VARCHAR(64);"
     u"Memo VARCHAR(120); Fix_0 SMALLINT; Fix_1 SMALLINT =31 nullzero; Fix_2 SMALLINT;"
     u"Fix_3 SMALLINT =31 nullzero; Fix_4 SMALLINT nullzero; Cycle SMALLINT spare; Taxjob SMALLINT;"
     u"TaxFrac SMALLINT; LastDate TIMESTAMP; FirstClaim MONEY; ZanClaim MONEY spare; LastClaim MONEY spare;"
     u"ClsCode VARCHAR(4); SalesRate FLOAT =100 spare; EmpCode VARCHAR(4); ClaimCustID INTEGER;"
     u"Fix20 SMALLINT spare; Fix21 SMALLINT =31 nullzero; Fix22 SMALLINT; Fix23 SMALLINT =31 nullzero;"
     u"Fix24 SMALLINT spare; Cycle2 SMALLINT spare; Taxjob2 SMALLINT spare; TaxFrac2 SMALLINT spare;"
     u"SalesCls VARCHAR(12) spare; Bumon VARCHAR(4) spare; Busho VARCHAR(4) spare; Yaku VARCHAR(4) spare;"
     u"Yosin FLOAT spare; CompCode VARCHAR(16) spare;"
     u"FreeInt INTEGER spare; FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol2 BOOLEAN =FALSE spare;"
     u"Fix2Uses BOOLEAN =FALSE",
     u"Daial(Tel); CustNo(CustomerNo)", nullptr, u"FreeBol"},
    {7, u"FoodsPri", u"材料台帳", u"材料台帳", 4, u"材料台帳", u"ID",
     u"ID AUTOINC; SupplierID INTEGER; FoodsNo VARCHAR(14); FoodsName VARCHAR(80); FoodsKana VARCHAR(8) spare;"
     u"Number FLOAT =0; Unit VARCHAR(6); Price MONEY =0; TaxChk BOOLEAN =FALSE; SiireUnit VARCHAR(6);"
     u"Yield FLOAT =100; ClsLCode VARCHAR(4); ClsMCode VARCHAR(4); StorageCode VARCHAR(4); Taxation VARCHAR(6);"
     u"LastDate TIMESTAMP; LastPrice MONEY; Memo VARCHAR(120) was Note; StockNum FLOAT spare; KuriNum FLOAT spare;"
     u"RotoFlg BOOLEAN =FALSE spare; Roto FLOAT spare; TekiZai FLOAT; ReadTime SMALLINT spare;"
     u"Price00 FLOAT spare; Price01 FLOAT spare; Price02 FLOAT spare; Price03 FLOAT spare; Price04 FLOAT spare;"
     u"Price05 FLOAT spare; Price10 FLOAT spare; Price11 FLOAT spare; Price12 FLOAT spare; Price13 FLOAT spare;"
     u"Price14 FLOAT spare; Price15 FLOAT spare; NoStkFlg BOOLEAN =FALSE; MarkFlg0 BOOLEAN =FALSE;"
     u"MarkFlg1 BOOLEAN =FALSE spare; MarkFlg2 BOOLEAN =FALSE spare;" INGR8
     u"weight INTEGER =0; FreeInt INTEGER spare; FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare;"
     u"FreeBol BOOLEAN =FALSE; Price2 MONEY =0 spare",
     u"FoodsNo(FoodsNo); FoodsName(FoodsName); SupplierID(SupplierID); NoStkFlg(NoStkFlg); ClsLCode(ClsLCode);"
     u"StorageCode(StorageCode); SuppIDfID(SupplierID, ID); SuppIDfNo(SupplierID, FoodsNo);"
     u"SuppIDfName(SupplierID, FoodsName)",
     nullptr, u"Ingredi8, Ingredi9, Ingr9"},
    {8, u"CostDetl", u"原価明細", u"原価調書明細", 0, nullptr, u"CostNo, ItemNo, FoodsID",
     u"CostNo INTEGER; ItemNo WORD; FoodsID INTEGER; Kubun VARCHAR(2) spare; NumberStr VARCHAR(10);"
     u"Unit VARCHAR(6); Price MONEY; Yield FLOAT; SubTotal MONEY; Note VARCHAR(30); clsid SMALLINT;"
     u"FreeInt INTEGER spare; FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol BOOLEAN =FALSE spare;" INGR8,
     u"", nullptr, u"Ingredi8, Ingredi9, FoodsName, Ingr9"},
    {9, u"CostMast", u"原価表題", u"原価調書表題", 5, u"原価台帳", u"CostNo",
     u"CostNo AUTOINC; CostName VARCHAR(80); BunruiNo VARCHAR(4); KubunNo VARCHAR(4); TourokuDate DATE;"
     u"MakerNo VARCHAR(10); SumTotal MONEY; LossRate FLOAT; Genka MONEY; Price MONEY; SumNumber FLOAT spare;"
     u"SauceCk BOOLEAN =FALSE; Perfoods MONEY; PerTotal MONEY spare; Bmp GRAPHIC; Bmp1 GRAPHIC; Jpg BLOB;"
     u"Jpg1 BLOB; Memo_1 MEMO; Memo_2 MEMO; Resipi MEMO; Bikou MEMO; LastDate TIMESTAMP;"
     u"NoStkFlg BOOLEAN was Print; Tani VARCHAR(6); Sauce FLOAT; HiHanbai BOOLEAN; Unit VARCHAR(4);"
     u"Taxation VARCHAR(6); TaxFlg BOOLEAN; GoodsNo INTEGER; GoodsCode VARCHAR(16); GoodsFlg BOOLEAN =FALSE;"
     u"MarkFlg0 BOOLEAN =FALSE spare; MarkFlg1 BOOLEAN =FALSE spare; MarkFlg2 BOOLEAN =FALSE spare;" INGR8
     u"FreeInt INTEGER; FreeFlt FLOAT =0 spare; FreeStr VARCHAR(20) spare; FreeBol BOOLEAN spare;"
     u"FreeInta INTEGER spare; FreeFlta FLOAT spare; FreeStra VARCHAR(20) spare; FreeBola BOOLEAN =FALSE spare;"
     u"Price2 MONEY =0 spare",
     u"BunruiNo(BunruiNo); CostIdx1(BunruiNo, KubunNo, CostNo); GoodsNo(GoodsNo); CostIdx3(KubunNo, CostNo);"
     u"GoodsCode(GoodsCode); CostName(CostName); TourokuDate(TourokuDate); Price(Price); Genka(Genka)",
     nullptr,
     u"Hendou_1, Hendou_2, Syuseiti_1, Syuseiti_2, Memo_3, Memo_4, Memo_5, Memo_6, Ingredi8, Ingredi9, Ingr9"},
    {10, u"Goods", u"販売商品", nullptr, 0, nullptr, u"", u"", u"", nullptr, nullptr},
    {11, u"ClsSuppl", u"仕入先分類", u"仕入先分類", 7, u"仕入先分類", u"Code", CODELIST(u"Code", u"ClsName"), u"",
     nullptr, nullptr},
    {12, u"ClsCusto", u"得意先分類", u"得意先分類", 6, u"得意先分類", u"Code", CODELIST(u"Code", u"ClsName"), u"",
     nullptr, nullptr},
    {13, u"ClsMenu", u"商品分類", u"商品分類", 11, u"商品分類", u"BunruiNo", CODELIST(u"BunruiNo", u"BunruiName"), u"",
     nullptr, nullptr},
    {14, u"ClsDish", u"商品区分", u"商品区分", 12, u"商品区分", u"KubunNo", CODELIST(u"KubunNo", u"KubunName"), u"",
     nullptr, nullptr},
    {15, u"ClsFoods1", u"材料分類１", u"材料分類１", 8, u"材料分類１", u"Code", CODELIST(u"Code", u"ClsName"), u"",
     nullptr, nullptr},
    {16, u"ClsFoods2", u"材料分類２", u"材料分類２", 9, u"材料分類２", u"Code", CODELIST(u"Code", u"ClsName"), u"",
     nullptr, nullptr},
    {17, u"Storage", u"材料保管庫", u"材料保管庫", 10, u"材料保管庫", u"Code", CODELIST(u"Code", u"StorageName"), u"",
     nullptr, nullptr},
    {18, u"HowToTo", u"入出金区分", u"入出金区分", 13, u"入出金区分", u"HowtoNo",
     u"HowtoNo SMALLINT; Bunrui VARCHAR(6); HowtoName VARCHAR(32);" FREE2, u"", nullptr, nullptr},
    {19, u"Employee", u"従業員", u"従業員", 16, u"従業員", u"Code",
     u"Code VARCHAR(12); Name VARCHAR(24); Furigana VARCHAR(12) spare; Birthday DATE spare; Sex VARCHAR(2) spare;"
     u"Tel VARCHAR(16) spare; Type VARCHAR(12) spare; Post VARCHAR(12) spare; Adoption BOOLEAN spare;"
     u"FreeInt INTEGER spare; FreeFlt FLOAT spare; FreeStr VARCHAR(20) spare; FreeBol BOOLEAN =FALSE spare",
     u"", nullptr, u"No, Pays, Wages1, Wages2, Wages3, Wages4"},
    {20, u"SaleNote", u"売上摘要", u"売上摘要", 14, u"販売摘要", u"SalesNote", u"SalesNote VARCHAR(20);" FREE2, u"",
     nullptr, nullptr},
    {21, u"PricUnit", u"単位", u"単位", 17, u"単位", u"Tani", u"Tani VARCHAR(6);" FREE2, u"", nullptr, nullptr},
    {22, u"Messages", u"仕入摘要", nullptr, 0, nullptr, u"", u"", u"", nullptr, nullptr},
    {23, u"SireNote", u"仕入摘要", u"仕入摘要", 15, u"仕入摘要", u"SireNote",
     u"SireNote VARCHAR(40) was Messages;" FREE2, u"", u"Messages", nullptr},
    {24, u"SaleMast", u"売上表題", u"売上伝票表題", 0, nullptr, u"ID",
     u"ID AUTOINC; SalesNo INTEGER; Card VARCHAR(6); CustomerID INTEGER; DeliveryDate DATE spare; SalesDate DATE;"
     u"Fix_0 SMALLINT; TaxJob SMALLINT; SimeDate DATE; SihaDate DATE; SumTotal MONEY; Tax MONEY; Total MONEY;"
     u"Waribiki MONEY; Henpin MONEY; Rieki MONEY; Genka MONEY; Memo VARCHAR(120) was Note; DNumber FLOAT;"
     u"KNumber WORD; JunTotal MONEY; Man SMALLINT; Woman SMALLINT; InTime TIME; OutTime TIME;" FREE4
     u"GuestType SMALLINT; GuestAge SMALLINT; SumPrice1 MONEY; SumPrice2 MONEY; SumPrice3 MONEY; Tax1 MONEY;"
     u"Tax2 MONEY",
     u"SalesIDX(SalesDate, SalesNo); CustClosing(CustomerID, SimeDate, SihaDate)", nullptr,
     u"Pros, ClaimID, MinnID, MinnDate, Weather, Ondo, Sex, People, Guest, FreeInta, FreeFlta, FreeStra, FreeBola"},
    {25, u"SaleDetl", u"売上明細", u"売上伝票明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; GoodsNo INTEGER; CostNo INTEGER; Number FLOAT; Price MONEY; SubTotal MONEY;"
     u"Genka MONEY; Waribiki MONEY; Henpin MONEY; JunPrice MONEY; Taxation VARCHAR(6); Bikou VARCHAR(20);" FREE4,
     u"Cost_IDX(CostNo)", nullptr, nullptr},
    {26, u"MInnMast", u"入金表題", u"入金伝票表題", 0, nullptr, u"ID",
     u"ID AUTOINC; CardNo INTEGER; MInnDate DATE; CustomerID INTEGER; SumMoney MONEY; Howto100 MONEY;"
     u"Howto200 MONEY; Howto300 MONEY; Howto400 MONEY; Howto500 MONEY; Memo VARCHAR(120);" FREE4,
     u"MInnNoIDX(MInnDate, CardNo); CustDate(CustomerID, MInnDate)", nullptr, u"Pros, ClaimID"},
    {27, u"MInnDetl", u"入金明細", u"入金伝票明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; HowtoNo SMALLINT; Money MONEY; TegataNo VARCHAR(12); TegataDate DATE;" FREE4, u"",
     nullptr, nullptr},
    {28, u"SaleClMat", u"請求書表題", u"請求書表題", 0, nullptr, u"ID",
     u"ID AUTOINC; CustomerID INTEGER; SimeDate DATE; SihaDate DATE; ZenClaim MONEY; ConInMoney MONEY;"
     u"Kurikosi MONEY; ConPrice MONEY; ConTax MONEY; ConTotal MONEY; ConClaim MONEY; MinnFlg BOOLEAN;" FREE4,
     u"SimeDate(SimeDate, SihaDate, CustomerID); SihaDate(SihaDate, CustomerID);"
     u"UNIQUE OneClosing(CustomerID, SimeDate, SihaDate)", nullptr, u"ClaimNo"},
    {29, u"SaleClDel", u"請求書明細", u"請求書明細", 0, nullptr, u"ID, Date, Card, CardID, ItemNo",
     u"ID INTEGER; Date DATE; Card VARCHAR(4); CardID INTEGER; ItemNo WORD; CardNo INTEGER; GoodsNo INTEGER;"
     u"CostName VARCHAR(50); Number FLOAT; Unit VARCHAR(4); Price MONEY; SubTotal MONEY;" FREE4,
     u"SlipCard(CardID, Card)", nullptr, nullptr},
    {30, u"SireMast", u"仕入表題", u"仕入伝票表題", 0, nullptr, u"ID",
     u"ID AUTOINC; SiireNo INTEGER; Card VARCHAR(6); SupplierID INTEGER; HachuDate DATE; SiireDate DATE;"
     u"Fix_0 SMALLINT; Taxjob SMALLINT; SimeDate DATE; SihaDate DATE; SumTotal MONEY; Tax MONEY; Total MONEY;"
     u"Waribiki MONEY; Henpin MONEY; Memo VARCHAR(120); DNumber FLOAT; KNumber WORD; JunTotal MONEY;"
     u"SireNote VARCHAR(40) was Messages;" FREE4
     u"SumPrice1 MONEY; SumPrice2 MONEY; SumPrice3 MONEY; Tax1 MONEY; Tax2 MONEY",
     u"SiireDate_Idx(SiireDate); SireIDX(HachuDate, SiireDate, SiireNo); SuppClosing(SupplierID, SimeDate, SihaDate)",
     nullptr,
     u"Pros, ClaimID, MOutID, MOutDate, FreeInta, FreeFlta, FreeStra, FreeBola"},
    {31, u"SireDetl", u"仕入明細", u"仕入伝票明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; FoodsID INTEGER; Number FLOAT; Kenpin BOOLEAN; Price MONEY; SubTotal MONEY;"
     u"Henpin MONEY; Waribiki MONEY; JunPrice MONEY; Taxation VARCHAR(6); Bikou VARCHAR(20);" FREE4,
     u"FoodsID_Idx(FoodsID)", nullptr, nullptr},
    {32, u"MOutMast", u"支払表題", u"支払伝票表題", 0, nullptr, u"ID",
     u"ID AUTOINC; CardNo INTEGER; MOutDate DATE; SupplierID INTEGER; SumMoney MONEY; Howto100 MONEY;"
     u"Howto200 MONEY; Howto300 MONEY; Howto400 MONEY; Howto500 MONEY; Memo VARCHAR(120);" FREE4,
     u"MOutNoIDX(MOutDate, CardNo); SuppDate(SupplierID, MOutDate)", nullptr, u"Pros, ClaimID, LastDate"},
    {33, u"MOutDetl", u"支払明細", u"支払伝票明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; HowtoNo SMALLINT; Money MONEY; TegataNo VARCHAR(12); TegataDate DATE;" FREE4, u"",
     nullptr, nullptr},
    {34, u"BuysClMat", u"支払書表題", u"支払書表題", 0, nullptr, u"ID",
     u"ID AUTOINC; SupplierID INTEGER; SimeDate DATE; SihaDate DATE; ZenClaim MONEY; ConMoney MONEY;"
     u"Kurikosi MONEY; ConPrice MONEY; ConTax MONEY; ConTotal MONEY; ConClaim MONEY; MoutFlg BOOLEAN;" FREE4,
     u"simedate(SimeDate, SihaDate, SupplierID); SihaDate(SihaDate, SupplierID);"
     u"UNIQUE OneClosing(SupplierID, SimeDate, SihaDate)", nullptr, u"ClaimNo"},
    {35, u"BuysClDel", u"支払書明細", u"支払書明細", 0, nullptr, u"ID, Date, Card, CardID, ItemNo",
     u"ID INTEGER; Date DATE; Card VARCHAR(4); CardID INTEGER; ItemNo WORD; CardNo INTEGER; FoodsID INTEGER;"
     u"FoodsName VARCHAR(50); Number FLOAT; Unit VARCHAR(4); Price MONEY; SubTotal MONEY;" FREE4,
     u"SlipCard(CardID, Card)", nullptr, nullptr},
    {36, u"Stockfoods", u"入出庫履歴", u"入出庫履歴", 0, nullptr, u"RecordID",
     u"RecordID RECORDID; Card VARCHAR(4); CardID INTEGER; ItemNo WORD was ItemNo_1; FoodsID INTEGER;"
     u"NumberL FLOAT =0; NumberR FLOAT =0; OutInFlag BOOLEAN; WillDate DATE; DueDate DATE; Pros VARCHAR(6);"
     u"CardNo INTEGER",
     u"FoodsID(FoodsID); CardID(Card, CardID); FoodsDate(FoodsID, DueDate, OutInFlag, NumberL, NumberR)", nullptr, u"ItemNo_2, ItemNo_3, ItemNo_4, ItemNo_5, FreeInt, FreeBol"},
    {37, u"AdjuMast", u"棚卸表題", u"棚卸表題", 0, nullptr, u"ID",
     u"ID AUTOINC; CardNo INTEGER; AdjuDate DATE; EditAdju VARCHAR(32); SortCls1 SMALLINT; SortCls2 SMALLINT;"
     u"PriceType SMALLINT; PriceRate SMALLINT =100; EmpCode VARCHAR(4); Basho VARCHAR(32) spare; SumPrice MONEY;"
     u"Memo VARCHAR(120);" FREE4,
     u"AdjuIDX(AdjuDate, CardNo)", nullptr, nullptr},
    {38, u"AdjuDetl", u"棚卸明細", u"棚卸明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; FoodsID INTEGER; Stock FLOAT; Zaiko FLOAT; Difference FLOAT; CostPrice MONEY;"
     u"EvalPrice MONEY; Number FLOAT; ClsNum VARCHAR(4) spare; Flg BOOLEAN spare; Note VARCHAR(20);" FREE4,
     u"", nullptr, nullptr},
    {39, u"ShipMast", u"入出庫表題", u"入出庫表題", 0, nullptr, u"ID",
     u"ID AUTOINC; ShipNo INTEGER; ShipDate DATE =TODAY; EditAdju VARCHAR(32); Memo VARCHAR(120);" FREE4,
     u"ShipIDX(ShipDate, ShipNo)", nullptr, nullptr},
    {40, u"ShipDetl", u"入出庫明細", u"入出庫明細", 0, nullptr, u"ID, ItemNo",
     u"ID INTEGER; ItemNo WORD; FoodsID INTEGER; Arrival FLOAT; Shipment FLOAT; EditShip VARCHAR(40);" FREE4, u"",
     nullptr, nullptr},
    {41, u"Predicti", u"売上予想数", u"売上予測数", 0, nullptr, u"Date, CostNo, GoodsNo",
     u"Date DATE; GoodsNo INTEGER; CostNo INTEGER; Number FLOAT;" FREE2, u"", nullptr, nullptr},
    {42, u"PrediDay", u"材料算出転記", u"材料算出日", 0, nullptr, u"Date", u"Date DATE;" FREE2, u"", nullptr, nullptr},
    {43, u"ClsFree1", u"分類予備１", u"予備分類１", 0, nullptr, u"Code", CODELIST(u"Code", u"ClsName"), u"", nullptr,
     nullptr},
    {44, u"ClsFree2", u"分類予備２", u"予備分類２", 0, nullptr, u"Code", CODELIST(u"Code", u"ClsName"), u"", nullptr,
     nullptr},
    {45, u"tenki", u"天気", u"天気", 0, nullptr, u"Adate",
     u"Adate DATE; tenki SMALLINT; kionH FLOAT; kionL FLOAT; kousui SMALLINT; free1 SMALLINT spare", u"", nullptr,
     nullptr},
    {46, u"Cardtbl", u"伝票番号", u"伝票番号", 0, nullptr, u"ID",
     u"ID AUTOINC; TableName VARCHAR(12); Description VARCHAR(12); LastTime TIMESTAMP; CardID INTEGER;"
     u"CardNo INTEGER; Version INTEGER spare; LastUser VARCHAR(20) spare",
     u"", nullptr, nullptr},
    // What a data clear keeps of the received purchases it deletes after the stock-take it keeps:
    // per food the quantity in purchase units and the net amount, up to the cleared date DelDate,
    // after the stock-take AdjuID (0: none). Read by the total-average valuation only.
    {47, u"AdjuKuri", u"棚卸繰越仕入", u"棚卸繰越仕入", 0, nullptr, u"FoodsID",
     u"AdjuID INTEGER; DelDate DATE; FoodsID INTEGER; SireNumber FLOAT; SireTotal MONEY", u"", nullptr, nullptr},
};

// Ends the build of the whole list at the first error, since a wrong description is a mistake in
// the program and not in the user's data. Callers rely on it not returning: parseType, for one,
// dereferences its search result straight after the check.
[[noreturn]] void badTable(const TableText &source, const QString &what)
{
    // Both texts go into one arg call, which fills the two places in a single pass, so a percent
    // sign inside the quoted source text is not taken for a place marker. A result reads "schema
    // description of FoodsPri: unknown type REAL".
    throw std::logic_error(QStringLiteral("schema description of %1: %2")
                               .arg(QString::fromUtf16(source.name), what)
                               .toStdString());
}

// Cuts a list at the separator and returns the trimmed, non-empty parts in their order. It knows
// nothing of quotes, so a quoted default may hold blanks but never the ";" that separates columns.
QStringList splitList(const char16_t *text, QChar separator)
{
    QStringList out;
    // Lets optional fields such as dropped be nullptr without a test at the caller.
    if (!text)
        return out;
    // Columns texts may end in ";", as those ending in FREE4 or INGR8 do; the empty part after it
    // is dropped here.
    for (const QString &part : QString::fromUtf16(text).split(separator, Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        // A part made of blanks only gets past SkipEmptyParts and is empty only after trimming,
        // hence this second test.
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

// Turns the type word into a ColType. length is written only for VARCHAR; for the other types the
// caller's value stays as it was. Words are matched exactly, so they must be in capitals.
ColType parseType(const TableText &source, const QString &word, int &length)
{
    // Built on the first call and shared by all later ones. VARCHAR is not in it because its word
    // carries a length and can't be looked up whole.
    static const QHash<QString, ColType> types = {
        {QStringLiteral("MEMO"), ColType::Memo},         {QStringLiteral("BOOLEAN"), ColType::Boolean},
        {QStringLiteral("SMALLINT"), ColType::SmallInt}, {QStringLiteral("WORD"), ColType::Word},
        {QStringLiteral("INTEGER"), ColType::Integer},   {QStringLiteral("AUTOINC"), ColType::AutoInc},
        {QStringLiteral("RECORDID"), ColType::RecordId}, {QStringLiteral("FLOAT"), ColType::Float},
        {QStringLiteral("MONEY"), ColType::Money},       {QStringLiteral("DECIMAL"), ColType::Decimal},
        {QStringLiteral("DATE"), ColType::Date},         {QStringLiteral("TIME"), ColType::Time},
        {QStringLiteral("TIMESTAMP"), ColType::Timestamp}, {QStringLiteral("BLOB"), ColType::Blob},
        {QStringLiteral("GRAPHIC"), ColType::Graphic},
    };
    // Both ends are tested, so a bare VARCHAR or one without its closing bracket falls through to
    // the lookup and is reported as an unknown type.
    if (word.startsWith(u"VARCHAR(") && word.endsWith(u')')) {
        bool ok = false;
        // 8 characters stand before the number and one after it. "VARCHAR(40)" has 11, so 11 - 9 =
        // 2 characters are taken from position 8, giving "40".
        length = word.mid(8, word.size() - 9).toInt(&ok);
        // "VARCHAR()" leaves an empty text that toInt refuses. Zero and negative lengths do
        // convert and need the second test.
        if (!ok || length <= 0)
            badTable(source, QStringLiteral("bad length in ") + word);
        return ColType::VarChar;
    }
    const auto it = types.constFind(word);
    // Must stay before the dereference below, which is valid only for a word that was found.
    if (it == types.constEnd())
        badTable(source, QStringLiteral("unknown type ") + word);
    return *it;
}

// Reads the text after "=" according to the column's type, so c.type must be set before the call.
// The value is stored in the form that fits the type, such as int, double, QDate or Currency, so
// users of the default need not parse it again.
void parseDefault(const TableText &source, ColumnDef &c, const QString &text)
{
    // Each case below lowers this when the text doesn't suit the type, and one check at the end
    // reports it for all of them.
    bool ok = true;
    // Comes before the general handling because TODAY is written without quotes and would fail
    // there as a date.
    if (text == u"TODAY") {
        if (c.type != ColType::Date)
            badTable(source, c.name + QStringLiteral(": TODAY on a column that is not a date"));
        // Only the kind is recorded and no value is stored: a date taken now would be that of the
        // program run that built the list, not of the day the default is used.
        c.defaultKind = DefaultKind::Today;
        return;
    }
    c.defaultKind = DefaultKind::Value;
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    const bool quoted = text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\'');
    // '2019-10-01' has 12 characters with its quotes; 10 are taken from position 1. Unquoted text
    // is passed on whole.
    const QString inner = quoted ? text.mid(1, text.size() - 2) : text;
    switch (c.type) {
    case ColType::VarChar:
    case ColType::Memo:
        // Text must be quoted even if it is a single word. ='' is accepted and gives an empty text
        // as default, which differs from having no default.
        ok = quoted;
        c.defaultValue = inner;
        break;
    case ColType::Date:
        c.defaultValue = QDate::fromString(inner, Qt::ISODate);
        // The quotes and the calendar are both checked: '2019-02-30' has the right form but gives
        // an invalid QDate and is refused.
        ok = quoted && c.defaultValue.toDate().isValid();
        break;
    case ColType::Boolean:
        // Only these two spellings count. The next line would turn any other word into false, but
        // the check at the end throws before such a value can be used.
        ok = text == u"FALSE" || text == u"TRUE";
        c.defaultValue = text == u"TRUE";
        break;
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
        // The original text is converted, not the one without quotes, so ='5' on a number is
        // refused.
        c.defaultValue = text.toInt(&ok);
        break;
    case ColType::Float:
        c.defaultValue = text.toDouble(&ok);
        break;
    case ColType::Money:
    case ColType::Decimal: {
        // Money and four-decimal columns take their default as a Currency and not as a double, so
        // that no binary rounding enters the value.
        const std::optional<Currency> v = Currency::parse(text);
        ok = v.has_value();
        if (ok)
            c.defaultValue = QVariant::fromValue(*v);
        break;
    }
    // The remaining types, namely AUTOINC, RECORDID, TIME, TIMESTAMP, BLOB and GRAPHIC, take no
    // default at all.
    default:
        ok = false;
    }
    if (!ok)
        badTable(source, c.name + QStringLiteral(": bad default ") + text);
}

// Breaks one column description into words, takes the first two as name and type, reads the others
// as options in any order, and last checks that the options suit the type. It returns a complete
// ColumnDef or throws.
ColumnDef parseColumn(const TableText &source, const QString &text)
{
    // Quoted defaults may hold blanks; split on blanks outside quotes.
    QStringList words;
    QString current;
    bool inQuote = false;
    // The quotes stay in the word, because parseDefault needs them to tell a text from a number.
    // "TaxDate DATE ='2019-10-01'" gives three words, the last one starting with "=".
    for (QChar ch : text) {
        if (ch == u'\'')
            inQuote = !inQuote;
        if (ch.isSpace() && !inQuote) {
            // Several blanks in a row, or blanks at the start, would otherwise add empty words and
            // shift name and type.
            if (!current.isEmpty())
                words << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last word has no blank after it and must be added here. If a default's closing quote is
    // missing, the rest of the column has run into this word, and parseDefault refuses it.
    if (!current.isEmpty())
        words << current;
    // Guards the access to words[0] and words[1] below.
    if (words.size() < 2)
        badTable(source, QStringLiteral("bad column ") + text);

    ColumnDef c;
    c.name = words[0];
    // Must come before the options, because parseDefault chooses its conversion by this type.
    c.type = parseType(source, words[1], c.length);
    // "was" takes the word after it and moves i on, so that the old name isn't read as an option.
    // In "Ingr2 DECIMAL =0 was Ingredi2" the loop handles "=0" and "was" and then ends. A "was"
    // with nothing after it fails its bounds test and is reported as an unknown word.
    for (qsizetype i = 2; i < words.size(); ++i) {
        const QString &w = words[i];
        // The value must follow "=" without a blank. "= 0" would arrive as two words, and the
        // empty text after "=" is refused for a number.
        if (w.startsWith(u'='))
            parseDefault(source, c, w.mid(1));
        else if (w == u"spare")
            c.spare = true;
        else if (w == u"nullzero")
            c.nullZero = true;
        else if (w == u"nonull")
            c.noNull = true;
        else if (w == u"was" && i + 1 < words.size())
            c.formerNames = words[++i].split(u'|');
        else
            badTable(source, c.name + QStringLiteral(": unknown word ") + w);
    }
    // AUTOINC and RECORDID are left out, so neither nullzero nor, since they are no texts either,
    // nonull can be set on an identity value.
    const bool number = c.type == ColType::SmallInt || c.type == ColType::Word || c.type == ColType::Integer
        || c.type == ColType::Float || c.type == ColType::Money || c.type == ColType::Decimal;
    if (c.nullZero && !number)
        badTable(source, c.name + QStringLiteral(": nullzero on a column that is not a number"));
    // nonull needs something to write in place of NULL: 0, false or "". Dates, times and pictures
    // have no such value.
    if (c.noNull && !(number || c.isText() || c.type == ColType::Boolean))
        badTable(source, c.name + QStringLiteral(": nonull on a column without a zero value"));
    // The two rules contradict each other: one writes NULL for 0, the other 0 for NULL.
    if (c.nullZero && c.noNull)
        badTable(source, c.name + QStringLiteral(": nullzero and nonull together"));
    return c;
}

// Converts one row in two steps: first all its texts are parsed, then the names in key and indexes
// are compared with the columns. The second step needs the complete column list, so it must stay
// after the parsing.
TableDef buildTable(const TableText &source)
{
    TableDef t;
    t.number = source.number;
    t.name = QString::fromUtf16(source.name);
    t.description = QString::fromUtf16(source.description);
    // Taken from the presence of the text alone; there is no separate flag in the row. A new table
    // that must exist therefore needs a tableDescription.
    t.required = source.tableDescription != nullptr;
    t.tableDescription = t.required ? QString::fromUtf16(source.tableDescription) : t.description;
    t.copyable = source.copyOrder > 0;
    t.copyOrder = source.copyOrder;
    t.copyDescription = source.copyDescription ? QString::fromUtf16(source.copyDescription) : QString();
    t.formerName = source.formerName ? QString::fromUtf16(source.formerName) : QString();
    t.droppedColumns = splitList(source.dropped, u',');
    // Keeps the columns in the order in which they are written. For a row without columns the loop
    // does nothing and the table stays empty.
    for (const QString &c : splitList(source.columns, u';'))
        t.columns << parseColumn(source, c);
    t.primaryKey = splitList(source.key, u',');
    for (const QString &ix : splitList(source.indexes, u';')) {
        const qsizetype open = ix.indexOf(u'(');
        // -1 means there is no bracket and 0 that there is no name before it; both are refused, as
        // is an index without its closing bracket.
        if (open <= 0 || !ix.endsWith(u')'))
            badTable(source, QStringLiteral("bad index ") + ix);
        IndexDef index;
        index.name = ix.left(open).trimmed();
        // The blank belongs to the test, so an index whose name merely begins with these letters
        // is not made unique. From "UNIQUE OneClosing" the first 7 characters go and "OneClosing"
        // remains.
        if (index.name.startsWith(QStringLiteral("UNIQUE "))) {
            index.unique = true;
            index.name = index.name.mid(7).trimmed();
        }
        // The 2 stands for the two brackets. "SuppNo(SupplierNo)" has 18 characters with the
        // bracket at 6, so 18 - 6 - 2 = 10 are taken from position 7. Empty parts are kept here on
        // purpose of the check below: a doubled comma gives an empty name, which is no column and
        // is reported.
        for (const QString &col : ix.mid(open + 1, ix.size() - open - 2).split(u','))
            index.columns << col.trimmed();
        t.indexes << index;
    }

    // The description must be consistent with itself.
    QSet<QString> names;
    for (const ColumnDef &c : t.columns) {
        if (names.contains(c.name.toLower()))
            badTable(source, QStringLiteral("column twice: ") + c.name);
        names.insert(c.name.toLower());
    }
    // Catches a column that was renamed or removed above but is still named in the key; the loop
    // after it does the same for the indexes.
    for (const QString &k : t.primaryKey)
        if (!names.contains(k.toLower()))
            badTable(source, QStringLiteral("key column missing: ") + k);
    for (const IndexDef &ix : t.indexes)
        for (const QString &col : ix.columns)
            if (!names.contains(col.toLower()))
                badTable(source, QStringLiteral("index column missing: ") + col);
    // A generated number identifies a row by itself, so nothing may be added to it in the key.
    // CostMast with CostNo AUTOINC and the key CostNo passes, while "CostNo, ItemNo" would be
    // refused. CostDetl may have that longer key because its CostNo is a plain INTEGER.
    if (const ColumnDef *id = t.identityColumn()) {
        if (t.primaryKey != QStringList{id->name})
            badTable(source, QStringLiteral("an identity column must be the whole key"));
    }
    return t;
}

// Builds the tables one after another in the order of Tables. An exception from any row leaves no
// partial list behind.
QList<TableDef> buildAll()
{
    QList<TableDef> list;
    for (const TableText &source : Tables)
        list << buildTable(source);
    return list;
}

} // namespace

// The access to the finished tables for the rest of the program. The reference stays valid until
// the program ends and the list is const, so callers can keep pointers to its entries.
const QList<TableDef> &GetMasterTableList()
{
    // Built on the first call, and the language guarantees that this happens once even if several
    // threads arrive together. If buildAll throws, the exception reaches the caller, the list
    // stays unbuilt and the next call tries again.
    static const QList<TableDef> list = buildAll();
    return list;
}
