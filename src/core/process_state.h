#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The one process-wide record. Everything runs on the GUI thread, so nothing here is guarded.
// Lists keep their entry count as their size.
struct ProcessState {
    // Process
    QString AppVersion;
    QString OsDescription;
    QString UserAgent;
    bool AppExiting = false;
    bool ShutdownRequested = false;
    bool WizardFromSettings = false;
    QColor LabelForeColor = QColor(0, 0, 0);
    qint16 HistoryPageSize = 15;
    qint16 HistoryOffset = 0;

    // Settings mirror
    QString DebugSetting;
    QString ProvisionMode;
    qint32 ConnectTimeout = 2000;
    qint32 ReceiveTimeout = 4000;
    QString TimeZoneSetting;
    qint16 SpeakerLevel = 50;
    qint16 MicLevel = 50;
    QString AudioWizardState;
    QString AudioPlaybackName;
    QString AudioPlaybackId;
    QString AudioRecordingName;
    QString AudioRecordingId;
    QString Account;
    QString Pin;
    QString RememberSetting;
    QStringList ProvisionUrls;
    QStringList AuthUrls;
    qint32 SipClientPort = 4002;
    qint32 RtpPortStart = 22004;
    // True once LoadSettings has read the values written back at unload.
    bool SettingsLoaded = false;

    // API session
    QString SessionId;
    QString Nonce;
    QString Ha1;
    QString Ha2;
    qint32 NonceCount = 0;
    QString NonceCountText;
    QString Cnonce;
    QString DigestResponse;
    QString LastApiCode;
    qint32 LastApiTimestamp = 0;
    QString LastErrorCode;

    // Voice engine and registration
    qint32 SipInstance = 0;
    qint32 SipLine = 0;
    qint32 SipCall = 0;
    qint16 EncryptionServerIndex = 0;
    qint16 SipServerIndex = 0;
    bool CheckingEncryption = false;
    bool LoginFinished = false;
    bool LineRegistered = false;

    // Call state
    bool InCall = false;
    bool IncomingCall = false;
    bool CallConnected = false;
    bool CallWrapUpDue = false;
    qint32 CallSeconds = 0;
    QString CallerId;
    // The number in the caller's address (its user part), whatever name the caller gave.
    QString CallerNumber;
    // The destination of the outgoing call: its rate ("N/A" on the provider's own network, empty after a
    // failed lookup), its name, and the minutes the balance allows (the service never sends them).
    QString RateText;
    QString DestinationName;
    QString MaxMinutesText;
    // The balance as the header shows it ("34.74", or an error text).
    QString BalanceText;
    bool RateLookupDone = false;

    // Values of the requests that carry what the user typed
    QString DialledNumber;
    QString RechargeCoupon;
    QString SmsDestination;
    QString SmsText;
    QString AgentCountry;
    QString CallerIdNumber;
    QString CallerIdCode;
    bool CallerIdActivated = false;
    // The registration query of a new account, already encoded
    QString RegistrationQuery;

    // Provisioned
    QStringList EncryptionServers;
    // The encryption servers as the provider named them, before any was resolved.
    QStringList ProvisionedEncryptionServers;
    QStringList SipServers;
    QStringList BalanceUrls;
    QStringList DestinationRateUrls;
    QStringList CallHistoryUrls;
    QStringList LastCallUrls;
    QStringList FundingUrls;
    QStringList RegisterUserUrls;
    QStringList GetLanguagesUrls;
    QStringList GetCountriesUrls;
    QStringList AgentListingUrls;
    QStringList SmsSendUrls;
    QStringList SmsRateUrls;
    QStringList CidGetUrls;
    QStringList CidRegisterUrls;
    QStringList CidActivateUrls;
    QStringList CidDeactivateUrls;
    QStringList UpgradeUrlList;
    QString EncryptionKey;
    QString SipCodecs;
    QString LatestVersion;
    QString MinimumVersion;
    QString AboutContent;
    QString FaqContent;
    QString ProvisionRefresh;
    QString UpgradePolicy;
    qint32 LastCallDelay = 0;
    qint32 ProvisionTimestamp = 0;
};
