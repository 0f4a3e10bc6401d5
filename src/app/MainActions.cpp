/*
 * Holds the main window's actions, menus and tool bar as constant tables, plus the rules for when
 * an action is enabled. Small builder functions fill one MainActionDef each, and buildActions
 * strings them into the single list that FindMainAction indexes by name. Menus, sub-menus and the
 * tool bar refer to actions by name alone, so the spelling must match the list, letter case
 * included. ActionStateRule answers for the database states from the record, while edit and window
 * actions carry Keep there and are decided by EditActionEnabled and WindowActionEnabled.
 */
#include "app/MainActions.h"

#include <QHash>

namespace {

using K = ActionKind;
using A = AfterDialog;
using S = StateRule;

// Base of the builders: maint, reg, child and edit call it and then overwrite the kind and their
// own fields. When no rules are given, both database states leave the action as it is. Names and
// window classes are read as Latin-1, so keep them plain ASCII; captions are UTF-16 and may hold
// Japanese.
MainActionDef cmd(const char *name, const char16_t *caption, S s0 = S::Keep, S s20 = S::Keep, const char *window = "")
{
    MainActionDef d;
    d.name = QString::fromLatin1(name);
    d.caption = QString::fromUtf16(caption);
    d.kind = K::Command;
    d.window = QString::fromLatin1(window);
    d.state0 = s0;
    d.state20 = s20;
    return d;
}

// State 20 is fixed to On; only the rule for state 0 can be chosen. It defaults to Off, so a
// maintenance action needs an open database unless its entry says otherwise.
MainActionDef maint(const char *name, const char16_t *caption, const char *window, A after, S s0 = S::Off)
{
    MainActionDef d = cmd(name, caption, s0, S::On, window);
    d.kind = K::Maintenance;
    d.after = after;
    return d;
}

// Registers follow the database state with no choice left to the caller, unlike child, where the
// daily flag decides that.
MainActionDef reg(const char *name, const char16_t *caption, const char *window, int preset = -1)
{
    MainActionDef d = cmd(name, caption, S::Off, S::On, window);
    d.kind = K::Register;
    d.preset = preset;
    return d;
}

// A child window; the daily ones follow the database state, the report entries never change
// (their sub-menus do).
MainActionDef child(const char *name, const char16_t *caption, const char *window, int preset = -1, bool daily = false)
{
    MainActionDef d = cmd(name, caption, daily ? S::Off : S::Keep, daily ? S::On : S::Keep, window);
    d.kind = K::Child;
    d.preset = preset;
    return d;
}

// Off in state 0 and On in state 20, with no preset item.
MainActionDef daily(const char *name, const char16_t *caption, const char *window)
{
    return child(name, caption, window, -1, true);
}

// Leaves daily at false, so both state rules are Keep and no state change touches the action.
MainActionDef hiddenChild(const char *name, const char16_t *caption, const char *window, int preset)
{
    MainActionDef d = child(name, caption, window, preset);
    d.alwaysHidden = true;
    return d;
}

// Takes the record by value and hands back the changed copy, so it can wrap a cmd call inside
// push_back and replace the Command kind set there.
MainActionDef kind(MainActionDef d, K k)
{
    d.kind = k;
    return d;
}

// Both state rules stay Keep because the focused text box decides, through EditActionEnabled. A
// rule set here would let a change of database state switch these actions as well.
MainActionDef edit(const char *name, const char16_t *caption, const char *key)
{
    MainActionDef d = cmd(name, caption);
    d.kind = K::Edit;
    d.shortcut = QString::fromLatin1(key);
    return d;
}

MainActionDef hidden(MainActionDef d)
{
    d.alwaysHidden = true;
    return d;
}

// The order here is only that of the action list; the menus and the tool bar keep their own order
// in their own tables. A new action needs a unique name, because FindMainAction holds one record
// per name and a later duplicate would replace the earlier one.
std::vector<MainActionDef> buildActions()
{
    std::vector<MainActionDef> v;
    // File
    v.push_back(cmd("edbOpen", u"接続先(&Z)...", S::On, S::Keep, "TfmConnection"));
    v.push_back(cmd("InfCom", u"基本情報(&X)", S::Off, S::On, "TfmInfoCom"));
    v.push_back(cmd("EnvOption", u"環境オプション(&Y)", S::On, S::On, "TfmEnvOption"));
    // The File menu and the tool bar both name this action although it is marked alwaysHidden, so
    // code that builds them from the tables has to test the flag.
    v.push_back(hidden(cmd("eWeather", u"Web天気取得(&B)", S::Off, S::On)));
    v.push_back(cmd("ExitCmd", u"終了(&E)"));
    // Maintenance
    v.push_back(cmd("NewData", u"新規作成(&N)", S::On, S::On, "TfmNewDatabase"));
    // Must stay On in state 0: when the database version is not 210, OpenDatabaseSequence ends in
    // that state and tells the user to run this very action. With the default Off the user could
    // not follow that advice.
    v.push_back(maint("Renewdb", u"更新 （旧バージョンUP用）(&U)", "TfmUpdateDatabase", A::OnOk, S::On));
    v.push_back(maint("dbRepair", u"修復／最適化(&Z)", "TfmdbRepair", A::Never, S::On));
    v.push_back(maint("Backup", u"バックアップ(&X)", "TfmBackup", A::OnOk));
    v.push_back(maint("Restore", u"リストア(&W)", "TfmRestore", A::OnOk));
    // Always means the open sequence runs again however the dialog ends, where OnOk would skip it
    // after a cancel.
    v.push_back(maint("DataClear", u"データ整理(&V)", "TfmDataClear", A::Always));
    v.push_back(maint("FoodsHistory", u"入出庫履歴更新（階層展開）(&S)", "TfmFoodsHistory", A::OnOk));
    v.push_back(maint("DataCopy", u"台帳データの複写", "TfmDataCopy", A::OnOk));
    v.push_back(maint("Import", u"インポート(&I)", "TfmImport", A::Never));
    v.push_back(maint("meExport", u"エクスポート(&E)", "TfmExport", A::Never));
    v.push_back(maint("CostUpdate", u"原価台帳更新(&Y)", "TfmCostRecalc", A::Always));
    // Invisible in both states, so neither opening nor losing a database brings it back, in
    // addition to the alwaysHidden flag.
    v.push_back(hidden(cmd("editWeather", u"過去天気情報取得(&R)", S::Invisible, S::Invisible, "TfmTenki")));
    v.push_back(maint("AcTax", u"課税区分一括変更", "TfmUpdateTax", A::Never));
    // Edit
    v.push_back(edit("EditUndo1", u"元に戻す(&U)", "Ctrl+Z"));
    v.push_back(edit("EditCut1", u"切り取り(&T)", "Ctrl+X"));
    v.push_back(edit("EditCopy1", u"コピー(&C)", "Ctrl+C"));
    v.push_back(edit("EditPaste1", u"貼り付け(&P)", "Ctrl+V"));
    v.push_back(edit("EditDelete1", u"削除(&D)", "Del"));
    v.push_back(edit("EditSelectAll1", u"すべてを選択(&A)", "Ctrl+A"));
    // Registers
    v.push_back(reg("Dai_MsCustomer", u"得意先台帳(&Y)", "TfmCustomer"));
    v.push_back(reg("Dai_Siire", u"仕入先台帳(&X)", "TfmSupplier"));
    v.push_back(reg("Dai_Tanka", u"材料台帳(&Z)", "TfmTanka"));
    // This and 商品台帳 sit among the registers but are built with daily, which makes them child
    // windows and not modal dialogs.
    v.push_back(daily("GenkaCmd", u"原価台帳(&V)", "TfmGenka"));
    v.push_back(daily("Hanbai", u"商品台帳(&W)", "TfmGoods"));
    v.push_back(reg("Dai_MsCustomCls", u"得意先分類(&U)", "TfmClsCustom"));
    v.push_back(reg("Dai_SiireCls", u"仕入先分類(&M)", "TfmClsSiire"));
    // Preset 0 selects the first item of the window; the registers without a preset argument pass
    // -1, which selects none.
    v.push_back(reg("Dai_MsFoodCls", u"材料分類／保管(&T)", "TfmClsFood", 0));
    v.push_back(reg("Dai_MenuCls", u"商品分類／区分(&S)", "TfmClsCost", 0));
    v.push_back(reg("Dai_MsHowto", u"入出金区分(&R)", "TfmClsHowto"));
    v.push_back(reg("Dai_MsSaleNote", u"売上摘要(&Q)", "TfmClsSaleNote"));
    v.push_back(reg("ClsSiireNote", u"仕入摘要(&P)", "TfmClsSiireNote"));
    v.push_back(reg("Employee", u"従業員(&O)", "TfmClsEmp"));
    v.push_back(reg("Dai_MsUnit", u"単位(&N)", "TfmClsUnit"));
    // Daily work
    v.push_back(daily("UriageCard", u"売上伝票(&Z)", "TfmSalesSlip"));
    v.push_back(daily("ClaimUnSet", u"請求締切(&Y)", "TfmSaleClaimIss"));
    v.push_back(daily("InMoney", u"入金伝票(&X)", "TfmSaleDepoSlip"));
    v.push_back(daily("ClaimSet", u"請求書(&W)", "TfmSaleClaimWri"));
    v.push_back(daily("SiireCard", u"仕入伝票(&V)", "TfmSiireSlip"));
    v.push_back(daily("Paydead", u"支払締切(&U)", "TfmSireClaimIss"));
    v.push_back(daily("OutMomey", u"支払伝票(&T)", "TfmSireDbitSlip"));
    v.push_back(daily("PaySet", u"支払書(&S)", "TfmSireClaimWri"));
    v.push_back(daily("TanaOutIn", u"入出庫伝票(&O)", "TfmPickSlip"));
    v.push_back(daily("TanaAll", u"棚卸伝票(&P)", "TfmTanaSlip"));
    v.push_back(daily("Prediction", u"発注材料の算出(&H)", "TfmPrediction"));
    // Report sub-menus
    for (auto [name, caption] : {std::pair{"uriage", u"売上資料(&V)"}, std::pair{"Kaishuu", u"回収資料(&W)"},
                                 std::pair{"Siire", u"仕入資料(&X)"}, std::pair{"Siharai", u"支払資料(&Y)"},
                                 std::pair{"Zaiko", u"在庫資料(&Z)"}, std::pair{"eBunseki", u"分析資料(&U)"}})
        v.push_back(kind(cmd(name, caption, S::Off, S::On), K::SubMenu));
    // Sales reports
    v.push_back(child("Uriage_Mo", u"得意先元帳(&T)", "TfmSaleLedger"));
    // The digit in the name is not the preset: Uriage_U1, U2 and U0 preset items 0, 1 and 2. The
    // sales rankings follow the same pattern, so change the last argument, not the name, to select
    // another item.
    v.push_back(child("Uriage_U1", u"売上集計表（得意先別）(&V)", "TfmSalesTotal", 0));
    v.push_back(child("Uriage_U2", u"売上集計表（商品別）(&U)", "TfmSalesTotal", 1));
    v.push_back(child("Uriage_U0", u"売上集計表（販売日別）(&W)", "TfmSalesTotal", 2));
    v.push_back(child("Sales_J1", u"売上順位表（得意先別）(&Q)", "TfmSaleRanking", 0));
    v.push_back(child("Sales_J2", u"売上順位表（商品別）(&X)", "TfmSaleRanking", 1));
    v.push_back(child("Sales_J0", u"売上順位表（販売日別）(&Z)", "TfmSaleRanking", 2));
    // Here the digits run differently again: S2 presets item 0, S1 item 1 and S3 item 2.
    v.push_back(child("Uriage_S2", u"売上推移表（得意先別）(&S)", "TfmSalesSuii", 0));
    v.push_back(child("Uriage_S1", u"売上推移表（商品別）(&R)", "TfmSalesSuii", 1));
    v.push_back(child("Uriage_S3", u"売上推移表（商品分類別）", "TfmSalesSuii", 2));
    v.push_back(child("InnSchedule", u"回収予定表(&Y)", "TfmSaleRecoSche"));
    v.push_back(child("InnNote", u"受取手形一覧表(&Z)", "TfmSaleAcceRece"));
    // Purchase reports
    v.push_back(child("Siire_m1", u"仕入先元帳(&R)", "TfmSiireLedger"));
    v.push_back(child("Siire_u2", u"仕入集計表（仕入先別）(&T)", "TfmSiireTotal", 0));
    v.push_back(child("Siire_u3", u"仕入集計表（材料別）(&U)", "TfmSiireTotal", 1));
    v.push_back(child("Siire_u1", u"仕入集計表（入荷日別）(&S)", "TfmSiireTotal", 2));
    v.push_back(child("Siire_J1", u"仕入順位表（仕入先別）(&W)", "TfmSiireRanking", 0));
    v.push_back(child("Siire_J2", u"仕入順位表（材料別）(&X)", "TfmSiireRanking", 1));
    v.push_back(child("Siire_J0", u"仕入順位表（入荷日別）(&V)", "TfmSiireRanking", 2));
    // Purchase trends number the other way from the sales ones: S1 is item 0 and S2 is item 1.
    v.push_back(child("Siire_S1", u"仕入推移表（仕入先別）(&Y)", "TfmSiireSuii", 0));
    v.push_back(child("Siire_S2", u"仕入推移表（材料別）(&Z)", "TfmSiireSuii", 1));
    v.push_back(child("SiireZei1", u"仕入消費税締日集計表(&Q)", "TfmSireTax"));
    v.push_back(child("OutSchedule", u"支払予定表(&Y)", "TfmSireRecoSche"));
    v.push_back(child("OutNote", u"支払手形一覧表(&Z)", "TfmSireAcceRece"));
    // Stock
    for (auto [name, caption, item] : {std::tuple{"Action1", u"在庫一覧表(&X)", 0}, std::tuple{"Action2", u"入出庫一覧表(&Y)", 1},
                                       std::tuple{"Action3", u"入出庫明細表(&Z)", 2}}) {
        // Built as a child for its Keep rules and preset, then turned into Stock, so that the
        // three actions share one window class and differ only in the item, 0 to 2.
        MainActionDef d = child(name, caption, "TfmStock", item);
        d.kind = K::Stock;
        v.push_back(d);
    }
    // Analysis
    v.push_back(child("eTanaGenka", u"棚卸原価計算（原価率）(&X)", "TfmTanaGenka"));
    v.push_back(child("eTanaRieki", u"棚卸原価計算（利益率）(&Y)", "TfmTanaRieki"));
    v.push_back(child("eGuestPrice", u"客層別売上集計表（客単価）(&Z)", "TfmGuestPrice"));
    v.push_back(child("eGuestPrice2", u"客層別売上集計表（組単価）(&W)", "TfmGuestPrice2"));
    v.push_back(child("eZennenhi", u"売上前年比（客単価）(&V)", "TfmZennenhi"));
    v.push_back(child("eZennenhi2", u"売上前年比（組単価）(&U)", "TfmZennenhi2"));
    v.push_back(child("etaxes2", u"課税資料", "Tfmtaxes2"));
    // Window
    v.push_back(kind(cmd("WindowCascade1", u"重ねて表示(&C)"), K::Window));
    v.push_back(kind(cmd("WindowTileHorizontal1", u"上下に並べて表示(&H)"), K::Window));
    v.push_back(kind(cmd("WindowTileVertical1", u"左右に並べて表示(&T)"), K::Window));
    v.push_back(kind(cmd("WindowArrange1", u"アイコンの整列(&A)"), K::Window));
    v.push_back(kind(cmd("WindowMinimizeAll1", u"すべてを最小化(&M)"), K::Window));
    v.push_back(kind(cmd("WindowClose1", u"閉じる(&L)"), K::Window));
    // Help
    v.push_back(cmd("HomePage", u"ホームページ(&Z)"));
    v.push_back(cmd("Action4", u"ヘルプファイル(&Y)"));
    v.push_back(cmd("AboutCmd", u"バージョン情報(&W)"));
    // In the action list only
    const char16_t *keys[] = {u"得意先分類別", u"商品分類別", u"商品区分別", u"曜日別", u"地域別"};
    // Continues after the three visible totals, whose presets are 0 to 2. For i = 0 this gives
    // Uriage_U3 with the caption 売上集計表（得意先分類別） and preset 3; for i = 4 it gives Uriage_U7, 地域別 and
    // preset 7. The order of keys therefore fixes the presets, and reordering it would pair
    // captions with the wrong items.
    for (int i = 0; i < 5; ++i) {
        const QString key = QString::fromUtf16(keys[i]);
        // Name and caption start empty because both are composed at run time and filled in just
        // below.
        MainActionDef total = hiddenChild("", u"", "TfmSalesTotal", i + 3);
        total.name = QStringLiteral("Uriage_U%1").arg(i + 3);
        total.caption = QStringLiteral("売上集計表（") + key + QStringLiteral("）");
        v.push_back(total);
    }
    // The same five keys and presets 3 to 7 for the rankings, named Sales_J3 to Sales_J7.
    for (int i = 0; i < 5; ++i) {
        const QString key = QString::fromUtf16(keys[i]);
        MainActionDef ranking = hiddenChild("", u"", "TfmSaleRanking", i + 3);
        ranking.name = QStringLiteral("Sales_J%1").arg(i + 3);
        ranking.caption = QStringLiteral("売上順位表（") + key + QStringLiteral("）");
        v.push_back(ranking);
    }
    v.push_back(hiddenChild("siire_d1", u"仕入伝票集計表", "TfmSireTotal2", 0));
    v.push_back(hidden(cmd("etaxes", u"課税資料（旧）")));
    v.push_back(hidden(cmd("AllClose", u"全てのｳｲﾝﾄﾞｳを閉じる")));
    return v;
}

// A "-" passes through like any other string. It names no action, so code walking a list has to
// recognise it before looking names up.
QStringList entries(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(n);
    return out;
}

} // namespace

const std::vector<MainActionDef> &MainActionDefs()
{
    // Built once, on the first call, and constant afterwards. FindMainAction hands out pointers
    // into this vector, which stay valid only because nothing adds to it or moves it later.
    static const std::vector<MainActionDef> defs = buildActions();
    return defs;
}

const MainActionDef *FindMainAction(const QString &name)
{
    // Also built once, on first use. The loop must bind each record by reference: the address of a
    // by-value copy would dangle as soon as the loop moved on. Lookup is case-sensitive, and an
    // unknown name yields null, which callers must expect.
    static const QHash<QString, const MainActionDef *> index = [] {
        QHash<QString, const MainActionDef *> h;
        for (const MainActionDef &d : MainActionDefs())
            h.insert(d.name, &d);
        return h;
    }();
    return index.value(name, nullptr);
}

StateRule ActionStateRule(const MainActionDef &def, int state)
{
    if (state == StateNoDatabase)
        return def.state0;
    if (state == StateDatabaseOpen)
        return def.state20;
    // A state other than 0 and 20 changes nothing.
    return StateRule::Keep;
}

const std::vector<MainMenuDef> &MainMenus()
{
    // A misspelt entry still compiles; it comes to light only when FindMainAction returns null for
    // it.
    static const std::vector<MainMenuDef> menus = {
        {QStringLiteral("mnFile"), QStringLiteral("ファイル(&S)"),
         entries({"edbOpen", "-", "InfCom", "EnvOption", "eWeather", "-", "ExitCmd"})},
        {QStringLiteral("mnMaintenance"), QStringLiteral("保守(&X)"),
         entries({"NewData", "Renewdb", "dbRepair", "Backup", "Restore", "DataClear", "FoodsHistory", "DataCopy", "Import",
                  "meExport", "CostUpdate", "editWeather", "AcTax"})},
        {QStringLiteral("mnEdit"), QStringLiteral("編集(&Y)"),
         entries({"EditUndo1", "-", "EditCut1", "EditCopy1", "EditPaste1", "EditDelete1", "EditSelectAll1"})},
        {QStringLiteral("mnRegisters"), QStringLiteral("台帳(&W)"),
         entries({"Dai_MsCustomer", "Dai_Siire", "Dai_Tanka", "-", "GenkaCmd", "Hanbai", "-", "Dai_MsCustomCls",
                  "Dai_SiireCls", "Dai_MsFoodCls", "Dai_MenuCls", "Dai_MsHowto", "Dai_MsSaleNote", "ClsSiireNote",
                  "Employee", "Dai_MsUnit"})},
        {QStringLiteral("mnDaily"), QStringLiteral("日常(&V)"),
         entries({"UriageCard", "ClaimUnSet", "InMoney", "ClaimSet", "-", "SiireCard", "Paydead", "OutMomey", "PaySet",
                  "-", "TanaOutIn", "TanaAll", "-", "Prediction"})},
        {QStringLiteral("mnReports"), QStringLiteral("資料(&Z)"),
         entries({"uriage", "Kaishuu", "-", "Siire", "Siharai", "-", "Zaiko", "eBunseki"})},
        {QStringLiteral("mnWindow"), QStringLiteral("ウィンドウ(&U)"),
         entries({"WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "WindowArrange1",
                  "WindowMinimizeAll1", "WindowClose1"})},
        {QStringLiteral("mnHelp"), QStringLiteral("ヘルプ(&T)"), entries({"HomePage", "Action4", "-", "AboutCmd"})},
    };
    return menus;
}

QStringList SubMenuEntries(const QString &subMenuAction)
{
    // The keys are the names of the SubMenu actions listed under mnReports. Adding a sub-menu
    // takes three matching places: the action, the menu entry and a key here.
    static const QHash<QString, QStringList> subs = {
        {QStringLiteral("uriage"),
         entries({"Uriage_Mo", "-", "Uriage_U1", "Uriage_U2", "Uriage_U0", "-", "Sales_J1", "Sales_J2", "Sales_J0", "-",
                  "Uriage_S2", "Uriage_S1", "Uriage_S3"})},
        {QStringLiteral("Kaishuu"), entries({"InnSchedule", "InnNote"})},
        {QStringLiteral("Siire"),
         entries({"Siire_m1", "-", "Siire_u2", "Siire_u3", "Siire_u1", "-", "Siire_J1", "Siire_J2", "Siire_J0", "-",
                  "Siire_S1", "Siire_S2", "-", "SiireZei1"})},
        {QStringLiteral("Siharai"), entries({"OutSchedule", "OutNote"})},
        {QStringLiteral("Zaiko"), entries({"Action1", "Action2", "Action3"})},
        {QStringLiteral("eBunseki"),
         entries({"eTanaGenka", "eTanaRieki", "-", "eGuestPrice", "eGuestPrice2", "-", "eZennenhi", "eZennenhi2", "-",
                  "etaxes2"})},
    };
    // An action without a sub-menu gets an empty list.
    return subs.value(subMenuAction);
}

QStringList ToolBarEntries()
{
    return entries({"edbOpen", "-", "InfCom", "EnvOption", "eWeather", "-", "Dai_MsCustomer", "Dai_Siire", "Dai_Tanka",
                    "GenkaCmd", "Hanbai", "-", "UriageCard", "ClaimUnSet", "InMoney", "ClaimSet", "-", "SiireCard",
                    "Paydead", "OutMomey", "PaySet", "-", "TanaOutIn", "TanaAll", "Prediction", "-", "Action4", "-",
                    "ExitCmd"});
}

bool EditActionEnabled(const QString &action, const EditTargetState &t)
{
    if (!t.present)
        return false;
    if (action == u"EditUndo1")
        return !t.readOnly && t.canUndo;
    // Cut and delete change the text, so they need a writable box as well as a selection. With
    // text selected in a read-only box both are off while copy, tested next, is on.
    if (action == u"EditCut1" || action == u"EditDelete1")
        return !t.readOnly && t.hasSelection;
    if (action == u"EditCopy1")
        return t.hasSelection;
    if (action == u"EditPaste1")
        return !t.readOnly && t.clipboardHasText;
    // Asks only for text, so it also works in a read-only box.
    if (action == u"EditSelectAll1")
        return t.hasText;
    return false;
}

bool WindowActionEnabled(const QString &action, int openChildren, bool currentChild)
{
    // Closing depends on the current child alone; the count of open children is not looked at.
    if (action == u"WindowClose1")
        return currentChild;
    // Every other name ends up here, so an action that does not arrange windows should not be
    // passed in.
    return openChildren > 0;
}

QString HomePageAddress()
{
    return QStringLiteral("https://tessarine.example/mensalto/");
}
