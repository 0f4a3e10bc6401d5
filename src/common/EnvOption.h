#pragma once

#include <QString>

#include <optional>

class IniFile;
struct TSessionSettings;

// The user's program-wide preferences kept in the settings file, with their defaults. Every window
// that acts on one of them reads it when it needs it (ReadEnvOptions(ini).CellMovement, ...).
// [Option] MaxBackupCount: below 1, unreadable or missing it is the default 16 (0 would prune every
// backup); a number above the options dialog's 99, typed into the file by hand, is kept as it
// stands, since lowering it would delete backups the user chose to keep.
int MaxBackupCountOf(const IniFile &ini);

struct EnvOptions {
    // [Option]
    int BackupType = 0;        // at exit: 0 no backup, 1 show the backup dialog, 2 back up and close
    int MaxBackupCount = 16;   // backup files kept per database (MaxBackupCountOf)
    QString BackupDirectory;   // the backups' root folder (DefaultBackupDirectory() when the key is missing)
    int CellMovement = 0;      // Enter in slip line grids: 0 no move, 1 required cells, 2 every input cell
    // [Tanka]
    bool TaxFlg = false;       // a new food starts with its price-includes-tax flag set
    bool CodeCheck = false;    // warn when a food code is already used
    bool SuppCheck = false;    // ... per supplier
    // [Whole]
    int codeno = 0;            // 0 internal number, 1 eight-digit code, 2 JAN code
    int SelectSort = 0;        // pick lists: 0 by reading, 1 by number
    int oBetween = 0;          // display period choice of slip lists
    int CaseUnit = 0;          // stock quantities: 0 cases, 1 cases and loose pieces
    // [Cost]
    bool Tax = true;           // a new cost sheet or goods item starts tax-inclusive
    bool PhotoGraph = false;
    bool ContPrint = false;
    bool Mori2 = false;
    bool ElementPrint = false;
    bool PriceRatePrint = false;
    int Bikou = 0;             // note column of cost sheet lines: 0..3
    QString PieceRate = QStringLiteral("100,90,80,70,65,60,50,40,38,35");
    QString ItemName1 = QStringLiteral("店内調理品");
    QString ItemName2 = QStringLiteral("盛付け例-1");
    QString ItemName3 = QStringLiteral("盛付け例-2");
    QString ItemName4 = QStringLiteral("レシピ");
    // [SaleSlip]
    bool Details = false;      // sales slips show the guest-profile inputs
    bool Okonomi = false;      // sales slips show the remark column
    // [SiireSlip]
    int NewOp = 2;             // state of a new purchase slip: 0 保留, 1 発注, 2 入荷
    // [Analysis]
    int Between = -24;         // -60..-1 months shown back including the current one
    bool Chart = false;
    int ItemIndex = 0;         // measure of the segment screens' day-part columns, 0..2 (written by those
                               // screens when they close, not by WriteEnvOptions)
};

// The folder backups go to when [Option] BackupDirectory is not set: "メンサルトbackup" in the
// user's documents folder. The options dialog shows it and the backups use it.
QString DefaultBackupDirectory();
// [Option] BackupDirectory, or the default folder when the key is missing or empty.
QString BackupRootDirectory(const IniFile &ini);

// Every key with its default; a key that does not read as an integer, or lies outside the values
// its control offers, takes the default.
EnvOptions ReadEnvOptions(const IniFile &ini);
// Writes every key: Booleans "1"/"0", choices as their index, texts as they are.
void WriteEnvOptions(IniFile &ini, const EnvOptions &options);

// The server part of the connection settings as the options dialog edits it: PostgreSQL's host
// name or numeric address, port, the connection timeout in seconds, keepalives (on or off, and the
// idle seconds before the first one), and the service and encryption flag kept as they are.
struct RemoteOptionTexts {
    QString address;
    QString port;
    QString host;
    QString service;
    QString timeout;
    bool ping = false;
    QString pingInterval;
    bool encryption = false;
};

RemoteOptionTexts RemoteOptionTextsFrom(const TSessionSettings &s);
// The checks of the options dialog's OK, in order: an empty host and address give "127.0.0.1", an
// empty port and service give "5432" (both written back into the texts); then the port must read
// as a whole number 0..65535 and the timeout as one of 60..65535. Gives the warning text of the
// first failed check, nullopt when all pass.
std::optional<QString> CheckRemoteOptionTexts(RemoteOptionTexts &texts);
// Copies the texts into the settings, with the pessimistic lock protocol; a port, timeout or
// interval that does not read as a number in range takes 5432, 300 and 60.
void ApplyRemoteOptionTexts(const RemoteOptionTexts &texts, TSessionSettings &s);
