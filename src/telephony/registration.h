#pragma once

#include <QString>

#include <functional>

class ActivityLog;
class VoiceEngine;
struct DeploymentConfig;
struct ProcessState;

// What the login shows of the registration.
class RegistrationView {
public:
    virtual ~RegistrationView() = default;
    // The 10 ms event pump.
    virtual void setEventPumpEnabled(bool on) = 0;
    // The login window's failure display: the text, Login enabled again, the wait animation hidden.
    virtual void showLoginFailure(const QString &text) = 0;
    // The first successful registration: the main window's greeting and status, then the balance.
    virtual void showRegistered() = 0;
};

// Brings the engine up through an encryption server that passes the handshake, then registers the account
// with a SIP server reached through it, moving on to the next server when one fails.
class SipRegistration final {
public:
    // The program's own causes: the start of the encryption phase and of the SIP phase.
    static constexpr int StartEncryptionPhase = 0;
    static constexpr int StartSipPhase = 44;

    SipRegistration(ProcessState &state, const ActivityLog &log, VoiceEngine &engine,
                    const DeploymentConfig &deployment, RegistrationView &view);

    bool TryEncryptionServer(int encryptionIndex);
    bool TrySipServer(int sipIndex, int encryptionIndex);
    void ShutdownVoiceEngine();
    // Registers the line again at once, through a fresh path: after the machine woke up or its network came
    // back, the registrar's record of the line may point nowhere.
    void refreshLine();
    // Moves the registered line to another encryption server of the list: the engine speaks through it from now
    // on, the list starts with it, and the line registers again through it. done tells whether the registrar
    // took that registration.
    void moveLine(int encryptionIndex, std::function<void(bool registered)> done);
    // Stops waiting for the move's registration: done is not called.
    void cancelMove() { m_lineMoved = nullptr; }
    // The engine's own trace follows the debug setting when it is "1".
    void ApplyEngineDebug();

    // Event 24000 (registration failed, or one of the start causes) and event 21000 (registered).
    void onRegistrationFailed(int cause);
    void onRegistered();

private:
    enum class Phase { Encryption, Sip };
    bool startEngine(const QString &registrar, const QString &proxy, Phase phase);
    void finishEncryptionPhase();
    void finishMove(bool registered);

    ProcessState &m_state;
    const ActivityLog &m_log;
    VoiceEngine &m_engine;
    const DeploymentConfig &m_deployment;
    RegistrationView &m_view;
    std::function<void(bool registered)> m_lineMoved;
};
