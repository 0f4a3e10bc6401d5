#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mensalto"));
    QApplication::setOrganizationName(QStringLiteral("Tessarine"));
    QApplication::setApplicationDisplayName(QStringLiteral("飲食　販売仕入《メンサルト》"));
    QApplication::setApplicationVersion(QStringLiteral(MENSALTO_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("販売仕入《メンサルト》"));
    window.resize(960, 600);
    window.show();
    return app.exec();
}
