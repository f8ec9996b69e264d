#pragma once

#include "main_tab.h"

#include <QPointer>

#include <functional>

struct AccountServices;
class frmCallOptions;

class ClickableLabel;
class QLabel;
class QCheckBox;
class QPushButton;
class QLineEdit;
class QTextBrowser;
struct ProcessState;

// The Settings tab (fraTab(6)): Call Options, Audio Wizard, FAQ and About Us, the spending limit per call, the
// start in the tray and the line test.
class SettingsTab final : public MainTab {
    Q_OBJECT

public:
    // Without services the Call Options link opens nothing.
    SettingsTab(const ProcessState &state, AccountServices *services, QWidget *parent);

    // The tab opens on the FAQ.
    void selected() override;
    void setLabelColour(const QColor &colour) override;
    // What the "Audio Wizard" link opens.
    void setAudioWizardOpener(std::function<void()> open) { m_openAudioWizard = std::move(open); }
    // Where the panes say that a link was not followed.
    void setLinkLog(std::function<void(const QString &)> log) { m_linkLog = std::move(log); }

private:
    void openCallOptions();
    void showFaq();
    void showAbout();
    void applySpendingLimit();
    void testLine();
    void showLineTest(const QString &text);

    const ProcessState &m_state;
    AccountServices *m_services;
    QPointer<frmCallOptions> m_callOptions;
    std::function<void()> m_openAudioWizard;
    std::function<void(const QString &)> m_linkLog;
    QLabel *lblSettingHead;
    ClickableLabel *lblCallOptionsC;
    ClickableLabel *lblAudioWizC;
    ClickableLabel *lblFAQClick;
    ClickableLabel *lblAboutUsClick;
    QTextBrowser *lblFAQ;
    QTextBrowser *lblAboutText;
    QLabel *lblCurVersion;
    QLabel *lblSpendingLimit;
    QLineEdit *txtSpendingLimit;
    QLabel *lblSpendingLimitHint;
    QCheckBox *chkStartHidden;
    QPushButton *cmdTestLine;
    QTextBrowser *lblLineTest;
};
