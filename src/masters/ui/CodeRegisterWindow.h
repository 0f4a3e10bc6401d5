#pragma once

#include "masters/CodeRegister.h"

#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class RegisterStatusBar;
class StringGrid;
class TPrevX;
struct PrintSettings;
struct Services;

// One of the code registers ("得意先分類", "入出金区分", ...): a modal dialog whose grid edits the rows
// of its table in place, one row at a time. The member of the code-register table it is made for
// decides the rest: its pages, columns, guards, buttons and list report. The window class names
// of the members (TfmClsCustom, ..., TfmClsUnit) are registered to this one class.
class TfmCodeRegister : public QDialog {
    Q_OBJECT
public:
    TfmCodeRegister(Services &services, const CodeMember &member, QWidget *parent = nullptr);
    ~TfmCodeRegister() override;

    const CodeMember &member() const { return m_register.member(); }
    CodeRegister &codes() { return m_register; }

    // 行追加, 登録保存, キャンセル, 削除, 印刷, 閉じる.
    void Btn_AddClick();
    void Btn_PostClick();
    void Btn_CancelClick();
    void Btn_DelClick();
    void Btn_PrintClick();
    void Btn_CloseClick();
    // Shows the page chosen in ComboBox1 (or selects `page` first).
    void ComboBox1Select(int page = -1);
    // Draws the member's list report (the print dialog's routine of its report name).
    bool PrintList(TPrevX &canvas, const PrintSettings &settings);

    // The grid row of a row of the shown page (row 0 holds the titles).
    static int gridRow(int row) { return row + 1; }
    int keyCol() const { return 1; }
    int textCol() const { return 2; }

    QToolBar *ToolBar1;
    QAction *Btn_Add;
    QAction *Btn_Post;
    QAction *Btn_Cancel;
    QAction *Btn_Del;
    QAction *Btn_Print;
    QAction *Btn_Close;
    QLabel *PageLabel;
    QComboBox *ComboBox1; // the pages; hidden on a register of one page
    StringGrid *DBGridEx1;
    RegisterStatusBar *StatusBar1;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool probe();
    // The grid shows the rows of the shown page; the cursor on `row` (a row of the page).
    void fillGrid(int row = -1);
    void setCursor(int row, int col);
    void cellEdited(int row, int col);
    void currentCellChanged(int row, int prevRow, int prevCol);
    bool editable(int row, int col);
    // The user tried to change the current cell: a code that other rows use says so.
    void tellRefusedCell();
    void updateState();
    void showPosition();
    int currentRow() const;
    CodeRegister::Column columnOf(int col) const;

    Services &m_services;
    CodeRegister m_register;
    bool m_syncing = false;
};
