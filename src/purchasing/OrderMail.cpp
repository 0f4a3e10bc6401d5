/*
 * Lays out a purchase order as plain text and packs a finished message for the desktop mail
 * program. OrderMailLines builds the text from the order data and OrderMailBody joins it; a
 * MailMessage carrying such a body then goes to MailtoUrl or to WriteMailFile. Those two take the
 * address as it stands, so RefuseMailAddress has to be asked before either of them. No state is
 * kept between calls.
 */
#include "purchasing/OrderMail.h"

#include "common/Conversions.h"
#include "common/Cp932.h"
#include "common/SafeFileWriter.h"
#include "common/TextFormat.h"

#include <QDir>
#include <QFile>

namespace {

QString rule()
{
    return QString(38, QChar(0x2500));
}

QString quantityText(double quantity)
{
    return FloatToStrSafe(quantity);
}

// Base64 over the UTF-8 bytes leaves plain ASCII, which a mail header can carry: "A" becomes
// "=?UTF-8?B?QQ==?=".
QString encodedWord(const QString &text)
{
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QStringLiteral("?=");
}

} // namespace

QStringList OrderMailLines(const OrderMailData &d)
{
    QStringList out;
    out << d.supplierCompany;
    out << d.supplierPerson + QStringLiteral("　") + d.supplierTitle;
    out << QString();
    out << d.company;
    QString phones;
    if (!d.tel.isEmpty())
        phones += QStringLiteral("TEL ") + d.tel;
    if (!d.fax.isEmpty())
        phones += QStringLiteral("  FAX ") + d.fax;
    // Goes out even when both numbers are empty, so the lines below keep their place.
    out << phones;
    out << (d.person.isEmpty() ? QString() : QStringLiteral("担当：") + d.person);
    out << QString();
    out << d.orderMessage;
    out << QStringLiteral("発 注 No：") + QString::number(d.slipNo);
    out << QStringLiteral("発 注 日：") + LongDateText(d.orderDate);
    out << QStringLiteral("納 品 日：") + LongDateText(d.arrivalDate);
    out << QStringLiteral("摘　　要：") + (d.note.isEmpty() ? d.defaultNote : d.note);
    out << QString();
    out << rule();
    out << QStringLiteral("商　品　名                    　　　      数量  単位      単　価      金　額");
    out << rule();
    for (const OrderMailData::Line &l : d.lines) {
        if (d.noPrices)
            out << Fmt(u"%-40.40s %5s  %-6.6s", l.name, quantityText(l.quantity), l.unit);
        else
            out << Fmt(u"%-40.40s %5s  %-6.6s %9.0n %11.0n", l.name, quantityText(l.quantity), ToFullWidth(l.unit),
                       l.price, l.amount);
    }
    out << rule();
    if (!d.noPrices) {
        // The label field of 64 and one space put the amount where the table has it:
        // 40+1+5+2+6+1+9+1 = 65 columns stand before the amount there too, as long as quantity and
        // price fit their fields.
        auto total = [&](const QString &label, Currency amount) { out << Fmt(u"%64.64s %11.0n", label, amount); };
        switch (d.taxMode) {
        case 0: total(QStringLiteral("税込金額"), d.total); break;
        case 1:
            total(QStringLiteral("合　計"), d.sumTotal);
            total(QStringLiteral("消費税"), d.tax);
            total(QStringLiteral("税込合計額"), d.total);
            break;
        case 2: total(QStringLiteral("税抜金額"), d.total); break;
        default: break;
        }
    }
    return out;
}

QString OrderMailBody(const OrderMailData &data)
{
    QString body;
    for (const QString &line : OrderMailLines(data))
        body += line + QStringLiteral("\r\n");
    return body;
}

std::optional<QString> RefuseMailAddress(const QString &address)
{
    // Stops at the first character that cannot be used, so the message names just that one; a line
    // end is spelled out because it would not show in the text.
    for (QChar c : address) {
        if (c == u',' || c == u';' || c == u'?' || c == u'#' || c == u'\r' || c == u'\n' || c.category() == QChar::Other_Control)
            return QStringLiteral("仕入先登録の「E-Mail」に使えない文字（%1）があります。")
                .arg(c == u'\r' || c == u'\n' ? QStringLiteral("改行") : QString(c));
    }
    return std::nullopt;
}

QUrl MailtoUrl(const MailMessage &message)
{
    // "@" stays readable, while "&" in a subject becomes %26 and a line end in the body %0D%0A, so
    // neither breaks the link apart.
    QByteArray url = "mailto:" + QUrl::toPercentEncoding(message.toAddress, "@");
    url += "?subject=" + QUrl::toPercentEncoding(message.subject);
    url += "&body=" + QUrl::toPercentEncoding(message.body);
    // The bytes are percent-encoded already; fromEncoded takes them so, without encoding the "%"
    // signs again.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QString WriteMailFile(const MailMessage &message, const QString &folder, const QString &fileName, QString *error)
{
    const QString path = QDir(folder).filePath(fileName);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = CannotWriteFileText(path, QStringLiteral("フォルダを作れません。"));
        return QString();
    }
    QString head;
    head += QStringLiteral("To: ") + (message.toName.isEmpty() ? QString() : encodedWord(message.toName) + u' ')
            + u'<' + message.toAddress + QStringLiteral(">\r\n");
    head += QStringLiteral("Subject: ") + encodedWord(message.subject) + QStringLiteral("\r\n");
    // The empty line at the end closes the header; what follows it is body.
    head += QStringLiteral("X-Unsent: 1\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n");
    QByteArray bytes = head.toUtf8();
    const QByteArray body = message.body.toUtf8().toBase64();
    // MIME allows at most 76 characters on a base64 line: 200 characters go out as 76, 76 and 48.
    for (qsizetype i = 0; i < body.size(); i += 76)
        bytes += body.mid(i, 76) + "\r\n";
    const QString failure = WriteFileWhole(path, bytes);
    // On success this sets the caller's text to empty, clearing an older message.
    if (error)
        *error = failure;
    return failure.isEmpty() ? path : QString();
}
