#include "data/ui/ConnectionDialog.h"

#include "common/AppPaths.h"
#include "data/DataModule.h"
#include "data/DbError.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString sampleName()
{
    return QString::fromUtf16(SampleDatabaseName);
}

bool folderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TfmConnection::TfmConnection(Tdm &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmConnection"));
    setWindowTitle(QStringLiteral("接続先"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("DispanelBack"));
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    pal.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(pal);
    auto *picture = new QLabel(header);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    Dispanel1 = new QLabel(QStringLiteral("メンサルトのデータベースに接続します。"), header);
    Dispanel1->setObjectName(QStringLiteral("Dispanel1"));
    QFont bold = Dispanel1->font();
    bold.setBold(true);
    Dispanel1->setFont(bold);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->addWidget(picture);
    headerLayout->addWidget(Dispanel1, 1);

    SessionPanel = new QWidget(this);
    SessionPanel->setObjectName(QStringLiteral("SessionPanel"));
    LocalRadioButton = new QRadioButton(QStringLiteral("ローカル"), SessionPanel);
    LocalRadioButton->setObjectName(QStringLiteral("LocalRadioButton"));
    LocalRadioButton->setChecked(true);
    RemoteRadioButton = new QRadioButton(QStringLiteral("リモート"), SessionPanel);
    RemoteRadioButton->setObjectName(QStringLiteral("RemoteRadioButton"));
    auto *sessionLayout = new QHBoxLayout(SessionPanel);
    sessionLayout->setContentsMargins(0, 0, 0, 0);
    sessionLayout->addWidget(LocalRadioButton);
    sessionLayout->addSpacing(20);
    sessionLayout->addWidget(RemoteRadioButton);
    sessionLayout->addStretch(1);

    Label1 = new QLabel(QStringLiteral("接続先"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    AvailableDatabasesComboBox = new QComboBox(this);
    AvailableDatabasesComboBox->setObjectName(QStringLiteral("AvailableDatabasesComboBox"));
    AvailableDatabasesComboBox->setMaxVisibleItems(30);
    AvailableDatabasesComboBox->setEditable(true);
    AvailableDatabasesComboBox->setInsertPolicy(QComboBox::NoInsert);
    AvailableDatabasesComboBox->setCompleter(nullptr);
    AvailableDatabasesComboBox->setMinimumWidth(380);
    AvailableDatabasesComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SelectButton = new QPushButton(QStringLiteral("参照"), this);
    SelectButton->setObjectName(QStringLiteral("SelectButton"));
    SelectButton->setAutoDefault(false);
    auto *pick = new QHBoxLayout;
    pick->addWidget(AvailableDatabasesComboBox, 1);
    pick->addWidget(SelectButton);

    btn_Connect = new QPushButton(QStringLiteral("接続"), this);
    btn_Connect->setObjectName(QStringLiteral("btn_Connect"));
    btn_Connect->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_Connect);
    buttons->addWidget(btn_Cancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(14, 10, 14, 12);
    body->addWidget(SessionPanel);
    body->addWidget(Label1);
    body->addLayout(pick);
    body->addStretch(1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header);
    layout->addLayout(body, 1);
    setFixedSize(sizeHint().expandedTo(QSize(480, 210)));

    browseFolder = [this](const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
    };

    connect(LocalRadioButton, &QRadioButton::clicked, this, &TfmConnection::LocalRadioButtonClick);
    connect(RemoteRadioButton, &QRadioButton::clicked, this, &TfmConnection::RemoteRadioButtonClick);
    connect(SelectButton, &QPushButton::clicked, this, &TfmConnection::SelectButtonClick);
    connect(AvailableDatabasesComboBox, &QComboBox::currentTextChanged, this,
            &TfmConnection::AvailableDatabasesComboBoxChange);
    connect(btn_Connect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmConnection::PrepareDialog()
{
    SessionPanel->setVisible(m_dm.remoteSessionAllowed);
    if (!m_dm.remoteSessionAllowed)
        m_dm.sessionSettings.SessionType = 0;
    LocalRadioButton->setEnabled(true);
    RemoteRadioButton->setEnabled(true);
    AvailableDatabasesComboBox->setEnabled(true);
    const int type = m_dm.sessionSettings.SessionType;
    if (type == 1 && !RemoteRadioButton->isChecked()) {
        RemoteRadioButton->setChecked(true);
        RemoteRadioButtonClick();
        AvailableDatabasesComboBoxChange();
        return;
    }
    if (type == 0 && !LocalRadioButton->isChecked()) {
        LocalRadioButton->setChecked(true);
        LocalRadioButtonClick();
        AvailableDatabasesComboBoxChange();
        return;
    }
    if (RemoteRadioButton->isChecked())
        RemoteRadioButtonClick();
    else
        LocalRadioButtonClick();
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::LocalRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（ローカルデータベース）"));
        SelectButton->setVisible(true);
        AvailableDatabasesComboBox->setEditable(true);
        AvailableDatabasesComboBox->setInsertPolicy(QComboBox::NoInsert);
        AvailableDatabasesComboBox->setCompleter(nullptr);
        m_dm.sessionSettings.SessionType = 0;
        m_dm.applySessionSettings();
        QCoreApplication::processEvents();
        m_dm.activateSession();
        FillDatabaseList();
        if (AvailableDatabasesComboBox->currentText().isEmpty())
            AvailableDatabasesComboBox->setEditText(sampleName());
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // The connect button follows the side now shown.
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::RemoteRadioButtonClick()
{
    WaitCursor wait;
    try {
        Label1->setText(QStringLiteral("接続先（リモート）"));
        SelectButton->setVisible(false);
        AvailableDatabasesComboBox->clear();
        AvailableDatabasesComboBox->setEditable(false);
        m_dm.sessionSettings.SessionType = 1;
        m_dm.applySessionSettings();
        QCoreApplication::processEvents();
        m_dm.activateSession();
        FillDatabaseList();
        RemoteRadioButton->setText(QStringLiteral("リモート（クライアント/サーバ）"));
        AvailableDatabasesComboBoxChange(); // the connect button follows the side now shown
    } catch (const std::exception &e) {
        const bool engineFailure = dynamic_cast<const DbError *>(&e) || dynamic_cast<const SilentAbort *>(&e);
        if (!engineFailure) {
            ReportDbError(e);
            return;
        }
        // The server cannot be used now: back to the local side without a message.
        if (RemoteRadioButton->isChecked())
            RemoteRadioButton->setText(QStringLiteral("リモート（利用できません）"));
        m_dm.sessionSettings.SessionType = 0;
        m_dm.applySessionSettings();
        LocalRadioButton->setChecked(true);
        LocalRadioButtonClick();
    }
}

void TfmConnection::FillDatabaseList()
{
    QComboBox *box = AvailableDatabasesComboBox;
    const QSignalBlocker block(box);
    box->clear();
    if (RemoteRadioButton->isChecked()) {
        box->addItems(m_dm.serverDatabases());
        const int at = box->findText(m_dm.sessionSettings.RemoteDatabase);
        box->setCurrentIndex(at >= 0 ? at : 0);
    } else {
        box->addItems(m_dm.recentFolders);
        int at = -1;
        for (int i = 0; i < m_dm.recentFolders.size() && at < 0; ++i)
            if (SameFolderEntry(m_dm.recentFolders[i], m_dm.sessionSettings.LocalDatabase))
                at = i;
        box->setCurrentIndex(at >= 0 ? at : 0);
    }
}

void TfmConnection::AvailableDatabasesComboBoxChange()
{
    WaitCursor wait;
    const QString text = AvailableDatabasesComboBox->currentText();
    bool enable;
    if (RemoteRadioButton->isChecked())
        enable = true;
    else if (text != sampleName() && folderExists(text))
        enable = true;
    else if (!text.isEmpty() && text != sampleName())
        enable = false;
    else
        enable = folderExists(GetSampleDatabaseDir());
    btn_Connect->setEnabled(enable);
}

void TfmConnection::SelectButtonClick()
{
    const QString text = AvailableDatabasesComboBox->currentText();
    QString start = folderExists(text) ? text : m_dm.sessionSettings.LocalDatabase;
    if (start == sampleName() || !folderExists(start))
        start.clear();
    const QString chosen = browseFolder ? browseFolder(QStringLiteral("データベースのフォルダを指定します。"), start) : QString();
    if (chosen.isEmpty())
        return;
    AvailableDatabasesComboBox->setEditText(QDir::toNativeSeparators(chosen));
    AvailableDatabasesComboBoxChange();
}

void TfmConnection::StoreChoice()
{
    if (RemoteRadioButton->isChecked()) {
        m_dm.sessionSettings.SessionType = 1;
        m_dm.sessionSettings.RemoteDatabase = AvailableDatabasesComboBox->currentText().left(255);
    } else {
        m_dm.sessionSettings.SessionType = 0;
        QString text = AvailableDatabasesComboBox->currentText();
        QStringList items;
        for (int i = 0; i < AvailableDatabasesComboBox->count(); ++i)
            items << AvailableDatabasesComboBox->itemText(i);
        PushRecentFolder(items, text);
        m_dm.sessionSettings.LocalDatabase = text.left(255);
        {
            const QSignalBlocker block(AvailableDatabasesComboBox);
            AvailableDatabasesComboBox->clear();
            AvailableDatabasesComboBox->addItems(items);
            AvailableDatabasesComboBox->setCurrentIndex(0);
        }
        m_dm.recentFolders = items;
    }
    m_dm.choiceStored();
}

void TfmConnection::done(int result)
{
    if (result == QDialog::Accepted)
        StoreChoice();
    QDialog::done(result);
}

bool RemoteLoginDialog(QWidget *parent, QString &user, QString &password)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RemoteLoginDialog"));
    dialog.setWindowTitle(QStringLiteral("ログイン"));
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *userEdit = new QLineEdit(user, &dialog);
    userEdit->setObjectName(QStringLiteral("UserName"));
    userEdit->setMaxLength(64);
    auto *passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("Password"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setMaxLength(64);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("ユーザー名"), userEdit);
    form->addRow(QStringLiteral("パスワード"), passwordEdit);
    auto *box = new QDialogButtonBox(&dialog);
    box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    box->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(box);
    (user.isEmpty() ? userEdit : passwordEdit)->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}
