#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file system dialogs of the program, in Japanese down to the kind of each entry ("フォルダ"),
// opening where the given path is or, when it is not there yet, in the nearest folder above it
// that exists (never in the program's working folder).

// The folder browser: file-system folders only. Gives the chosen folder, or an empty text when the
// user cancelled.
QString BrowseForFolder(QWidget *parent, const QString &title, const QString &startFolder);

// The save-file dialog, proposing `proposed` (a full file name) under the filter ("PDFファイル
// (*.pdf)"). Gives the chosen file name, or an empty text when the user cancelled.
QString ChooseSaveFileName(QWidget *parent, const QString &title, const QString &proposed, const QString &filter);

// Tests answer the browser instead of a user: the function gets the title and the folder it would
// open in. An empty function brings the real dialog back.
void SetFolderBrowserForTests(std::function<QString(const QString &title, const QString &start)> answer);
