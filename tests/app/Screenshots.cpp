// Runs the program on a scratch settings folder and photographs the screen at fixed moments:
//   mensalto_screenshots <output folder> empty    the main window on an empty folder (state 0)
//   mensalto_screenshots <output folder> sample   the main window on the sample database (state 20),
//                                                 with the company and options dialogs
//   mensalto_screenshots <output folder> registers the customer, supplier and food registers on the
//                                                 sample database filled with made-up rows: list and
//                                                 detail pages, and their list reports as
//                                                 customer-list.pdf, supplier-list.pdf, food-list.pdf
//   mensalto_screenshots <output folder> goods    the goods register and three code registers on the
//                                                 sample database with made-up goods and classes, and
//                                                 the list reports as goods-list.pdf and *-classes.pdf
//   mensalto_screenshots <output folder> windows  every core window on the sample database: the
//                                                 new-database and update dialogs, each page of the
//                                                 company and options dialogs, the folder browser,
//                                                 a text box's menu, the print dialog and preview,
//                                                 the version dialog and a message box
// With a third argument "full", stand-in dialogs are registered for every window class, so that
// every action shows, and the maintenance, daily and report menus are photographed open.
// Meant for an X display (scripts/screenshot.sh runs it under Xvfb with its own XDG_DATA_HOME).
#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/CodeRegister.h"
#include "masters/Customer.h"
#include "masters/Food.h"
#include "masters/Goods.h"
#include "masters/Supplier.h"
#include "masters/ui/CodeRegisterWindow.h"
#include "masters/ui/CustomerWindow.h"
#include "masters/ui/GoodsWindow.h"
#include "masters/ui/SupplierWindow.h"
#include "masters/ui/TankaWindow.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"
#include "common/Messages.h"
#include "app/ui/CompanyInfoDialog.h"
#include "data/ui/NewDatabaseDialog.h"
#include "print/ListReport.h"
#include "print/ui/PagePrinter.h"
#include "print/ui/PrintDialog.h"
#include "print/ui/PrinterPropertiesDialog.h"
#include "print/ui/PreviewWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs the program by timed steps and photographs the screen between them; main() picks the
// scenario. Sample rows are written to the open database before the window that lists them is
// opened, and some reports go straight to PDF. A step is a delay in milliseconds and a function: a
// modal dialog holds up the step that opened it, so a later timer has to photograph and close it.
// main() sets its timers beforehand at the summed delays, while shootWindows() starts each from
// the one before. The steps refer to locals of these functions, which live until exec() returns.
void shoot(const QString &file, const QWidget *main)
{
    // Without a window manager there is no title bar in the picture: the caption is printed.
    std::printf("%s: %s\n", qPrintable(file), qPrintable(main->windowTitle()));
    QScreen *screen = QApplication::primaryScreen();
    // Window 0 is the whole screen, so open dialogs and menus are in the picture too, not just the
    // main window.
    const QPixmap pm = screen->grabWindow(0);
    // A failed save is reported and the run goes on.
    if (!pm.save(file))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
}

// Made-up customers of every deal kind, some with a second address line.
void addSampleCustomers(Db &db)
{
    const char16_t *names[] = {u"喫茶ポプラ", u"レストラン桜", u"食堂あおば", u"割烹みやび", u"カフェ・ルポ", u"居酒屋だるま",
                               u"ベーカリー麦", u"仕出し弁当まるや", u"ホテル青葉台", u"寿司処いなせ"};
    const char16_t *towns[] = {u"札幌市北区北七条西", u"東京都港区南青山", u"大阪市中央区本町", u"京都市下京区四条通",
                               u"福岡市博多区博多駅前"};
    FoundInfoRow company = ReadFoundInfo(db);
    for (int i = 0; i < 48; ++i) {
        CustomerRow r = NewCustomer(company);
        r.CustomerNo = QStringLiteral("C%1").arg(i + 1, 4, 10, QChar(u'0'));
        // There are ten names: from the eleventh row on a branch number tells the repeats apart,
        // so row 10 is the first name with 2号店.
        r.CustomerName = QString::fromUtf16(names[i % 10]) + (i >= 10 ? QStringLiteral(" %1号店").arg(i / 10 + 1) : QString());
        r.Address1 = QString::fromUtf16(towns[i % 5]) + QStringLiteral("%1-%2").arg(i % 9 + 1).arg(i % 4 + 2);
        r.Address2 = i % 3 == 0 ? QStringLiteral("第%1ビル %2F").arg(i % 7 + 1).arg(i % 5 + 1) : QString();
        // % binds before +, so 1000 + i * 37 % 9000 stays within 1000 to 9999 and the part keeps
        // four digits: row 47 gives 2739.
        r.Tel = QStringLiteral("0%1-%2-%3").arg(i % 9 + 1).arg(1000 + i * 37 % 9000).arg(2000 + i * 53 % 8000);
        // In the same way these stay within 100 to 999 and 1000 to 9999, the three and four digits
        // of a Japanese postal code.
        r.ZipCode = QStringLiteral("%1-%2").arg(100 + i * 7 % 900).arg(1000 + i * 11 % 9000);
        r.Fix_0 = i % 3;
        r.Fix_1 = i % 4 == 0 ? 31 : 20;
        r.Person = QStringLiteral("担当%1").arg(i + 1);
        r.Title = QStringLiteral("様");
        SaveCustomer(db, r);
    }
}

// Made-up suppliers of every deal kind and payment month, and foods bought from them.
void addSampleSuppliersAndFoods(Db &db)
{
    const char16_t *suppliers[] = {u"青果の丸十", u"魚河岸たけうち", u"精肉の大和屋", u"乾物問屋みなと", u"酒類卸しまや",
                                   u"乳製品の北星", u"調味料のヤマト", u"製麺所あさひ", u"豆腐工房さくら"};
    const char16_t *towns[] = {u"東京都中央区築地", u"大阪市福島区野田", u"札幌市中央区北十二条西", u"横浜市神奈川区山内町"};
    FoundInfoRow company = ReadFoundInfo(db);
    // The keys of the saved suppliers, which the foods below refer to.
    std::vector<qint64> ids;
    // The count must match the nine names above, since i indexes them directly.
    for (int i = 0; i < 9; ++i) {
        SupplierRow r = NewSupplier(company);
        r.SupplierNo = QStringLiteral("S%1").arg(i + 1, 3, 10, QChar(u'0'));
        r.SupplierName = QString::fromUtf16(suppliers[i]);
        r.Companny = QStringLiteral("株式会社") + QString::fromUtf16(suppliers[i]);
        r.Person = QStringLiteral("担当%1").arg(i + 1);
        r.Title = QStringLiteral("様");
        r.ZipCode = QStringLiteral("%1-%2").arg(100 + i * 37 % 900).arg(1000 + i * 71 % 9000);
        r.Address1 = QString::fromUtf16(towns[i % 4]) + QStringLiteral("%1-%2").arg(i % 5 + 1).arg(i % 3 + 2);
        r.Address2 = i % 2 == 0 ? QStringLiteral("第%1ビル").arg(i + 1) : QString();
        r.Tel = QStringLiteral("03-%1-%2").arg(3000 + i * 111).arg(4000 + i * 7);
        r.Fax = QStringLiteral("03-%1-%2").arg(3000 + i * 111).arg(5000 + i * 7);
        r.eMail = QStringLiteral("order%1@example.jp").arg(i + 1);
        r.Fix_0 = i % 3;
        r.Fix_1 = i % 2 == 0 ? 31 : 20;
        // The eighth supplier gets other values in Fix_2 and Fix_3 than the other eight, so both
        // cases are in the register.
        r.Fix_2 = i == 7 ? 7 : 1;
        r.Fix_3 = i == 7 ? 15 : 10;
        r.Fix_4 = i % 2 == 0 ? 201 : 101;
        r.Taxjob = i % 3;
        r.TaxFrac = i % 3;
        SaveSupplier(db, r);
        // Read after SaveSupplier(), which is what gives a new row its key.
        ids.push_back(r.ID);
    }
    const struct {
        const char16_t *name;
        double number;
        const char16_t *unit;
        int price;
        const char16_t *purchaseUnit;
    } foods[] = {
        {u"玉ねぎ", 20, u"kg", 2400, u"ｹｰｽ"},  {u"人参", 10, u"kg", 1800, u"ｹｰｽ"},     {u"キャベツ", 1, u"個", 180, u"個"},
        {u"鯵", 0.25, u"kg", 320, u"本"},      {u"真鯛切身", 0.08, u"kg", 260, u"切"}, {u"豚ロース", 1, u"kg", 1980, u"kg"},
        {u"鶏もも肉", 2, u"kg", 1560, u"ﾊﾟｯｸ"}, {u"昆布", 0.5, u"kg", 2300, u"袋"},     {u"清酒 上撰", 1.8, u"L", 2100, u"本"},
        {u"牛乳", 1000, u"ml", 230, u"本"},    {u"濃口醤油", 18, u"L", 4200, u"缶"},   {u"中華麺", 0.15, u"kg", 45, u"玉"},
        {u"木綿豆腐", 0.4, u"kg", 120, u"丁"},
    };
    // Thirteen foods and nine suppliers have no common factor, so a repeated food falls to another
    // supplier: rows 0 and 13 are both onions, from suppliers 0 and 4.
    for (int i = 0; i < 48; ++i) {
        const auto &f = foods[i % 13];
        FoodRow r = NewFood(int(ids[size_t(i % 9)]), i % 4 == 0);
        r.FoodsNo = QStringLiteral("%1").arg(10001 + i);
        r.FoodsName = QString::fromUtf16(f.name) + (i >= 13 ? QStringLiteral(" %1").arg(i / 13 + 1) : QString());
        r.Number = f.number;
        r.Unit = QString::fromUtf16(f.unit);
        // Adding i gives the repeats of a food their own price: onions cost 2,400 and then 2,413.
        r.Price = Currency::fromYen(f.price + i);
        r.SiireUnit = QString::fromUtf16(f.purchaseUnit);
        r.Yield = i % 5 == 0 ? 85 : 100;
        // Rows 3, 10, 17 and so on carry the reduced rate.
        r.Taxation = i % 7 == 3 ? QStringLiteral("軽８％") : QStringLiteral("課税");
        SaveFood(db, r);
    }
}

// Made-up goods classes, divisions, cost sheets (some of them goods), customer classes and staff.
void addSampleGoods(Db &db)
{
    // The inserts of this function stand in one transaction, closed by commit() at the end.
    DbTransaction tx(db);
    // Prepared once and run for each class with new values, as are the statements below.
    DbQuery cls(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES (?, ?)"));
    const char16_t *classes[] = {u"和食", u"洋食", u"中華", u"デザート"};
    for (int i = 0; i < 4; ++i)
        cls.bind(0, QStringLiteral("M%1").arg(i + 1)).bind(1, QString::fromUtf16(classes[i])).exec();
    DbQuery div(db, QStringLiteral("INSERT INTO ClsDish (KubunNo, KubunName) VALUES (?, ?)"));
    const char16_t *divisions[] = {u"主菜", u"副菜", u"汁物", u"ご飯物", u"甘味"};
    for (int i = 0; i < 5; ++i)
        div.bind(0, QStringLiteral("D%1").arg(i + 1)).bind(1, QString::fromUtf16(divisions[i])).exec();
    DbQuery sheet(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, KubunNo, GoodsFlg, GoodsNo, HiHanbai, Price, "
                                     "Genka, Taxation, TaxFlg, Unit, TourokuDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const char16_t *names[] = {u"焼魚定食", u"肉じゃが", u"味噌汁", u"ハンバーグステーキ", u"ポテトサラダ", u"麻婆豆腐",
                               u"炒飯", u"杏仁豆腐", u"一番出汁", u"親子丼", u"ミネストローネ", u"抹茶プリン",
                               u"鶏の唐揚げ", u"デミグラスソース"};
    // Class and division numbers count from 1 and are matched by position with names and price;
    // they must stay within the four M and five D codes inserted above.
    const int cls_[] = {1, 1, 1, 2, 2, 3, 3, 4, 1, 1, 2, 4, 1, 2};
    const int div_[] = {1, 2, 3, 1, 2, 1, 4, 5, 3, 4, 3, 5, 1, 2};
    // A price of 0 marks a sheet that is not sold itself, here a stock and a sauce, and steers the
    // flags and the cost below.
    const int price[] = {980, 480, 150, 1280, 420, 880, 780, 380, 0, 850, 520, 450, 690, 0};
    for (int i = 0; i < 14; ++i) {
        const bool base = price[i] == 0;
        // GoodsFlg is set for priced sheets except rows 4 and 9, so ten of the fourteen become
        // goods.
        sheet.bind(0, QString::fromUtf16(names[i]))
            .bind(1, QStringLiteral("M%1").arg(cls_[i]))
            .bind(2, QStringLiteral("D%1").arg(div_[i]))
            .bind(3, !base && i % 5 != 4);
        // The statement is used again for each row, so a sheet that is no goods binds Null
        // explicitly and cannot carry the number of the row before.
        if (!base && i % 5 != 4)
            sheet.bind(4, i + 1);
        else
            sheet.bind(4, Null);
        // The cost is a share of the price that grows by 3 points a row, in whole-number
        // arithmetic: row 1 gives 480 * 28 / 100 = 134. Base sheets have no price to take it from
        // and get 120.
        sheet.bind(5, base)
            .bind(6, Currency::fromYen(price[i]))
            .bind(7, Currency::fromYen(price[i] * (25 + i * 3) / 100 + (base ? 120 : 0)))
            .bind(8, i % 4 == 3 ? QStringLiteral("軽８％") : QStringLiteral("課税"))
            .bind(9, i % 3 != 2)
            .bind(10, QStringLiteral("人前"))
            .bind(11, QDate(2024, 4, 1).addDays(i * 3))
            .exec();
    }
    DbQuery cc(db, QStringLiteral("INSERT INTO ClsCusto (Code, ClsName) VALUES (?, ?)"));
    const char16_t *kinds[] = {u"喫茶店", u"レストラン", u"居酒屋", u"ホテル", u"仕出し", u"社員食堂", u"学校給食", u"病院"};
    // Eight kinds cover 45 rows: from the ninth on a district number is added, so row 8 is the
    // first kind with 2地区.
    for (int i = 0; i < 45; ++i)
        cc.bind(0, QStringLiteral("K%1").arg(i + 1, 2, 10, QChar(u'0')))
            .bind(1, QString::fromUtf16(kinds[i % 8]) + (i >= 8 ? QStringLiteral("（%1地区）").arg(i / 8 + 1) : QString()))
            .exec();
    DbQuery emp(db, QStringLiteral("INSERT INTO Employee (Code, Name) VALUES (?, ?)"));
    const char16_t *staff[] = {u"山田太郎", u"佐藤花子", u"鈴木一郎"};
    for (int i = 0; i < 3; ++i)
        emp.bind(0, QStringLiteral("E%1").arg(i + 1)).bind(1, QString::fromUtf16(staff[i])).exec();
    tx.commit();
}

// Closes the modal window in front and does nothing when there is none. Where one dialog lies over
// another, each needs its own call.
void closeModal()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

// A short customer list for the print dialog's preview.
bool DrawSampleList(const ReportJob &job)
{
    ListReport r;
    r.title = job.entry.name;
    r.heading = QStringLiteral("得意先一覧表");
    r.store = QStringLiteral("001  恵比寿本店");
    // Each column has its heading, its left and right edge and a printf-style format: %-10.10s
    // pads to ten characters and cuts there. One column's right edge is the next one's left.
    r.columns = {{QStringLiteral("コード"), 0, 200, QStringLiteral("%-10.10s")},
                 {QStringLiteral("得意先名"), 200, 900, QStringLiteral("%-40.40s")},
                 {QStringLiteral("電話番号"), 900, 1300, QStringLiteral("%-14.14s")},
                 {QStringLiteral("取引"), 1300, 1800, QStringLiteral("%-10.10s")}};
    const char16_t *names[] = {u"株式会社メンサルト食品", u"喫茶　こもれび", u"レストラン　ル・ソレイユ", u"居酒屋　たぬき"};
    for (int i = 0; i < 60; ++i)
        r.rows.push_back({QStringLiteral("C%1").arg(i + 1, 4, 10, QLatin1Char('0')), QString::fromUtf16(names[i % 4]),
                          QStringLiteral("03-1234-%1").arg(5000 + i), i % 2 ? QStringLiteral("掛売") : QStringLiteral("現金")});
    return r.Draw(job.canvas, job.settings);
}

// Every core window in turn, each photographed while it is open.
int shootWindows(const QString &out)
{
    Program program;
    // Serves as the owner of the list report, so that the print dialog has something to draw
    // without the customer register being open.
    QObject listWindow;
    program.printDlg->Reports().attach(&listWindow, QStringLiteral("TfmCustomer"), QStringLiteral("PrintCustomerList"), DrawSampleList);
    program.fmMain->show();
    const QString prefix = out + QStringLiteral("/window-");
    auto shot = [&](const QString &name) { shoot(prefix + name + QStringLiteral(".png"), program.fmMain.get()); };
    auto modal = [] { return QApplication::activeModalWidget(); };
    // Turns the dialog in front to a page; without a modal window or a tab widget nothing happens.
    auto page = [&](int index) {
        if (auto *tabs = modal() ? modal()->findChild<QTabWidget *>() : nullptr)
            tabs->setCurrentIndex(index);
    };

    // A step that opens a dialog does not return until the dialog is closed, so the picture and
    // the close belong to later steps.
    std::vector<std::pair<int, std::function<void()>>> steps = {
        {3000, [&] { shot(QStringLiteral("main")); }},
        {300, [&] { program.fmMain->execute(QStringLiteral("NewData")); }},
        {1200, [&] { shot(QStringLiteral("newdatabase")); }},
        {300, [&] {
             // A folder typed into the box that is not expected to exist, for the picture of the
             // dialog's missing state.
             if (auto *dialog = qobject_cast<TfmNewDatabase *>(modal()))
                 dialog->AvailableDatabasesComboBox->setEditText(QDir::tempPath() + QStringLiteral("/新しい店舗/データ"));
         }},
        {800, [&] { shot(QStringLiteral("newdatabase-missing")); closeModal(); }},
        {300, [&] { program.fmMain->execute(QStringLiteral("Renewdb")); }},
        {1200, [&] { shot(QStringLiteral("updatedatabase")); closeModal(); }},
        {1500, [&] { program.fmMain->execute(QStringLiteral("InfCom")); }},
    };
    // Two steps a page: one turns to it, the next photographs it half a second later, which leaves
    // time for painting.
    for (int i = 0; i < 7; ++i) {
        // i is copied into the step, because the loop has ended by the time it runs; the rest is
        // held by reference.
        steps.push_back({1000, [&, i] { page(i); }});
        steps.push_back({500, [&, i] { shot(QStringLiteral("company-%1").arg(i)); }});
    }
    steps.push_back({300, [&] {
                         // The right-click menu of a text box.
                         page(0);
                         if (auto *company = qobject_cast<TfmInfoCom *>(modal())) {
                             QLineEdit *box = company->Companny;
                             box->setFocus();
                             // The event is sent after this step has returned to the event loop.
                             // box is copied, since the local pointer is gone by then.
                             QTimer::singleShot(0, [box] {
                                 QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 8), box->mapToGlobal(QPoint(20, 8)));
                                 QApplication::sendEvent(box, &event);
                             });
                         }
                     }});
    // The menu is a popup and not the modal widget, so closeModal() would go for the dialog under
    // it; it is closed by itself.
    steps.push_back({1000, [&] { shot(QStringLiteral("company-menu")); if (QWidget *p = QApplication::activePopupWidget()) p->close(); }});
    steps.push_back({500, [&] { closeModal(); }});
    steps.push_back({1500, [&] { program.fmMain->execute(QStringLiteral("EnvOption")); }});
    for (int i = 0; i < 5; ++i) {
        steps.push_back({800, [&, i] { page(i); }});
        steps.push_back({500, [&, i] { shot(QStringLiteral("options-%1").arg(i)); }});
    }
    // The button opens the folder browser over the options dialog, hence the two steps with
    // closeModal() that follow.
    steps.push_back({300, [&] {
                         page(0);
                         program.envOption->SpeedButton1->click();
                     }});
    steps.push_back({1500, [&] { shot(QStringLiteral("folderbrowser")); closeModal(); }});
    steps.push_back({500, [&] { closeModal(); }});
    steps.push_back({1500, [&] { program.printDlg->ShowReports({QStringLiteral("普通紙Ａ４（得意先一覧表）")}); }});
    steps.push_back({1200, [&] { shot(QStringLiteral("print")); }});
    steps.push_back({300, [&] { program.printDlg->PageControl1->setCurrentIndex(1); }});
    // The dialog goes back to its first page as soon as the second is photographed, ready for the
    // printer steps.
    steps.push_back({500, [&] { shot(QStringLiteral("print-page")); program.printDlg->PageControl1->setCurrentIndex(0); }});
    // A system printer's properties, where the machine has a printer (CUPS_SERVER may name one).
    steps.push_back({300, [&] {
                         const QStringList printers = AvailablePrinterNames();
                         // With fewer than two entries the step leaves the print dialog as it is,
                         // and the next one finds no properties dialog to photograph.
                         if (printers.size() < 2)
                             return;
                         QComboBox *box = program.printDlg->ComboBox1;
                         box->setCurrentIndex(box->findText(printers.first()));
                         // setCurrentIndex() does not emit activated, which Qt keeps for a choice
                         // by the user, so the dialog is told by hand.
                         Q_EMIT box->activated(box->currentIndex());
                         program.printDlg->Button2->click();
                     }});
    steps.push_back({1200, [&] {
                         // Checked by type, because the print dialog itself is modal and would be
                         // closed here if no properties dialog had come up.
                         if (qobject_cast<PrinterPropertiesDialog *>(modal())) {
                             shot(QStringLiteral("print-properties"));
                             closeModal();
                         }
                     }});
    steps.push_back({500, [&] {
                         QComboBox *box = program.printDlg->ComboBox1;
                         // Back to the PDF printer, so the preview does not depend on the
                         // machine's printers.
                         box->setCurrentIndex(box->findText(PdfPrinterName()));
                         Q_EMIT box->activated(box->currentIndex());
                     }});
    steps.push_back({300, [&] { program.printDlg->BitBtn2->click(); }});
    // Without a window manager nothing maximises the preview or puts it above the dialog it came
    // from: it is sized here and photographed on its own.
    steps.push_back({1500, [&] { if (QWidget *m = modal()) m->setGeometry(50, 40, 1000, 640); }});
    steps.push_back({800, [&] {
                         // grab() renders the widget itself, where shoot() takes the screen.
                         if (QWidget *m = modal())
                             m->grab().save(prefix + QStringLiteral("preview.png"));
                         closeModal();
                     }});
    // This closes the print dialog that was under the preview.
    steps.push_back({800, [&] { closeModal(); }});
    steps.push_back({1500, [&] { program.fmMain->execute(QStringLiteral("AboutCmd")); }});
    steps.push_back({1200, [&] { shot(QStringLiteral("about")); closeModal(); }});
    // Blocks in ShowMessage() until the next step closes the box; the answer is not used.
    steps.push_back({1500, [&] {
                         ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("既にデータが存在します。よろしいですか？"));
                     }});
    steps.push_back({1200, [&] { shot(QStringLiteral("message")); closeModal(); }});
    steps.push_back({800, [&] { program.fmMain->close(); QApplication::quit(); }});
    // Each step is timed from the one before; the next is set off before a step that opens a
    // modal dialog blocks in it.
    std::function<void(std::size_t)> run = [&](std::size_t k) {
        // run is held by reference and must outlive the chain, which it does because it is a local
        // of the function that waits in exec(). Delays count from the start of a step: NewData is
        // opened 300 ms after the first picture is begun.
        if (k + 1 < steps.size())
            QTimer::singleShot(steps[k + 1].first, QApplication::instance(), [&run, k] { run(k + 1); });
        steps[k].second();
    };
    QTimer::singleShot(steps.front().first, QApplication::instance(), [&run] { run(0); });
    return QApplication::exec();
}

} // namespace

// Returns 2 when an argument is missing, otherwise the exit code of the event loop. The steps are
// collected first and their timers set at the end, so nothing below runs a step directly.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Set before the settings file is located, since Qt builds its standard paths from these
    // names.
    QApplication::setApplicationName(QStringLiteral("Mensalto"));
    QApplication::setOrganizationName(QStringLiteral("Tessarine"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> empty|sample\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The folder is saved to the settings before Program is made, so that the program finds it
    // there when it starts.
    if (scenario == u"empty") {
        const QString folder = QDir::tempPath() + QStringLiteral("/mensalto-empty-folder");
        QDir().mkpath(folder);
        IniFile ini(GetIniFileName());
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase"), folder);
        ini.save();
    }

    const bool full = argc > 3 && QByteArray(argv[3]) == "full";
    // Leaves before the Program below is made, as shootWindows() has its own; a third argument has
    // no effect there.
    if (scenario == u"windows")
        return shootWindows(out);
    Program program;
    if (full) {
        // Classes already registered keep their real windows; the others named by an action get an
        // empty dialog.
        for (const MainActionDef &def : MainActionDefs())
            if (!def.window.isEmpty() && !program.registry.has(def.window))
                program.registry.addDialog(def.window, [](Services &, QWidget *p) { return std::make_unique<QDialog>(p); });
        // The registry has grown since the main window was built, so which actions show is worked
        // out again.
        program.fmMain->refreshActionVisibility();
    }
    program.fmMain->show();
    // For example main-sample-1.png, or main-sample-full-daily.png with the third argument.
    const QString prefix = out + QStringLiteral("/main-") + scenario + (full ? QStringLiteral("-full") : QString());
    auto openMenu = [&](const char *name) {
        QMenu *menu = program.fmMain->menu(QString::fromLatin1(name));
        program.fmMain->menuBar()->setActiveAction(menu->menuAction());
    };
    // Closing a submenu can leave its parent menu open, so the loop goes on until no popup is
    // left.
    auto closePopups = [] {
        while (QWidget *p = QApplication::activePopupWidget())
            p->close();
    };

    // The steps run one after the other; a modal dialog or message box keeps its own event loop
    // running, so the timers fire while it is open.
    std::vector<std::pair<int, std::function<void()>>> steps;
    if (full) {
        steps = {
            {2500, [&] { closeModal(); }},
            {500, [&] { openMenu("mnMaintenance"); }},
            {800, [&] { shoot(prefix + QStringLiteral("-maintenance.png"), program.fmMain.get()); closePopups(); }},
            {300, [&] { openMenu("mnDaily"); }},
            {800, [&] { shoot(prefix + QStringLiteral("-daily.png"), program.fmMain.get()); closePopups(); }},
            {300, [&] {
                 openMenu("mnReports");
                 // The submenu waits 300 ms for the report menu to be laid out, since its place is
                 // taken from the entry's geometry; the picture follows 1200 ms after the menu.
                 QTimer::singleShot(300, [&] {
                     QMenu *reports = program.fmMain->menu(QStringLiteral("mnReports"));
                     reports->setActiveAction(program.fmMain->action(QStringLiteral("uriage")));
                     program.fmMain->menu(QStringLiteral("uriage"))->popup(
                         reports->mapToGlobal(reports->actionGeometry(program.fmMain->action(QStringLiteral("uriage"))).topRight()));
                 });
             }},
            {1200, [&] { shoot(prefix + QStringLiteral("-reports.png"), program.fmMain.get()); closePopups(); }},
            {500, [&] { program.fmMain->close(); QApplication::quit(); }},
        };
    } else steps = {
        {2500, [&] { shoot(prefix + QStringLiteral("-1.png"), program.fmMain.get()); closeModal(); }},
        {800, [&] { shoot(prefix + QStringLiteral("-2.png"), program.fmMain.get()); }},
        {200, [&] {
             QMenu *menu = program.fmMain->menu(QStringLiteral("mnFile"));
             program.fmMain->menuBar()->setActiveAction(menu->menuAction());
         }},
        {800, [&] { shoot(prefix + QStringLiteral("-menu.png"), program.fmMain.get()); closeModal(); if (QWidget *p = QApplication::activePopupWidget()) p->close(); }},
        {300, [&] { program.fmMain->execute(QStringLiteral("edbOpen")); }},
        {1500, [&] { shoot(prefix + QStringLiteral("-connect.png"), program.fmMain.get()); closeModal(); }},
        {2500, [&] { shoot(prefix + QStringLiteral("-3.png"), program.fmMain.get()); closeModal(); }},
    };
    if (scenario == u"sample") {
        // The company and options dialogs, on the open sample database.
        steps.push_back({300, [&] { program.fmMain->execute(QStringLiteral("InfCom")); }});
        steps.push_back({1500, [&] { shoot(prefix + QStringLiteral("-company.png"), program.fmMain.get()); closeModal(); }});
        steps.push_back({300, [&] { program.fmMain->execute(QStringLiteral("EnvOption")); }});
        steps.push_back({1500, [&] { shoot(prefix + QStringLiteral("-options.png"), program.fmMain.get()); closeModal(); }});
    }
    // The list built above is replaced here, not added to.
    if (scenario == u"registers") {
        steps = {
            {2500, [&] { closeModal(); }},
            {300, [&] {
                 // The rows are written before Dai_MsCustomer opens the register, so they are
                 // there for it to list. Without a database this part is passed over and the
                 // command is run all the same.
                 if (program.dm.db()) {
                     addSampleCustomers(*program.dm.db());
                     TPrevX canvas;
                     PrintSettings settings;
                     ReadPrintSettings(program.dm.ini(), settings);
                     // Set after the settings are read, so that the value from the ini file cannot
                     // replace it.
                     settings.TBoxColor = 0xFFEAD2;
                     // The PDF is written only if the report says it was drawn.
                     if (PrintCustomerList(*program.dm.db(), canvas, settings, ReadFoundInfo(*program.dm.db())))
                         WritePdf(canvas, out + QStringLiteral("/customer-list.pdf"));
                     addSampleSuppliersAndFoods(*program.dm.db());
                     TPrevX suppliers;
                     if (PrintSupplierList(*program.dm.db(), suppliers, settings, ReadFoundInfo(*program.dm.db())))
                         WritePdf(suppliers, out + QStringLiteral("/supplier-list.pdf"));
                     TPrevX foods;
                     FoodListView view;
                     view.order = FoodListOrder::OfSupplier;
                     // front() needs at least one supplier, which the call that adds the samples
                     // has seen to.
                     view.supplierID = ReadSupplierChoices(*program.dm.db()).front().ID;
                     if (PrintFoodList(*program.dm.db(), foods, settings, view, ReadFoundInfo(*program.dm.db()),
                                       ReadSupplierChoices(*program.dm.db()).front().SupplierName))
                         WritePdf(foods, out + QStringLiteral("/food-list.pdf"));
                     // The same view is turned to the order by code for a second list, and the
                     // supplier's name is left empty.
                     TPrevX allFoods;
                     view.order = FoodListOrder::ByCode;
                     view.codeno = 1;
                     if (PrintFoodList(*program.dm.db(), allFoods, settings, view, ReadFoundInfo(*program.dm.db()), QString()))
                         WritePdf(allFoods, out + QStringLiteral("/food-list-all.pdf"));
                 }
                 program.fmMain->execute(QStringLiteral("Dai_MsCustomer"));
             }},
            {1500, [&] { shoot(prefix + QStringLiteral("-customers.png"), program.fmMain.get()); }},
            {300, [&] {
                 // A cast to the expected window: should another dialog lie in front, the step
                 // does nothing and the run goes on.
                 if (auto *w = qobject_cast<TfmCustomer *>(QApplication::activeModalWidget())) {
                     w->eNext->trigger();
                     w->PageControl1->setCurrentWidget(w->DetailPage);
                 }
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-customer.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (auto *w = qobject_cast<TfmCustomer *>(QApplication::activeModalWidget())) {
                     w->TermTabs->setCurrentIndex(1);
                     w->eAdd->trigger();
                 }
             }},
            {1000, [&] {
                 // The new record is cancelled after its picture and before the window is closed,
                 // so closing meets no unfinished entry.
                 shoot(prefix + QStringLiteral("-customer-new.png"), program.fmMain.get());
                 if (auto *w = qobject_cast<TfmCustomer *>(QApplication::activeModalWidget()))
                     w->eCancel->trigger();
                 closeModal();
             }},
            {300, [&] { program.fmMain->execute(QStringLiteral("Dai_Siire")); }},
            {1500, [&] { shoot(prefix + QStringLiteral("-suppliers.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (auto *w = qobject_cast<TfmSupplier *>(QApplication::activeModalWidget())) {
                     w->eNext->trigger();
                     w->eNext->trigger();
                     w->PageControl1->setCurrentWidget(w->DetailPage);
                 }
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-supplier.png"), program.fmMain.get()); closeModal(); }},
            {300, [&] { program.fmMain->execute(QStringLiteral("Dai_Tanka")); }},
            {1500, [&] { shoot(prefix + QStringLiteral("-foods.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (auto *w = qobject_cast<TfmTanka *>(QApplication::activeModalWidget())) {
                     w->ComboBox1->setCurrentIndex(FoodListOrder::BySupplier);
                     // Sent by hand, as setCurrentIndex() emits no activated.
                     Q_EMIT w->ComboBox1->activated(FoodListOrder::BySupplier);
                 }
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-foods-by-supplier.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (auto *w = qobject_cast<TfmTanka *>(QApplication::activeModalWidget())) {
                     w->eNext->trigger();
                     w->PageControl1->setCurrentWidget(w->DetailPage);
                 }
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-food.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (auto *w = qobject_cast<TfmTanka *>(QApplication::activeModalWidget()))
                     w->SubPages->setCurrentIndex(1);
             }},
            {800, [&] {
                 shoot(prefix + QStringLiteral("-food-nutrients.png"), program.fmMain.get());
                 if (auto *w = qobject_cast<TfmTanka *>(QApplication::activeModalWidget())) {
                     w->ComboBox1->setCurrentIndex(FoodListOrder::OfSupplier);
                     Q_EMIT w->ComboBox1->activated(FoodListOrder::OfSupplier);
                 }
                 closeModal();
             }},
        };
    }
    if (scenario == u"goods") {
        // The goods register is a child window of the main window and is looked up there; the code
        // registers are found as the modal window in front.
        const auto goods = [&] { return qobject_cast<TfmGoods *>(program.fmMain->childWindow(QStringLiteral("TfmGoods"))); };
        const auto codes = [] { return qobject_cast<TfmCodeRegister *>(QApplication::activeModalWidget()); };
        steps = {
            {2500, [&] { closeModal(); }},
            {300, [&] {
                 if (Db *db = program.dm.db()) {
                     addSampleGoods(*db);
                     PrintSettings settings;
                     ReadPrintSettings(program.dm.ini(), settings);
                     settings.TBoxColor = 0xFFEAD2;
                     TPrevX list;
                     const std::vector<GoodsListRow> rows = ReadGoodsList(*db, GoodsOrder::ByClass, GoodsFilter::All,
                                                                          QString(), ReadFoundInfo(*db));
                     // The order and filter names are taken by position and must be kept in step
                     // with ByClass and All in the call above.
                     if (PrintGoodsList(rows, GoodsOrderNames()[2], GoodsFilterNames()[0], list, settings))
                         WritePdf(list, out + QStringLiteral("/goods-list.pdf"));
                     const std::pair<const char *, const char *> reports[] = {
                         {"TfmClsCustom", "customer-classes"}, {"TfmClsCost", "goods-classes"}, {"TfmClsHowto", "pay-method-classes"}};
                     // The class name picks the code table and the second text the file name, as
                     // in customer-classes.pdf.
                     for (const auto &[cls, file] : reports) {
                         TPrevX canvas;
                         if (PrintCodeList(*db, *FindCodeMember(QString::fromLatin1(cls)), canvas, settings))
                             WritePdf(canvas, out + QStringLiteral("/%1.pdf").arg(QString::fromLatin1(file)));
                     }
                 }
                 program.fmMain->execute(QStringLiteral("Hanbai"));
             }},
            {1500, [&] { shoot(prefix + QStringLiteral("-goods.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (TfmGoods *w = goods()) {
                     w->DBGrid1->setCurrentRecord(4);
                     w->ToggleSaleFlag();
                 }
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-goods-flag.png"), program.fmMain.get()); }},
            {300, [&] {
                 if (TfmGoods *w = goods())
                     w->PageControl1->setCurrentWidget(w->DetailPage);
             }},
            {1000, [&] {
                 shoot(prefix + QStringLiteral("-goods-detail.png"), program.fmMain.get());
                 if (TfmGoods *w = goods()) {
                     // The edit is given up first, then the window is closed directly:
                     // closeModal() does not reach a child window.
                     w->eCancel->trigger();
                     w->close();
                 }
             }},
            {300, [&] { program.fmMain->execute(QStringLiteral("Dai_MsCustomCls")); }},
            {1500, [&] {
                 if (TfmCodeRegister *w = codes())
                     w->DBGridEx1->setCurrentCell(3, w->textCol());
             }},
            {1000, [&] { shoot(prefix + QStringLiteral("-customer-classes.png"), program.fmMain.get()); closeModal(); }},
            {300, [&] { program.fmMain->execute(QStringLiteral("Dai_MsHowto")); }},
            {1500, [&] { shoot(prefix + QStringLiteral("-pay-methods.png"), program.fmMain.get()); closeModal(); }},
            {300, [&] { program.fmMain->execute(QStringLiteral("Dai_MenuCls")); }},
            {1000, [&] {
                 // Begins a new row, so that the next picture shows the register while adding.
                 if (TfmCodeRegister *w = codes())
                     w->Btn_AddClick();
             }},
            {800, [&] {
                 shoot(prefix + QStringLiteral("-goods-classes.png"), program.fmMain.get());
                 // The row begun in the step before is dropped again before the window closes.
                 if (TfmCodeRegister *w = codes())
                     w->Btn_CancelClick();
                 closeModal();
             }},
        };
    }
    if (!full)
        steps.push_back({500, [&] { program.fmMain->close(); QApplication::quit(); }});
    // The delays add up to moments counted from here: 2500, 300 and 1500 become 2500, 2800 and
    // 4300 ms. A step that takes longer than its gap does not push the later ones back.
    int at = 0;
    for (auto &[delay, step] : steps) {
        at += delay;
        // Tied to app, so no step can fire once it is gone.
        QTimer::singleShot(at, &app, step);
    }
    return app.exec();
}
