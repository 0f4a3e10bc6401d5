/*
 * Keeps the short code tables editable in a grid and prints them as lists, with each register
 * described by data instead of its own class. The descriptions are built once; a CodeRegister
 * points at one, reads its tables into rows and sends changes through an edit session to a guarded
 * transaction. Callers read() first, then change() or add(), then post() or cancel(). A page's
 * session and its editRow move together: while the session edits, editRow is the index of that
 * row, otherwise it is -1. Printing queries the tables itself, so edits not yet saved do not
 * appear on paper.
 */
#include "masters/CodeRegister.h"

#include "common/Messages.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"
#include "data/WriteRights.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

namespace {

// A code table's key as a term of ORDER BY: a text key in Japanese order.
QString keyOrder(const QString &table, const QString &key)
{
    // A table or column the schema does not know falls back to the bare key name, so the query
    // still has an ORDER BY term.
    const TableDef *t = FindTable(table);
    const ColumnDef *c = t ? t->column(key) : nullptr;
    return c ? SqlSortTerm(*c) : key;
}

Reference ref(const char *table, const char *column)
{
    return {QString::fromLatin1(table), QString::fromLatin1(column)};
}

// Builds a page with a code and a name. The edit widths keep the defaults of CodePage, 4 bytes for
// the code and 20 for the name, unless the caller sets them afterwards.
CodePage codePage(const char16_t *name, const char *table, const char *key, const char *text, const char16_t *textTitle,
                  QList<Reference> uses)
{
    CodePage p;
    p.name = QString::fromUtf16(name);
    p.table = QString::fromLatin1(table);
    p.keyField = QString::fromLatin1(key);
    p.textField = QString::fromLatin1(text);
    p.keyTitle = QStringLiteral("ｺｰﾄﾞ");
    p.textTitle = QString::fromUtf16(textTitle);
    p.uses = std::move(uses);
    return p;
}

// Builds a page of one column. Leaving textField empty is what makes oneColumn() true, and with
// uses left empty too, isUsed() answers false without a query, so phrases can be changed and
// deleted freely.
CodePage phrasePage(const char *table, const char *key, const char16_t *title, int bytes)
{
    CodePage p;
    p.table = QString::fromLatin1(table);
    p.keyField = QString::fromLatin1(key);
    p.keyTitle = QString::fromUtf16(title);
    p.keyBytes = bytes;
    p.textBytes = 0;
    return p;
}

// Builds one class of payment methods out of the shared table. Class 2, for instance, covers the
// numbers 201 to 215. The keyTo above zero is also what makes readPage() add its range condition.
CodePage payMethodPage(const char16_t *name, int cls)
{
    CodePage p = codePage(name, "HowToTo", "HowtoNo", "HowtoName", u"内  訳", {});
    p.keyBytes = 0;
    p.textBytes = 32;
    p.keyFrom = cls * 100 + 1;
    p.keyTo = cls * 100 + 15;
    return p;
}

// The window class given to each member is more than a label: FindCodeMember() looks members up by
// it and PrintCodeList() chooses the layout by it, so a renamed class must be changed there as
// well. Members without a reportName cannot be printed.
std::vector<CodeMember> buildMembers()
{
    std::vector<CodeMember> v;
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsCustom");
        m.caption = QStringLiteral("得意先分類");
        // The uses name the columns that hold this code in other tables. A code found there can be
        // neither changed nor deleted, so a new column that refers to the table has to be listed
        // here.
        m.pages = {codePage(u"", "ClsCusto", "Code", "ClsName", u"分類名", {ref("Customer", "ClsCode")})};
        m.emptyKeyMessage = QStringLiteral("コードが未入力です 。");
        m.codeKeys = true;
        m.resizableColumns = true;
        m.reportName = QStringLiteral("普通紙Ａ４（得意先分類）");
        m.reportRoutine = QStringLiteral("PrintClassList");
        m.reportTitle = m.reportHeading = QStringLiteral("得意先分類");
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsSiire");
        m.caption = QStringLiteral("仕入先分類");
        m.pages = {codePage(u"", "ClsSuppl", "Code", "ClsName", u"分類名", {ref("Supplier", "ClsCode")})};
        m.emptyKeyMessage = QStringLiteral("コードの入力が必要です 。");
        m.codeKeys = true;
        m.buttonCaptions = true;
        m.reportName = QStringLiteral("普通紙Ａ４（仕入先分類）");
        m.reportRoutine = QStringLiteral("PrintClassList");
        m.reportTitle = m.reportHeading = QStringLiteral("仕入先分類");
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsFood");
        m.caption = QStringLiteral("材料分類／保管庫");
        m.pageLabel = QStringLiteral(" 分類");
        m.pages = {
            codePage(u"材料分類１", "ClsFoods1", "Code", "ClsName", u"材料分類１", {ref("FoodsPri", "ClsLCode")}),
            codePage(u"材料分類２", "ClsFoods2", "Code", "ClsName", u"材料分類２", {ref("FoodsPri", "ClsMCode")}),
            codePage(u"材料保管庫", "Storage", "Code", "StorageName", u"材料保管庫", {ref("FoodsPri", "StorageCode")}),
        };
        m.emptyKeyMessage = QStringLiteral("コード番号の入力が必要です 。");
        m.codeKeys = true;
        m.refuseAddReadOnly = true;
        m.reportName = QStringLiteral("普通紙Ａ４（材料分類）");
        m.reportRoutine = QStringLiteral("PrintClassList");
        m.reportTitle = m.reportHeading = QStringLiteral("材料分類");
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsCost");
        m.caption = QStringLiteral("商品分類／商品区分");
        m.pageLabel = QStringLiteral(" 分類");
        m.pages = {
            codePage(u"商品分類", "ClsMenu", "BunruiNo", "BunruiName", u"商品分類", {ref("CostMast", "BunruiNo")}),
            codePage(u"商品区分", "ClsDish", "KubunNo", "KubunName", u"商品区分", {ref("CostMast", "KubunNo")}),
        };
        m.emptyKeyMessage = QStringLiteral("コードが未入力です 。");
        m.codeKeys = true;
        m.saveChecksWriteRight = true;
        m.reportName = QStringLiteral("普通紙Ａ４（商品分類）");
        m.reportRoutine = QStringLiteral("PrintClassList");
        // The print job title and the printed heading differ only in this member, because its one
        // list shows both tables side by side.
        m.reportTitle = QStringLiteral("商品分類");
        m.reportHeading = QStringLiteral("商品分類・商品区分");
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsHowto");
        m.caption = QStringLiteral("入出金区分");
        m.pageLabel = QStringLiteral("　分類");
        m.pages = {payMethodPage(u"現金", 1), payMethodPage(u"振込", 2), payMethodPage(u"手数料", 3),
                   payMethodPage(u"手形", 4), payMethodPage(u"その他", 5)};
        // Refuses add() and remove() and locks the number column, which leaves the name as the one
        // thing to edit.
        m.fixedRows = true;
        m.reportName = QStringLiteral("普通紙Ａ４（入出金区分）");
        m.reportRoutine = QStringLiteral("PrintHowtoList");
        m.reportTitle = m.reportHeading = QStringLiteral("入出金区分");
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsSaleNote");
        m.caption = QStringLiteral("売上摘要");
        // Without an emptyKeyMessage check() does not test for an empty key. The phrase is the key
        // itself, so editing a phrase changes the key of its row.
        m.pages = {phrasePage("SaleNote", "SalesNote", u"摘要", 20)};
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsSiireNote");
        m.caption = QStringLiteral("仕入摘要");
        m.pages = {phrasePage("SireNote", "SireNote", u"仕入摘要", 40)};
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsEmp");
        m.caption = QStringLiteral("従業員");
        // Staff codes are referred to from three tables, and a hit in one of them is enough to
        // lock the code.
        CodePage p = codePage(u"", "Employee", "Code", "Name", u"名前",
                              {ref("CostMast", "MakerNo"), ref("Customer", "EmpCode"), ref("AdjuMast", "EmpCode")});
        p.textBytes = 12;
        m.pages = {p};
        m.emptyKeyMessage = QStringLiteral("コードが未入力です 。");
        m.codeKeys = true;
        v.push_back(m);
    }
    {
        CodeMember m;
        m.windowClass = QStringLiteral("TfmClsUnit");
        m.caption = QStringLiteral("単位");
        m.pages = {phrasePage("PricUnit", "Tani", u"単位", 4)};
        m.buttonCaptions = true;
        v.push_back(m);
    }
    return v;
}

// Throws std::invalid_argument for an unknown table, so callers can use the reference without a
// test.
const TableDef &tableOf(const CodePage &page)
{
    const TableDef *t = FindTable(page.table);
    if (!t)
        throw std::invalid_argument(QStringLiteral("no table %1").arg(page.table).toStdString());
    return *t;
}

// The key as its column takes it: a payment method's number, else the text.
QVariant keyValue(const TableDef &table, const CodePage &page, const QString &key)
{
    // The grid holds keys as text, but a number column must be compared with a number: "203"
    // becomes 203. Text that is no number would become 0.
    const ColumnDef *c = table.column(page.keyField);
    if (c && !c->isText())
        return QVariant(key.toLongLong());
    return QVariant(key);
}

// Being noreturn matters to the callers: they dereference the loaded record right after the test
// that leads here.
[[noreturn]] void changedByOther(const TableDef &table)
{
    throw DbError(DbErrorKind::ChangedByOther,
                  QStringLiteral("%1(%2)の行は別のユーザーによって修正あるいは削除されました。").arg(table.description, table.name));
}

} // namespace

const std::vector<CodeMember> &CodeMembers()
{
    // Built on the first call and never altered, so the pointers that FindCodeMember() returns and
    // CodeRegister keeps stay valid until the program ends.
    static const std::vector<CodeMember> members = buildMembers();
    return members;
}

const CodeMember *FindCodeMember(const QString &windowClass)
{
    for (const CodeMember &m : CodeMembers())
        if (m.windowClass == windowClass)
            return &m;
    return nullptr;
}

// --- The grid of a register ----------------------------------------------------------------------

CodeRegister::CodeRegister(Db &db, const CodeMember &member) : m_db(db), m_member(&member)
{
    // One empty page for each page of the description, in the same order, so one index serves both
    // lists. No row is read here. The database and the member must outlive the register.
    m_pages.resize(member.pages.size());
}

void CodeRegister::setPage(int page)
{
    // An index out of range is ignored and the shown page stays, which keeps page_() and pageDef()
    // within bounds.
    if (page >= 0 && page < pageCount())
        m_page = page;
}

bool CodeRegister::hasRows() const
{
    // Looks through all the pages, not just the shown one. A new row does not count until it is
    // saved.
    for (const Page &p : m_pages)
        for (const CodeRow &r : p.rows)
            if (r.stored)
                return true;
    return false;
}

void CodeRegister::read()
{
    for (int i = 0; i < pageCount(); ++i)
        readPage(i);
}

// Reads one page into a local list first and replaces the rows only at the end, so an exception
// during the query leaves the page with its old rows and its edit.
void CodeRegister::readPage(int index)
{
    const CodePage &def = m_member->pages[std::size_t(index)];
    QString sql = QStringLiteral("SELECT %1").arg(def.keyField);
    if (!def.oneColumn())
        sql += QStringLiteral(", ") + def.textField;
    sql += QStringLiteral(" FROM ") + def.table;
    // Only the payment methods set keyTo. Their five pages share one table, and without this range
    // each page would show the methods of all the classes.
    if (def.keyTo > 0)
        sql += QStringLiteral(" WHERE %1 >= ? AND %1 <= ?").arg(def.keyField);
    sql += QStringLiteral(" ORDER BY ") + keyOrder(def.table, def.keyField);
    DbQuery q(m_db, sql);
    if (def.keyTo > 0)
        q.bind(0, def.keyFrom).bind(1, def.keyTo);
    q.exec();
    std::vector<CodeRow> rows;
    while (q.next()) {
        CodeRow r;
        r.key = q.text(0);
        r.text = def.oneColumn() ? QString() : q.text(1);
        // The stored copies record what the database held at this moment. Later edits alter key
        // and text alone, and store() and remove() compare the copies with the table to notice
        // changes from elsewhere.
        r.stored = true;
        r.storedKey = r.key;
        r.storedText = r.text;
        rows.push_back(r);
    }
    Page &p = m_pages[std::size_t(index)];
    p.rows = std::move(rows);
    // The old session and editRow refer to rows that have just been replaced, so both are reset
    // together.
    p.session.browseNothing();
    p.editRow = -1;
}

bool CodeRegister::noWriteRight() const
{
    // The two tests have opposite senses: the callback answers true when the right is lacking,
    // CanModifyCardtbl() when it is there, hence the negation.
    return m_noWriteRight ? m_noWriteRight() : !CanModifyCardtbl(m_db);
}

bool CodeRegister::isUsed(const QString &code) const
{
    const CodePage &def = pageDef();
    if (def.uses.isEmpty())
        return false;
    // The text is converted to the column's type before the search. Callers pass the stored key,
    // because other tables refer to the code as saved and not to what is being typed.
    return !FindUses(m_db, def.uses, keyValue(tableOf(def), def, code)).isEmpty();
}

bool CodeRegister::mayChange(int row, Column column, bool tell)
{
    Page &p = page_();
    if (m_readOnly || row < 0 || row >= rowCount())
        return false;
    // Each page has a single session, so a second row cannot start while one is being edited.
    if (p.session.editing() && p.editRow != row)
        return false;
    // A name may change even when its code is in use, since other rows refer to the code. The
    // answer comes before the in-use query and costs no database access.
    if (column == TextColumn)
        return !pageDef().oneColumn();
    if (m_member->fixedRows)
        return false;
    const CodeRow &r = p.rows[std::size_t(row)];
    // Nothing can refer to a code that was never saved, so a new row's code is free to change.
    if (!r.stored)
        return true;
    try {
        if (isUsed(r.storedKey)) {
            if (tell)
                ShowWarning(InUseMessage);
            return false;
        }
    } catch (const std::exception &e) {
        // Not knowing whether the code is used never lets it change.
        ReportDbError(e);
        return false;
    }
    return true;
}

// Repeats the cheap guards of mayChange() but not the in-use query, which would otherwise run at
// each change of a cell. A changed code that is in use is caught by check() when the row is
// posted.
bool CodeRegister::change(int row, Column column, const QString &text)
{
    Page &p = page_();
    if (m_readOnly || row < 0 || row >= rowCount())
        return false;
    if (p.session.editing() && p.editRow != row)
        return false;
    if (column == KeyColumn && m_member->fixedRows)
        return false;
    if (column == TextColumn && pageDef().oneColumn())
        return false;
    if (!p.session.editing()) {
        // The session receives the row before its first change, so that dropEdit() can put it
        // back. A row from add() is already in insert state and skips this step.
        p.session.browse(p.rows[std::size_t(row)]);
        p.editRow = row;
    }
    p.session.change([&](CodeRow &r) { (column == KeyColumn ? r.key : r.text) = text; });
    // The grid reads its cells from rows, so the session's copy is written back after each change.
    p.rows[std::size_t(row)] = p.session.current();
    return true;
}

// The order of the guards decides what the user is told: the missing right comes first, then the
// read-only message where the member asks for it, and the remaining refusals are silent.
bool CodeRegister::add()
{
    if (noWriteRight()) {
        ShowWarning(NoWriteRightMessage);
        return false;
    }
    if (m_member->refuseAddReadOnly && m_readOnly) {
        ShowError(ReadOnlyPageMessage);
        return false;
    }
    if (m_member->fixedRows || m_readOnly)
        return false;
    Page &p = page_();
    // A pending edit must be settled before the session is used for the new row. An untouched new
    // row is dropped by post(), so adding twice in succession still leaves one empty row.
    if (p.session.editing() && post() != SaveResult::Saved)
        return false;
    p.rows.push_back(CodeRow());
    // Taken after the push: with three rows before, the new row has index 3. The session then
    // starts from an empty row equal to the one in the grid.
    p.editRow = int(p.rows.size()) - 1;
    p.session.browseNothing();
    p.session.insert(CodeRow());
    return true;
}

// Returns the first reason not to save, together with the field it concerns, or nullopt when the
// row may be stored. The in-use query can throw, and post() handles that.
std::optional<Refusal> CodeRegister::check(const CodeRow &row)
{
    const CodePage &def = pageDef();
    if (noWriteRight())
        return Refusal{NoWriteRightMessage, def.keyField};
    if (!m_member->emptyKeyMessage.isEmpty() && row.key.isEmpty())
        return Refusal{m_member->emptyKeyMessage, def.keyField};
    // Only a changed code of a saved row needs the query. Saving a new name under the same code
    // passes even when the code is in use.
    if (row.stored && row.key != row.storedKey && isUsed(row.storedKey))
        return Refusal{InUseMessage, def.keyField};
    return std::nullopt;
}

// Writes one row in one transaction. An exception leaves before the commit and before the row's
// stored copies are touched, so the row can be posted again with its old values still there for
// comparison.
void CodeRegister::store(CodeRow &row)
{
    const CodePage &def = pageDef();
    const TableDef &table = tableOf(def);
    const ColumnDef *keyColumn = table.column(def.keyField);
    const bool numberKey = keyColumn && !keyColumn->isText();
    RecordGateway gateway(m_db, table);
    DbTransaction tx(m_db);
    Record record = gateway.newRecord();
    if (row.stored) {
        std::optional<Record> read = gateway.load(keyValue(table, def, row.storedKey));
        // The row as the grid read it: another seat's change or delete is not overwritten.
        if (!read || (!def.oneColumn() && read->text(def.textField) != row.storedText))
            changedByOther(table);
        // Asks again although check() already did, because a slip may have taken the code into use
        // between that test and this transaction.
        if (row.key != row.storedKey && !def.uses.isEmpty()
            && !FindUses(m_db, def.uses, keyValue(table, def, row.storedKey)).isEmpty())
            throw DbError(DbErrorKind::Other, InUseMessage);
        record = *read;
    }
    // A number key is never written: it belongs to the fixed payment methods, and the loaded
    // record already carries it. A text key is set only when it is new or changed.
    if (!numberKey && (!row.stored || row.key != row.storedKey))
        record.set(def.keyField, row.key);
    if (!def.oneColumn())
        record.set(def.textField, row.text);
    if (row.stored)
        gateway.update(record);
    else
        gateway.insert(record);
    tx.commit();
    // The copies follow only after the commit. From here on the row counts as stored, and the next
    // save compares against these values.
    row.stored = true;
    row.storedKey = row.key;
    row.storedText = row.text;
}

// Answers Saved when nothing is being edited, so callers can take that result as leave to go on.
SaveResult CodeRegister::post()
{
    Page &p = page_();
    if (!p.session.editing())
        return SaveResult::Saved;
    // The comparison covers all the fields, so a new row whose typed text was cleared again also
    // counts as untouched and goes without an empty-code message.
    if (p.session.inserting() && p.session.current() == CodeRow()) {
        // A new row left as it was added.
        dropEdit();
        return SaveResult::Saved;
    }
    SaveResult result = SaveResult::Failed;
    try {
        result = p.session.save([this](const CodeRow &r) { return check(r); }, [this](CodeRow &r) { store(r); });
    } catch (const std::exception &e) {
        // A guard that could not find out whether the code is used.
        ReportDbError(e);
        return SaveResult::Refused;
    }
    if (result == SaveResult::Saved) {
        // Copies the session's row back because store() has updated its stored fields. The row
        // keeps its place in the grid even under a new code; key order returns with the next
        // read().
        p.rows[std::size_t(p.editRow)] = p.session.current();
        p.editRow = -1;
    }
    return result;
}

void CodeRegister::dropEdit()
{
    Page &p = page_();
    if (!p.session.editing())
        return;
    // An inserted row has nothing to go back to and is erased, while an edited row gets its
    // original values. Both steps need editRow and the session, so these are reset last.
    if (p.session.inserting())
        p.rows.erase(p.rows.begin() + p.editRow);
    else
        p.rows[std::size_t(p.editRow)] = p.session.original();
    p.session.browseNothing();
    p.editRow = -1;
}

void CodeRegister::cancel()
{
    dropEdit();
}

// Deletes a row of the shown page by its stored key. The rights and fixed-row refusals come before
// the question, so the user is not asked about a deletion that would be refused anyway.
bool CodeRegister::remove(int row, bool ask)
{
    Page &p = page_();
    if (noWriteRight()) {
        ShowWarning(NoWriteRightMessage);
        return false;
    }
    if (m_member->fixedRows) {
        ShowWarning(PayMethodFixedMessage);
        return false;
    }
    if (m_readOnly || row < 0 || row >= rowCount())
        return false;
    if (ask && ShowMessage(MsgKind::Warning, MsgButtons::OkCancel, CodeDeleteQuestion) != MsgAnswer::Ok)
        return false;
    // A copy, not a reference, taken from the row as it was before editing: unsaved changes play
    // no part in what is deleted.
    const CodeRow target = p.session.editing() && p.editRow == row ? p.session.original() : p.rows[std::size_t(row)];
    // A row still being inserted has no record in the table, so dropping the edit is the whole
    // deletion.
    if (p.session.editing() && p.editRow == row && p.session.inserting()) {
        dropEdit();
        return true;
    }
    const CodePage &def = pageDef();
    const TableDef &table = tableOf(def);
    bool used = false;
    try {
        // The uses are counted in the delete's own transaction; the refusal is told after it.
        DbTransaction tx(m_db);
        used = !def.uses.isEmpty() && !FindUses(m_db, def.uses, keyValue(table, def, target.storedKey)).isEmpty();
        if (!used) {
            RecordGateway gateway(m_db, table);
            std::optional<Record> read = gateway.load(keyValue(table, def, target.storedKey));
            // The same comparison as in store(): a row that was renamed or deleted elsewhere since
            // it was read is not deleted unseen.
            if (!read || (!def.oneColumn() && read->text(def.textField) != target.storedText))
                changedByOther(table);
            gateway.remove(*read);
            tx.commit();
        }
    } catch (const std::exception &e) {
        TableDeleteError(e, {});
        return false;
    }
    // Waits until the block above has closed the transaction, so it is not held open while the
    // message is on the screen.
    if (used) {
        ShowWarning(InUseMessage);
        return false;
    }
    // An edit of the deleted row ends with it. An edit further down only shifts: with row 5 in
    // edit and row 2 deleted, editRow becomes 4. Rows above the deleted one keep their index.
    if (p.session.editing() && p.editRow == row) {
        p.session.browseNothing();
        p.editRow = -1;
    } else if (p.session.editing() && p.editRow > row) {
        --p.editRow;
    }
    p.rows.erase(p.rows.begin() + row);
    return true;
}

// Concerns the shown page alone; edits waiting on other pages are not asked about. True means the
// caller may go on.
bool CodeRegister::confirmLeave(bool serverLost)
{
    Page &p = page_();
    // With the server lost a save could not succeed, so no question is asked and the edit is left
    // as it is.
    if (serverLost || !p.session.editing())
        return true;
    if (p.session.inserting() && p.session.current() == CodeRow()) {
        dropEdit();
        return true;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, SavePendingQuestion) == MsgAnswer::Yes)
        return post() == SaveResult::Saved;
    dropEdit();
    return true;
}

// --- List reports --------------------------------------------------------------------------------

namespace {

// The lines of one column of a list: each an x and a text.
using ListLine = std::vector<std::pair<int, QString>>;

// One column title and the x at which it is drawn; the height is the same for all and is set by
// drawListHead().
struct ListHeading {
    int x;
    QString text;
};

// The rows of a table in key order, as the formats make them: one cell of "%-4s  %-30s" (both
// values), or two cells at their own x.
std::vector<ListLine> readLines(Db &db, const char *table, const char *key, const char *text,
                                std::initializer_list<std::pair<int, const char16_t *>> cells)
{
    // Sorts with the same term as the grid, so paper and screen agree. The lines are all held in
    // memory, because the number of pages must be known before drawing starts.
    DbQuery q(db, QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4")
                      .arg(QString::fromLatin1(key), QString::fromLatin1(text), QString::fromLatin1(table),
                           keyOrder(QString::fromLatin1(table), QString::fromLatin1(key))));
    q.exec();
    std::vector<ListLine> lines;
    while (q.next()) {
        const QString code = q.text(0);
        const QString name = q.text(1);
        ListLine line;
        // A single cell takes both values in one format: with "%-4s  %-30s" the name starts after
        // four places for the code and two blanks. Otherwise two cells are expected, the first for
        // the code and the second for the name.
        if (cells.size() == 1) {
            line.push_back({cells.begin()->first, Fmt(cells.begin()->second, code, name)});
        } else {
            line.push_back({cells.begin()[0].first, Fmt(cells.begin()[0].second, code)});
            line.push_back({cells.begin()[1].first, Fmt(cells.begin()[1].second, name)});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The page head: the two rules, the title, the date and the column headings.
void drawListHead(TPrevX &canvas, const PrintSettings &settings, const QString &heading, int width, int dateX,
                  const QDate &today, const std::vector<ListHeading> &headings)
{
    const QString face = settings.FontName();
    TPageCanvas &pc = canvas.PageCanvas();
    pc.Brush.Style = TBrushStyle::bsClear;
    SetPagePen(canvas, settings.Pen(3));
    // The line height, which must match the one in PrintCodeList(). The rules fall at 210 and 265
    // with the column titles at 220 between them, and the first row follows at 275.
    const int pitch = 55;
    DrawPageLine(canvas, 0, 4 * pitch - 10, width, 4 * pitch - 10);
    DrawPageLine(canvas, 0, 5 * pitch - 10, width, 5 * pitch - 10);
    // Font settings stay in force until the next call, so each one stands directly before the text
    // it is meant for. The last one is bold, and callers set their own font before drawing rows.
    SetPageFont(canvas, face, 20, true);
    canvas.TextOutCentered(0, width, 0, heading);
    SetPageFont(canvas, face, 10, false);
    canvas.TextOutAt(dateX, 3 * pitch, CreatedLine(today, u"%30.30s"));
    SetPageFont(canvas, face, 11, true);
    for (const ListHeading &h : headings)
        canvas.TextOutAt(h.x, 4 * pitch, h.text);
}

} // namespace

// Reads all the lines before it opens the document, so an empty list or a failed query leaves no
// print job begun.
bool PrintCodeList(Db &db, const CodeMember &member, TPrevX &canvas, const PrintSettings &settings, const QDate &today)
{
    if (member.reportName.isEmpty())
        return false;
    const int pitch = 55;
    const int firstRow = 5 * pitch;
    const QString face = settings.FontName();
    const QString cls = member.windowClass;
    const auto heading = [](int x, const char16_t *format, const char16_t *text) { return ListHeading{x, Fmt(format, text)}; };

    if (cls == u"TfmClsHowto") {
        // Every method in the column of its class, on the line of its number within the class.
        DbQuery q(db, QStringLiteral("SELECT HowtoNo, HowtoName FROM HowToTo ORDER BY HowtoNo"));
        q.exec();
        std::vector<std::pair<QPoint, QString>> texts;
        static const int codeX[5] = {0, 510, 1240, 1750, 2260};
        while (q.next()) {
            const int no = q.integer(0);
            const int column = no / 100 - 1;
            const int line = no % 100 - 1;
            if (column < 0 || column > 4 || line < 0 || line > 14)
                continue;
            const int y = firstRow + line * pitch;
            texts.push_back({QPoint(codeX[column], y), Fmt(u"%4s", QString::number(no))});
            texts.push_back({QPoint(codeX[column] + 100, y), Fmt(u"%-24s", q.text(1))});
        }
        if (texts.empty())
            return false;
        BeginReportDocument(canvas, settings, member.reportTitle, A4Landscape);
        drawListHead(canvas, settings, member.reportHeading, 2670, 2150, today,
                     {heading(100, u"%-24s", u"現金"), heading(610, u"%-24s", u"振込"), heading(1340, u"%-24s", u"手数料"),
                      heading(1850, u"%-24s", u"手形"), heading(2360, u"%-24s", u"その他")});
        SetPageFont(canvas, face, 11, false);
        for (const auto &[at, text] : texts)
            canvas.TextOutAt(at.x(), at.y(), text);
        canvas.EndDoc();
        return true;
    }

    // Independent columns of 40 lines a page each.
    std::vector<std::vector<ListLine>> columns;
    // Each entry of columns is one table with its own x positions, and the headings carry the x of
    // the names below them, or of the codes where these have a title.
    std::vector<ListHeading> headings;
    if (cls == u"TfmClsCustom") {
        columns.push_back(readLines(db, "ClsCusto", "Code", "ClsName", {{20, u"%8s"}, {200, u"%-30s"}}));
        headings = {heading(200, u"%-30s", u"得意先分類名")};
    } else if (cls == u"TfmClsSiire") {
        columns.push_back(readLines(db, "ClsSuppl", "Code", "ClsName", {{20, u"%8s"}, {200, u"%-30s"}}));
        headings = {heading(20, u"%8s", u"コード"), heading(200, u"%-30s", u"分類名")};
    } else if (cls == u"TfmClsFood") {
        columns.push_back(readLines(db, "ClsFoods1", "Code", "ClsName", {{0, u"%-4s"}, {100, u"%-20s"}}));
        columns.push_back(readLines(db, "ClsFoods2", "Code", "ClsName", {{550, u"%-4s"}, {650, u"%-20s"}}));
        columns.push_back(readLines(db, "Storage", "Code", "StorageName", {{1100, u"%-4s"}, {1200, u"%-20s"}}));
        headings = {heading(100, u"%-30s", u"材料分類１"), heading(650, u"%-30s", u"材料分類２"),
                    heading(1200, u"%-30s", u"材料保管庫")};
    } else if (cls == u"TfmClsCost") {
        columns.push_back(readLines(db, "ClsMenu", "BunruiNo", "BunruiName", {{0, u"%-4s  %-30s"}}));
        columns.push_back(readLines(db, "ClsDish", "KubunNo", "KubunName", {{850, u"%-4s  %-30s"}}));
        headings = {heading(120, u"%-30s", u"商品分類"), heading(970, u"%-30s", u"商品区分")};
    } else {
        return false;
    }
    const int rowsPerPage = 40;
    // The longest column decides the number of pages; ReportPager works it out for each column and
    // the largest count is kept.
    int pages = 0;
    for (const std::vector<ListLine> &c : columns)
        pages = std::max(pages, ReportPager(int(c.size()), rowsPerPage).pageCount());
    if (pages == 0)
        return false;

    BeginReportDocument(canvas, settings, member.reportTitle, A4Portrait);
    for (int page = 0; page < pages; ++page) {
        // The document already stands on its first page here, so a new one is begun only from the
        // second on.
        if (page > 0)
            canvas.NewPage();
        drawListHead(canvas, settings, member.reportHeading, 1800, 1270, today, headings);
        // The head leaves a bold font behind, so the plain one is set again on each page.
        SetPageFont(canvas, face, 11, false);
        for (const std::vector<ListLine> &c : columns) {
            const int from = page * rowsPerPage;
            // A column that has run out draws nothing: with 10 rows on the second page, from is 40
            // and to is 10. With 85 rows the third page takes indexes 80 to 84.
            const int to = std::min(int(c.size()), from + rowsPerPage);
            for (int i = from; i < to; ++i)
                for (const auto &[x, text] : c[std::size_t(i)])
                    canvas.TextOutAt(x, firstRow + (i - from) * pitch, text);
        }
    }
    canvas.EndDoc();
    return true;
}
