#pragma once

#include "app/VersionInfo.h"

class Tdm;

// What the open sequence changes in the main window.
class MainWindowState {
public:
    virtual ~MainWindowState() = default;
    // Enables the actions of state 0 (no usable database) or 20 (database open and current).
    virtual void setActionState(int state) = 0;
    virtual void setCaption(const QString &caption) = 0;
};

// Follows the location in status panel 0 when the user may read the database but not change it.
inline constexpr char16_t ReadOnlyStatusSuffix[] = u"　（読み取り専用で開きました）";

// Asked at start-up when the server the seat is set to cannot be reached: Yes tries again, No
// opens 接続先.
inline constexpr char16_t ServerUnreachableAtStartQuestion[] =
    u"設定されているデータベースサーバに接続できませんでした。\r\nもう一度接続しますか？\r\n（［いいえ］を選ぶと接続先を選択できます）";

// The open-database sequence, run at start-up and after every action that changes which database
// is attached or what it holds: connect, show where the data lives, check that the database is one
// of ours at the current schema version with every required table, reload the shared data, and
// only then enable the whole menu (a database the user may not change is said to be read-only in
// the status bar). Every failure is told to the user and ends in state 0 with the
// design caption. False at once, changing nothing, while the busy flag is held. An exception passes
// on to the caller; the busy flag is cleared on every path.
bool OpenDatabaseSequence(Tdm &dm, MainWindowState &window, const TVersionInfo &version);
