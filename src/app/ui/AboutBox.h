/*
 * Declares a dialog whose constructor fills three labels, kept reachable as public pointers while
 * the dialog lives.
 */
#pragma once

#include <QDialog>

class QLabel;
struct TVersionInfo;

// The version dialog "バージョン情報".
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(const TVersionInfo &info, QWidget *parent = nullptr);
    QLabel *ProductName = nullptr;
    QLabel *ProductVersion = nullptr;
    QLabel *FileVersion = nullptr;
};
