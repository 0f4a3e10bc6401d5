#pragma once

#include <QString>

#include <cstdint>

class IniFile;

// The connection settings of one program run, kept in [Session Info] of the settings file.
// Session type 0 is a local folder (SQLite), 1 a database server (PostgreSQL). The engine-only
// fields (compression, trace, encryption, service, buffer flushing, change detection) are read and
// written as they are but change nothing here. Passwords are never written to the file.
struct TSessionSettings {
    QString LocalDatabase;
    QString RemoteDatabase;
    QString PrivateDir;
    std::uint8_t LockProtocol = 0;
    std::uint8_t LockRetryCount = 10;
    std::uint16_t LockWaitTime = 100;
    bool ForceBufferFlush = false;
    bool StrictChangeDetection = false;
    std::uint16_t ProgressSteps = 10;
    std::uint8_t SessionType = 0;
    QString RemoteHost;
    QString RemoteAddress;
    std::uint16_t RemotePort = 5432;
    QString RemoteService;
    std::uint8_t RemoteCompression = 0;
    bool RemoteTrace = false;
    bool RemotePing = false;
    std::uint16_t RemotePingInterval = 60;
    std::uint16_t RemoteTimeout = 300;
    bool RemoteEncryption = false;
    QString RemoteEncryptionPassword;
    QString RemoteUser;
    QString RemotePassword;

    bool operator==(const TSessionSettings &) const = default;
};

inline constexpr char DefaultRemoteEncryptionPassword[] = "bvumotreslik";
inline constexpr int DefaultPostgresPort = 5432;

// Fills the settings from [Session Info]. A key that is missing, does not read as an integer or is
// out of its field's range takes its default.
TSessionSettings ReadSessionSettings(const IniFile &ini);
// Writes LocalDatabase and LockProtocol, then SessionType, RemoteDatabase, Remote Host, Remote
// Address, Remote Port, Remote Service, Remote Timeout, Remote Encrypt, Remote Pinging and Remote
// Ping Interval. Other keys, typed into the file by hand, stay as they are.
void WriteSessionSettings(IniFile &ini, const TSessionSettings &s);
