#pragma once

#include "data/InUse.h"
#include "masters/EditSession.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Db;
class TPrevX;
struct PrintSettings;

// The code registers: nine small dialogs that keep the short code lists the other registers and
// the slips refer to (classes, storage places, payment methods, staff, remark phrases, unit
// words). Every one is the same grid register, described by one member of the table below: its
// tables (one per page), their key and name columns, the grid's titles and edit widths, where a
// code is used and what is said when a code is left empty.

// One page of a register: one table shown in the grid.
struct CodePage {
    QString name;      // the page's item in the page list; empty on a register of one page
    QString table;
    QString keyField;  // the code, or the phrase or word itself on a register of one column
    QString textField; // the name; empty on a register of one column
    QString keyTitle;
    QString textTitle;
    int keyBytes = 4;  // what the grid's editor takes, in code page 932 bytes
    int textBytes = 20;
    // The payment methods: the codes of the page's class (0: every row of the table).
    int keyFrom = 0;
    int keyTo = 0;
    // The rows that may hold a code of this page; empty: codes are never tested for use.
    QList<Reference> uses;

    bool oneColumn() const { return textField.isEmpty(); }
};

struct CodeMember {
    QString windowClass;  // "TfmClsCustom"
    QString caption;      // "得意先分類"
    QString pageLabel;    // the label of the page list; empty without pages
    std::vector<CodePage> pages;
    // Said when a row is saved without a code; empty: a row needs none.
    QString emptyKeyMessage;
    // Codes take only "A" to "Z", "0" to "9" and "-" (lower case is refused).
    bool codeKeys = false;
    // The payment methods: fixed rows, only named; no row is added or deleted, codes are read-only.
    bool fixedRows = false;
    // Adding a row first asks whether the page may be written at all ("書込み禁止のデータは変更できません").
    bool refuseAddReadOnly = false;
    // The save button runs the write-rights test with its message before anything else.
    bool saveChecksWriteRight = false;
    // The grid's columns can be resized by the user.
    bool resizableColumns = false;
    // The tool buttons show their captions ("新規", "保存", ...) besides their pictures.
    bool buttonCaptions = false;
    // The list report 印刷 offers and the routine that draws it; empty: no print.
    QString reportName;
    QString reportRoutine;
    QString reportTitle;   // print job title
    QString reportHeading; // printed title
};

// The nine members, in the order of the main window's menu.
const std::vector<CodeMember> &CodeMembers();
// The member of a window class, or nullptr.
const CodeMember *FindCodeMember(const QString &windowClass);

inline const QString InUseMessage = QStringLiteral("伝票で使用しているため削除できません。");
inline const QString NoWriteRightMessage = QStringLiteral("この操作を実行する権限がありません。");
inline const QString PayMethodFixedMessage = QStringLiteral("入出金区分は追加、削除はできません。");
inline const QString ReadOnlyPageMessage = QStringLiteral("書込み禁止のデータは変更できません");
inline const QString CodeDeleteQuestion = QStringLiteral("レコードを削除してもよいですか？");

// One row of a page as the grid shows it, and as it was read.
struct CodeRow {
    QString key;  // the code (a payment method's number as digits), the phrase or the word
    QString text; // the name; empty on a register of one column
    bool stored = false;
    QString storedKey;
    QString storedText;

    bool operator==(const CodeRow &) const = default;
};

// The grid of one register without its window: the rows of every page, the one row being
// inserted or edited on each page (each page keeps its own edit while another is shown), and the
// guards every change passes. Messages go through ShowMessage; database errors are shown through
// the shared handlers and change nothing.
class CodeRegister {
public:
    enum Column { KeyColumn, TextColumn };

    CodeRegister(Db &db, const CodeMember &member);

    const CodeMember &member() const { return *m_member; }
    int pageCount() const { return int(m_pages.size()); }
    int page() const { return m_page; }
    const CodePage &pageDef() const { return m_member->pages[std::size_t(m_page)]; }
    // Shows another page; the edit of the page left stays as it is.
    void setPage(int page);

    // Reference mode: the user may not write; no row starts an edit.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    // Whether the user lacks the right to change data (asked at every add, save and delete). By
    // default the database is asked (CanModifyCardtbl).
    void setWriteRightTest(std::function<bool()> noWriteRight) { m_noWriteRight = std::move(noWriteRight); }

    // Reads every page again in key order, dropping their edits. Raises DbError.
    void read();

    // The rows of the shown page; the edited row with its changes.
    int rowCount() const { return int(page_().rows.size()); }
    const CodeRow &row(int index) const { return page_().rows.at(std::size_t(index)); }
    // The row being inserted or edited on the shown page; -1 when none is.
    int editRow() const { return page_().editRow; }
    EditState state() const { return page_().session.state(); }
    bool editing() const { return page_().session.editing(); }
    // Whether a row of that page is being inserted or edited.
    bool pageEditing(int page) const { return m_pages.at(std::size_t(page)).session.editing(); }
    // Some page holds a stored row (what the list report needs).
    bool hasRows() const;

    // Before the user starts changing a cell: false when the row cannot be edited at all (reference
    // mode, a payment method's code, another row being edited), and false when the cell is the code
    // of a stored row whose code other rows use; with `tell` that refusal says "伝票で使用している
    // ため削除できません。". An in-use test that cannot answer is shown and refuses.
    bool mayChange(int row, Column column, bool tell = true);
    // A cell changed by the user: the row starts editing (or keeps on); false when it cannot.
    bool change(int row, Column column, const QString &text);
    // 行追加: the write-rights test, then a new empty row at the end in insert state. Refused with a
    // message without the right or, where the member says so, in reference mode; silently for the
    // payment methods and when the row being edited could not be saved first.
    bool add();
    // 登録保存, and leaving a row: the guards in order (the write right, an empty code, a changed
    // code that other rows use), then one transaction. A new row left without any change is
    // dropped. Refused or failed, the row keeps its edit.
    SaveResult post();
    // キャンセル: the row shows what was read; a new row goes.
    void cancel();
    // 削除 of a row: the write-rights test, the payment methods' refusal, the question (OK and
    // Cancel), the in-use guard, then one transaction. A row never stored is only dropped. True
    // when the row went.
    bool remove(int row, bool ask = true);
    // Before the edited row is left (another row, another page, closing): at once when nothing is
    // edited or the server was lost; otherwise asks "編集中のデータを保存しますか？": Yes saves (a
    // refused save keeps the row), No drops the edit.
    bool confirmLeave(bool serverLost);

    // Whether other rows hold the code on the shown page; raises when that cannot be found out.
    bool isUsed(const QString &code) const;

private:
    struct Page {
        std::vector<CodeRow> rows;
        EditSession<CodeRow> session;
        int editRow = -1;
    };
    Page &page_() { return m_pages[std::size_t(m_page)]; }
    const Page &page_() const { return m_pages[std::size_t(m_page)]; }
    void readPage(int index);
    bool noWriteRight() const;
    std::optional<Refusal> check(const CodeRow &row);
    void store(CodeRow &row);
    void dropEdit();

    Db &m_db;
    const CodeMember *m_member;
    std::vector<Page> m_pages;
    int m_page = 0;
    bool m_readOnly = false;
    std::function<bool()> m_noWriteRight;
};

// The list report of a member ("普通紙Ａ４（得意先分類）", ...): every row of its tables in key
// order, 40 rows to a column on A4 (the payment methods: every class in its own column of fifteen
// lines on A4 landscape); a list longer than a page goes on to further pages, each with the title,
// the date and the column headings. False (nothing drawn) when the member has no report or its
// tables hold no row.
bool PrintCodeList(Db &db, const CodeMember &member, TPrevX &canvas, const PrintSettings &settings,
                   const QDate &today = QDate::currentDate());
