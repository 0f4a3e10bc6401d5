// The state button of the purchase slip window, the order sheet and its mail, and the two reports
// the print dialog runs.
#include "purchasing/ui/SiireSlipWindow.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "purchasing/OrderMail.h"
#include "purchasing/PurchaseReports.h"
#include "purchasing/ui/SiireSlipWindowParts.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/Services.h"

#include <QLabel>
#include <QTabWidget>

using namespace SiireSlipParts;

// Acts only on an editable window with the slip page in front. The event carries the NewOp
// setting, with 2 as the default; ApplyPurchaseEvent works out the change from what gridStatus()
// returns, and applyStatus receives the result.
void TfmSiireSlip::PressStatusButton()
{
    if (m_readOnly || PageControl1->currentWidget() != DetailPage)
        return;
    PurchaseEvent e;
    e.kind = PurchaseEventKind::StatusButton;
    e.newOp = iniInt("SiireSlip", "NewOp", 2);
    applyStatus(ApplyPurchaseEvent(gridStatus(), e));
}

// Feeds OrderSent to the state rules only when asRead is set and the state label reads OnHold. A
// slip in another state is left as it is, so mailing or printing its order sheet again does not
// move it a second time.
void TfmSiireSlip::afterOrderSent()
{
    if (m_readOnly || !m_edit.asRead || ProsMsg->text() != OnHold)
        return;
    PurchaseEvent e;
    e.kind = PurchaseEventKind::OrderSent;
    applyStatus(ApplyPurchaseEvent(gridStatus(), e));
}

// Everything the mail needs is gathered in the try block before a mail program is started, so a
// database error ends the call with nothing opened. The call to afterOrderSent is reached only
// through a Yes at the very end.
void TfmSiireSlip::MailOrderSheet()
{
    if (!probe() || !db())
        return;
    // An edited slip is settled first, so that the mail says what is stored.
    if (!ConfirmSavePending())
        return;
    // From the list page the mail is of the slip selected there; with none listed or selected
    // there is none, whatever the slip page showed last.
    const bool fromList = PageControl1->currentWidget() == ListPage;
    if (fromList && DBGrid1->currentRecord() >= 0)
        showSelectedSlip();
    if (!m_edit.asRead || (fromList && DBGrid1->currentRecord() < 0)) {
        ShowWarning(QStringLiteral("メールで送る伝票はありません。"));
        return;
    }
    OrderMailData data;
    MailMessage message;
    try {
        const std::optional<SupplierTerms> t = supplierTerms(m_edit.slip.head.SupplierID);
        // A supplier without terms is checked as an empty address. The check comes before the
        // sheet is loaded, so a refused address costs no further reading.
        if (const std::optional<QString> refusal = RefuseMailAddress(t ? t->eMail : QString())) {
            ShowWarning(*refusal);
            return;
        }
        // Read by slip ID from the database, not from the window's fields. When there is no sheet
        // the call ends without a message.
        const std::optional<OrderSheetData> sheet =
            LoadOrderSheetData(*db(), m_edit.slip.head.ID, iniInt("Whole", "codeno", 0));
        if (!sheet)
            return;
        const FoundInfoRow company = ReadFoundInfo(*db());
        data.supplierCompany = t ? t->Companny : QString();
        data.supplierPerson = t ? t->Person : QString();
        data.supplierTitle = t ? t->Title : QString();
        data.company = company.Companny;
        data.tel = company.Tel;
        data.fax = company.Fax;
        data.person = company.Person;
        data.orderMessage = company.HachuM1;
        data.defaultNote = company.HachuM2;
        data.noPrices = company.HachuKin;
        data.slipNo = sheet->slipNo;
        data.orderDate = sheet->orderDate;
        data.arrivalDate = sheet->arrivalDate;
        data.note = sheet->note;
        data.taxMode = sheet->taxMode;
        data.sumTotal = sheet->sumTotal;
        data.tax = sheet->tax;
        data.total = sheet->total;
        for (const OrderSheetData::Line &l : sheet->lines)
            data.lines << OrderMailData::Line{l.name, l.quantity, l.unit, l.price, l.amount};
        message.toName = t ? t->SupplierName : QString();
        message.toAddress = t ? t->eMail.trimmed() : QString();
        message.subject = services().settings.readString(QStringLiteral("SiireSlip"), QStringLiteral("Subject"),
                                                         QStringLiteral("発注書"));
        message.body = OrderMailBody(data);
    } catch (const std::exception &e) {
        ReportDbError(e);
        return;
    }
    QUrl url = MailtoUrl(message);
    QString fileError;
    // The length counts in encoded form: one kanji is three bytes in UTF-8 and so nine characters
    // as %XX groups. A mail over the limit goes into an .eml file named after the slip number, and
    // that file is opened instead.
    if (url.toEncoded().size() > MailtoLimitBytes) {
        const QString path = WriteMailFile(message, GetPrivateDir(),
                                           QStringLiteral("発注書_%1.eml").arg(m_edit.slip.head.SiireNo), &fileError);
        // A failed write gives an empty path and so an invalid QUrl; OpenUrl is then not called,
        // and the warning below shows fileError.
        url = path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }
    const bool launched = url.isValid() && OpenUrl && OpenUrl(url);
    if (!launched) {
        QString text = fileError.isEmpty() ? QStringLiteral("メールを送るプログラムが見つかりませんでした。") : fileError + u'\n';
        if (ProsMsg->text() == OnHold)
            text += QStringLiteral("伝票は「保留」のままです。");
        ShowWarning(text);
        return;
    }
    // A launched mail program does not tell whether the mail went out, so the user is asked.
    if (ShowMessage(MsgKind::Question, MsgButtons::YesNo, QStringLiteral("送信しましたか？")) == MsgAnswer::Yes) {
        afterOrderSent();
        return;
    }
    ShowWarning(QStringLiteral("送信はキャンセルされました"));
}

bool TfmSiireSlip::PrintSlipList(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    {
        // The braces end the life of PageFill before the report is drawn; it covers the page
        // switch alone.
        const PageFill filling(*this);
        PageControl1->setCurrentWidget(ListPage);
    }
    return PrintPurchaseSlipList(*db(), canvas, settings);
}

// True only when the sheet was found and DrawOrderSheet reports success. The early returns leave
// the slip's state alone.
bool TfmSiireSlip::PrintOrderSheet(TPrevX &canvas, const PrintSettings &settings)
{
    if (!db())
        return false;
    // From the list page the order sheet is of the slip selected there, and of none without one.
    if (PageControl1->currentWidget() == ListPage && (DBGrid1->currentRecord() < 0 || !showSelectedSlip()))
        return false;
    if (!m_edit.asRead)
        return false;
    bool drawn = false;
    try {
        const std::optional<OrderSheetData> data =
            LoadOrderSheetData(*db(), m_edit.slip.head.ID, iniInt("Whole", "codeno", 0));
        drawn = data && DrawOrderSheet(canvas, settings, *data);
    } catch (...) {
        // The state step runs on this way out as well as on the normal one; the rethrow then hands
        // the same exception to the caller.
        afterOrderSent();
        throw;
    }
    afterOrderSent();
    return drawn;
}
