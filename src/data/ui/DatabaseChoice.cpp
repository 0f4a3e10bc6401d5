/*
 * Decides which text typed for a local database can be used, builds the widgets that ask for it,
 * and writes a confirmed choice into the data module. The checks build on each other:
 * CheckNewDatabaseTarget asks LocalChoiceUsable, which asks FolderExists, so they agree on what an
 * existing folder is. The widgets get a Qt parent that owns them, so a caller keeps plain pointers
 * and does not delete them. Session state changes in StoreDatabaseChoice alone, which ends with
 * dm.choiceStored().
 */
#include "data/ui/DatabaseChoice.h"

#include "common/AppPaths.h"
#include "data/DataModule.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

QString SampleDisplayName()
{
    return QString::fromUtf16(SampleDatabaseName);
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool LocalChoiceUsable(const QString &text)
{
    if (text.isEmpty() || text == SampleDisplayName())
        return FolderExists(GetSampleDatabaseDir());
    return FolderExists(text);
}

NewDatabaseTargetCheck CheckNewDatabaseTarget(const QString &text)
{
    // LocalChoiceUsable compares the text as it stands, so blanks are cut first: a text of blanks
    // alone becomes empty and stands for the sample folder.
    const QString path = text.trimmed();
    if (LocalChoiceUsable(path))
        return {NewDatabaseTarget::Usable, QString()};
    if (path.isEmpty() || path == SampleDisplayName())
        return {NewDatabaseTarget::Unusable, QStringLiteral("サンプルデータのフォルダがありません。")};
    // A relative path would depend on the working directory of the process.
    if (!QDir::isAbsolutePath(path))
        return {NewDatabaseTarget::Unusable, QStringLiteral("フォルダは「/」から始まる場所で指定してください。")};
    // The nearest part of the path that exists must be a folder.
    QFileInfo at(QDir::cleanPath(path));
    // With only /data existing, /data/a/b steps up to /data/a and then /data, a folder, so the
    // rest can be made. If /data/a is a plain file the walk stops there and the target is refused.
    // The root test ends the loop in any case.
    while (!at.exists() && !at.isRoot())
        at = QFileInfo(at.absolutePath());
    if (!at.isDir())
        return {NewDatabaseTarget::Unusable, QStringLiteral("この場所にはフォルダを作成できません。")};
    return {NewDatabaseTarget::FolderToMake, QStringLiteral("このフォルダはありません。［実行］で作成できます。")};
}

QWidget *CreatePictureHeader(QWidget *parent, QStyle::StandardPixmap picture, const QString &caption,
                             QLabel *&captionLabel, int verticalMargin)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("DispanelBack"));
    // Without this a plain child widget does not paint the Window colour set below.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    pal.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(pal);
    auto *image = new QLabel(header);
    image->setPixmap(parent->style()->standardIcon(picture).pixmap(32, 32));
    captionLabel = new QLabel(caption, header);
    captionLabel->setObjectName(QStringLiteral("Dispanel1"));
    QFont bold = captionLabel->font();
    bold.setBold(true);
    captionLabel->setFont(bold);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, verticalMargin, 12, verticalMargin);
    layout->addWidget(image);
    layout->addWidget(captionLabel, 1);
    return header;
}

// The row has no parent until the caller adds it to a layout; the buttons belong to parent from
// the start.
QHBoxLayout *CreateButtonRow(QWidget *parent, QPushButton *&ok, const QString &okText, const QString &okName,
                             QPushButton *&cancel, const QString &cancelName)
{
    ok = new QPushButton(okText, parent);
    ok->setObjectName(okName);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("キャンセル"), parent);
    cancel->setObjectName(cancelName);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void PlaceHeaderAbove(QWidget *dialog, QWidget *header, QLayout *body)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
}

SessionRadios CreateSessionRadios(QWidget *parent)
{
    SessionRadios r;
    r.panel = new QWidget(parent);
    r.panel->setObjectName(QStringLiteral("SessionPanel"));
    // Both buttons share the panel as parent, which makes them exclusive: checking one unchecks
    // the other.
    r.local = new QRadioButton(QStringLiteral("ローカル"), r.panel);
    r.local->setObjectName(QStringLiteral("LocalRadioButton"));
    r.local->setChecked(true);
    r.remote = new QRadioButton(QStringLiteral("リモート"), r.panel);
    r.remote->setObjectName(QStringLiteral("RemoteRadioButton"));
    auto *layout = new QHBoxLayout(r.panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(r.local);
    layout->addSpacing(20);
    layout->addWidget(r.remote);
    layout->addStretch(1);
    return r;
}

QComboBox *CreateDatabaseBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("AvailableDatabasesComboBox"));
    box->setMaxVisibleItems(30);
    box->setEditable(true);
    // Enter would otherwise add the typed text as a row, and StoreDatabaseChoice takes the rows
    // over as recent folders.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMinimumWidth(380);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QPushButton *CreateSelectButton(QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("参照"), parent);
    button->setObjectName(QStringLiteral("SelectButton"));
    button->setAutoDefault(false);
    return button;
}

void StoreDatabaseChoice(Tdm &dm, bool remote, QComboBox *box)
{
    if (remote) {
        dm.sessionSettings.SessionType = 1;
        dm.sessionSettings.RemoteDatabase = box->currentText().left(255);
    } else {
        dm.sessionSettings.SessionType = 0;
        QString text = box->currentText();
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        PushRecentFolder(items, text);
        dm.sessionSettings.LocalDatabase = text.left(255);
        {
            // The refill must not set off the dialog's text handler on a half-built list; signals
            // come back at the end of this block.
            const QSignalBlocker block(box);
            box->clear();
            box->addItems(items);
            box->setCurrentIndex(0);
        }
        dm.recentFolders = items;
    }
    dm.choiceStored();
}
