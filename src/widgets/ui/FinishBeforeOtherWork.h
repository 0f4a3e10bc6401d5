#pragma once

#include <QObject>

// Other work asked for while a date is half typed: a click outside the box (a toolbar button or a
// menu takes no focus from it, so the box would not be left) or a shortcut. The date is finished
// first, as leaving the box finishes it, so that the work reads the date typed and never the one
// before; a refused date stops the click or the shortcut, and only the refusal is seen. One filter
// on the application serves every date box: it looks for the box being typed in only on a press or
// a shortcut.
class FinishBeforeOtherWork : public QObject {
public:
    using QObject::QObject;

    // Puts the filter on the application, once for the run (every date box asks).
    static void InstallOnce();

    // A press that takes the focus moves it before any filter sees the press: the box it leaves
    // refuses its date in its focus-out and says so here, for the same press, and only for it.
    static void PressRefused(QObject *context);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static inline bool RefusedByPress = false;
};
