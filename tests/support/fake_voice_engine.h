/*
 * Stands in for the voice engine. Each call a test checks is recorded in public fields, and
 * GetLastEvent hands back the events the test queued, oldest first. Instance, line and call
 * handles all come from one counter starting at zero, so each handle it gives out is distinct and
 * at least 1. A start record is filled in across several calls: sipxInitialize appends it, and the
 * encryption, proxy and credential calls fill in the newest one.
 */
#pragma once

#include "telephony/engine/voice_engine.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <utility>

// An engine that records what it is asked and hands out the events a test queues.
class FakeVoiceEngine final : public VoiceEngine {
public:
    // One sipxInitialize, completed by the configuration calls that follow it.
    struct Start {
        QString identity;
        QString proxy;
        QString realm;
        int clientPort = 0;
        QString key;
    };
    QList<Start> starts;
    // A queued event: its code, its cause and the handle of its call (0: none, or an older test's "any").
    struct Event {
        int code = 0;
        int cause = 0;
        qint32 call = 0;
    };
    std::deque<Event> events;
    bool startFails = false;
    // How many times sipxUnInitialize ran.
    int uninitialized = 0;
    // Call actions in order: each dialled address, "answer", "reject <status>" and "dtmf <tone>".
    QStringList calls;
    QString callerId;
    QStringList soundDevices;  // the last playback and capture devices set
    QList<bool> registrations; // each sipxLineRegister: true to register, false to un-register

    void sipxInitialize(qint32 &instance, int clientUdpPort, int, const QString &identity, const QString &,
                        const QString &) override
    {
        // With startFails set, this hands back instance 0 without advancing the counter. The start
        // is still recorded, so a test sees the attempt.
        instance = startFails ? 0 : ++m_next;
        starts.append({identity, {}, {}, clientUdpPort, {}});
    }
    void sipxInitializeEncryption(const QString &key, int) override
    {
        // The proxy and credential setters below write to starts.last() without this check, so
        // they must follow a sipxInitialize.
        if (!starts.isEmpty())
            starts.last().key = key;
    }
    void sipxSetDebugOn(int) override {}
    void ExecuteCallback(qint32) override {}
    void RemoveCallback(qint32) override {}
    void sipxConfigSetUserAgentName(qint32, const QString &) override {}
    void sipxConfigEnableSipDateHeader(qint32, bool) override {}
    void sipxConfigEnableSipShortNames(qint32, bool) override {}
    void sipxConfigDisableIce(qint32) override {}
    void sipxConfigSetOutboundProxy(qint32, const QString &proxy) override { starts.last().proxy = proxy; }
    void sipxConfigEnableRport(qint32, bool) override {}
    void sipxConfigSetRegisterExpiration(qint32, int) override {}
    void sipxConfigSetAudioCodecPreferences(qint32, int) override {}
    void sipxConfigSetAudioCodecByName(qint32, const QString &) override {}
    void sipxLineAdd(qint32, const QString &, qint32 &line) override { line = ++m_next; }
    void sipxLineAddCredential(qint32, const QString &, const QString &, const QString &realm) override
    {
        starts.last().realm = realm;
    }
    void sipxLineRegister(qint32, bool registerLine) override { registrations << registerLine; }
    void sipxLineRemove(qint32) override {}
    void sipxCallCreate(qint32, qint32, qint32 &call) override { call = ++m_next; }
    void sipxCallConnect(qint32, const QString &address) override { calls << address; }
    void sipxCallAnswer(qint32) override { calls << QStringLiteral("answer"); }
    void sipxCallReject(qint32, int status) override { calls << QStringLiteral("reject %1").arg(status); }
    void sipxCallDestroy(qint32 &) override {}
    void sipxUnInitialize(qint32) override { ++uninitialized; }
    void sipxSendDTMF(int tone) override { calls << QStringLiteral("dtmf %1").arg(tone); }
    CallQuality callQuality(qint32) override { return quality; }
    int lastRefusalStatus() const override { return refusalStatus; }
    int refusalStatus = 0;
    CallQuality quality;
    void setSoundDevices(const QString &playback, const QString &capture) override
    {
        soundDevices = {playback, capture};
    }
    // Pops the front event into the out-parameters. On an empty queue it returns false and leaves
    // them unchanged.
    bool GetLastEvent(int &code, int &cause, qint32 &call) override
    {
        if (events.empty())
            return false;
        code = events.front().code;
        cause = events.front().cause;
        call = events.front().call;
        events.pop_front();
        return true;
    }
    // A new call handle, drawn from the same counter as lines and calls.
    void SetResponse(qint32 &call) override { call = ++m_next; }
    // Past the end of callerId each index reads '*'. For example, callerId "12" gives '1', '2',
    // '*', '*' for indexes 0 to 3.
    QChar GetCallerid(int index) override { return index < callerId.size() ? callerId.at(index) : QLatin1Char('*'); }
    void iterate() override {}

private:
    qint32 m_next = 0;
};
