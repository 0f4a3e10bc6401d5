/*
 * Moves preferences between the settings file and EnvOptions, and connection settings between
 * TSessionSettings and the texts a dialog edits. Reading passes values through range checks that
 * fall back to defaults; writing changes only the IniFile object, whose save() must follow. For
 * the connection, RemoteOptionTextsFrom fills the texts, CheckRemoteOptionTexts completes and
 * tests them, and ApplyRemoteOptionTexts stores them. Nothing is cached here, so a read reflects
 * what the IniFile holds at that moment.
 */
#include "common/EnvOption.h"

#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/SessionSettings.h"

namespace {
// Section names used by both the reading and the writing function; a changed name moves both
// together, but values already stored under the old one are no longer found.
const QString kOption = QStringLiteral("Option");
const QString kTanka = QStringLiteral("Tanka");
const QString kWhole = QStringLiteral("Whole");
const QString kCost = QStringLiteral("Cost");
const QString kSaleSlip = QStringLiteral("SaleSlip");
const QString kSiireSlip = QStringLiteral("SiireSlip");
const QString kAnalysis = QStringLiteral("Analysis");

// Cuts to 255 UTF-16 units, not bytes, so Japanese text may take more than 255 bytes once encoded.
QString cut255(const QString &s)
{
    return s.size() > 255 ? s.left(255) : s;
}

// Compares as 64-bit before narrowing, so 4294967297 is refused instead of turning into 1. The
// bounds themselves are accepted.
std::optional<int> readRange(const QString &text, int min, int max)
{
    const std::optional<qint64> v = ParseInteger(text);
    if (!v || *v < min || *v > max)
        return std::nullopt;
    return int(*v);
}
} // namespace

QString DefaultBackupDirectory()
{
    return GetMyDocumentsDir() + QStringLiteral("/メンサルトbackup");
}

// The trim makes a value of blanks count as unset, and also drops blanks around a real path.
QString BackupRootDirectory(const IniFile &ini)
{
    const QString dir = ini.readString(kOption, QStringLiteral("BackupDirectory")).trimmed();
    return dir.isEmpty() ? DefaultBackupDirectory() : dir;
}

// A value outside the range gives 16 and is not moved to the nearest bound: 0 gives 16, not 1,
// while 100 stays 100.
int MaxBackupCountOf(const IniFile &ini)
{
    return ini.readInteger(kOption, QStringLiteral("MaxBackupCount"), 16, 1, 65535);
}

// Each default comes from the field's own initialiser in EnvOptions, passed in as the fallback, so
// defaults are changed in the struct alone. The exceptions are MaxBackupCount and BackupDirectory,
// which go through the functions above so that callers reading just one of them get the same
// answer.
EnvOptions ReadEnvOptions(const IniFile &ini)
{
    EnvOptions o;
    o.BackupType = ini.readInteger(kOption, QStringLiteral("BackupType"), o.BackupType, 0, 2);
    o.MaxBackupCount = MaxBackupCountOf(ini);
    o.BackupDirectory = BackupRootDirectory(ini);
    o.CellMovement = ini.readInteger(kOption, QStringLiteral("CellMovement"), o.CellMovement, 0, 2);
    o.TaxFlg = ini.readBool(kTanka, QStringLiteral("TaxFlg"), o.TaxFlg);
    o.CodeCheck = ini.readBool(kTanka, QStringLiteral("CodeCheck"), o.CodeCheck);
    o.SuppCheck = ini.readBool(kTanka, QStringLiteral("SuppCheck"), o.SuppCheck);
    o.codeno = ini.readInteger(kWhole, QStringLiteral("codeno"), o.codeno, 0, 2);
    o.SelectSort = ini.readInteger(kWhole, QStringLiteral("SelectSort"), o.SelectSort, 0, 1);
    o.oBetween = ini.readInteger(kWhole, QStringLiteral("oBetween"), o.oBetween, 0, 5);
    o.CaseUnit = ini.readInteger(kWhole, QStringLiteral("CaseUnit"), o.CaseUnit, 0, 1);
    o.Tax = ini.readBool(kCost, QStringLiteral("Tax"), o.Tax);
    o.PhotoGraph = ini.readBool(kCost, QStringLiteral("PhotoGraph"), o.PhotoGraph);
    o.ContPrint = ini.readBool(kCost, QStringLiteral("ContPrint"), o.ContPrint);
    o.Mori2 = ini.readBool(kCost, QStringLiteral("Mori2"), o.Mori2);
    o.ElementPrint = ini.readBool(kCost, QStringLiteral("ElementPrint"), o.ElementPrint);
    o.PriceRatePrint = ini.readBool(kCost, QStringLiteral("PriceRatePrint"), o.PriceRatePrint);
    o.Bikou = ini.readInteger(kCost, QStringLiteral("Bikou"), o.Bikou, 0, 3);
    o.PieceRate = ini.readString(kCost, QStringLiteral("PieceRate"), o.PieceRate);
    o.ItemName1 = ini.readString(kCost, QStringLiteral("ItemName1"), o.ItemName1);
    o.ItemName2 = ini.readString(kCost, QStringLiteral("ItemName2"), o.ItemName2);
    o.ItemName3 = ini.readString(kCost, QStringLiteral("ItemName3"), o.ItemName3);
    o.ItemName4 = ini.readString(kCost, QStringLiteral("ItemName4"), o.ItemName4);
    o.Details = ini.readBool(kSaleSlip, QStringLiteral("Details"), o.Details);
    o.Okonomi = ini.readBool(kSaleSlip, QStringLiteral("Okonomi"), o.Okonomi);
    o.NewOp = ini.readInteger(kSiireSlip, QStringLiteral("NewOp"), o.NewOp, 0, 2);
    // Months are counted backwards, so the range is negative: a stored 24 or -61 lies outside it
    // and gives -24.
    o.Between = ini.readInteger(kAnalysis, QStringLiteral("Between"), o.Between, -60, -1);
    o.Chart = ini.readBool(kAnalysis, QStringLiteral("Chart"), o.Chart);
    o.ItemIndex = ini.readInteger(kAnalysis, QStringLiteral("ItemIndex"), o.ItemIndex, 0, 2);
    return o;
}

// ItemIndex is left out on purpose of the segment screens that own it; the stored value stays
// untouched. A new field needs a line both here and in ReadEnvOptions, with the same section and
// key.
void WriteEnvOptions(IniFile &ini, const EnvOptions &o)
{
    ini.writeInteger(kOption, QStringLiteral("BackupType"), o.BackupType);
    ini.writeInteger(kOption, QStringLiteral("MaxBackupCount"), o.MaxBackupCount);
    // ReadEnvOptions puts the default folder here when the key is unset, so reading and writing
    // back stores that path explicitly.
    ini.writeString(kOption, QStringLiteral("BackupDirectory"), o.BackupDirectory);
    ini.writeBool(kTanka, QStringLiteral("TaxFlg"), o.TaxFlg);
    ini.writeBool(kTanka, QStringLiteral("CodeCheck"), o.CodeCheck);
    ini.writeBool(kTanka, QStringLiteral("SuppCheck"), o.SuppCheck);
    ini.writeInteger(kWhole, QStringLiteral("codeno"), o.codeno);
    ini.writeInteger(kWhole, QStringLiteral("SelectSort"), o.SelectSort);
    ini.writeBool(kCost, QStringLiteral("Tax"), o.Tax);
    ini.writeBool(kCost, QStringLiteral("PhotoGraph"), o.PhotoGraph);
    ini.writeBool(kCost, QStringLiteral("ContPrint"), o.ContPrint);
    ini.writeBool(kCost, QStringLiteral("Mori2"), o.Mori2);
    ini.writeBool(kCost, QStringLiteral("ElementPrint"), o.ElementPrint);
    ini.writeBool(kCost, QStringLiteral("PriceRatePrint"), o.PriceRatePrint);
    ini.writeInteger(kCost, QStringLiteral("Bikou"), o.Bikou);
    ini.writeString(kCost, QStringLiteral("PieceRate"), o.PieceRate);
    ini.writeString(kCost, QStringLiteral("ItemName1"), o.ItemName1);
    ini.writeString(kCost, QStringLiteral("ItemName2"), o.ItemName2);
    ini.writeString(kCost, QStringLiteral("ItemName3"), o.ItemName3);
    ini.writeString(kCost, QStringLiteral("ItemName4"), o.ItemName4);
    ini.writeBool(kSaleSlip, QStringLiteral("Details"), o.Details);
    ini.writeBool(kSaleSlip, QStringLiteral("Okonomi"), o.Okonomi);
    ini.writeInteger(kSiireSlip, QStringLiteral("NewOp"), o.NewOp);
    ini.writeInteger(kWhole, QStringLiteral("oBetween"), o.oBetween);
    ini.writeInteger(kWhole, QStringLiteral("CaseUnit"), o.CaseUnit);
    ini.writeInteger(kOption, QStringLiteral("CellMovement"), o.CellMovement);
    ini.writeInteger(kAnalysis, QStringLiteral("Between"), o.Between);
    ini.writeBool(kAnalysis, QStringLiteral("Chart"), o.Chart);
}

// Numbers become text so that the dialog can hold whatever is typed until the checks run.
// LockProtocol has no text and is not carried.
RemoteOptionTexts RemoteOptionTextsFrom(const TSessionSettings &s)
{
    RemoteOptionTexts t;
    t.address = s.RemoteAddress;
    t.port = QString::number(s.RemotePort);
    t.host = s.RemoteHost;
    t.service = s.RemoteService;
    t.timeout = QString::number(s.RemoteTimeout);
    t.ping = s.RemotePing;
    t.pingInterval = QString::number(s.RemotePingInterval);
    t.encryption = s.RemoteEncryption;
    return t;
}

// Fills in defaults before testing, so a port left empty together with the service passes as the
// default port. The filled-in texts remain in t even when a later check fails. The ping interval
// is not tested here; ApplyRemoteOptionTexts falls back to 60 for it.
std::optional<QString> CheckRemoteOptionTexts(RemoteOptionTexts &t)
{
    if (t.host.trimmed().isEmpty() && t.address.trimmed().isEmpty())
        t.address = QStringLiteral("127.0.0.1");
    // A service name alone is enough to leave the port text as typed; only when both are blank is
    // the port filled in.
    if (t.port.trimmed().isEmpty() && t.service.trimmed().isEmpty())
        t.port = QString::number(DefaultPostgresPort);
    if (!readRange(t.port, 0, 65535))
        return QStringLiteral("ポート番号は 0 から ") + QStringLiteral("65535") + QStringLiteral(" の範囲でなければなりません");
    if (!readRange(t.timeout, 60, 65535))
        return QStringLiteral("タイムアウトは ") + QStringLiteral("60") + QStringLiteral(" 秒以上 ") + QStringLiteral("65535")
               + QStringLiteral(" 秒以下でなければなりません");
    return std::nullopt;
}

// Reads the numbers again and does not rely on CheckRemoteOptionTexts having run. The upper bound
// of 65535 makes each value fit the 16-bit fields.
void ApplyRemoteOptionTexts(const RemoteOptionTexts &t, TSessionSettings &s)
{
    s.LockProtocol = 0;
    s.RemoteAddress = cut255(t.address);
    s.RemoteHost = cut255(t.host);
    s.RemoteService = cut255(t.service);
    s.RemotePort = std::uint16_t(readRange(t.port, 0, 65535).value_or(DefaultPostgresPort));
    s.RemoteEncryption = t.encryption;
    // The lower bound is 0 here, against 60 in the check: a timeout of 30 that skipped the check
    // is stored as 30, not replaced by 300.
    s.RemoteTimeout = std::uint16_t(readRange(t.timeout, 0, 65535).value_or(300));
    s.RemotePing = t.ping;
    s.RemotePingInterval = std::uint16_t(readRange(t.pingInterval, 0, 65535).value_or(60));
}
