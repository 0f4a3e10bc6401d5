// Every window an area registers is opened by an action of the main window: a misspelt class name
// would leave its action hidden without a word.
#include "app/MainActions.h"
#include "app/ui/Registrations.h"
#include "widgets/ui/WindowRegistry.h"

#include <QSet>
#include <QTest>

class tst_Registrations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRegisteredWindowHasItsAction();

private:
    static QStringList unnamed(const WindowRegistry &registry);
};

QStringList tst_Registrations::unnamed(const WindowRegistry &registry)
{
    QSet<QString> named;
    for (const MainActionDef &def : MainActionDefs())
        if (!def.window.isEmpty())
            named.insert(def.window);
    QStringList missing;
    for (const QString &cls : registry.windowClasses())
        if (!named.contains(cls))
            missing << cls;
    return missing;
}

void tst_Registrations::everyRegisteredWindowHasItsAction()
{
    WindowRegistry registry;
    RegisterAllWindows(registry);
    QVERIFY(!registry.windowClasses().isEmpty());
    QCOMPARE(unnamed(registry), QStringList());
}

QTEST_MAIN(tst_Registrations)
#include "tst_registrations.moc"
