#pragma once

#include "main_tab.h"

class ClickableLabel;
class QLabel;
class QTextBrowser;
struct ProcessState;

// The Settings tab (fraTab(6)): Call Options, Audio Wizard, FAQ and About Us.
class SettingsTab final : public MainTab {
    Q_OBJECT

public:
    SettingsTab(const ProcessState &state, QWidget *parent);

    // The tab opens on the FAQ.
    void selected() override;
    void setLabelColour(const QColor &colour) override;

private:
    void showFaq();
    void showAbout();

    const ProcessState &m_state;
    QLabel *lblSettingHead;
    ClickableLabel *lblCallOptionsC;
    ClickableLabel *lblAudioWizC;
    ClickableLabel *lblFAQClick;
    ClickableLabel *lblAboutUsClick;
    QTextBrowser *lblFAQ;
    QTextBrowser *lblAboutText;
    QLabel *lblCurVersion;
};
