#pragma once

#include "common/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The order mail: a plain-text purchase order for the supplier, handed to the desktop mail program
// as a mailto: link (RFC 6068: UTF-8, every value percent-encoded) or, when the link would be too
// long for mail programs, as a message file (.eml) it opens. The desktop mail program reports
// nothing back, so whether the mail went out is asked of the user afterwards; no read receipt can
// be requested this way.

struct MailMessage {
    QString toName;    // the supplier's name
    QString toAddress; // a bare address ("shop@example.jp"), no "SMTP:" prefix
    QString subject;
    QString body;      // lines ended by CR LF
};

// What the order mail says: the supplier, the business (the company row), the slip and its lines.
struct OrderMailData {
    // The supplier
    QString supplierCompany;
    QString supplierPerson;
    QString supplierTitle;
    // The business
    QString company;
    QString tel;
    QString fax;
    QString person;
    QString orderMessage; // HachuM1
    QString defaultNote;  // HachuM2, the remark when the slip has none
    bool noPrices = false; // HachuKin
    // The slip
    qint64 slipNo = 0;
    QDate orderDate;
    QDate arrivalDate;
    QString note; // SireNote
    int taxMode = 0;
    Currency sumTotal;
    Currency tax;
    Currency total;
    struct Line {
        QString name;
        double quantity = 0;
        QString unit;
        Currency price;
        Currency amount;
    };
    QList<Line> lines;
};

// The body's lines in order: the supplier, the business, the order head, the table of lines and,
// with prices, the totals by tax mode.
QStringList OrderMailLines(const OrderMailData &data);
// The lines joined with CR LF after every line.
QString OrderMailBody(const OrderMailData &data);

// Why an address cannot be used in a mailto: link ("," ";" "?" "#" and line ends would add
// recipients or parameters), as the message naming the supplier's mail field; nothing when it can.
// An empty address is accepted: the mail program then asks for one.
std::optional<QString> RefuseMailAddress(const QString &address);

// The mailto: link of the message: to, subject and body, each percent-encoded as UTF-8.
QUrl MailtoUrl(const MailMessage &message);
// Past this many bytes of link, mail programs cut it: the message goes as a file instead.
inline constexpr int MailtoLimitBytes = 30000;

// The message as an unsent RFC 5322 message file (UTF-8, base64-encoded header words, "X-Unsent: 1"
// so that mail programs open it for editing), written into folder under fileName. The path, or an
// empty text when the file cannot be written (and then error, when given, says why).
QString WriteMailFile(const MailMessage &message, const QString &folder, const QString &fileName,
                      QString *error = nullptr);
