/*
 * Turns one section of an ini file into a settings struct and writes part of that struct back. The
 * reader gives every field a value from the file, from a default or from another field, so a file
 * without the section still yields a filled struct. The writer stores only a subset, so the struct
 * does not survive a round trip whole: the lock wait, compression, user name and both passwords
 * are read but not written. The two functions share nothing but the section name and the key
 * spellings, which must match exactly.
 */
#include "common/SessionSettings.h"

#include "common/AppPaths.h"
#include "common/IniFile.h"

namespace {
const QString kSection = QStringLiteral("Session Info");

// Limits a text to n UTF-16 units, not bytes; a text of exactly n units is kept whole.
QString cut(const QString &s, int n)
{
    return s.size() > n ? s.left(n) : s;
}
} // namespace

TSessionSettings ReadSessionSettings(const IniFile &ini)
{
    TSessionSettings s;
    s.LocalDatabase = cut(ini.readString(kSection, QStringLiteral("LocalDatabase"), GetSampleDatabaseDir()), 255);
    s.RemoteDatabase = cut(ini.readString(kSection, QStringLiteral("RemoteDatabase"), QString()), 255);
    s.PrivateDir = cut(GetPrivateDir(), 255);
    // The bounds passed here are those of the field's type, so the cast cannot wrap: 300 in the
    // file gives the default 0, not 44.
    s.LockProtocol = std::uint8_t(ini.readInteger(kSection, QStringLiteral("LockProtocol"), 0, 0, 255));
    // Derived, not read from the file, so it must come after LockProtocol is set: protocol 0 gives
    // 10 retries, any other 15.
    s.LockRetryCount = s.LockProtocol != 0 ? 15 : 10;
    s.LockWaitTime = std::uint16_t(ini.readInteger(kSection, QStringLiteral("LockWaitTime"), 100, 0, 65535));
    s.ForceBufferFlush = false;
    s.StrictChangeDetection = false;
    s.ProgressSteps = 10;
    s.SessionType = std::uint8_t(ini.readInteger(kSection, QStringLiteral("SessionType"), 0, 0, 255));
    s.RemoteHost = cut(ini.readString(kSection, QStringLiteral("Remote Host"), QString()), 255);
    s.RemoteAddress = cut(ini.readString(kSection, QStringLiteral("Remote Address"), QStringLiteral("127.0.0.1")), 255);
    // The lower bound is 1, so a port of 0 in the file falls back to the default port.
    s.RemotePort = std::uint16_t(ini.readInteger(kSection, QStringLiteral("Remote Port"), DefaultPostgresPort, 1, 65535));
    s.RemoteService = cut(ini.readString(kSection, QStringLiteral("Remote Service"), QString()), 255);
    s.RemoteCompression = std::uint8_t(ini.readInteger(kSection, QStringLiteral("Remote Compression"), 0, 0, 255));
    s.RemoteTrace = false;
    s.RemoteEncryption = ini.readBool(kSection, QStringLiteral("Remote Encrypt"), false);
    QString key = ini.readString(kSection, QStringLiteral("Remote Encryption Password"), QString());
    // Tests the text rather than passing a default to readString, so a key that is present but
    // empty gets the default too.
    if (key.isEmpty())
        key = QString::fromLatin1(DefaultRemoteEncryptionPassword);
    s.RemoteEncryptionPassword = cut(key, 64);
    s.RemoteUser = cut(ini.readString(kSection, QStringLiteral("Remote User"), QString()), 64);
    s.RemotePassword = cut(ini.readString(kSection, QStringLiteral("RemoteUser Password"), QString()), 64);
    s.RemotePing = ini.readBool(kSection, QStringLiteral("Remote Pinging"), false);
    s.RemotePingInterval = std::uint16_t(ini.readInteger(kSection, QStringLiteral("Remote Ping Interval"), 60, 0, 65535));
    s.RemoteTimeout = std::uint16_t(ini.readInteger(kSection, QStringLiteral("Remote Timeout"), 300, 0, 65535));
    return s;
}

void WriteSessionSettings(IniFile &ini, const TSessionSettings &s)
{
    ini.writeString(kSection, QStringLiteral("LocalDatabase"), s.LocalDatabase);
    ini.writeInteger(kSection, QStringLiteral("LockProtocol"), s.LockProtocol);
    ini.writeInteger(kSection, QStringLiteral("SessionType"), s.SessionType);
    ini.writeString(kSection, QStringLiteral("RemoteDatabase"), s.RemoteDatabase);
    ini.writeString(kSection, QStringLiteral("Remote Host"), s.RemoteHost);
    ini.writeString(kSection, QStringLiteral("Remote Address"), s.RemoteAddress);
    ini.writeInteger(kSection, QStringLiteral("Remote Port"), s.RemotePort);
    ini.writeString(kSection, QStringLiteral("Remote Service"), s.RemoteService);
    ini.writeInteger(kSection, QStringLiteral("Remote Timeout"), s.RemoteTimeout);
    ini.writeBool(kSection, QStringLiteral("Remote Encrypt"), s.RemoteEncryption);
    // The keepalive is set on the options' database page: what it accepted is kept for the next
    // run. A value typed into the file by hand was read at start and goes back as it was.
    ini.writeBool(kSection, QStringLiteral("Remote Pinging"), s.RemotePing);
    ini.writeInteger(kSection, QStringLiteral("Remote Ping Interval"), s.RemotePingInterval);
}
