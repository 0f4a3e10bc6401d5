/*
 * Lets the user choose an import target and a text file, previews the first records beside the
 * target's fields, and runs the import with the mapping from the preview grid. Choosing a target
 * enables the file button, choosing a file fills the preview and enables the import button, and
 * the import then reads its request back from the widgets. Row i of the left grid is target field
 * i, and the number in column 0 of the same row on the right is the source column it takes. A
 * successful import leaves its lines in m_report, which the print action and the print callback
 * share.
 */
#include "maintenance/ui/ImportWindow.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/EnvOption.h"
#include "common/Messages.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "maintenance/CsvImport.h"
#include "maintenance/ImportReport.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/GridHelpers.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "common/WorkInProgress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Records shown side by side in the source grid. The headings and the fill loop both use it, so
// record n stands in grid column n, after the number column 0.
constexpr int PreviewColumns = 5;
}

TfmImport::TfmImport(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    setWindowTitle(QStringLiteral("外部データのインポート"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto *toolBar = new QToolBar(this);
    ePrint = toolBar->addAction(QStringLiteral("印刷"));
    eHelp = toolBar->addAction(QStringLiteral("ヘルプ"));
    eExit = toolBar->addAction(QStringLiteral("閉じる"));
    // Printing belongs to the report tab, and the window opens on the data tab; PageControl1Change
    // switches it from then on.
    ePrint->setEnabled(false);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("台帳データ"));
    PageControl1->addTab(TabSheet3, QStringLiteral("レポート"));

    ComboBox2 = new QComboBox(TabSheet1);
    ComboBox2->addItems(ImportTargetNames());
    // With no target chosen, target() gives -1, and the file button stays disabled until
    // ComboBox2Select sees a real choice.
    ComboBox2->setCurrentIndex(-1);
    ComboBox2->setMaxVisibleItems(20);
    Edit1 = new QLineEdit(TabSheet1);
    Edit1->setReadOnly(true);
    Edit1->setEnabled(false);
    SelectFileName = new QPushButton(QStringLiteral("開く..."), TabSheet1);
    SelectFileName->setEnabled(false);
    CheckBox1 = new QCheckBox(QStringLiteral("先頭のレコードは見出しとする"), TabSheet1);
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("レポート出力"), TabSheet1);
    Btn_Import = new QPushButton(QStringLiteral("インポート開始"), TabSheet1);
    Btn_Import->setEnabled(false);

    MOStringGrid1 = new StringGrid;
    MOStringGrid1->setObjectName(QStringLiteral("MOStringGrid1"));
    MOStringGrid1->setColumns({GridColumn(QStringLiteral("No."), 40), GridColumn(QStringLiteral("項目名"), 140)});
    MOStringGrid1->setReadOnly(true);
    MOStringGrid1->setRowCount(2);
    MOStringGrid2 = new StringGrid;
    MOStringGrid2->setObjectName(QStringLiteral("MOStringGrid2"));
    MOStringGrid2->setRowNumbers(false);
    // Column 0 holds the source column numbers that mapping() reads back; the record columns
    // beside it are only a preview.
    std::vector<GridColumn> sourceColumns{GridColumn(QStringLiteral("桁"), 40).text(3, KeyFilters::Digits),
                                          GridColumn(QStringLiteral("レコード１（見出し）"), 130)};
    for (int i = 2; i <= PreviewColumns; ++i)
        sourceColumns.push_back(GridColumn(QStringLiteral("レコード%1").arg(ToFullWidth(QString::number(i))), 110));
    MOStringGrid2->setColumns(sourceColumns);
    MOStringGrid2->setRowCount(2);
    // A moved row takes its number along to another target field, so dragging rows changes the
    // mapping without typing.
    MOStringGrid2->setRowsMovable(true);
    N1 = new QAction(QStringLiteral("空行挿入"), MOStringGrid2);
    MOStringGrid2->addAction(N1);
    // With this policy Qt builds the context menu from the grid's own actions, so N1 needs no menu
    // code.
    MOStringGrid2->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The two grids scroll together.
    connect(MOStringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, MOStringGrid2->verticalScrollBar(),
            &QScrollBar::setValue);
    // The link in both directions cannot run in circles, because a scroll bar emits valueChanged
    // only when its value really changes.
    connect(MOStringGrid2->verticalScrollBar(), &QScrollBar::valueChanged, MOStringGrid1->verticalScrollBar(),
            &QScrollBar::setValue);

    // One parent for both grids, so that ComboBox2Select can show or hide them together.
    GridArea = new QWidget(TabSheet1);
    auto *left = new QGroupBox(QStringLiteral("変換先項目"));
    (new QVBoxLayout(left))->addWidget(MOStringGrid1);
    auto *right = new QGroupBox(QStringLiteral("変換元項目"));
    (new QVBoxLayout(right))->addWidget(MOStringGrid2);
    auto *grids = new QHBoxLayout(GridArea);
    grids->setContentsMargins(0, 0, 0, 0);
    grids->addWidget(left, 2);
    grids->addWidget(right, 5);

    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel(QStringLiteral("インポート項目")));
    targetRow->addWidget(ComboBox2);
    targetRow->addWidget(new QLabel(QStringLiteral("ＣＳＶデータ")));
    targetRow->addWidget(Edit1, 1);
    targetRow->addWidget(SelectFileName);
    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(CheckBox1);
    optionsRow->addWidget(CheckBox2);
    optionsRow->addStretch();
    optionsRow->addWidget(Btn_Import);
    auto *page1 = new QVBoxLayout(TabSheet1);
    page1->addLayout(targetRow);
    page1->addLayout(optionsRow);
    page1->addWidget(GridArea, 1);

    Memo1 = new QPlainTextEdit(TabSheet3);
    Memo1->setReadOnly(true);
    (new QVBoxLayout(TabSheet3))->addWidget(Memo1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(toolBar);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StatusBar1);
    resize(800, 500);

    // activated comes only from a choice by the user. Code that sets the index itself has to call
    // ComboBox2Select afterwards.
    connect(ComboBox2, &QComboBox::activated, this, &TfmImport::ComboBox2Select);
    connect(SelectFileName, &QPushButton::clicked, this, &TfmImport::SelectFileNameClick);
    connect(Btn_Import, &QPushButton::clicked, this, &TfmImport::Btn_ImportClick);
    connect(N1, &QAction::triggered, this, &TfmImport::N1Click);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfmImport::PageControl1Change);
    connect(ePrint, &QAction::triggered, this, &TfmImport::ePrintExecute);
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(34);
    });
    connect(eExit, &QAction::triggered, this, &QDialog::reject);

    // The callback reads m_report when the print job runs, so it draws the latest successful
    // import and not the state at attach time.
    if (services.printDlg)
        services.printDlg->Reports().attach(this, QStringLiteral("TfmImport"), QStringLiteral("PrintReport"),
                                            [this](const ReportJob &job) { return PrintReport(job.canvas, job.settings); });
}

TfmImport::~TfmImport() = default;

// The combo index doubles as the ImportTarget value, so the order of ImportTargetNames() has to
// match that enum. -1 means nothing is chosen and must be ruled out before a cast.
int TfmImport::target() const
{
    return ComboBox2->currentIndex();
}

// Lists the chosen target's fields in the left grid. The file name and the source grid stay as
// they are, so the numbers there now apply, row by row, to the new target's fields.
void TfmImport::ComboBox2Select()
{
    const int t = target();
    SelectFileName->setEnabled(t >= 0);
    Edit1->setEnabled(t >= 0);
    if (t < 0) {
        MOStringGrid1->setRowCount(2);
        ClearGridRows(*MOStringGrid1);
        return;
    }
    // The postal-code dictionary offers no mapping and no header choice. The widgets are only
    // hidden: Btn_ImportClick still reads their values into the request.
    const bool zip = ImportTarget(t) == ImportTarget::ZipDic;
    GridArea->setVisible(!zip);
    CheckBox1->setVisible(!zip);
    const QStringList labels = ImportFieldLabels(ImportTarget(t));
    // Row 0 is the heading, so 12 labels need 13 rows. Without labels one blank row remains.
    MOStringGrid1->setRowCount(qMax(2, int(labels.size()) + 1));
    ClearGridRows(*MOStringGrid1);
    for (int i = 0; i < labels.size(); ++i)
        MOStringGrid1->setCellText(i + 1, 1, labels[i]);
}

void TfmImport::SelectFileNameClick()
{
    QString name;
    if (openFileDialog)
        name = openFileDialog();
    else
        name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("インポートファイル(*.csv)(*.txt) (*.csv *.txt);;すべてのファイル（*.*） (*)"));
    // A cancelled dialog gives an empty name; the earlier file and its preview then stay.
    if (name.isEmpty())
        return;
    Edit1->setText(name);
    PreviewFile(name);
    Btn_Import->setEnabled(!Edit1->text().isEmpty());
}

// Shows the file's first records, one per grid column, and numbers the rows 1, 2, 3 and so on. The
// mapping therefore starts as field i from source column i.
void TfmImport::PreviewFile(const QString &fileName)
{
    // Emptied before reading, so that after an error no preview of the former file is left.
    MOStringGrid2->setRowCount(2);
    ClearGridRows(*MOStringGrid2);
    ImportPreview preview;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The leading :: picks the free function that reads the file, not this method of the same
        // name.
        preview = ::PreviewFile(fileName);
        QApplication::restoreOverrideCursor();
    }
    if (!preview.error.isEmpty()) {
        ShowWarning(preview.error);
        return;
    }
    const int first = preview.lines.isEmpty() ? 0 : int(preview.lines.first().size());
    // The first record sets the height: 8 items give 9 rows with the heading. With fewer than two
    // items the grid takes the target grid's height instead, so that every field still has a row
    // for a number.
    MOStringGrid2->setRowCount(first < 2 ? MOStringGrid1->rowCount() : first + 1);
    ClearGridRows(*MOStringGrid2);
    for (int k = 0; k < first; ++k)
        MOStringGrid2->setCellText(k + 1, 0, QString::number(k + 1));
    for (int line = 0; line < preview.lines.size() && line < PreviewColumns; ++line) {
        const QStringList &items = preview.lines[line];
        // Items beyond the width of the first record are not shown: with 9 rows the loop ends
        // after k = 7, even if a later record has 10 items.
        for (int k = 0; k < items.size() && k + 1 < MOStringGrid2->rowCount(); ++k)
            MOStringGrid2->setCellText(k + 1, line + 1, items[k]);
    }
}

// Gives one source column number per target field, in field order and from the rows as they now
// stand. Fields below the end of the source grid get 0: five fields against rows numbered 1, 3, 2
// give 1, 3, 2, 0, 0.
QList<int> TfmImport::mapping() const
{
    QList<int> map;
    // Without a chosen target the first one is used, so that -1 is not cast to the enum.
    const int fields = int(ImportFieldLabels(ImportTarget(qMax(0, target()))).size());
    for (int i = 1; i <= fields; ++i)
        map << (i < MOStringGrid2->rowCount() ? StrToIntSafe(MOStringGrid2->cellText(i, 0)) : 0);
    return map;
}

// Needs a chosen target, since the index is cast unchecked. When it gives false, fieldName holds
// the label for the caller's warning.
bool TfmImport::CheckRequiredColumns(QString &fieldName) const
{
    return ::CheckRequiredColumns(ImportTarget(target()), mapping(), &fieldName);
}

// Inserts a blank row at the current one, which shifts the numbers below it by one field. With 1,
// 2, 3 and the cursor on row 2 the column becomes 1, blank, 2, 3, so field 2 loses its source
// column.
void TfmImport::N1Click()
{
    if (!MOStringGrid2->hasFocus())
        return;
    // Row 0 is the heading, so the new row goes in at row 1 at the earliest.
    const int row = qMax(1, MOStringGrid2->currentRow());
    MOStringGrid2->insertRow(row);
    for (int c = 0; c < MOStringGrid2->columnCount(); ++c)
        MOStringGrid2->setCellText(row, c, QString());
}

void TfmImport::PageControl1Change()
{
    const bool report = PageControl1->currentWidget() == TabSheet3;
    ePrint->setEnabled(report);
    // Back on the data tab the import button returns only if a file has been chosen.
    Btn_Import->setEnabled(!report && !Edit1->text().isEmpty());
}

// Checks everything first, then collects the request, runs it under the progress dialog and shows
// the outcome. The target test has to come before CheckRequiredColumns, which relies on a valid
// index.
void TfmImport::Btn_ImportClick()
{
    if (m_services.dm.hasNoWriteRight()) {
        // If the rights test itself failed, the user is not told that the right is missing; the
        // import stops either way.
        if (!m_services.dm.rightsTestFailed())
            ShowWarning(QStringLiteral("この操作を実行する権限がありません。"));
        return;
    }
    if (PageControl1->currentWidget() != TabSheet1)
        return;
    if (target() < 0) {
        ShowWarning(QStringLiteral("インポート項目の選択が必要です。"));
        return;
    }
    if (Edit1->text().isEmpty()) {
        ShowWarning(QStringLiteral("ＣＳＶデータを指定して下さい。"));
        return;
    }
    QString label;
    if (!CheckRequiredColumns(label)) {
        ShowWarning(QStringLiteral("必須項目： < ") + label + QStringLiteral(" > が必要です。"));
        return;
    }
    const EnvOptions options = ReadEnvOptions(m_services.settings);
    ImportRequest request;
    request.target = ImportTarget(target());
    request.fileName = Edit1->text();
    request.mapping = mapping();
    request.firstLineIsHeader = CheckBox1->isChecked();
    request.report = CheckBox2->isChecked();
    request.foodTaxIncluded = options.TaxFlg;
    request.goodsTaxIncluded = options.Tax;
    const QString name = ImportTargetName(request.target);
    QElapsedTimer timer;
    timer.start();
    ImportResult result;
    bool failed = false;
    {
        // The inner block ends the progress scope before the messages about the outcome appear.
        ProgressDialogScope scope(m_services.progress, name);
        TfmProgBarDlg *progress = scope.dialog();
        try {
            result = ImportRows(*m_services.dm.db(), request, [progress](int done, int total) {
                if (!progress)
                    return;
                // The first call, with done at 0, sets the range. qMax keeps the maximum at 1 or
                // more for a file without lines, as a progress bar with the range 0 to 0 would
                // show a busy state.
                if (done == 0)
                    progress->Gauge1->setMaximum(qMax(1, total));
                progress->setProgress(done);
                if (done == total)
                    progress->setStep(QStringLiteral("レポート出力中"));
                LetEventsRun();
            });
        } catch (const std::exception &e) {
            ReportDbError(e);
            failed = true;
        }
    }
    // An exception has already been reported above, so result.error is shown only for an import
    // that returned without success. Both kinds then get the general failure message.
    if (!failed && !result.ok) {
        ShowError(result.error);
        failed = true;
    }
    if (failed) {
        ShowWarning(name + QStringLiteral("のインポートに失敗しました。"));
        return;
    }
    // Set only after success, so a failed import leaves the previous report ready to print.
    m_report = result.report;
    m_reportTarget = name;
    // The memo gathers the reports of all successful imports in this window, while m_report, and
    // so the printout, holds just the last.
    Memo1->appendPlainText(result.report.join(QLatin1Char('\n')));
    StatusBar1->showMessage(QStringLiteral("%1 秒").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    // How many lines were taken is said here too, not only in the report: an import whose every
    // line was a duplicate does not read as one that took everything.
    ShowInformation(name + QStringLiteral("のインポートが完了しました。\n") + ImportCountText(result));
}

void TfmImport::ePrintExecute()
{
    m_services.dm.checkSessionAlive();
    // Empty before the first successful import, and also after one whose report has no lines.
    if (m_report.isEmpty()) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (m_services.printDlg)
        m_services.printDlg->ShowReports({ImportReportName}, 0);
}

bool TfmImport::PrintReport(TPrevX &canvas, const PrintSettings &settings) const
{
    return DrawImportReport(canvas, settings, m_reportTarget, m_report);
}
