/*
 * Ties the line test to the program's windows: the LineTest member gets this host as its view, its
 * progress and report text leave as signals, its echo call is dialled through the dial pad, and
 * the best server it finds is saved in the settings store. dialEchoNumber must run before
 * hangUpEchoCall, which puts back the number it saved.
 */
#include "line_test_host.h"

#include "dial_pad_tab.h"
#include "main_window.h"

#include "api/provisioning.h"
#include "core/settings_store.h"
#include "telephony/call_control.h"

LineTestHost::LineTestHost(ProcessState &state, const ActivityLog &log, VoiceEngine &engine,
                           SipRegistration &registration, const DeploymentConfig &deployment, Pelorin1 &window,
                           CallControl &calls, SettingsStore &store, std::unique_ptr<ServerProbe> probe)
    : m_window(window)
    , m_calls(calls)
    , m_store(store)
    , m_test(state, log, engine, registration, deployment, std::move(probe), *this)
{
}

void LineTestHost::dialEchoNumber(const QString &number)
{
    DialPadTab &dialPad = m_window.dialPad();
    // The number box's text is kept so hangUpEchoCall can put it back once the echo call ends.
    m_numberBefore = dialPad.dialledText();
    dialPad.dial(number);
}

void LineTestHost::hangUpEchoCall()
{
    m_calls.Click_Hangup();
    // The call is hung up first, then the saved text returns to the number box.
    m_window.dialPad().setDialledText(m_numberBefore);
}

void LineTestHost::rememberBestServer(const QString &server)
{
    // The server is saved under PreferredEncryptionServerSetting in the store.
    m_store.WriteSetting(PreferredEncryptionServerSetting(), server);
}
