/*
 * Runs the application's main window, a frame for child windows whose menus, tool bar and enabled
 * states are built from tables of action definitions. A triggered action goes by its name to
 * execute, which picks a run method by the action's kind and reports exceptions instead of letting
 * them reach Qt. Child windows live in one map keyed by window class, and dialogs mostly come from
 * the registry. Commands that may switch or rebuild the database have the children closed first
 * and open it again afterwards. Construction only builds the interface; the session starts from a
 * timer queued by the first show, and closing the window ends it.
 */
#include "app/ui/MainWindow.h"

#include "app/ui/EnvOptionDialog.h"
#include "common/ui/WaitCursor.h"

#include "app/Help.h"
#include "app/ui/AboutBox.h"
#include "app/ui/MessageBoxSink.h"
#include "app/ui/Icons.h"
#include "analysis/WeatherPages.h"
#include "analysis/WeatherService.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"
#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "data/WeatherLog.h"
#include "data/ui/ConnectionDialog.h"
#include "common/WorkInProgress.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Seven labels make up the status bar. Their positions, 0 to 6, are the panel numbers that
// setPanelText and panelText take.
constexpr int kPanelCount = 7;
// Widths of panels 1 to 6; panel 0 takes the status bar's width minus 284.
constexpr int kPanelWidths[kPanelCount] = {662, 140, 23, 23, 23, 50, 50};
// Panels 1 to 5 use 140 + 23 + 23 + 23 + 50 = 259 of these pixels, which leaves 25 for the last
// panel.
constexpr int kPanel0Margin = 284;

// Runs an action handler; a failure that escapes it is shown, never passed into the event loop.
template <typename F> void guarded(F &&f)
{
    // Qt does not support exceptions that cross its signal and event delivery, so the catch takes
    // every type, not only the program's own error classes.
    try {
        f();
    } catch (...) {
        ReportCurrentException();
    }
}

} // namespace

// Wires the service callbacks to this window first and then lets FormCreate build the interface.
// No database is opened here; that waits for StartSession.
TfmMain::TfmMain(Services &services, WindowRegistry &registry, QWidget *parent)
    : QMainWindow(parent), m_services(services), m_dm(services.dm), m_registry(registry)
{
    setObjectName(QStringLiteral("fmMain"));
    // Modal dialogs run through this replaceable function, so another one can answer a dialog
    // without showing it. The callers test it and use exec themselves when it is empty.
    dialogRunner = [](QDialog &d) { return d.exec(); };
    // The child windows open and close one another through these (a zoom, a cancel that closes the slips).
    m_services.showChild = [this](const QString &windowClass) -> QWidget * {
        // A definition with just the window class is enough, because showChild reads only the
        // class and the preset. The preset keeps its default value here.
        MainActionDef def;
        def.window = windowClass;
        return showChild(def);
    };
    // The result tells the caller whether the window is really gone: a child may refuse to close.
    // It is also true when no such window was open.
    m_services.closeChild = [this](const QString &windowClass) {
        closeChild(windowClass);
        return childWindow(windowClass) == nullptr;
    };
    m_services.openDatabase = [this] { return OpenDatabase(); };
    m_services.runDialog = [this](QDialog &dialog) { return runDialog(dialog); };
    FormCreate();
}

TfmMain::~TfmMain()
{
    // These callbacks capture this, so they are cleared before the object goes; a later call
    // through one would reach a destroyed window.
    m_services.showChild = nullptr;
    m_services.closeChild = nullptr;
    m_services.openDatabase = nullptr;
    m_services.runDialog = nullptr;
    // No focus or clipboard change reaches a window that is going.
    for (const QMetaObject::Connection &c : std::as_const(m_editConnections))
        disconnect(c);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    // The base class deletes the MDI area after this class's own members are gone, and the removal
    // of sub-windows can still emit signals whose slots use those members.
    disconnect(m_mdi, nullptr, this, nullptr);
    // The settings object reaches the disk when the main window goes (a failure to write it was
    // told when the window closed: no window is left to tell it now).
    m_dm.ini().save();
    // Puts back the sink that FormCreate replaced, so that no status text is sent to this window
    // any more.
    SetMainStatusSink(m_previousSink);
}

// Reads the settings, builds the interface and connects the slots that keep it current. The order
// matters: menus and tool bar look up their actions by name in m_actions, and the visibility pass
// walks the finished menus and tool bar items.
void TfmMain::FormCreate()
{
    VersionInfo = ReadVersionInfo();
    IniFileName = GetIniFileName();
    m_dm.ini().setFileName(IniFileName);
    // An unreadable settings file brings a warning but does not stop the start.
    if (!m_dm.ini().load())
        ShowWarning(SettingsUnreadableText(m_dm.ini()));
    // Off unless the settings file turns it on. EnvOptionExecute hands it to the options dialog
    // and offers a new login only when it is set.
    m_dm.remoteSessionAllowed = m_dm.ini().readBool(QStringLiteral("Option"), QStringLiteral("UserRemotePoss"), false);
    // Dates are "yyyy/MM/dd" for the whole run, whatever the regional settings.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    setWindowTitle(QString::fromUtf16(MainDesignCaption));
    setWindowIcon(ApplicationIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("ClientArea"));
    m_mdi->setBackground(QColor(0xc0, 0xc0, 0xc0));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(m_mdi);

    buildActions();
    buildMenus();
    buildToolBar();
    buildStatusBar();

    setMinimumSize(960, 600);
    resize(960, 600);
    if (QScreen *screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The difference of the two centres is the top-left corner that centres the window. On a
        // 1920 by 1040 area at the origin the centres are 959,519 and 479,299, so the window goes
        // to 480,220.
        move(area.center() - rect().center());
    }
    // The sink is installed only after the status panels exist, since a status text may arrive
    // from then on. The earlier sink is kept for the destructor.
    m_previousSink = SetMainStatusSink(this);
    // Visibility comes before the state rules: a rule may hide an action, and a refresh made
    // afterwards would show it again.
    refreshActionVisibility();
    SetActionState(StateNoDatabase);

    // Listening on the application instead of on single widgets also catches focus moves inside
    // child windows and dialogs.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfmMain::UpdateEditActions);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfmMain::UpdateWindowActions);
    // The status text belongs to the active child: each window's own comes back with it.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
        // With no active child the signal carries null, and the status text is then left as it
        // stands.
        if (sub && sub->widget())
            SetMainStatusText(ChildStatusText(sub->widget()));
    });
    // Some changes emit none of the connected signals, such as an editor that turns read-only, so
    // the states are worked out again as the menu opens.
    if (QMenu *edit = m_menus.value(QStringLiteral("mnEdit")))
        connect(edit, &QMenu::aboutToShow, this, &TfmMain::UpdateEditActions);
    if (QMenu *window = m_menus.value(QStringLiteral("mnWindow")))
        connect(window, &QMenu::aboutToShow, this, &TfmMain::UpdateWindowActions);
    // The focus may have been set before the connections above were made, so both groups of
    // actions are brought up to date once by hand.
    followFocus(QApplication::focusWidget());
    UpdateWindowActions();
}

namespace {

// The text box behind a focused widget: a line edit, the text part of an editable combo box or a
// spin box, or a text edit.
QObject *textTarget(QWidget *w)
{
    if (!w)
        return nullptr;
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e;
    // A combo box that is not editable has no text part. It yields null, so the edit actions see
    // no target at all.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->isEditable() ? c->lineEdit() : nullptr;
    // The spin box keeps its line edit behind a protected accessor, so it is looked up among the
    // child objects.
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return s->findChild<QLineEdit *>();
    if (qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
        return w;
    return nullptr;
}

// Takes a snapshot of what the edit actions need to know about one editor. A null target matches
// none of the casts and leaves the state as constructed, and the clipboard is then not read
// either.
EditTargetState stateOf(QObject *target)
{
    EditTargetState s;
    if (auto *e = qobject_cast<QLineEdit *>(target)) {
        s.present = true;
        s.readOnly = e->isReadOnly();
        s.hasText = !e->text().isEmpty();
        // QLineEdit copies nothing from a field that masks its text, so a selection counts only in
        // normal echo mode.
        s.hasSelection = e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
        s.canUndo = e->isUndoAvailable();
    } else if (auto *t = qobject_cast<QTextEdit *>(target)) {
        s.present = true;
        s.readOnly = t->isReadOnly();
        s.hasText = !t->document()->isEmpty();
        s.hasSelection = t->textCursor().hasSelection();
        s.canUndo = t->document()->isUndoAvailable();
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(target)) {
        s.present = true;
        s.readOnly = p->isReadOnly();
        s.hasText = !p->document()->isEmpty();
        s.hasSelection = p->textCursor().hasSelection();
        s.canUndo = p->document()->isUndoAvailable();
    }
    if (s.present) {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        // The clipboard may offer a text format that holds nothing, so the text itself is tested
        // as well.
        s.clipboardHasText = data && data->hasText() && !data->text().isEmpty();
    }
    return s;
}

} // namespace

// Moves the edit actions over to the newly focused editor. The old connections must go first, or
// they would pile up each time the focus comes back to the same box. A null widget, as when the
// application loses the focus, leaves no target.
void TfmMain::followFocus(QWidget *now)
{
    for (const QMetaObject::Connection &c : std::as_const(m_editConnections))
        disconnect(c);
    m_editConnections.clear();
    QObject *target = textTarget(now);
    m_editTarget = target;
    if (auto *e = qobject_cast<QLineEdit *>(target)) {
        // QLineEdit has no undoAvailable signal as the two text editors have. Its undo state is
        // read again whenever the text changes.
        m_editConnections << connect(e, &QLineEdit::textChanged, this, &TfmMain::UpdateEditActions)
                          << connect(e, &QLineEdit::selectionChanged, this, &TfmMain::UpdateEditActions);
    } else if (auto *t = qobject_cast<QTextEdit *>(target)) {
        m_editConnections << connect(t, &QTextEdit::textChanged, this, &TfmMain::UpdateEditActions)
                          << connect(t, &QTextEdit::selectionChanged, this, &TfmMain::UpdateEditActions)
                          << connect(t, &QTextEdit::undoAvailable, this, &TfmMain::UpdateEditActions);
    } else if (auto *p = qobject_cast<QPlainTextEdit *>(target)) {
        m_editConnections << connect(p, &QPlainTextEdit::textChanged, this, &TfmMain::UpdateEditActions)
                          << connect(p, &QPlainTextEdit::selectionChanged, this, &TfmMain::UpdateEditActions)
                          << connect(p, &QPlainTextEdit::undoAvailable, this, &TfmMain::UpdateEditActions);
    }
    UpdateEditActions();
}

// Works from a fresh snapshot each time, so any signal may call it, in any order. Actions of other
// kinds are left to SetActionState and UpdateWindowActions.
void TfmMain::UpdateEditActions()
{
    const EditTargetState state = stateOf(m_editTarget.data());
    for (const MainActionDef &def : MainActionDefs())
        if (def.kind == ActionKind::Edit)
            if (QAction *a = m_actions.value(def.name))
                a->setEnabled(EditActionEnabled(def.name, state));
}

void TfmMain::UpdateWindowActions()
{
    const int open = openChildCount();
    QMdiSubWindow *current = m_mdi->currentSubWindow();
    // The current sub-window can be one that is closed but not yet deleted. Being hidden it does
    // not count, which matches openChildCount.
    const bool hasCurrent = current && !current->isHidden();
    for (const MainActionDef &def : MainActionDefs())
        if (def.kind == ActionKind::Window)
            if (QAction *a = m_actions.value(def.name))
                a->setEnabled(WindowActionEnabled(def.name, open, hasCurrent));
}

// --- Actions, menus, tool bar ------------------------------------------------------------------

void TfmMain::buildActions()
{
    for (const MainActionDef &def : MainActionDefs()) {
        if (def.kind == ActionKind::SubMenu)
            continue; // the sub-menu's own entry, made with the menu
        auto *a = new QAction(def.caption, this);
        a->setObjectName(def.name);
        const QIcon icon = MainActionIcon(def.name);
        if (!icon.isNull())
            a->setIcon(icon);
        if (!def.shortcut.isEmpty())
            a->setShortcut(QKeySequence(def.shortcut, QKeySequence::PortableText));
        QString tip = def.caption;
        // Strips the keyboard mnemonic from the caption: a bracketed one goes whole, otherwise
        // only the ampersand. "開く(&O)..." becomes "開く..." here and "開く" after the next line, while
        // "&Open" becomes "Open".
        tip.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        tip.remove(QStringLiteral("..."));
        a->setToolTip(tip);
        a->setStatusTip(QString());
        // The slot keeps its own copy of the name, not a reference to the loop's definition.
        // execute looks the definition up again at each trigger.
        const QString name = def.name;
        connect(a, &QAction::triggered, this, [this, name] { execute(name); });
        addAction(a); // shortcuts work while any child window has the focus
        m_actions.insert(def.name, a);
    }
}

// Needs buildActions to have run, since entries without a known action are skipped. The sub-menu's
// own menu action is filed in m_actions too, so that visibility and state rules reach it like any
// other action.
QMenu *TfmMain::buildSubMenu(QMenu *parent, const QString &subMenuAction)
{
    const MainActionDef *def = FindMainAction(subMenuAction);
    QMenu *sub = parent->addMenu(def ? def->caption : subMenuAction);
    sub->setObjectName(QStringLiteral("mn_") + subMenuAction);
    sub->menuAction()->setObjectName(subMenuAction);
    m_actions.insert(subMenuAction, sub->menuAction());
    m_menus.insert(subMenuAction, sub);
    for (const QString &entry : SubMenuEntries(subMenuAction)) {
        if (entry == u"-")
            sub->addSeparator();
        else if (QAction *a = m_actions.value(entry))
            sub->addAction(a);
    }
    return sub;
}

void TfmMain::buildMenus()
{
    menuBar()->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    for (const MainMenuDef &menuDef : MainMenus()) {
        QMenu *m = menuBar()->addMenu(menuDef.title);
        m->setObjectName(menuDef.name);
        // FormCreate finds the edit and window menus through this map, and refreshActionVisibility
        // uses it to hide menus with nothing to show.
        m_menus.insert(menuDef.name, m);
        for (const QString &entry : menuDef.entries) {
            if (entry == u"-") {
                m->addSeparator();
                continue;
            }
            // buildActions made no action for sub-menus, so the kind has to be tested before the
            // plain lookup in m_actions.
            const MainActionDef *def = FindMainAction(entry);
            if (def && def->kind == ActionKind::SubMenu)
                buildSubMenu(m, entry);
            else if (QAction *a = m_actions.value(entry))
                m->addAction(a);
        }
    }
}

void TfmMain::buildToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setStyleSheet(QStringLiteral(
        "QToolBar#ToolBar1 { border: none; spacing: 1px; padding: 1px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #d9dee4); }"
        "QToolBar#ToolBar1 QToolButton { border: 1px solid transparent; border-radius: 2px; }"
        "QToolBar#ToolBar1 QToolButton:hover { border-color: #7a96b8; background: #e4eefa; }"
        "QToolBar#ToolBar1 QToolButton:pressed { background: #c9dbf0; }"));
    for (const QString &entry : ToolBarEntries()) {
        if (entry == u"-") {
            // Buttons and separators are kept together in display order, because
            // refreshActionVisibility must later tell which separators stand between visible
            // buttons.
            m_toolBarItems << ToolBar1->addSeparator();
            continue;
        }
        QAction *a = m_actions.value(entry);
        if (!a)
            continue;
        ToolBar1->addAction(a);
        // The button exists only once the action has been added. A 26-pixel button leaves 2 pixels
        // on each side of the 22-pixel icon.
        if (QWidget *button = ToolBar1->widgetForAction(a))
            button->setFixedSize(26, 26);
        m_toolBarItems << a;
    }
}

// Puts the panels into one widget of their own that fills the status bar, which leaves their
// widths to this class. The gauge lies over panel 0 outside the layout, and the icon label sits
// inside panel 4 and moves with it.
void TfmMain::buildStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);

    m_statusPanels = new QWidget(StatusBar1);
    m_statusPanels->setObjectName(QStringLiteral("StatusPanels"));
    m_statusPanels->setFixedHeight(22);
    auto *row = new QHBoxLayout(m_statusPanels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_statusPanels->setStyleSheet(QStringLiteral(
        "QLabel[bevel=\"sunken\"] { border: 1px solid; border-color: #8c8c8c #ffffff #ffffff #8c8c8c; }"
        "QLabel[bevel=\"raised\"] { border: 1px solid; border-color: #ffffff #8c8c8c #8c8c8c #ffffff; }"));
    for (int i = 0; i < kPanelCount; ++i) {
        auto *panel = new QLabel(m_statusPanels);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        // The style sheet above chooses the border by this property, so a label without it would
        // have no bevel.
        panel->setProperty("bevel", i == 2 ? "raised" : "sunken");
        panel->setContentsMargins(2, 0, 2, 0);
        if (i == 1 || i == 5)
            panel->setAlignment(Qt::AlignCenter);
        else
            panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Panel 0 follows the width (StatusBar1Resize); the last one takes what is left.
        if (i == 0)
            panel->setFixedWidth(120);
        else if (i < kPanelCount - 1)
            panel->setFixedWidth(kPanelWidths[i]);
        else
            panel->setMinimumWidth(0);
        // Mouse releases go to the label under the pointer, so each panel needs the filter for
        // eventFilter to see them.
        panel->installEventFilter(this);
        // Only the last panel has a stretch factor, so it alone takes up spare width.
        row->addWidget(panel, i == kPanelCount - 1 ? 1 : 0);
        m_panels << panel;
    }
    StatusBar1->addWidget(m_statusPanels, 1);
    m_statusPanels->installEventFilter(this);
    StatusBar1->installEventFilter(this);

    Gauge1 = new QProgressBar(m_statusPanels);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, 100);
    // Only a starting place: StatusBar1Resize moves the gauge along with the right edge of panel
    // 0.
    Gauge1->setGeometry(554, 3, 120, 16);
    Gauge1->hide();

    Image1 = new QLabel(m_panels[4]);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(3, 3, 16, 16);
    Image1->setAttribute(Qt::WA_TranslucentBackground);

    for (int i = 0; i < kPanelCount - 1; ++i)
        m_panels[i]->clear();
    // Sets the width of panel 0 and the place of the gauge now instead of waiting for the first
    // resize event.
    StatusBar1Resize();
}

// Decides whether an action is shown at all. An action without a window passes; the connection
// dialog and, while it exists, the options dialog are global objects that need no registration.
// Any other window must be known to the registry.
bool TfmMain::windowAvailable(const MainActionDef &def) const
{
    if (def.window.isEmpty())
        return true;
    if (def.window == u"TfmConnection")
        return true;
    if (def.window == u"TfmEnvOption" && fmEnvOption)
        return true;
    return m_registry.has(def.window);
}

// Works from the inside out: single actions first, then sub-menus, then the top menus, because
// each level is judged by the visibility just set on its entries. In another order a menu would be
// judged by old values.
void TfmMain::refreshActionVisibility()
{
    for (const MainActionDef &def : MainActionDefs()) {
        if (def.kind == ActionKind::SubMenu)
            continue;
        if (QAction *a = m_actions.value(def.name))
            a->setVisible(!def.alwaysHidden && windowAvailable(def));
    }
    // A sub-menu or menu with nothing to show is not shown either.
    auto anyVisible = [this](const QStringList &entries) {
        for (const QString &e : entries) {
            // A separator must not count as content, or a menu with nothing else left would stay
            // visible.
            if (e == u"-")
                continue;
            QAction *a = m_actions.value(e);
            if (a && a->isVisible())
                return true;
        }
        return false;
    };
    for (const MainActionDef &def : MainActionDefs())
        if (def.kind == ActionKind::SubMenu)
            if (QAction *a = m_actions.value(def.name))
                a->setVisible(anyVisible(SubMenuEntries(def.name)));
    for (const MainMenuDef &menuDef : MainMenus())
        if (QMenu *m = m_menus.value(menuDef.name))
            m->menuAction()->setVisible(anyVisible(menuDef.entries));
    // Tool-bar separators only between groups that show a button.
    bool buttonSinceSeparator = false;
    for (int i = 0; i < m_toolBarItems.size(); ++i) {
        QAction *item = m_toolBarItems[i];
        if (!item->isSeparator()) {
            buttonSinceSeparator = buttonSinceSeparator || item->isVisible();
            continue;
        }
        bool buttonAfter = false;
        for (int j = i + 1; j < m_toolBarItems.size() && !buttonAfter; ++j)
            buttonAfter = !m_toolBarItems[j]->isSeparator() && m_toolBarItems[j]->isVisible();
        // A separator needs a visible button since the last shown separator and another one
        // somewhere after it. With A, separator, hidden B, separator, C the first separator shows
        // and clears the flag; the second finds no button since then and is hidden, so one line
        // stands between A and C.
        const bool show = buttonSinceSeparator && buttonAfter;
        item->setVisible(show);
        if (show)
            buttonSinceSeparator = false;
    }
}

// Applies one state of the program to the actions by their rules. Keep leaves an action as it was,
// so the outcome can depend on the state before. On only enables; an action hidden by Invisible
// appears again through refreshActionVisibility.
void TfmMain::SetActionState(int state)
{
    for (const MainActionDef &def : MainActionDefs()) {
        QAction *a = m_actions.value(def.name);
        if (!a)
            continue;
        switch (ActionStateRule(def, state)) {
        case StateRule::On: a->setEnabled(true); break;
        case StateRule::Off: a->setEnabled(false); break;
        case StateRule::Invisible: a->setVisible(false); break;
        case StateRule::Keep: break;
        }
    }
    m_state = state;
    ToolBar1->update();
}

// The triggered actions arrive here, and an unknown name does nothing. The dispatch runs inside
// guarded, so the run methods may throw freely and need a catch only where they have an answer of
// their own.
void TfmMain::execute(const QString &actionName)
{
    const MainActionDef *def = FindMainAction(actionName);
    if (!def)
        return;
    guarded([&] {
        switch (def->kind) {
        case ActionKind::Maintenance: runMaintenance(*def); return;
        case ActionKind::Register: runRegister(*def); return;
        case ActionKind::Child: runChild(*def); return;
        case ActionKind::Stock: runStock(*def); return;
        case ActionKind::Edit: runEditCommand(*def); return;
        case ActionKind::Window: runWindowCommand(*def); return;
        case ActionKind::SubMenu: return;
        // Only plain commands leave the switch and go on to the comparison by name. The returns
        // above end the lambda.
        case ActionKind::Command: break;
        }
        if (actionName == u"edbOpen")
            edbOpenExecute();
        else if (actionName == u"NewData")
            NewDataExecute();
        else if (actionName == u"EnvOption")
            EnvOptionExecute();
        else if (actionName == u"InfCom")
            InfComExecute();
        else if (actionName == u"AboutCmd")
            AboutCmdExecute();
        else if (actionName == u"ExitCmd")
            ExitCmdExecute();
        else if (actionName == u"AllClose")
            AllCloseExecute();
        else if (actionName == u"HomePage")
            QDesktopServices::openUrl(QUrl(HomePageAddress()));
        else if (actionName == u"Action4")
            ShowHelpPage(HelpContents);
        else if (actionName == u"editWeather") {
            // The past-weather dialog: write rights as the maintenance tools, children stay open.
            m_dm.checkSessionAlive();
            if (m_dm.flags.DatabaseOpening)
                return;
            if (m_dm.hasNoWriteRight()) {
                // A test that could not be carried out says nothing about the user's rights, so
                // the command ends without this warning.
                if (!m_dm.rightsTestFailed())
                    ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
                return;
            }
            if (std::unique_ptr<QDialog> dialog = m_registry.createDialog(def->window, m_services, this))
                runDialog(*dialog);
        }
        else if (actionName == u"eWeather")
            FetchWeather();
        // etaxes is never shown and does nothing here.
    });
}

// Also serves the runDialog callback, so dialogs started from a child window have their settings
// saved in the same way.
int TfmMain::runDialog(QDialog &dialog)
{
    const int result = dialogRunner ? dialogRunner(dialog) : dialog.exec();
    // A confirmed dialog may have changed settings: they reach the disk now, not only at exit.
    if (result == QDialog::Accepted)
        SaveSettings();
    return result;
}

// Pattern M: maintenance dialogs. As every other action, the job first probes the session: a
// connection lost meanwhile (the server restarted) is made again before the rights are tested on
// it, and a server still away is said once, not taken for a missing right.
void TfmMain::runMaintenance(const MainActionDef &def)
{
    m_dm.checkSessionAlive();
    // The flag is read after the probe, so a database opening that is under way at this point ends
    // the command.
    if (m_dm.flags.DatabaseOpening)
        return;
    // Repair also serves a database file that does not connect (the dialog opens it itself).
    const bool repairUnconnected = def.name == u"dbRepair" && !m_dm.db();
    // The two tests have opposite senses, hence the negation: probeWriteRight is true when writing
    // is possible, hasNoWriteRight when it is not. A repair without a connection skips both, as
    // there is nothing to test them on.
    const bool noRight = repairUnconnected ? false : def.name == u"Renewdb" ? !m_dm.probeWriteRight() : m_dm.hasNoWriteRight();
    if (noRight) {
        // A folder without a database is not a question of rights.
        Db *db = m_dm.db();
        if (!db || (db->isSqlite() && db->isEmptyFolder()))
            ShowWarning(QString::fromUtf16(NoDataToMaintainText));
        else if (!m_dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    // Comes after the rights test, so a refused command leaves the user's windows open.
    if (!ConfirmCloseChildren())
        return;
    // The pointer owns the dialog until the method returns, so the dialog still exists while
    // OpenDatabase runs below.
    std::unique_ptr<QDialog> dialog = m_registry.createDialog(def.window, m_services, this);
    if (!dialog)
        return;
    // A tool: a request to end the program closes it between its jobs.
    dialog->setProperty(HoldsNothingUnsaved, true);
    const int result = runDialog(*dialog);
    // The action table decides about the new opening: Always reopens even after a cancel, because
    // the connection may have been given up meanwhile, while OnOk needs an accepted dialog. With
    // other values the connection is left alone.
    if (def.after == AfterDialog::Always || (def.after == AfterDialog::OnOk && result == QDialog::Accepted))
        OpenDatabase();
}

// Pattern R: register dialogs.
void TfmMain::runRegister(const MainActionDef &def)
{
    m_dm.checkSessionAlive();
    if (m_dm.flags.DatabaseOpening)
        return;
    std::unique_ptr<QDialog> dialog = m_registry.createDialog(def.window, m_services, this);
    if (!dialog)
        return;
    // A negative preset means that the action has none; 0 is a valid preset.
    if (def.preset >= 0)
        m_registry.applyPreset(def.window, dialog.get(), def.preset);
    runDialog(*dialog);
}

// Pattern C: child windows.
void TfmMain::runChild(const MainActionDef &def)
{
    m_dm.checkSessionAlive();
    if (m_dm.flags.DatabaseOpening)
        return;
    // Some windows exclude one another, so the rivals are asked to close before the new one opens.
    // Each of them goes through its own close check.
    if (def.name == u"Hanbai") {
        closeChild(QStringLiteral("TfmGenka"));
        closeChild(QStringLiteral("TfmPrediction"));
    } else if (def.name == u"Prediction") {
        closeChild(QStringLiteral("TfmGenka"));
        closeChild(QStringLiteral("TfmGoods"));
        try {
            showChild(def);
        } catch (const DbError &e) {
            // Only a denied access is taken to mean that another user has the data. Other database
            // errors travel on to guarded, which reports them.
            if (e.kind() != DbErrorKind::AccessDenied)
                throw;
            // The error may come after the sub-window was made, so a window that is only half set
            // up is closed before the message. When none was made this does nothing.
            closeChild(def.window);
            ShowWarning(QStringLiteral("他のユーザーが使用中です。"));
        }
        return;
    }
    showChild(def);
}

// Pattern S: the stock inquiry.
void TfmMain::runStock(const MainActionDef &def)
{
    m_dm.checkSessionAlive();
    if (m_dm.flags.DatabaseOpening)
        return;
    // The question appears only when stock keeping is switched off, and a Yes opens the window all
    // the same.
    if (!m_dm.stockKeeping()
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("在庫管理を行う設定になっていません。表示しますか？"))
               != MsgAnswer::Yes)
        return;
    showChild(def);
}

// Opens the child of the given class or brings the existing one to the front, so a class has at
// most one open window. Returns the inner widget, or null when the registry makes none. The preset
// is applied on every call, also to a window that was open already.
QWidget *TfmMain::showChild(const MainActionDef &def)
{
    // The lookup adds an empty entry for a class not seen before, and the reference lets the new
    // sub-window be filed by plain assignment. QPointer turns null by itself when the sub-window
    // is deleted.
    QPointer<QMdiSubWindow> &sub = m_children[def.window];
    // A closed child is hidden until its deferred delete: it is never handed out again, a new one
    // takes its place.
    if (sub && sub->isHidden())
        sub = nullptr;
    if (!sub) {
        QWidget *window = m_registry.createChild(def.window, m_services, nullptr);
        if (!window)
            return nullptr;
        sub = m_mdi->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setObjectName(QStringLiteral("sub_") + def.window);
        OpenChildFrame(sub);
    }
    QWidget *window = sub->widget();
    if (def.preset >= 0)
        m_registry.applyPreset(def.window, window, def.preset);
    // A plain show would leave a minimized child minimized, while showNormal on the others would
    // undo a maximized window.
    if (sub->isMinimized())
        sub->showNormal();
    else
        sub->show();
    m_mdi->setActiveSubWindow(sub);
    sub->raise();
    UpdateWindowActions();
    return window;
}

// Only asks the child to close; it can refuse. A caller that needs certainty looks at childWindow
// afterwards, as the closeChild callback does.
void TfmMain::closeChild(const QString &windowClass)
{
    // Reads with value so that asking for a class that was never opened adds no entry to the map.
    QPointer<QMdiSubWindow> sub = m_children.value(windowClass);
    if (sub)
        sub->close();
    UpdateWindowActions();
}

QWidget *TfmMain::childWindow(const QString &windowClass) const
{
    const QPointer<QMdiSubWindow> sub = m_children.value(windowClass);
    return sub && !sub->isHidden() ? sub->widget() : nullptr;
}

int TfmMain::openChildCount() const
{
    int n = 0;
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (!sub->isHidden()) // a closed child is hidden until it is deleted
            ++n;
    return n;
}

bool TfmMain::closeChildren()
{
    // From the back-most child to the front-most, each by its own close check; false while one
    // of them stays open.
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList(QMdiArea::StackingOrder);
    // A child may close others through the services while it closes itself. Those are hidden by
    // the time the loop reaches them and are passed over.
    for (QMdiSubWindow *sub : children)
        if (!sub->isHidden())
            sub->close();
    deleteClosedChildren();
    UpdateWindowActions();
    return openChildCount() == 0;
}

// Loops over a copy of the pointers, so nothing that a deletion sets off can disturb the loop. The
// map keeps its entries, whose pointers turn null, and Qt drops the pending deferred delete of an
// object destroyed earlier.
void TfmMain::deleteClosedChildren()
{
    // A closed child is hidden until its deferred delete, still holding the connection it was made
    // with; what follows this may replace that connection (a store switch, a restore, the program's
    // end). So it goes now. This runs from the main window's own actions, never inside a child's
    // code.
    for (const QPointer<QMdiSubWindow> &sub : QList<QPointer<QMdiSubWindow>>(m_children.cbegin(), m_children.cend()))
        if (sub && sub->isHidden())
            delete sub.data();
}

// The gate for commands that need the children gone: true means that none is left open. It asks
// nothing when none is open. After false, on a cancel or when a child refuses to close, the caller
// must stop.
bool TfmMain::ConfirmCloseChildren()
{
    deleteClosedChildren();
    if (openChildCount() == 0)
        return true;
    if (ShowMessage(MsgKind::Warning, MsgButtons::OkCancel,
                    QStringLiteral("開いているフォームを一旦すべて閉じる必要があります。よろしいですか？"))
        != MsgAnswer::Ok)
        return false;
    // A server connection lost earlier (the server was restarted, say) is made again first when
    // the server is back, so that each window asks about its unsaved changes as its own close does
    // and can still save them.
    if (m_dm.serverLost())
        m_dm.checkSessionAlive();
    return closeChildren();
}

void TfmMain::AllCloseExecute()
{
    closeChildren();
}

// Carries out an edit action by sending the focused widget the standard key for it. Undo,
// read-only and selection rules thus stay those of the editor itself, and no code for each editor
// type is needed.
void TfmMain::runEditCommand(const MainActionDef &def)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    static const QHash<QString, QKeySequence::StandardKey> keys = {
        {QStringLiteral("EditUndo1"), QKeySequence::Undo},   {QStringLiteral("EditCut1"), QKeySequence::Cut},
        {QStringLiteral("EditCopy1"), QKeySequence::Copy},   {QStringLiteral("EditPaste1"), QKeySequence::Paste},
        {QStringLiteral("EditDelete1"), QKeySequence::Delete}, {QStringLiteral("EditSelectAll1"), QKeySequence::SelectAll},
    };
    // A name that is not in the table gives the unknown key, which has no bindings, so such a
    // command ends below. The same holds for a platform that defines no key for the command.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(keys.value(def.name));
    if (bindings.isEmpty())
        return;
    // The focused editor does what it does for its own standard key.
    const QKeyCombination key = bindings.first()[0];
    // Sent straight to the widget, the event does not pass through Qt's shortcut matching, so it
    // cannot trigger the same menu action again.
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(focus, &release);
}

void TfmMain::runWindowCommand(const MainActionDef &def)
{
    // Tiling works on the children that are not minimized and arranging on the minimized ones, so
    // they are sorted first. Closed children awaiting deletion belong to neither list.
    QList<QMdiSubWindow *> normal;
    QList<QMdiSubWindow *> minimized;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::StackingOrder)) {
        if (sub->isHidden())
            continue;
        (sub->isMinimized() ? minimized : normal) << sub;
    }
    const QRect area = m_mdi->viewport()->rect();
    if (def.name == u"WindowCascade1") {
        m_mdi->cascadeSubWindows();
    } else if (def.name == u"WindowTileHorizontal1" || def.name == u"WindowTileVertical1") {
        const int n = int(normal.size());
        const bool stacked = def.name == u"WindowTileHorizontal1"; // one above the other
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow *sub = normal[i];
            // A maximized child is set back to normal before it receives the geometry of its tile.
            if (sub->isMaximized())
                sub->showNormal();
            if (stacked) {
                // Inside the loop n is at least 1, so the division cannot fail. The last window
                // takes the rounding remainder: 500 pixels for three windows give heights of 166,
                // 166 and 168, with no gap at the bottom.
                const int h = area.height() / n;
                sub->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
            } else {
                const int w = area.width() / n;
                sub->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
            }
        }
    } else if (def.name == u"WindowArrange1") {
        int x = 0;
        for (QMdiSubWindow *sub : minimized) {
            const QSize s = sub->size();
            if (x > 0 && x + s.width() > area.width())
                x = 0;
            sub->move(x, area.height() - s.height());
            x += s.width();
        }
    } else if (def.name == u"WindowMinimizeAll1") {
        for (QMdiSubWindow *sub : normal)
            sub->showMinimized();
    } else if (def.name == u"WindowClose1") {
        // currentSubWindow still names a child while the main window is not the active one, where
        // activeSubWindow would give null.
        if (QMdiSubWindow *current = m_mdi->currentSubWindow())
            current->close();
    }
    UpdateWindowActions();
}

// --- Start-up, open sequence, settings ----------------------------------------------------------

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events can come again later in the run, and the session must start only once.
    if (m_shown)
        return;
    m_shown = true;
    // The window is on screen before the connection starts.
    QTimer::singleShot(0, this, &TfmMain::StartSession);
}

// Reads the settings and opens the database for the first time. A remote session is tried again
// until it opens, fails for another reason or the user declines; after a No the connection dialog
// takes over.
void TfmMain::StartSession()
{
    if (m_dm.flags.DatabaseOpening)
        return;
    try {
        m_dm.readSettings();
        m_dm.applySessionSettings();
        // Connecting activates the session (and reaches the server for a remote one). A seat whose
        // server cannot be reached is asked: again, or choose in 接続先; it never goes on to
        // another database by itself.
        const bool remote = m_dm.sessionSettings.SessionType == 1;
        // remote is taken once before the loop, so a changed session type cannot end the
        // questions. ServerLost tells an unreachable server from other failures, which leave the
        // loop without asking.
        while (!OpenDatabase() && remote && m_dm.flags.ServerLost) {
            if (ShowMessage(MsgKind::Question, MsgButtons::YesNoDefaultNo, QString::fromUtf16(ServerUnreachableAtStartQuestion))
                != MsgAnswer::Yes) {
                edbOpenExecute();
                return;
            }
            // Prepares a fresh attempt: the lost mark is cleared and the session is set to remote
            // again in case the failed opening changed it, and only then are the settings applied.
            m_dm.flags.ServerLost = false;
            m_dm.sessionSettings.SessionType = 1;
            m_dm.applySessionSettings();
        }
    } catch (...) {
        ReportCurrentException();
    }
}

// The one way to open the database, shared by the commands here and the openDatabase callback.
// StartSession relies on false for a failed attempt.
bool TfmMain::OpenDatabase()
{
    return OpenDatabaseSequence(m_dm, *this, VersionInfo);
}

void TfmMain::SaveSettings()
{
    m_dm.writeSettings();
    // A failed save is reported only when it left an error text.
    if (!m_dm.ini().save() && !m_dm.ini().saveError().isEmpty())
        ShowWarning(SettingsNotSavedText(m_dm.ini()));
}

// Ends the session in a fixed order: children, backup, disconnection, settings. The children come
// first because they may still need the connection to save their work. A child that stays open or
// a backup that fails keeps the window open.
void TfmMain::closeEvent(QCloseEvent *event)
{
    // Each window asks about its unsaved work whatever the server's state: a server lost
    // meanwhile is connected again when the user has a slip saved.
    if (!closeChildren()) {
        event->ignore();
        return;
    }
    // With the server lost, neither the backup nor the disconnection is tried, but the settings
    // are still saved.
    if (!m_dm.serverLost()) {
        // Type 1 is the remote session, so a remote seat makes no backup here. The step is also
        // skipped when no backup function is registered.
        if (m_dm.sessionSettings.SessionType == 0 && m_registry.exitBackup()) {
            try {
                m_registry.exitBackup()(m_services);
            } catch (...) {
                // The backup may have stopped halfway. Its progress display is ended and the whole
                // stack of override cursors is emptied, or a wait cursor would stay over the
                // window that remains open.
                if (m_services.progress)
                    m_services.progress->finish();
                while (QApplication::overrideCursor())
                    QApplication::restoreOverrideCursor();
                ReportCurrentException();
                event->ignore();
                return;
            }
        }
        m_dm.applySessionSettings(); // disconnects and closes the session
    }
    SaveSettings();
    m_closed = true;
    event->accept();
}

// --- Dialog actions ----------------------------------------------------------------------------

void TfmMain::edbOpenExecute()
{
    // The tests run from left to right with the children last, so no window is closed when the
    // command cannot run anyway.
    if (m_dm.flags.DatabaseOpening || !fmConnection || !ConfirmCloseChildren())
        return;
    // The dialog may change the session settings even when it is cancelled, and this copy is what
    // the cancel path goes back to.
    m_dm.savedSession = m_dm.sessionSettings;
    fmConnection->PrepareDialog();
    LetEventsRun();
    // Not run through runDialog, which would save the settings as soon as the dialog is accepted.
    // Here they are saved after the database has been opened.
    const int result = dialogRunner ? dialogRunner(*fmConnection) : fmConnection->exec();
    WaitCursor wait;
    if (result == QDialog::Accepted) {
        OpenDatabase();
        SaveSettings();
        return;
    }
    try {
        TSessionSettings &s = m_dm.sessionSettings;
        // When the dialog switched the session type, the saved type and both databases must be in
        // place before the settings are applied and the former database is opened again.
        if (s.SessionType != m_dm.savedSession.SessionType) {
            s.SessionType = m_dm.savedSession.SessionType;
            s.LocalDatabase = m_dm.savedSession.LocalDatabase;
            s.RemoteDatabase = m_dm.savedSession.RemoteDatabase;
            m_dm.applySessionSettings();
        }
        // A seat whose server failed stays without a database: no other one is opened unasked.
        if (!m_dm.fellBackToLocal())
            OpenDatabase();
    } catch (...) {
        ReportCurrentException();
    }
}

void TfmMain::NewDataExecute()
{
    if (m_dm.flags.DatabaseOpening || !ConfirmCloseChildren())
        return;
    std::unique_ptr<QDialog> dialog = m_registry.createDialog(QStringLiteral("TfmNewDatabase"), m_services, this);
    if (!dialog)
        return;
    // Kept for the cancel path below, which goes back to the former session and opens its database
    // again.
    m_dm.savedSession = m_dm.sessionSettings;
    const int result = runDialog(*dialog);
    WaitCursor wait;
    // runDialog has already saved the settings of an accepted dialog, so only the opening is left
    // to do.
    if (result == QDialog::Accepted) {
        OpenDatabase();
        return;
    }
    try {
        TSessionSettings &s = m_dm.sessionSettings;
        if (s.SessionType != m_dm.savedSession.SessionType) {
            s.SessionType = m_dm.savedSession.SessionType;
            m_dm.applySessionSettings();
        }
        // The database names are put back whether or not the session type changed, and before the
        // opening that uses them.
        s.LocalDatabase = m_dm.savedSession.LocalDatabase;
        s.RemoteDatabase = m_dm.savedSession.RemoteDatabase;
        OpenDatabase();
    } catch (...) {
        ReportCurrentException();
    }
}

void TfmMain::EnvOptionExecute()
{
    if (m_dm.flags.DatabaseOpening)
        return;
    // This must be a copy: the comparison below needs the old values, while now refers to the live
    // settings that the dialog may change.
    const TSessionSettings before = m_dm.sessionSettings;
    // The options dialog lives for the whole run; a registered one stands in where it doesn't exist.
    std::unique_ptr<QDialog> standIn;
    QDialog *dialog = fmEnvOption;
    if (fmEnvOption) {
        fmEnvOption->setRemoteSessionAllowed(m_dm.remoteSessionAllowed);
        // The dialog is reused during the run and would otherwise open on the page where it was
        // left.
        fmEnvOption->PageControl1->setCurrentIndex(0);
    } else {
        standIn = m_registry.createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
        dialog = standIn.get();
    }
    if (!dialog || runDialog(*dialog) != QDialog::Accepted)
        return;
    const TSessionSettings &now = m_dm.sessionSettings;
    const bool serverChanged = now.RemoteHost != before.RemoteHost || now.RemoteAddress != before.RemoteAddress
                               || now.RemotePort != before.RemotePort || now.RemoteService != before.RemoteService;
    // The offer of a new login needs an active remote session and a change of host, address, port
    // or service. The conditions come before the message, so otherwise nothing is asked.
    if (m_dm.remoteSessionAllowed && now.SessionType == 1 && m_dm.sessionActive() && serverChanged
        && ShowMessage(MsgKind::Warning, MsgButtons::YesNo, QStringLiteral("接続先が変更されました。再ログインしますか？"))
               == MsgAnswer::Yes)
        edbOpenExecute();
}

void TfmMain::InfComExecute()
{
    if (m_dm.flags.DatabaseOpening || !ConfirmCloseChildren())
        return;
    try {
        std::unique_ptr<QDialog> dialog = m_registry.createDialog(QStringLiteral("TfmInfoCom"), m_services, this);
        if (!dialog)
            return;
        runDialog(*dialog);
        // The dialog is destroyed before the reload, so nothing that it holds is still in use
        // while the data module reads its data again.
        dialog.reset();
        m_dm.reload();
    } catch (...) {
        ShowWarning(QStringLiteral("err"));
    }
}

void TfmMain::FetchWeather()
{
    // Claims the busy state until the method returns, on whichever path. When it cannot be
    // acquired, another job is running and the command is ignored.
    const BusyGuard busy(m_dm.flags);
    if (!busy.acquired())
        return;
    Db *db = m_dm.db();
    if (!db) {
        ShowWarning(QStringLiteral("天気情報の取得に失敗しました。"));
        return;
    }
    const FoundInfoRow company = ReadFoundInfo(*db);
    // A city code of 999 or less, or a prefcode of 0, counts as not chosen yet; 1000 is the lowest
    // code that passes. Only the first comma-separated field of each is looked at.
    if (StrToIntSafe(GetCommaField(0, company.citycode)) <= 999 || GetCommaField(0, company.prefcode) == u"0") {
        ShowWarning(QStringLiteral("都市コードの選択が必要です。"));
        return;
    }
    const WeatherServiceSettings settings = ReadWeatherServiceSettings(m_dm.ini());
    // The forecast source receives the folder of the settings file as the place for its text
    // files.
    const QString textFolder = QFileInfo(GetIniFileName()).absolutePath();
    WeatherLogUpdate update;
    QString textError; // the page's text file could not be written
    {
        // Lives in a block of its own, so the progress display has ended before the status panels
        // are updated below.
        ProgressDialogScope progress(m_services.progress, QStringLiteral("天気データ取得中"));
        try {
            // A text file that cannot be written does not stop the fetch: the function passed in
            // only records the error, which is shown later or joined to the page error.
            update = UpdateWeatherLog(*db, MakeForecastSource(settings, textFolder, weatherToday,
                                                              [&textError](const QString &error) { textError = error; }));
        } catch (const WeatherPageError &e) {
            // Only page errors are answered here. A database error, for example, goes up to
            // guarded.
            ShowWarning(QStringLiteral("天気情報の取得に失敗しました。\n") + e.message()
                        + (textError.isEmpty() ? QString() : QStringLiteral("\n\n") + textError));
            return;
        }
    }
    if (!textError.isEmpty())
        ShowWarning(textError);
    // Shows the records stored by this run against the rows now in the table: "3/365" for 3 stored
    // and 365 rows in tenki.
    setPanelText(1, QStringLiteral("%1/%2").arg(update.stored).arg(db->scalar(QStringLiteral("SELECT COUNT(*) FROM tenki")).toInt()));
    setPanelText(0, WeatherLogStatusText(update));
}

void TfmMain::AboutCmdExecute()
{
    if (m_dm.flags.DatabaseOpening)
        return;
    TAboutBox box(VersionInfo, this);
    // Does not go through runDialog, so closing this box never writes the settings.
    dialogRunner ? dialogRunner(box) : box.exec();
}

void TfmMain::ExitCmdExecute()
{
    // Goes through closeEvent, so the command passes the same checks as closing the window by its
    // frame.
    close();
}

// --- Status bar --------------------------------------------------------------------------------

QLabel *TfmMain::statusPanel(int index) const
{
    // A number out of range gives null, which setPanelText ignores and panelText answers with an
    // empty string.
    return index >= 0 && index < m_panels.size() ? m_panels[index] : nullptr;
}

void TfmMain::StatusBar1Resize()
{
    const int width = m_statusPanels->width();
    // At a width of 960 panel 0 gets 960 - 284 = 676. The gauge, 120 wide, then starts at 554 and
    // ends 2 pixels before the panel's edge. In a narrow bar the panel stays at 120.
    const int panel0 = std::max(120, width - kPanel0Margin);
    m_panels[0]->setFixedWidth(panel0);
    Gauge1->move(panel0 - 122, 3);
}

// Only watches the status bar's widgets and never consumes an event: each one is passed on to the
// base class.
bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusPanels && event->type() == QEvent::Resize)
        StatusBar1Resize();
    // For an object that is not a label the cast gives null, which is not in m_panels, so the test
    // fails as it should.
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == m_statusPanels || watched == StatusBar1 || m_panels.contains(qobject_cast<QLabel *>(watched)))) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
        // Both keys must be held at the release; further modifiers do not matter. A plain click
        // changes nothing.
        if ((mouse->modifiers() & both) == both)
            m_dm.flags.ShowElapsedTime = !m_dm.flags.ShowElapsedTime;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::setPanelText(int panel, const QString &text)
{
    if (QLabel *p = statusPanel(panel))
        p->setText(text);
}

QString TfmMain::panelText(int panel) const
{
    const QLabel *p = statusPanel(panel);
    return p ? p->text() : QString();
}

void TfmMain::showStatusIcon(int index)
{
    const QPixmap pm = index < 0 ? QPixmap() : StatusIconPixmap(index);
    // Records what is really on display: an index without a picture counts as no icon, just like a
    // negative one.
    m_statusIcon = pm.isNull() ? -1 : index;
    if (pm.isNull())
        Image1->clear();
    else
        Image1->setPixmap(pm);
}

void TfmMain::ShowReadOnlyMark()
{
    // Without a connection there is nothing to be read-only, so neither the text nor the icon is
    // set.
    if (!m_dm.connected())
        return;
    setPanelText(5, QStringLiteral("参照"));
    showStatusIcon(1);
}

void TfmMain::showGauge(int maximum)
{
    // QProgressBar takes a range of 0 to 0 as a busy indicator, so a maximum of 0 or less becomes
    // 100.
    Gauge1->setRange(0, maximum > 0 ? maximum : 100);
    Gauge1->setValue(0);
    Gauge1->show();
    // The gauge overlaps panel 0 outside the layout and has to lie above the label to be seen.
    Gauge1->raise();
}

void TfmMain::setGaugeProgress(int value)
{
    // QProgressBar ignores a value outside its range, so a count beyond the end is clamped: 120
    // with a maximum of 100 shows a full bar.
    Gauge1->setValue(std::clamp(value, Gauge1->minimum(), Gauge1->maximum()));
}

void TfmMain::hideGauge()
{
    Gauge1->hide();
    Gauge1->setValue(0);
}
