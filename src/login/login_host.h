#pragma once

#include <QString>

// What the login window needs of the main window, which waits hidden while the user logs in.
class LoginHost {
public:
    virtual ~LoginHost() = default;

    virtual void hideMainWindow() = 0;
    // The dial pad's status line (lblmsg) and the header's balance (lblBalance).
    virtual void setStatus(const QString &text) = 0;
    virtual void setBalance(const QString &text) = 0;
    // The notification-area icon with its tip.
    virtual void addTrayIcon(const QString &tip) = 0;
    // The login has succeeded: the main window is shown, raised and active.
    virtual void showMainWindow() = 0;
    // Unloads every window; the process ends.
    virtual void unloadAll() = 0;
};
