#pragma once

#include "chrome/borderless_window.h"
#include "installer_download.h"

#include <functional>

class ActivityLog;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QLabel;
class QProgressBar;
class WaitAnimation;
struct ProcessState;

// The upgrade window: downloads the installer as soon as it shows, with its progress and a cancel, then hands
// over to the launcher and ends the program. A failed or cancelled optional upgrade may go on to the login;
// a mandatory one ends the program.
class frmUpgrade final : public BorderlessWindow {
    Q_OBJECT

public:
    struct Services {
        ProcessState &state;
        const ActivityLog &log;
        InstallerDownload::Settings download;
        QString launcherProgram;
        // Back to the login form with the old version.
        std::function<void()> returnToLogin;
        // Unloads every window; the program ends.
        std::function<void()> endProgram;
    };

    explicit frmUpgrade(Services services, QWidget *parent = nullptr);

    // Shows the window and starts the download with the first address (there is no start button).
    void showAndDownload();

    PaintedLabel *Picture1;
    PictureButton *Picture41;
    PictureButton *Picture40;
    QLabel *lblProg;
    QProgressBar *pbResponse;
    QLabel *Label2;
    WaitAnimation *QProGIF1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool mandatory() const;
    void showProgress(const QString &text, qint64 value, qint64 maximum);
    void onCompleted();
    void onFailed(const QString &code);
    void onCancel();
    // Asks with the cancel disabled meanwhile.
    QString ask(const QString &question, bool singleButton, const QString &yesCaption, const QString &noCaption);
    void goOnOrEnd(const QString &answer);
    void end();

    Services m_services;
    InstallerDownload m_download;
    OutlineDrag *m_drag;
    bool m_ending = false;
};
