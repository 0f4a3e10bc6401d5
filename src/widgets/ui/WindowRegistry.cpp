/*
 * Maps a window class name to one entry that holds a dialog factory or a child factory, plus an
 * optional preset. Registration fills the map; lookups then tell the two kinds apart by which
 * factory is set. Asking for a window under a name that is unknown or of the other kind yields a
 * null pointer.
 */
#include "widgets/ui/WindowRegistry.h"

#include <QDialog>
#include <QWidget>

void WindowRegistry::addDialog(const QString &windowClass, DialogFactory create, Preset preset)
{
    // Inserting replaces an earlier entry of the same class, whichever kind it was.
    m_windows.insert(windowClass, Entry{std::move(create), {}, std::move(preset)});
}

void WindowRegistry::addChild(const QString &windowClass, ChildFactory create, Preset preset)
{
    m_windows.insert(windowClass, Entry{{}, std::move(create), std::move(preset)});
}

void WindowRegistry::addStartupWindow(const QString &name, StartupWindow create)
{
    // Registration order is kept, and a repeated name adds a second entry.
    m_startup.emplace_back(name, std::move(create));
}

bool WindowRegistry::isChild(const QString &windowClass) const
{
    const auto it = m_windows.constFind(windowClass);
    return it != m_windows.cend() && bool(it->child);
}

std::unique_ptr<QDialog> WindowRegistry::createDialog(const QString &windowClass, Services &services, QWidget *parent) const
{
    const auto it = m_windows.constFind(windowClass);
    if (it == m_windows.cend() || !it->dialog)
        return nullptr;
    return it->dialog(services, parent);
}

QWidget *WindowRegistry::createChild(const QString &windowClass, Services &services, QWidget *parent) const
{
    const auto it = m_windows.constFind(windowClass);
    if (it == m_windows.cend() || !it->child)
        return nullptr;
    return it->child(services, parent);
}

void WindowRegistry::applyPreset(const QString &windowClass, QWidget *window, int item) const
{
    const auto it = m_windows.constFind(windowClass);
    if (it != m_windows.cend() && it->preset)
        it->preset(window, item);
}

QStringList WindowRegistry::windowClasses() const
{
    // QHash returns its keys in no fixed order.
    QStringList names = m_windows.keys();
    names.sort();
    return names;
}
