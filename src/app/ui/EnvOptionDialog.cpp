/*
 * Builds a tabbed options dialog and moves values between its controls and two stores, the
 * settings file and the session's connection values. The constructor and the page functions only
 * create controls; FormShow fills them at each showing from ReadEnvOptions and
 * RemoteOptionTextsFrom. OK runs accept, which calls Button5Click to collect the controls, check
 * the connection texts if remote sessions are allowed, and write both stores; the dialog closes
 * only when that returns true. Cancel writes to neither store. A new option therefore needs a
 * control, a line in FormShow and a line in Button5Click.
 */
#include "app/ui/EnvOptionDialog.h"

#include <algorithm>

#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/SessionSettings.h"
#include "widgets/TextRules.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/RadioGroup.h"
#include "widgets/ui/SpinEdit.h"
#include "widgets/ui/TextBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {
// Used for the port, the timeout and the ping interval. The dialog never turns these into numbers:
// the text, which may also be empty, goes as it is to the RemoteOptionTexts functions.
QLineEdit *numberEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    SetTextRule(e, KeyFilters::Digits, 5);
    // With the input method off, keystrokes arrive as plain characters and not through a
    // composition.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(70);
    return e;
}

// The length limit holds for setText as well as for typing, so a longer value is cut when it is
// loaded.
QLineEdit *textEdit(QWidget *parent, int maxLength = 255)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    return e;
}

// The layout is returned without a parent; the caller has to add it to another layout, which then
// owns it. The stretch at the end keeps the widgets together on the left.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *l = new QHBoxLayout;
    for (QWidget *w : widgets)
        l->addWidget(w);
    l->addStretch();
    return l;
}
} // namespace

TfmEnvOption::TfmEnvOption(IniFile &ini, TSessionSettings &session, QWidget *parent)
    : QDialog(parent), m_ini(ini), m_session(session)
{
    setWindowTitle(QStringLiteral("環境オプション"));
    setObjectName(QStringLiteral("fmEnvOption"));
    PageControl1 = new QTabWidget(this);
    // The order of the addTab calls fixes the page numbers that callers and setTabVisible(5, ...)
    // use. A page inserted before the last one would shift the DB page away from 5.
    PageControl1->addTab(backupPage(), QStringLiteral("バックアップ"));
    PageControl1->addTab(registerPage(), QStringLiteral("台帳"));
    PageControl1->addTab(costPage(), QStringLiteral("原価台帳"));
    PageControl1->addTab(slipPage(), QStringLiteral("伝票"));
    PageControl1->addTab(analysisPage(), QStringLiteral("資料・分析"));
    TabSheet4 = databasePage();
    PageControl1->addTab(TabSheet4, QStringLiteral("DB設定"));
    // The DB page starts hidden, matching m_remoteAllowed, until setRemoteSessionAllowed(true) is
    // called.
    PageControl1->setTabVisible(5, false);

    Button5 = new QPushButton(QStringLiteral("OK"), this);
    Button5->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    // The click goes to the overridden accept, not to Button5Click directly, so the button and the
    // Enter key that triggers it as the default button share one path with the check in it.
    connect(Button5, &QPushButton::clicked, this, &TfmEnvOption::accept);
    connect(CancelButton, &QPushButton::clicked, this, &TfmEnvOption::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button5);
    buttons->addWidget(CancelButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1);
    main->addLayout(buttons);
    // The size cannot be changed by the user, so controls added to a page have to fit into it.
    setFixedSize(560, 500);
}

// Like the other page functions, this returns a page without a parent; addTab in the constructor
// hands it to the tab widget, which deletes it with the dialog.
QWidget *TfmEnvOption::backupPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    // What is loaded and stored is the position of the choice, here and in the other radio groups.
    // Reordering the texts, or inserting one in the middle, would change what an already saved
    // setting means.
    BackupType = new RadioGroup(QStringLiteral("終了時のバックアップ"),
                                {QStringLiteral("バックアップを作成しない"), QStringLiteral("バックアップ画面を表示する"),
                                 QStringLiteral("バックアップ作成後終了する")},
                                1, page);
    l->addWidget(BackupType);
    // The upper limit of 99 is only the usual one: FormShow raises it when the settings hold a
    // larger count.
    MaxBackupCount = new SpinEdit(1, 99, 16, page);
    l->addLayout(row({new QLabel(QStringLiteral("作成バックアップファイルの最大数"), page), MaxBackupCount}));
    auto *dirBox = new QGroupBox(QStringLiteral("バックアップディレクトリ"), page);
    auto *dirRow = new QHBoxLayout(dirBox);
    // The folder can be typed as well as picked with the button, and the text is stored without a
    // check that the folder exists.
    BackupDirectory = textEdit(dirBox, 260);
    SpeedButton1 = new QPushButton(QStringLiteral("参照"), dirBox);
    dirRow->addWidget(BackupDirectory, 1);
    dirRow->addWidget(SpeedButton1);
    l->addWidget(dirBox);
    l->addStretch();
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmEnvOption::SpeedButton1Click);
    return page;
}

QWidget *TfmEnvOption::registerPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("材料台帳"), page);
    auto *bl = new QVBoxLayout(box);
    TaxFlg = new QCheckBox(QStringLiteral("税込価格にチェック"), box);
    CheckBox2 = new QCheckBox(QStringLiteral("材料コードの重複警告をする"), box);
    SuppCheck = new QCheckBox(QStringLiteral("仕入先ごとに重複チェックする"), box);
    bl->addWidget(TaxFlg);
    bl->addWidget(CheckBox2);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(SuppCheck);
    bl->addLayout(indent);
    l->addWidget(box);
    CodeNo = new RadioGroup(QStringLiteral("材料番号・調書番号"),
                            {QStringLiteral("内部ＩＤ"), QStringLiteral("材料コード・調書コード（8桁）"), QStringLiteral("JAN CODE（13桁）")},
                            1, page);
    SelectSort = new RadioGroup(QStringLiteral("材料選択表示順"), {QStringLiteral("アイウエオ順"), QStringLiteral("番号順")}, 1, page);
    l->addWidget(CodeNo);
    l->addWidget(SelectSort);
    l->addStretch();
    // toggled also fires when code changes the box, not only on a click, so the dependent box
    // follows a setChecked that really changes the state.
    connect(CheckBox2, &QCheckBox::toggled, this, &TfmEnvOption::CheckBox2Click);
    return page;
}

QWidget *TfmEnvOption::costPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    CostTax = new QCheckBox(QStringLiteral("新規作成は常に税込価格にチェックを付ける"), page);
    PhotoGraph = new QCheckBox(QStringLiteral("実際の画素数のままの画像データを保存する"), page);
    ContPrint = new QCheckBox(QStringLiteral("階層下の同時印刷をする"), page);
    Mori2 = new QCheckBox(QStringLiteral("盛付け例-2を印刷する"), page);
    ElementPrint = new QCheckBox(QStringLiteral("成分表を印刷する"), page);
    PriceRatePrint = new QCheckBox(QStringLiteral("掛率表を印刷する"), page);
    for (QCheckBox *c : {CostTax, PhotoGraph, ContPrint, Mori2, ElementPrint, PriceRatePrint})
        l->addWidget(c);
    Bikou = new RadioGroup(QStringLiteral("備考欄　（記入備考以外はリンク表示）"),
                           {QStringLiteral("記入備考"), QStringLiteral("単価基準・内容量・単価"), QStringLiteral("仕入先名"),
                            QStringLiteral("単価備考欄")},
                           2, page);
    l->addWidget(Bikou);
    auto *form = new QFormLayout;
    // The rate is a plain text field without a digit filter, and it is stored exactly as typed.
    PieceRate = textEdit(page);
    ItemName1 = textEdit(page);
    ItemName2 = textEdit(page);
    ItemName3 = textEdit(page);
    ItemName4 = textEdit(page);
    form->addRow(QStringLiteral("販売掛率"), PieceRate);
    form->addRow(QStringLiteral("別名"), ItemName1);
    form->addRow(QStringLiteral("写真１の表題"), ItemName2);
    form->addRow(QStringLiteral("写真２の表題"), ItemName3);
    form->addRow(QStringLiteral("レシピの表題"), ItemName4);
    l->addLayout(form);
    l->addStretch();
    return page;
}

QWidget *TfmEnvOption::slipPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *sales = new QGroupBox(QStringLiteral("売上伝票"), page);
    auto *sl = new QVBoxLayout(sales);
    Details = new QCheckBox(QStringLiteral("客層入力項目を表示する"), sales);
    Okonomi = new QCheckBox(QStringLiteral("摘要/お好みを表示する"), sales);
    sl->addWidget(Details);
    sl->addWidget(Okonomi);
    NewOp = new RadioGroup(QStringLiteral("仕入伝票　初期状態"), {QStringLiteral("保留"), QStringLiteral("発注"), QStringLiteral("入荷")},
                           3, page);
    OBetween = new RadioGroup(QStringLiteral("伝票表示対象期間"),
                              {QStringLiteral("全期間"), QStringLiteral("前年度以降"), QStringLiteral("今年度以降"),
                               QStringLiteral("今年以降"), QStringLiteral("先月以降"), QStringLiteral("今月以降")},
                              2, page);
    CaseUnit = new RadioGroup(QStringLiteral("在庫単位"), {QStringLiteral("ケース"), QStringLiteral("ケース・バラ")}, 2, page);
    CellMovement = new RadioGroup(QStringLiteral("伝票明細の[Enter]キーによるカーソル移動"),
                                  {QStringLiteral("カーソル移動しない"), QStringLiteral("必要最小項目の移動"),
                                   QStringLiteral("入力可能項目の移動")},
                                  1, page);
    grid->addWidget(sales, 0, 0);
    grid->addWidget(NewOp, 0, 1);
    grid->addWidget(OBetween, 1, 0);
    grid->addWidget(CaseUnit, 1, 1);
    // The last group spans both columns, and the empty row 3 below takes the spare height so that
    // the groups stay at the top.
    grid->addWidget(CellMovement, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TfmEnvOption::analysisPage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("表示期間"), page);
    // The number of months is negative from end to end: it is loaded and stored without a change
    // of sign, so two years are -24 and not 24.
    Between = new SpinEdit(-60, -1, -24, box);
    auto *bl = new QHBoxLayout(box);
    bl->addWidget(new QLabel(QStringLiteral("今月を含む過去"), box));
    bl->addWidget(Between);
    bl->addWidget(new QLabel(QStringLiteral("ヶ月分表示する"), box));
    bl->addStretch();
    l->addWidget(box);
    Chart = new QCheckBox(QStringLiteral("チャート表示する"), page);
    l->addWidget(Chart);
    l->addStretch();
    return page;
}

QWidget *TfmEnvOption::databasePage()
{
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    auto *global = new QGroupBox(QStringLiteral("グローバル"), page);
    auto *gl = new QHBoxLayout(global);
    gl->addWidget(new QLabel(QStringLiteral("ロック方式"), global));
    Pessimistic = new QRadioButton(QStringLiteral("悲観的ロック"), global);
    Optimistic = new QRadioButton(QStringLiteral("楽観的ロック"), global);
    gl->addWidget(Pessimistic);
    gl->addWidget(Optimistic);
    gl->addStretch();
    // Disabling the box disables the label and both radio buttons in it, so the lock method is
    // displayed but cannot be chosen.
    global->setEnabled(false);
    l->addWidget(global);

    auto *remote = new QGroupBox(QStringLiteral("リモート"), page);
    auto *rl = new QVBoxLayout(remote);
    auto *target = new QGroupBox(QStringLiteral("接続先"), remote);
    auto *tf = new QFormLayout(target);
    RemoteAddress = textEdit(target);
    RemoteAddress->setAttribute(Qt::WA_InputMethodEnabled, false);
    RemotePort = numberEdit(target);
    RemoteHost = textEdit(target);
    RemoteHost->setAttribute(Qt::WA_InputMethodEnabled, false);
    RemoteService = textEdit(target);
    tf->addRow(QStringLiteral("ＩＰアドレス"), RemoteAddress);
    tf->addRow(QStringLiteral("ポート番号"), RemotePort);
    tf->addRow(QStringLiteral("ホスト名"), RemoteHost);
    tf->addRow(QStringLiteral("サービス"), RemoteService);
    rl->addWidget(target);

    auto *comm = new QGroupBox(QStringLiteral("通信"), remote);
    auto *cl = new QVBoxLayout(comm);
    RemoteTimeout = numberEdit(comm);
    RemotePing = new QCheckBox(QStringLiteral("接続信号"), comm);
    RemotePingInterval = numberEdit(comm);
    RemoteEncryption = new QCheckBox(QStringLiteral("暗号化"), comm);
    cl->addLayout(row({new QLabel(QStringLiteral("タイムアウト"), comm), RemoteTimeout, new QLabel(QStringLiteral("秒"), comm)}));
    cl->addLayout(row({RemotePing, RemotePingInterval, new QLabel(QStringLiteral("秒"), comm)}));
    cl->addWidget(RemoteEncryption);
    rl->addWidget(comm);
    l->addWidget(remote);
    l->addStretch();
    return page;
}

// The flag does two jobs: it shows the DB page, and it makes Button5Click check the connection
// texts. The tab changes at once, even while the dialog is open.
void TfmEnvOption::setRemoteSessionAllowed(bool allowed)
{
    m_remoteAllowed = allowed;
    PageControl1->setTabVisible(5, allowed);
}

// The controls are filled before the base class handles the event, so values from an earlier,
// cancelled showing are replaced.
void TfmEnvOption::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfmEnvOption::FormShow()
{
    const EnvOptions o = ReadEnvOptions(m_ini);
    BackupType->setItemIndex(o.BackupType);
    // A count above 99 typed into the settings file is shown and kept, not cut down to 99.
    MaxBackupCount->setMaximum(std::max(99, o.MaxBackupCount));
    // The maximum has to be set first, because a value above it would be cut. With 150 in the file
    // the limit becomes 150 and the value fits; with 20 the limit goes back to 99.
    MaxBackupCount->setValue(o.MaxBackupCount);
    BackupDirectory->setText(o.BackupDirectory);
    TaxFlg->setChecked(o.TaxFlg);
    CheckBox2->setChecked(o.CodeCheck);
    SuppCheck->setChecked(o.SuppCheck);
    // Called directly because toggled fires only on a change. On a first showing with CodeCheck
    // off, the box is already unchecked, no signal comes, and SuppCheck would stay enabled.
    CheckBox2Click();
    CodeNo->setItemIndex(o.codeno);
    SelectSort->setItemIndex(o.SelectSort);
    CostTax->setChecked(o.Tax);
    PhotoGraph->setChecked(o.PhotoGraph);
    ContPrint->setChecked(o.ContPrint);
    Mori2->setChecked(o.Mori2);
    ElementPrint->setChecked(o.ElementPrint);
    PriceRatePrint->setChecked(o.PriceRatePrint);
    Bikou->setItemIndex(o.Bikou);
    PieceRate->setText(o.PieceRate);
    ItemName1->setText(o.ItemName1);
    ItemName2->setText(o.ItemName2);
    ItemName3->setText(o.ItemName3);
    ItemName4->setText(o.ItemName4);
    Details->setChecked(o.Details);
    Okonomi->setChecked(o.Okonomi);
    NewOp->setItemIndex(o.NewOp);
    OBetween->setItemIndex(o.oBetween);
    CaseUnit->setItemIndex(o.CaseUnit);
    CellMovement->setItemIndex(o.CellMovement);
    Between->setValue(o.Between);
    Chart->setChecked(o.Chart);

    PageControl1->setTabVisible(5, m_remoteAllowed);
    Pessimistic->setChecked(true);
    // The connection boxes are filled even when their page is hidden, because Button5Click reads
    // them in either case and would otherwise put blanks into the session.
    const RemoteOptionTexts t = RemoteOptionTextsFrom(m_session);
    RemoteAddress->setText(t.address);
    RemotePort->setText(t.port);
    RemoteHost->setText(t.host);
    RemoteService->setText(t.service);
    RemoteEncryption->setChecked(t.encryption);
    RemoteTimeout->setText(t.timeout);
    RemotePing->setChecked(t.ping);
    RemotePingInterval->setText(t.pingInterval);
}

// Only the enabled state follows; the tick of SuppCheck is kept and is still stored while the box
// is greyed out.
void TfmEnvOption::CheckBox2Click()
{
    SuppCheck->setEnabled(CheckBox2->isChecked());
}

void TfmEnvOption::SpeedButton1Click()
{
    const QString chosen = BrowseForFolder(this, QStringLiteral("バックアップ作成フォルダを指定します。"), BackupDirectory->text());
    // An empty answer leaves the present folder alone. A chosen one only changes the text box; it
    // is saved with OK.
    if (!chosen.isEmpty())
        BackupDirectory->setText(chosen);
}

bool TfmEnvOption::Button5Click()
{
    RemoteOptionTexts t;
    t.address = RemoteAddress->text();
    t.port = RemotePort->text();
    t.host = RemoteHost->text();
    t.service = RemoteService->text();
    t.timeout = RemoteTimeout->text();
    t.ping = RemotePing->isChecked();
    t.pingInterval = RemotePingInterval->text();
    t.encryption = RemoteEncryption->isChecked();
    if (m_remoteAllowed) {
        // The check works on t itself. Address and port are put back into their boxes before the
        // result is looked at, so the user sees the texts as the check left them, even when it
        // refuses.
        const std::optional<QString> refused = CheckRemoteOptionTexts(t);
        RemoteAddress->setText(t.address);
        RemotePort->setText(t.port);
        if (refused) {
            ShowWarning(*refused);
            // Leaving here, before either write below, keeps the settings file and the session
            // both unchanged.
            return false;
        }
    }

    // This starts from a fresh EnvOptions, not from the values read earlier, so a field left out
    // below would reach WriteEnvOptions with its default.
    EnvOptions o;
    o.BackupType = BackupType->itemIndex();
    o.MaxBackupCount = MaxBackupCount->value();
    o.BackupDirectory = BackupDirectory->text();
    o.TaxFlg = TaxFlg->isChecked();
    o.CodeCheck = CheckBox2->isChecked();
    o.SuppCheck = SuppCheck->isChecked();
    o.codeno = CodeNo->itemIndex();
    o.SelectSort = SelectSort->itemIndex();
    o.Tax = CostTax->isChecked();
    o.PhotoGraph = PhotoGraph->isChecked();
    o.ContPrint = ContPrint->isChecked();
    o.Mori2 = Mori2->isChecked();
    o.ElementPrint = ElementPrint->isChecked();
    o.PriceRatePrint = PriceRatePrint->isChecked();
    o.Bikou = Bikou->itemIndex();
    o.PieceRate = PieceRate->text();
    o.ItemName1 = ItemName1->text();
    o.ItemName2 = ItemName2->text();
    o.ItemName3 = ItemName3->text();
    o.ItemName4 = ItemName4->text();
    o.Details = Details->isChecked();
    o.Okonomi = Okonomi->isChecked();
    o.NewOp = NewOp->itemIndex();
    o.oBetween = OBetween->itemIndex();
    o.CaseUnit = CaseUnit->itemIndex();
    o.CellMovement = CellMovement->itemIndex();
    o.Between = Between->value();
    o.Chart = Chart->isChecked();
    WriteEnvOptions(m_ini, o);
    // Runs with the DB page hidden too; t then carries the texts that FormShow took from the
    // session.
    ApplyRemoteOptionTexts(t, m_session);
    return true;
}

void TfmEnvOption::accept()
{
    // The base accept is what ends the modal loop with Accepted, so a refused check leaves the
    // dialog open with its input.
    if (Button5Click())
        QDialog::accept();
}
