#pragma once

class Tdm;

// The text of an action refused while a read lets window events run.
inline constexpr char16_t DoneNothingWhileRead[] =
    u"データを読み込んでいる間は実行できません。何も変更されていません。\n読み込みが終わってから、もう一度実行してください。";

// Whether a user's action in a window (a button, a choice, an entry of the window's own) must be
// refused because a long operation runs (the busy flag). While work lets window events run (a
// report's read, say) the refusal is said with DoneNothingWhileRead, so that an action never does
// nothing without a word; not while the connection is being made again, whose wait stands modal
// over every window (only a timer asks then) and which says what it has to say itself.
bool RefusedWhileBusy(Tdm &dm);

// The session probe before a user's action: refused as RefusedWhileBusy says (the database then
// not probed), else the database is probed (checkSessionAlive, which tells its own failure) and
// the action goes on.
bool ProbeBeforeAction(Tdm &dm);
