/*
 * Builds the Settings tab: four links, a per-call spending limit, a start-hidden option and a
 * line-test button, above one area shared by three text panes. showFaq, showAbout and showLineTest
 * each set the heading, show their pane and hide the other two along with the version line, so
 * exactly one pane is visible after any of them. Every setting is read and written through
 * function members of AccountServices, each checked before use, so a null services pointer or an
 * unset function leaves that control inert. The line test runs in LineTestHost: its progress and
 * report signals fill the line-test pane, and the button stays disabled from start until the
 * report arrives.
 */
#include "settings_tab.h"

#include "account_services.h"
#include "browser_links.h"
#include "caller_id_window.h"
#include "line_test_host.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/picture_button.h"
#include "core/process_state.h"
#include "telephony/spending_limit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>

SettingsTab::SettingsTab(const ProcessState &state, AccountServices *services, QWidget *parent)
    : MainTab(6, parent)
    , m_state(state)
    , m_services(services)
{
    // Builds one clickable link label at the given rectangle, in the same units twipsRect takes,
    // with a hand cursor and link styling.
    const auto makeLink = [this](const char *name, const QString &text, const QRect &at) {
        auto *link = new ClickableLabel(text, this);
        link->setObjectName(QLatin1String(name));
        link->setGeometry(twipsRect(at.x(), at.y(), at.width(), at.height()));
        link->setCursor(Qt::PointingHandCursor);
        link->actAsLink();
        return link;
    };
    lblCallOptionsC = makeLink("lblCallOptionsC", QStringLiteral("Call Options"), QRect(360, 240, 1500, 285));
    lblAudioWizC = makeLink("lblAudioWizC", QStringLiteral("Audio Wizard"), QRect(1980, 240, 1500, 285));
    lblFAQClick = makeLink("lblFAQClick", QStringLiteral("FAQ"), QRect(3600, 240, 900, 285));
    lblAboutUsClick = makeLink("lblAboutUsClick", QStringLiteral("About Us"), QRect(4620, 240, 1200, 285));
    connect(lblCallOptionsC, &ClickableLabel::clicked, this, &SettingsTab::openCallOptions);
    // The Audio Wizard opener is set after construction, so it is looked up at click time; a click
    // does nothing while none is set.
    connect(lblAudioWizC, &ClickableLabel::clicked, this, [this] {
        if (m_openAudioWizard)
            m_openAudioWizard();
    });
    connect(lblFAQClick, &ClickableLabel::clicked, this, &SettingsTab::showFaq);
    connect(lblAboutUsClick, &ClickableLabel::clicked, this, &SettingsTab::showAbout);
    // An amount in money; a call is ended when its cost would go beyond it.
    lblSpendingLimit =
        makeLabel(this, "lblSpendingLimit", QStringLiteral("Spending limit per call:"), QRect(360, 690, 2340, 285));
    txtSpendingLimit = new QLineEdit(this);
    txtSpendingLimit->setObjectName(QStringLiteral("txtSpendingLimit"));
    txtSpendingLimit->setGeometry(twipsRect(2760, 660, 1140, 330));
    // At most nine characters can be typed, for example "999999.99".
    txtSpendingLimit->setMaxLength(9);
    lblSpendingLimitHint =
        makeLabel(this, "lblSpendingLimitHint", QStringLiteral("empty for none"), QRect(4020, 690, 2400, 285));
    // The box starts with the stored limit; with no getter it stays empty, which means no limit.
    if (m_services && m_services->spendingLimit)
        txtSpendingLimit->setText(m_services->spendingLimit());
    // editingFinished fires on Return and whenever the box loses focus, even if the text is
    // unchanged, so the stored value may be written again with the same text.
    connect(txtSpendingLimit, &QLineEdit::editingFinished, this, &SettingsTab::applySpendingLimit);
    chkStartHidden = new QCheckBox(QStringLiteral("Start hidden in the tray"), this);
    chkStartHidden->setObjectName(QStringLiteral("chkStartHidden"));
    chkStartHidden->setGeometry(twipsRect(360, 1080, 4500, 255));
    // The box is checked before the toggled handler is connected, so this initial state is not
    // written back; it is unchecked when services or the getter are missing.
    chkStartHidden->setChecked(m_services && m_services->startHidden && m_services->startHidden());
    connect(chkStartHidden, &QCheckBox::toggled, this, [this](bool on) {
        if (m_services && m_services->setStartHidden)
            m_services->setStartHidden(on);
    });
    cmdTestLine = new QPushButton(QStringLiteral("Test my line"), this);
    cmdTestLine->setObjectName(QStringLiteral("cmdTestLine"));
    cmdTestLine->setGeometry(twipsRect(4980, 1035, 1545, 345));
    // The button is enabled only when a line-test host exists; without one, testLine would return
    // early anyway.
    cmdTestLine->setEnabled(m_services && m_services->lineTest);
    connect(cmdTestLine, &QPushButton::clicked, this, &SettingsTab::testLine);
    // The heading starts as "FAQ" and is rewritten by each show method.
    lblSettingHead = makeLabel(this, "lblSettingHead", QStringLiteral("FAQ"), QRect(360, 1470, 6165, 330));
    QFont heading = lblSettingHead->font();
    heading.setBold(true);
    heading.setPointSize(11);
    lblSettingHead->setFont(heading);
    // The FAQ pane sits 60 units to the right of the About and line-test panes, which occupy the
    // same rectangle.
    lblFAQ = new QTextBrowser(this);
    lblFAQ->setObjectName(QStringLiteral("lblFAQ"));
    lblFAQ->setGeometry(twipsRect(420, 1860, 6165, 3555));
    lblAboutText = new QTextBrowser(this);
    lblAboutText->setObjectName(QStringLiteral("lblAboutText"));
    lblAboutText->setGeometry(twipsRect(360, 1860, 6165, 3555));
    lblAboutText->hide();
    // Both HTML panes pass each log line from OpenLinksInBrowser to m_linkLog. The log is looked
    // up when a line arrives, so one set later still takes effect.
    for (QTextBrowser *pane : {lblFAQ, lblAboutText})
        OpenLinksInBrowser(pane, [this](const QString &line) {
            if (m_linkLog)
                m_linkLog(line);
        });
    lblLineTest = new QTextBrowser(this);
    lblLineTest->setObjectName(QStringLiteral("lblLineTest"));
    lblLineTest->setGeometry(twipsRect(360, 1860, 6165, 3555));
    lblLineTest->hide();
    // The version line is filled and shown only by showAbout.
    lblCurVersion = makeLabel(this, "lblCurVersion", QString(), QRect(360, 5460, 6165, 255));
    lblCurVersion->hide();
    if (m_services && m_services->lineTest) {
        connect(m_services->lineTest, &LineTestHost::progress, this, &SettingsTab::showLineTest);
        // Only the report re-enables the button, so a test that sends progress but never reports
        // leaves it disabled.
        connect(m_services->lineTest, &LineTestHost::report, this, [this](const QString &text) {
            showLineTest(text);
            cmdTestLine->setEnabled(true);
        });
    }
}

// Starts one line test at a time: it returns when no host exists or one is already running.
void SettingsTab::testLine()
{
    if (!m_services || !m_services->lineTest || m_services->lineTest->running())
        return;
    // Disabled before start so a second click cannot start a second test; the report handler
    // enables it again.
    cmdTestLine->setEnabled(false);
    m_services->lineTest->start();
}

// Called on every progress and report, so the line-test pane comes back to the front each time,
// even if the user has switched to FAQ or About meanwhile.
void SettingsTab::showLineTest(const QString &text)
{
    lblSettingHead->setText(QStringLiteral("Line Test"));
    lblLineTest->setPlainText(text);
    lblLineTest->show();
    lblFAQ->hide();
    lblAboutText->hide();
    lblCurVersion->hide();
}

// Only the four links are recoloured; the spending-limit labels and the heading keep their colour.
void SettingsTab::setLabelColour(const QColor &colour)
{
    for (QWidget *label : std::initializer_list<QWidget *>{lblAudioWizC, lblCallOptionsC, lblFAQClick, lblAboutUsClick})
        paintLabel(label, colour);
}

// Stores the typed limit after trimming. Empty text is passed on as "no limit", and text that
// IsSpendingLimit rejects is undone with a message. For example, " 2.50 " is stored and shown as
// "2.50".
void SettingsTab::applySpendingLimit()
{
    if (!m_services || !m_services->setSpendingLimit)
        return;
    const QString limit = txtSpendingLimit->text().trimmed();
    if (!limit.isEmpty() && !IsSpendingLimit(limit)) {
        // The box goes back to the stored value, or to empty when no getter exists, so it never
        // shows a value that was not saved.
        txtSpendingLimit->setText(m_services->spendingLimit ? m_services->spendingLimit() : QString());
        AppMessageBox(QStringLiteral("A spending limit is an amount above zero, such as 5 or 2.50."), window(), true);
        return;
    }
    // The trimmed text is written back so the box shows exactly what is stored.
    txtSpendingLimit->setText(limit);
    m_services->setSpendingLimit(limit);
}

void SettingsTab::openCallOptions()
{
    if (!m_services)
        return;
    // One Call Options window at a time: a second click brings the open one forward (restored when it was
    // minimised). One closed while its request waits ends on its own: a new one takes its place.
    if (m_callOptions && !m_callOptions->leaving()) {
        bringForward(m_callOptions);
        return;
    }
    // The window is parented to the top-level window, and load() is called straight after
    // construction. m_callOptions is a QPointer, so it becomes null once that window is destroyed.
    m_callOptions = new frmCallOptions(m_services->callerId, m_state, window());
    m_callOptions->load();
}

// Each time the tab is selected it returns to the FAQ, even if a line-test result or About was
// showing.
void SettingsTab::selected()
{
    showFaq();
}

void SettingsTab::showFaq()
{
    lblSettingHead->setText(QStringLiteral("FAQ"));
    // The HTML is reloaded from the process state on every call, so a change to FaqContent shows
    // the next time the FAQ is opened.
    lblFAQ->setHtml(m_state.FaqContent);
    lblFAQ->show();
    lblLineTest->hide();
    lblAboutText->hide();
    lblCurVersion->hide();
}

void SettingsTab::showAbout()
{
    lblSettingHead->setText(QStringLiteral("About Us"));
    // The text is rebuilt on each call, for example "Version " followed by AppVersion.
    lblCurVersion->setText(QStringLiteral("Version ") + m_state.AppVersion);
    lblAboutText->setHtml(m_state.AboutContent);
    lblAboutText->show();
    lblCurVersion->show();
    lblFAQ->hide();
    lblLineTest->hide();
}
