// Runs the program on a scratch settings folder and photographs the screen at fixed moments:
//   mensalto_screenshots <output folder> empty    the main window on an empty folder (state 0)
//   mensalto_screenshots <output folder> sample   the main window on the sample database (state 20),
//                                                 with the company and options dialogs
//   mensalto_screenshots <output folder> registers the customer register on the sample database
//                                                 filled with made-up customers: list and detail page,
//                                                 and its list report as customer-list.pdf
// With a third argument "full", stand-in dialogs are registered for every window class, so that
// every action shows, and the maintenance, daily and report menus are photographed open.
// Meant for an X display (scripts/screenshot.sh runs it under Xvfb with its own XDG_DATA_HOME).
#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "masters/Customer.h"
#include "masters/ui/CustomerWindow.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

void shoot(const QString &file, const QWidget *main)
{
    // Without a window manager there is no title bar in the picture: the caption is printed.
    std::printf("%s: %s\n", qPrintable(file), qPrintable(main->windowTitle()));
    QScreen *screen = QApplication::primaryScreen();
    const QPixmap pm = screen->grabWindow(0);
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
        r.CustomerName = QString::fromUtf16(names[i % 10]) + (i >= 10 ? QStringLiteral(" %1号店").arg(i / 10 + 1) : QString());
        r.Address1 = QString::fromUtf16(towns[i % 5]) + QStringLiteral("%1-%2").arg(i % 9 + 1).arg(i % 4 + 2);
        r.Address2 = i % 3 == 0 ? QStringLiteral("第%1ビル %2F").arg(i % 7 + 1).arg(i % 5 + 1) : QString();
        r.Tel = QStringLiteral("0%1-%2-%3").arg(i % 9 + 1).arg(1000 + i * 37 % 9000).arg(2000 + i * 53 % 8000);
        r.ZipCode = QStringLiteral("%1-%2").arg(100 + i * 7 % 900).arg(1000 + i * 11 % 9000);
        r.Fix_0 = i % 3;
        r.Fix_1 = i % 4 == 0 ? 31 : 20;
        r.Person = QStringLiteral("担当%1").arg(i + 1);
        r.Title = QStringLiteral("様");
        SaveCustomer(db, r);
    }
}

void closeModal()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mensalto"));
    QApplication::setOrganizationName(QStringLiteral("Tessarine"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> empty|sample\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString scenario = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    if (scenario == u"empty") {
        const QString folder = QDir::tempPath() + QStringLiteral("/mensalto-empty-folder");
        QDir().mkpath(folder);
        IniFile ini(GetIniFileName());
        ini.writeString(QStringLiteral("Session Info"), QStringLiteral("LocalDatabase"), folder);
        ini.save();
    }

    const bool full = argc > 3 && QByteArray(argv[3]) == "full";
    Program program;
    if (full) {
        for (const MainActionDef &def : MainActionDefs())
            if (!def.window.isEmpty() && !program.registry.has(def.window))
                program.registry.addDialog(def.window, [](Services &, QWidget *p) { return std::make_unique<QDialog>(p); });
        program.fmMain->refreshActionVisibility();
    }
    program.fmMain->show();
    const QString prefix = out + QStringLiteral("/main-") + scenario + (full ? QStringLiteral("-full") : QString());
    auto openMenu = [&](const char *name) {
        QMenu *menu = program.fmMain->menu(QString::fromLatin1(name));
        program.fmMain->menuBar()->setActiveAction(menu->menuAction());
    };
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
    if (scenario == u"registers") {
        steps = {
            {2500, [&] { closeModal(); }},
            {300, [&] {
                 if (program.dm.db()) {
                     addSampleCustomers(*program.dm.db());
                     TPrevX canvas;
                     PrintSettings settings;
                     ReadPrintSettings(program.dm.ini(), settings);
                     settings.TBoxColor = 0xFFEAD2;
                     if (PrintCustomerList(*program.dm.db(), canvas, settings, ReadFoundInfo(*program.dm.db())))
                         WritePdf(canvas, out + QStringLiteral("/customer-list.pdf"));
                 }
                 program.fmMain->execute(QStringLiteral("Dai_MsCustomer"));
             }},
            {1500, [&] { shoot(prefix + QStringLiteral("-customers.png"), program.fmMain.get()); }},
            {300, [&] {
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
                 shoot(prefix + QStringLiteral("-customer-new.png"), program.fmMain.get());
                 if (auto *w = qobject_cast<TfmCustomer *>(QApplication::activeModalWidget()))
                     w->eCancel->trigger();
                 closeModal();
             }},
        };
    }
    if (!full)
        steps.push_back({500, [&] { program.fmMain->close(); QApplication::quit(); }});
    int at = 0;
    for (auto &[delay, step] : steps) {
        at += delay;
        QTimer::singleShot(at, &app, step);
    }
    return app.exec();
}
