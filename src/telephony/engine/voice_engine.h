#pragma once

#include <QString>
#include <QtGlobal>

#include <stdexcept>

// A failed engine operation; what() describes it.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The events the engine hands out (GetLastEvent), by the codes the program logs and tells apart.
enum class EngineEvent : int {
    Trying = 2500,              // an outgoing call is being tried
    Ringing = 3000,             // the far end rings
    Connected = 4000,           // the call is up
    Disconnected = 8000,        // the call ended; the cause tells why
    DigitReceived = 9000,       // a digit from the far end; the cause is its character
    IncomingCall = 10000,       // a call rings in
    Registered = 21000,         // the line registered
    RegistrationFailed = 24000, // the line did not register; the cause tells why
};

// How a call sounds as the engine measures it: its quality rating (0 to 5, 4 and above good), the share of the
// far side's packets lost on the way in, the jitter buffer's depth, the round trip the control reports
// measured (0 until one did), and the share of packets that came too late to be played. Not known before the
// media flows.
struct CallQuality {
    bool known = false;
    float rating = 0;
    float lossPercent = 0;
    float jitterMs = 0;
    float roundTripMs = 0;
    float latePercent = 0;
};

// The SIP and media engine, offered by the names of its operations. Handles are 32-bit numbers, 0 when
// unset. Events are polled, never pushed: GetLastEvent hands out each queued event once. Every operation may
// throw EngineError.
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;

    // Leaves instance at 0 when the engine cannot start.
    virtual void sipxInitialize(qint32 &instance, int clientUdpPort, int rtpPortStart, const QString &identity,
                                const QString &handshakeKey, const QString &serverKey) = 0;
    virtual void sipxInitializeEncryption(const QString &key, int length) = 0;
    virtual void sipxSetDebugOn(int on) = 0;
    virtual void ExecuteCallback(qint32 instance) = 0;
    virtual void RemoveCallback(qint32 instance) = 0;
    virtual void sipxConfigSetUserAgentName(qint32 instance, const QString &userAgent) = 0;
    virtual void sipxConfigEnableSipDateHeader(qint32 instance, bool on) = 0;
    virtual void sipxConfigEnableSipShortNames(qint32 instance, bool on) = 0;
    virtual void sipxConfigDisableIce(qint32 instance) = 0;
    virtual void sipxConfigSetOutboundProxy(qint32 instance, const QString &proxy) = 0;
    virtual void sipxConfigEnableRport(qint32 instance, bool on) = 0;
    virtual void sipxConfigSetRegisterExpiration(qint32 instance, int seconds) = 0;
    virtual void sipxConfigSetAudioCodecPreferences(qint32 instance, int preference) = 0;
    virtual void sipxConfigSetAudioCodecByName(qint32 instance, const QString &names) = 0;
    virtual void sipxLineAdd(qint32 instance, const QString &identity, qint32 &line) = 0;
    virtual void sipxLineAddCredential(qint32 line, const QString &user, const QString &password,
                                       const QString &realm) = 0;
    virtual void sipxLineRegister(qint32 line, bool registerLine) = 0;
    virtual void sipxLineRemove(qint32 line) = 0;
    virtual void sipxCallCreate(qint32 instance, qint32 line, qint32 &call) = 0;
    virtual void sipxCallConnect(qint32 call, const QString &address) = 0;
    virtual void sipxCallAnswer(qint32 call) = 0;
    virtual void sipxCallReject(qint32 call, int status) = 0;
    virtual void sipxCallDestroy(qint32 &call) = 0;
    virtual void sipxUnInitialize(qint32 instance) = 0;
    // Tone code 0-9, 10 for "*", 11 for "#", on the connected call.
    virtual void sipxSendDTMF(int tone) = 0;
    // The sound devices calls use, by the names the sound server gives them (empty: its default). They apply
    // at once, to a call in progress too, and to every later start of the engine.
    virtual void setSoundDevices(const QString &playback, const QString &capture) = 0;

    // True with the next queued event; each event is handed out once. call is the handle of the call the event
    // is about (0 for the line's events and for an incoming call's announcement, whose handle SetResponse
    // gives).
    virtual bool GetLastEvent(int &code, int &cause, qint32 &call) = 0;
    // The handle of the incoming call just announced.
    virtual void SetResponse(qint32 &call) = 0;
    // The caller identity, one character per index, "*" after the last.
    virtual QChar GetCallerid(int index) = 0;
    // Lets the engine do its work; the pump calls it before each GetLastEvent.
    virtual void iterate() = 0;
    // How the call sounds now.
    virtual CallQuality callQuality(qint32 call) = 0;
    // The SIP status with which the far side or a server refused the last call that ended (402 when the
    // account has no credit); 0 when it was not refused.
    virtual int lastRefusalStatus() const = 0;
};
