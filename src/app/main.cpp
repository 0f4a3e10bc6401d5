/*
 * Starts the Qt application, names it for Qt, then shows the main form and runs the event loop
 * until exit.
 */
#include "app/ui/Program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mensalto"));
    QApplication::setOrganizationName(QStringLiteral("Tessarine"));
    QApplication::setApplicationVersion(QStringLiteral(MENSALTO_VERSION));
    Program program;
    program.fmMain->show();
    return app.exec();
}
