/*
 * The launcher's window waits once on Timer1 and then runs install(), which checks and starts the
 * installer through StartSignedInstaller. On success the window closes itself, and closeEvent
 * emits closed. On failure the user is shown the error and failed is emitted with it. Closing the
 * window stops the timer, so nothing is installed after a close.
 */
#include "launcher_window.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/picture_button.h"
#include "chrome/twips.h"
#include "core/deployment_config.h"
#include "core/file_helpers.h"
#include "signed_installer.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>

frmLauncher::frmLauncher(const QString &installerVersion, int waitMs)
    : BorderlessWindow(QStringLiteral("frmLauncher"), 5445, 1335, nullptr, Qt::Tool)
    , Picture1(new QLabel(this))
    , Picture41(new PictureButton(QStringLiteral("Picture41"), QStringLiteral(":/assets/minimize.svg"),
                                  QRect(4255, 20, 590, 320), this, false))
    , Picture40(new PictureButton(QStringLiteral("Picture40"), QStringLiteral(":/assets/close.svg"),
                                  QRect(4840, 20, 590, 320), this, false))
    , Label2(new QLabel(QStringLiteral("Initializing installation of upgrade..."), this))
    , Timer1(new QTimer(this))
    , m_installerVersion(installerVersion)
{
    setWindowTitle(QStringLiteral("Quorvane"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(waitMs);
    // The wait is counted from construction, not from show(); with a wait of 0 the install runs on
    // the event loop's first pass.
    Timer1->start();
    setFont(designFont(QStringLiteral("Arial"), 9.75, true));
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 60, 1310, 530));
    Picture1->setPixmap(renderSvg(QStringLiteral(":/assets/logo.svg"), Picture1->size(), devicePixelRatioF()));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    // As wide as the window allows: this system's fonts are wider than the ones the window was drawn with.
    Label2->setGeometry(twipsRect(165, 840, 5115, 375));
    Label2->setFont(designFont(QStringLiteral("Tahoma"), 11.25, true));
    connect(Picture41, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture40, &PictureButton::clicked, this, &QWidget::close);
    connect(Timer1, &QTimer::timeout, this, &frmLauncher::install);
    centreOnScreen();
}

void frmLauncher::install()
{
    // An empty version skips the check entirely, and the deployment configuration is read for its
    // public key only when a version was given.
    const QString error = m_installerVersion.isEmpty()
                              ? QStringLiteral("No installer version was given")
                              : StartSignedInstaller(PrivateTempFolderPath(),
                                                     DeploymentConfig::load().InstallerPublicKey, m_installerVersion);
    if (error.isEmpty()) {
        // close() goes through closeEvent, which emits closed; that is the only path by which a
        // successful start is reported.
        close();
        return;
    }
    std::fprintf(stderr, "Launcher: the upgrade was not installed: %s\n", error.toLocal8Bit().constData());
    Label2->setText(QStringLiteral("The upgrade was not installed."));
    // The error is shown before failed is emitted, so the user has the reason before the launcher
    // is told to exit.
    AppMessageBox(QStringLiteral("The upgrade could not be installed. ") + error, this, true, QStringLiteral("Exit"));
    Q_EMIT failed(error);
}

void frmLauncher::closeEvent(QCloseEvent *event)
{
    // Stopping here is what makes a close before the timeout start nothing, since install() runs
    // only from the timeout.
    Timer1->stop();
    BorderlessWindow::closeEvent(event);
    Q_EMIT closed();
}
