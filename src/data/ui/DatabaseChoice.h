#pragma once

#include <QString>
#include <QStyle>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QRadioButton;
class QWidget;
class Tdm;

// What the connection dialog and the new-database dialog share: the look of their parts and the
// rule of which local choice can be used.

// The display name that stands for the sample database folder.
QString SampleDisplayName();
bool FolderExists(const QString &path);
// A local choice is usable when it names an existing folder, or (empty or the sample name) when the
// sample folder exists.
bool LocalChoiceUsable(const QString &text);

// Where the new-database dialog may create a database: a usable choice, a folder that does not
// exist yet but can be made (an absolute path whose nearest existing part is a folder), or neither;
// hint says why for the last two.
enum class NewDatabaseTarget { Usable, FolderToMake, Unusable };
struct NewDatabaseTargetCheck {
    NewDatabaseTarget kind = NewDatabaseTarget::Unusable;
    QString hint;
};
NewDatabaseTargetCheck CheckNewDatabaseTarget(const QString &text);

// The coloured band at the top of the database dialogs: a picture and the bold caption, which goes
// into captionLabel (named "Dispanel1").
QWidget *CreatePictureHeader(QWidget *parent, QStyle::StandardPixmap picture, const QString &caption,
                             QLabel *&captionLabel, int verticalMargin);

// The two buttons at the bottom right: ok (the default button) and cancel, with their texts and
// object names.
QHBoxLayout *CreateButtonRow(QWidget *parent, QPushButton *&ok, const QString &okText, const QString &okName,
                             QPushButton *&cancel, const QString &cancelName);
// The dialog's own layout: the header band above the body.
void PlaceHeaderAbove(QWidget *dialog, QWidget *header, QLayout *body);

// "ローカル" / "リモート" side by side, local checked.
struct SessionRadios {
    QWidget *panel;
    QRadioButton *local;
    QRadioButton *remote;
};
SessionRadios CreateSessionRadios(QWidget *parent);

// The box of folders or server databases (editable, no completion, up to 30 rows shown).
QComboBox *CreateDatabaseBox(QWidget *parent);
// "参照", which never takes Enter.
QPushButton *CreateSelectButton(QWidget *parent);

// After a confirmed choice: the session type and the chosen server database or local folder go into
// the connection settings; a local folder moves to the top of the recent folders (and of box).
void StoreDatabaseChoice(Tdm &dm, bool remote, QComboBox *box);
