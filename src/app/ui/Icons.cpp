/*
 * Makes the main window's action icons and the application icon by drawing one character each, so
 * no image files are needed. Both functions put several sizes into one QIcon, from which Qt picks
 * the one that suits the place.
 */
#include "app/ui/Icons.h"

#include <QHash>

namespace {

struct Look {
    // Points to a string literal, which lives as long as the program, so the static table may keep
    // it.
    const char16_t *glyph;
    QColor colour;
};

} // namespace

QIcon MainActionIcon(const QString &actionName)
{
    const QColor file(0x45, 0x5a, 0x64), ledger(0x2e, 0x7d, 0x32), sales(0x15, 0x65, 0xc0), purchase(0xef, 0x6c, 0x00),
        stock(0x6a, 0x1b, 0x9a), help(0x00, 0x83, 0x8f), leave(0xc6, 0x28, 0x28);
    // Built once, on the first call. Keys must match the action names exactly; colour separates
    // equal characters, such as 仕 for Dai_Siire and SiireCard.
    static const QHash<QString, Look> looks = {
        {QStringLiteral("edbOpen"), {u"接", file}},       {QStringLiteral("InfCom"), {u"基", file}},
        {QStringLiteral("EnvOption"), {u"環", file}},     {QStringLiteral("eWeather"), {u"天", file}},
        {QStringLiteral("Dai_MsCustomer"), {u"得", ledger}}, {QStringLiteral("Dai_Siire"), {u"仕", ledger}},
        {QStringLiteral("Dai_Tanka"), {u"材", ledger}},   {QStringLiteral("GenkaCmd"), {u"原", ledger}},
        {QStringLiteral("Hanbai"), {u"商", ledger}},      {QStringLiteral("UriageCard"), {u"売", sales}},
        {QStringLiteral("ClaimUnSet"), {u"締", sales}},   {QStringLiteral("InMoney"), {u"入", sales}},
        {QStringLiteral("ClaimSet"), {u"請", sales}},     {QStringLiteral("SiireCard"), {u"仕", purchase}},
        {QStringLiteral("Paydead"), {u"締", purchase}},   {QStringLiteral("OutMomey"), {u"出", purchase}},
        {QStringLiteral("PaySet"), {u"支", purchase}},    {QStringLiteral("TanaOutIn"), {u"庫", stock}},
        {QStringLiteral("TanaAll"), {u"棚", stock}},      {QStringLiteral("Prediction"), {u"発", stock}},
        {QStringLiteral("Action4"), {u"？", help}},       {QStringLiteral("ExitCmd"), {u"終", leave}},
    };
    const auto it = looks.constFind(actionName);
    // An unlisted name gives a null icon.
    if (it == looks.cend())
        return QIcon();
    QIcon icon;
    // Dividing by 5.0 keeps the fraction: 24 gives 4.8, not 4.
    for (int size : {20, 24, 32})
        icon.addPixmap(GlyphPixmap(size, QString::fromUtf16(it->glyph), it->colour, size / 5.0));
    return icon;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(GlyphPixmap(size, QStringLiteral("メ"), QColor(0x1f, 0x4e, 0x79), size / 5.0));
    return icon;
}
