/*
 * Keeps the main window's icon in the notification area. The QSystemTrayIcon is created on the
 * first AddIcon and reused after that, and later calls only change its tip and show it again. A
 * left click (Trigger) toggles the window between minimised and restored.
 */
#include "tray_icon.h"

#include "chrome/borderless_window.h"
#include "core/activity_log.h"

#include <QSystemTrayIcon>
#include <QWidget>

TrayIcon::TrayIcon(QWidget *mainWindow, const ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
    , m_log(log)
{
}

TrayIcon::~TrayIcon()
{
    // Only hides the icon; the QSystemTrayIcon is a child of this object and is deleted with it.
    RemoveIcon();
}

void TrayIcon::AddIcon(const QString &tip)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_log.LogDebug(QStringLiteral("Problem While Adding Tray Icon (4031), no notification area available"));
        return;
    }
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(BorderlessWindow::programIcon(), this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                handleClick();
        });
    }
    // The tip keeps at most its first 63 characters.
    m_icon->setToolTip(tip.left(63));
    m_icon->show();
}

void TrayIcon::RemoveIcon()
{
    if (m_icon)
        m_icon->hide();
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

void TrayIcon::handleClick()
{
    // m_mainWindow is a QPointer, so it reads null once the window has been destroyed.
    if (!m_mainWindow) {
        m_log.LogDebug(QStringLiteral("Error While Moving Mouse (4029), the main window is gone"));
        return;
    }
    if (m_mainWindow->isMinimized()) {
        m_mainWindow->showNormal();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    } else {
        m_mainWindow->showMinimized();
    }
}
