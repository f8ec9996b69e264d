/*
 * Shows the installer download's progress and acts on its end through InstallerDownload's signals.
 * Once the installer is verified, it starts the launcher detached with the latest version and ends
 * the program. A failure, a cancel through the close button, or a launcher that does not start
 * leads to a question to the user. A mandatory policy offers only exiting, while an optional
 * upgrade may hand back to returnToLogin instead. m_ending ensures the program is ended, or the
 * window handed back, only once, whichever of the buttons, the questions or a close event comes
 * first.
 */
#include "upgrade_window.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "chrome/twips.h"
#include "chrome/wait_animation.h"
#include "core/activity_log.h"
#include "core/process_state.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>

#include <algorithm>
#include <limits>

frmUpgrade::frmUpgrade(Services services, QWidget *parent)
    : BorderlessWindow(QStringLiteral("frmUpgrade"), 5535, 2100, parent)
    , m_services(std::move(services))
    , m_download(m_services.state, m_services.log, m_services.download)
    , m_drag(new OutlineDrag(this))
{
    setWindowTitle(QStringLiteral("Upgrade"));
    setFont(designFont(QStringLiteral("Verdana"), 8.25, true));
    Picture1 = makeLogo(this, "Picture1", QRect(120, 60, 1310, 530));
    Picture41 = new PictureButton(QStringLiteral("Picture41"), QStringLiteral(":/assets/minimize.svg"),
                                  QRect(4345, 20, 590, 320), this);
    Picture40 = new PictureButton(QStringLiteral("Picture40"), QStringLiteral(":/assets/close.svg"),
                                  QRect(4930, 20, 590, 320), this);
    // The progress text runs to the bar's width and the caption to the wait animation, which sits further right
    // than designed: this system's fonts are wider than the ones the window was drawn with.
    lblProg = makeLabel(this, "lblProg", QString(), QRect(120, 720, 5260, 255));
    lblProg->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25));
    pbResponse = new QProgressBar(this);
    pbResponse->setObjectName(QStringLiteral("pbResponse"));
    pbResponse->setGeometry(twipsRect(130, 1200, 5250, 255));
    pbResponse->setTextVisible(false);
    pbResponse->setStyleSheet(QStringLiteral("QProgressBar { background: rgb(191,191,191); border: none; }"
                                             "QProgressBar::chunk { background: rgb(83,157,68); }"));
    pbResponse->setValue(0);
    Label2 = makeLabel(this, "Label2", QStringLiteral("Downloading Upgrade ..."), QRect(160, 1680, 3900, 375));
    Label2->setFont(designFont(QStringLiteral("Tahoma"), 11.25, true));
    QProGIF1 = new WaitAnimation("QProGIF1", QRect(4200, 1540, 450, 450), this);

    m_drag->attach(this);
    m_drag->attach(Picture1);
    connect(Picture41, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture40, &PictureButton::clicked, this, &frmUpgrade::onCancel);
    // The download's waiting signal drives the animation directly.
    connect(&m_download, &InstallerDownload::waiting, QProGIF1, &WaitAnimation::setRunning);
    connect(&m_download, &InstallerDownload::progressed, this, &frmUpgrade::showProgress);
    connect(&m_download, &InstallerDownload::completed, this, &frmUpgrade::onCompleted);
    connect(&m_download, &InstallerDownload::failed, this, &frmUpgrade::onFailed);
    centreOnScreen();
}

bool frmUpgrade::mandatory() const
{
    return m_services.state.UpgradePolicy == QLatin1String("MANDATORY");
}

void frmUpgrade::showAndDownload()
{
    show();
    m_download.start();
}

void frmUpgrade::showProgress(const QString &text, qint64 value, qint64 maximum)
{
    lblProg->setText(text);
    // Sizes beyond the bar's integer range are shown in kibibytes.
    const int shift = maximum > std::numeric_limits<int>::max() || value > std::numeric_limits<int>::max() ? 10 : 0;
    pbResponse->setRange(0, static_cast<int>(maximum >> shift));
    // The value is clamped to the maximum; a maximum of 0 gives a range of 0 to 0, which a
    // QProgressBar shows as busy.
    pbResponse->setValue(maximum > 0 ? static_cast<int>(std::min(value, maximum) >> shift) : 0);
}

void frmUpgrade::onCompleted()
{
    lblProg->setText(QStringLiteral("Download completed."));
    // The launcher receives --installer-version and the latest version; the verified files stay in
    // place for it.
    const bool started = QProcess::startDetached(
        m_services.launcherProgram, {QStringLiteral("--installer-version"), m_services.state.LatestVersion});
    if (!started) {
        // A launcher that will not start counts as a failed download: the verified files are
        // removed and the same question follows, with code 4444.
        m_download.cancel();
        m_services.state.LastErrorCode = QStringLiteral("4444");
        m_services.log.LogDebug(QStringLiteral("Upgrade API failed. (4444),The launcher could not be started: ") +
                                m_services.launcherProgram);
        m_services.log.LogDebug(ActivityLog::separator());
        onFailed(QStringLiteral("4444"));
        return;
    }
    end();
}

void frmUpgrade::onFailed(const QString &code)
{
    QProGIF1->setRunning(false);
    // A range of 0 to 100 at 0, so the bar shows empty rather than busy.
    showProgress(QString(), 0, 100);
    Label2->clear();
    lblProg->clear();
    if (!mandatory()) {
        m_services.log.LogDebug(QStringLiteral("-----------------------Optional Upgrade Failed (") + code +
                                QStringLiteral(") -----------------------"));
        // Yes hands over to returnToLogin; No ends the program.
        goOnOrEnd(ask(QStringLiteral("Optional upgrade failed (") + code + QStringLiteral(") Continue?"), false,
                      QStringLiteral("Yes"), QStringLiteral("No")));
        return;
    }
    m_services.log.LogDebug(QStringLiteral("-----------------------Mandatory Upgrade Failed (") + code +
                            QStringLiteral(") ----------------------"));
    const QString answer =
        ask(QStringLiteral("Mandatory upgrade failed (") + code + QStringLiteral(") Please try again."), true,
            QStringLiteral("Exit"), QString());
    // Only these answers end the program; any other leaves the window showing.
    if (answer == QLatin1String("Yes") || answer == QLatin1String("No"))
        end();
}

void frmUpgrade::onCancel()
{
    // Picture40 is disabled while a question shows, so a click then, or after the window's part is
    // over, does nothing.
    if (!Picture40->isEnabled() || m_ending)
        return;
    // Cancelled first, so no signal of the download follows and its files are removed.
    m_download.cancel();
    QProGIF1->setRunning(false);
    if (!mandatory()) {
        m_services.log.LogDebug(QStringLiteral(
            "-----------------------Optional Upgrade Failed (5043),User Cancelled Download-------------------"));
        goOnOrEnd(ask(QStringLiteral("Optional upgrade cancelled. Continue?"), false, QStringLiteral("Yes"),
                      QStringLiteral("No")));
        return;
    }
    m_services.log.LogDebug(QStringLiteral(
        "-----------------------Mandatory Upgrade Failed (5043), User Cancelled Download-------------------"));
    const QString answer = ask(QStringLiteral("Mandatory upgrade cancelled."), true, QStringLiteral("Exit"), QString());
    if (answer == QLatin1String("Yes") || answer == QLatin1String("No"))
        end();
}

QString frmUpgrade::ask(const QString &question, bool singleButton, const QString &yesCaption, const QString &noCaption)
{
    // The close button is off while the modal question shows, so onCancel cannot open a second
    // question.
    Picture40->setEnabled(false);
    const QString answer = AppMessageBox(question, this, singleButton, yesCaption, noCaption);
    Picture40->setEnabled(true);
    return answer;
}

void frmUpgrade::goOnOrEnd(const QString &answer)
{
    // Closed while the question showed: the program is ending already.
    if (m_ending)
        return;
    // Any answer but No continues.
    if (answer == QLatin1String("No")) {
        end();
        return;
    }
    // The window's part is over: closing it later (with the other windows) must not end the program again.
    m_ending = true;
    hide();
    if (m_services.returnToLogin)
        m_services.returnToLogin();
    // Deleted later, once control has left the handler that called this.
    deleteLater();
}

void frmUpgrade::end()
{
    // Runs endProgram at most once, whatever called it first.
    if (m_ending)
        return;
    m_ending = true;
    if (m_services.endProgram)
        m_services.endProgram();
}

// Closed by other means than its buttons: the download stops, leaves nothing behind, and the program ends.
void frmUpgrade::closeEvent(QCloseEvent *event)
{
    // Once ending, the download has already failed, been cancelled or completed, and its files are
    // left as they are.
    if (!m_ending)
        m_download.cancel();
    event->accept();
    // end does nothing when the program is already ending.
    end();
}
