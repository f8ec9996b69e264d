#pragma once

#include <QString>

class ApiSession;
class Provisioning;
struct ProcessState;

// What the login window's load needs from the windows around it.
class LoginLoadHost {
public:
    virtual ~LoginLoadHost() = default;
    // A Yes/No question over the splash window: "Yes" or "No".
    virtual QString ask(const QString &question) = 0;
    // A failure notice over the splash window with the single button "Exit".
    virtual void notifyFailure(const QString &message) = 0;
    virtual void closeSplash() = 0;
    virtual void hideLoginWindow() = 0;
    // Hands over to the upgrade window; false when there is none to hand over to.
    virtual bool showUpgradeWindow() = 0;
};

// The load of the login window once its splash is up: the API session, provisioning and the upgrade
// question. Returns the window's tag: "VIS" to show the login form, empty when the upgrade window has taken
// over or when the load failed (AppExiting then set).
QString RunLoginLoad(ProcessState &state, ApiSession &session, Provisioning &provisioning, LoginLoadHost &host);
