#pragma once

#include <QObject>
#include <QPointer>

class ActivityLog;
class QSystemTrayIcon;
class QWidget;

// The main window's notification-area icon. A click restores a minimised window and minimises a shown one.
class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    TrayIcon(QWidget *mainWindow, const ActivityLog &log, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon with the tip text; failures are logged as 4031 and shown nowhere.
    void AddIcon(const QString &tip);
    void RemoveIcon();
    bool isShown() const;

    // What a left click on the icon does.
    void handleClick();

private:
    QPointer<QWidget> m_mainWindow;
    const ActivityLog &m_log;
    QSystemTrayIcon *m_icon = nullptr;
};
