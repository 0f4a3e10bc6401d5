#pragma once

#include <QObject>

// Holds the closes asked while work lets window events run (see WorkInProgress): the close of the
// main window, of a child window's frame or of the dialog that runs the work (and Escape there) is
// ignored where it is asked, stops the reads of the window closed (all of them for the main
// window), and is asked again once no work is under way. Installed on the application with the
// first work, so that every window of the program is covered without doing anything.
class CloseHold : public QObject {
public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
