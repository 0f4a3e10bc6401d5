/*
 * Copies ticked register tables from the connected database into another one. The connection
 * decides the kind of target: a server connection offers the server's databases in a fixed list, a
 * local one takes a folder that can be typed, picked from recent ones or browsed for. Each change
 * of target goes through AvailableDatabasesComboBoxChange, which enables ExeButton only for a
 * usable target other than the current database. ExeButtonClick passes the target to CopyTables,
 * whose three-way result decides whether the dialog stays open or ends with a message.
 */
#include "maintenance/ui/DataCopyDialog.h"

#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "maintenance/RegisterCopy.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "common/WorkInProgress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int HelpContext = 32;
// These two captions are also the state of Button2: Button2Click compares the text to know what to
// do next, so a caption must be set from these constants.
const QString SelectAll = QStringLiteral("全選択");
const QString SelectNone = QStringLiteral("全解除");

QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog an auto-default button can be triggered by Enter in an edit; here that could
    // start a copy while a folder is being typed.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfmDataCopy::TfmDataCopy(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("fmDataCopy"));
    setWindowTitle(QStringLiteral("台帳データの一括複写"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    Label1 = new QLabel(QStringLiteral("出力先ＤＢ"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    AvailableDatabasesComboBox = new QComboBox(this);
    AvailableDatabasesComboBox->setObjectName(QStringLiteral("AvailableDatabasesComboBox"));
    AvailableDatabasesComboBox->setMinimumWidth(320);
    Label1->setBuddy(AvailableDatabasesComboBox);
    SpeedButton1 = button(this, "SpeedButton1", QStringLiteral("参照"));
    Label2 = new QLabel(QStringLiteral("現在の接続先"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setFocusPolicy(Qt::NoFocus);

    CopyTableGrid = new StringGrid(this);
    CopyTableGrid->setObjectName(QStringLiteral("CopyTableGrid"));
    CopyTableGrid->setFixedCols(0);
    CopyTableGrid->setColumns({GridColumn(QString(), 28).check().centred(), GridColumn(QStringLiteral("テーブル名"), 200),
                               GridColumn(QStringLiteral("Table"), 150)});
    CopyTableGrid->setMinimumHeight(300);

    Button2 = button(this, "Button2", SelectAll);
    ExeButton = button(this, "ExeButton", QStringLiteral("実行"));
    Button4 = button(this, "Button4", QStringLiteral("閉じる"));
    Btn_Help = button(this, "Btn_Help", QStringLiteral("ヘルプ"));

    auto *target = new QGridLayout;
    target->addWidget(Label1, 0, 0);
    target->addWidget(AvailableDatabasesComboBox, 1, 0);
    target->addWidget(SpeedButton1, 1, 1);
    target->addWidget(Label2, 2, 0);
    target->addWidget(Edit2, 3, 0, 1, 2);
    target->setColumnStretch(0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(ExeButton);
    buttons->addWidget(Button4);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(target);
    layout->addWidget(CopyTableGrid, 1);
    layout->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(440, 520)));

    connect(Button2, &QPushButton::clicked, this, &TfmDataCopy::Button2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmDataCopy::SpeedButton1Click);
    connect(AvailableDatabasesComboBox, &QComboBox::currentTextChanged, this, &TfmDataCopy::AvailableDatabasesComboBoxChange);
    connect(ExeButton, &QPushButton::clicked, this, &TfmDataCopy::ExeButtonClick);
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_Help, &QPushButton::clicked, this, &TfmDataCopy::Btn_HelpClick);
    // Needs all widgets in place, as it fills them and sets the first state of ExeButton.
    FormShow();
}

bool TfmDataCopy::sessionReady() const
{
    // Callers dereference db() after this test, so it covers the pointer as well as the session
    // flag.
    return m_services.dm.sessionActive() && m_services.dm.db();
}

bool TfmDataCopy::remote() const
{
    // False without a database too, so false alone does not prove a local connection; sessionReady
    // has to be asked as well.
    Db *db = m_services.dm.db();
    return db && db->isPostgres();
}

void TfmDataCopy::setExecutable(bool on)
{
    // Whatever the caller wants, the button stays off without a ready session.
    ExeButton->setEnabled(on && sessionReady());
}

void TfmDataCopy::FormShow()
{
    // Clearing and filling the list changes the current text several times. The signals are held
    // back until the end of this method, and the handler is called once, directly, in its last
    // line.
    const QSignalBlocker quiet(AvailableDatabasesComboBox);
    if (sessionReady()) {
        FillTargetList();
        if (remote()) {
            Label1->setText(QStringLiteral("出力先ＤＢ（リモート）"));
            Label2->setText(QStringLiteral("現在の接続先（リモート）"));
            Edit2->setText(QStringLiteral("\\\\Remote\\") + m_services.dm.db()->pgParams().database);
            // The target is a database on the server, so there is no folder to browse for.
            SpeedButton1->setEnabled(false);
        } else {
            Label1->setText(QStringLiteral("出力先ＤＢ（ローカル）"));
            Label2->setText(QStringLiteral("現在の接続先（ローカル）"));
            Edit2->setText(QDir::toNativeSeparators(m_services.dm.db()->folder()));
            SpeedButton1->setEnabled(true);
        }
    } else {
        Edit2->setText(QStringLiteral("未接続"));
        SpeedButton1->setEnabled(false);
    }
    ExeButton->setEnabled(false);

    const QList<CopyableTable> list = CopyableTableList();
    // One row more than there are tables, for the heading in row 0.
    CopyTableGrid->setRowCount(int(list.size()) + 1);
    for (int r = 0; r < list.size(); ++r) {
        CopyTableGrid->setCellText(r + 1, 1, list[r].description);
        // CheckedTables reads the table name back from this column, so it must hold the real name
        // and not a display text.
        CopyTableGrid->setCellText(r + 1, 2, list[r].table);
    }
    // With the caption reset to "select all", the call below ticks every row and turns the caption
    // to "clear all". Each FormShow thus starts with all tables chosen.
    Button2->setText(SelectAll);
    Button2Click();
    AvailableDatabasesComboBoxChange();
}

void TfmDataCopy::FillTargetList()
{
    QComboBox *box = AvailableDatabasesComboBox;
    box->clear();
    if (remote()) {
        // Only names the server reported can be chosen; a local folder, below, may also be typed.
        box->setEditable(false);
        box->addItems(m_services.dm.serverDatabases());
    } else {
        box->setEditable(true);
        box->addItems(m_services.dm.recentFolders);
    }
    if (box->currentIndex() < 0 && box->count() > 0)
        box->setCurrentIndex(0);
}

void TfmDataCopy::Button2Click()
{
    // Read before the caption is switched: the caption names what this click does, the new one
    // what the next click will do.
    const bool check = Button2->text() == SelectAll;
    Button2->setText(check ? SelectNone : SelectAll);
    for (int r = 1; r < CopyTableGrid->rowCount(); ++r)
        CopyTableGrid->setChecked(r, 0, check);
}

void TfmDataCopy::AvailableDatabasesComboBoxChange()
{
    if (!sessionReady()) {
        ExeButton->setEnabled(false);
        return;
    }
    const QString text = AvailableDatabasesComboBox->currentText();
    Db &db = *m_services.dm.db();
    if (remote()) {
        if (!text.isEmpty())
            setExecutable(true);
        // Must follow the test above, since the later call wins: another database's name leaves
        // the button on, the current one's turns it off again.
        if (IsCurrentDatabase(db, text))
            setExecutable(false);
        return;
    }
    Edit1Change();
}

void TfmDataCopy::Edit1Change()
{
    if (!sessionReady() || remote()) {
        ExeButton->setEnabled(false);
        return;
    }
    const QString text = AvailableDatabasesComboBox->currentText();
    // A typed path is judged on every change of the text, so the button stays off until the path
    // names an existing folder that is not the current database.
    setExecutable(!text.trimmed().isEmpty() && QFileInfo(text).isDir() && !IsCurrentDatabase(*m_services.dm.db(), text));
}

void TfmDataCopy::SpeedButton1Click()
{
    const QString folder =
        BrowseForFolder(this, QStringLiteral("メンサルト　台帳データの一括複写"), AvailableDatabasesComboBox->currentText());
    if (folder.isEmpty())
        return;
    // Setting the text would otherwise run the change handler as well; the check is made once, by
    // the direct call below.
    const QSignalBlocker quiet(AvailableDatabasesComboBox);
    AvailableDatabasesComboBox->setCurrentText(folder);
    Edit1Change();
}

QStringList TfmDataCopy::CheckedTables() const
{
    QStringList tables;
    for (int r = 1; r < CopyTableGrid->rowCount(); ++r)
        if (CopyTableGrid->isChecked(r, 0))
            tables << CopyTableGrid->cellText(r, 2);
    return tables;
}

void TfmDataCopy::ExeButtonClick()
{
    Tdm &dm = m_services.dm;
    if (dm.hasNoWriteRight()) {
        if (!dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    const QString target = AvailableDatabasesComboBox->currentText();
    if (target.isEmpty()) {
        ShowWarning(QStringLiteral("複写先のデータベースを指定して下さい。"));
        return;
    }
    // NotStarted covers a refused or unopened target and a "no" to the slip warning. The dialog
    // then stays open for another choice, while the other two results end it.
    const CopyResult result = CopyTables(target);
    if (result == CopyResult::NotStarted)
        return;
    if (result == CopyResult::Copied)
        ShowInformation(QStringLiteral("台帳データの複写が完了しました。"));
    else
        ShowWarning(QStringLiteral("台帳データの複写に失敗しました。"));
    accept();
}

TfmDataCopy::CopyResult TfmDataCopy::CopyTables(const QString &target)
{
    Tdm &dm = m_services.dm;
    Db *db = dm.db();
    if (!db)
        return CopyResult::NotStarted;
    std::unique_ptr<RegisterCopyTarget> copy;
    const QStringList tables = CheckedTables();
    try {
        // Runs before the test for ticked tables, so an unsuitable target is reported even when
        // nothing would be written.
        RegisterCopyTarget::check(*db, target, dm.serverDatabases());
        // Nothing ticked: nothing to write, not even a new database.
        if (tables.isEmpty())
            return CopyResult::Copied;
        copy = RegisterCopyTarget::open(*db, target, dm.serverDatabases());
        // The copied registers replace those the target's slips refer to, so the user must agree
        // when there are any. "No" is the default answer, and returning here releases the opened
        // target before anything is copied.
        const qint64 slips = copy->slipCount();
        if (slips > 0
            && ShowMessage(MsgKind::Warning, MsgButtons::YesNoDefaultNo,
                           QStringLiteral("出力先ＤＢ「%1」には伝票が%2件あります。\n"
                                          "台帳を置き換えると、これらの伝票が別の得意先・仕入先・材料・商品を指すことになります。\n"
                                          "複写してよろしいですか？")
                               .arg(copy->name())
                               .arg(slips))
                   != MsgAnswer::Yes)
            return CopyResult::NotStarted;
    } catch (const std::exception &e) {
        dm.reportError(e);
        return CopyResult::NotStarted;
    }

    hide();
    // A copy error is only kept here and reported further down, once the target has been released
    // and the progress scope has ended.
    std::exception_ptr failure;
    {
        const int count = int(CopyableTableList().size());
        ProgressDialogScope scope(m_services.progress, QString(), QString(), count);
        TfmProgBarDlg *progress = scope.dialog();
        try {
            copy->copy(*db, tables, [progress](int index, int total, const QString &description) {
                if (progress) {
                    progress->setStep(description);
                    progress->setCounter(QStringLiteral("%1/%2").arg(index).arg(total));
                    // The bar counts finished tables: index 3 means that the third is starting, so
                    // it stands at 2. The full count is set only after copy() has returned.
                    progress->setProgress(index - 1);
                }
                // The copy runs on the thread that called it, so events get their turn between
                // tables, even without a progress dialog.
                LetEventsRun();
            });
            if (progress)
                progress->setProgress(count);
        } catch (...) {
            failure = std::current_exception();
        }
        // Releases the target after success and failure alike, before the outcome is told to the
        // user.
        copy.reset();
    }
    if (!failure)
        return CopyResult::Copied;
    try {
        // Thrown again only to sort it by type: standard exceptions go to the data module's
        // report, anything else to ReportCurrentException, which needs to be called inside a
        // handler.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        dm.reportError(e);
    } catch (...) {
        ReportCurrentException();
    }
    return CopyResult::Failed;
}

void TfmDataCopy::Btn_HelpClick()
{
    if (m_services.openHelp)
        m_services.openHelp(HelpContext);
}
