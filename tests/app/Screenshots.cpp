// Runs the program on a scratch settings folder and photographs the screen at fixed moments:
//   mensalto_screenshots <output folder> empty    the main window on an empty folder (state 0)
//   mensalto_screenshots <output folder> sample   the main window on the sample database (state 20),
//                                                 with the company and options dialogs
// With a third argument "full", stand-in dialogs are registered for every window class, so that
// every action shows, and the maintenance, daily and report menus are photographed open.
// Meant for an X display (scripts/screenshot.sh runs it under Xvfb with its own XDG_DATA_HOME).
#include "app/MainActions.h"
#include "app/ui/Program.h"
#include "common/AppPaths.h"
#include "common/IniFile.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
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
    if (!full)
        steps.push_back({500, [&] { program.fmMain->close(); QApplication::quit(); }});
    int at = 0;
    for (auto &[delay, step] : steps) {
        at += delay;
        QTimer::singleShot(at, &app, step);
    }
    return app.exec();
}
