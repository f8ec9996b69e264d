#include "main_window.h"

#include "core/activity_log.h"
#include "core/app_lifecycle.h"
#include "core/message_box.h"
#include "core/process_state.h"
#include "form_helpers.h"
#include "header_colours.h"
#include "login/login_window.h"
#include "outline_drag.h"
#include "picture_button.h"
#include "tray_icon.h"
#include "twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

const QColor NavigationIdleColor(215, 215, 215);
constexpr char mainWindowName[] = "Pelorin1";

void paintLabel(QWidget *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QFrame *makeRule(QWidget *parent, const char *name, int yTwips)
{
    auto *rule = new QFrame(parent);
    rule->setObjectName(QLatin1String(name));
    rule->setFrameShape(QFrame::NoFrame);
    rule->setAutoFillBackground(true);
    rule->setGeometry(0, twips(yTwips), parent->width(), 2);
    return rule;
}

} // namespace

Pelorin1::Pelorin1(ProcessState &state, const ActivityLog &log, const TimeZoneTable &zones, QWidget *parent)
    : BorderlessWindow(QLatin1String(mainWindowName), 7275, 9030, parent)
    , m_state(state)
    , m_log(log)
    , m_zones(zones)
    , m_drag(new OutlineDrag(this))
    , m_tray(new TrayIcon(this, log, this))
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsRect(15, 15, 7245, 9000));
    Image1->setPixmap(renderSvg(QStringLiteral(":/assets/background.svg"), Image1->size(), devicePixelRatioF()));
    m_drag->attach(Image1);

    buildHeader();
    buildNavigation();
    buildTabs();

    timerExit.setObjectName(QStringLiteral("timerExit"));
    timerExit.setParent(this);
    timerExit.setSingleShot(true);
    timerExit.setInterval(1000);
    connect(&timerExit, &QTimer::timeout, this, &Pelorin1::onTimerExit);
    timerSIPEvent.setObjectName(QStringLiteral("timerSIPEvent"));
    timerSIPEvent.setParent(this);
    timerSIPEvent.setInterval(10);
    connect(&timerSIPEvent, &QTimer::timeout, this, [this] {
        if (m_eventPump)
            m_eventPump();
    });
    centreOnScreen();
}

Pelorin1::~Pelorin1() = default;

void Pelorin1::buildHeader()
{
    Label3 = makeLabel(this, "Label3", QString(), QRect(120, 120, 3600, 300));
    Label4 = makeLabel(this, "Label4", QStringLiteral("Account Balance"), QRect(3960, 120, 2000, 255));
    lblBalance = makeLabel(this, "lblBalance", QString(), QRect(3960, 380, 2000, 300));
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    lblBalance->setFont(bold);
    for (QWidget *surface :
         {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label4), static_cast<QWidget *>(lblBalance)})
        m_drag->attach(surface);

    Picture41 = new PictureButton(QStringLiteral("Picture41"), QStringLiteral(":/assets/minimize.svg"),
                                  QRect(6085, 20, 590, 320), this);
    Picture40 = new PictureButton(QStringLiteral("Picture40"), QStringLiteral(":/assets/close.svg"),
                                  QRect(6670, 20, 590, 320), this);
    connect(Picture41, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture40, &PictureButton::clicked, this, &Pelorin1::requestExit);
}

void Pelorin1::buildNavigation()
{
    struct Entry {
        PictureButton *&image;
        ClickableLabel *&label;
        const char *imageName;
        const char *labelName;
        const char *caption;
        const char *picture;
        QPoint imageAt;
        int labelLeft;
        int tab;
    };
    const Entry entries[] = {
        {imgDialPad, lblDialPadC, "imgDialPad", "lblDialPadC", "Dial Pad", "nav_dialpad", {480, 1020}, 240, 0},
        {imgSMS, lblSMSC, "imgSMS", "lblSMSC", "SMS", "nav_sms", {1440, 1110}, 1245, 2},
        {imgContacts, lblContactC, "imgContacts", "lblContactC", "Contacts", "nav_contacts", {2520, 1035}, 2265, 1},
        {imgFunds, lblFundsC, "imgFunds", "lblFundsC", "Add Funds", "nav_funds", {3900, 1080}, 3495, 4},
        {imgHistory, lblHistoryC, "imgHistory", "lblHistoryC", "History", "nav_history", {5220, 1020}, 5100, 3},
        {imgSettings, lblSettingsC, "imgSettings", "lblSettingsC", "Settings", "nav_settings", {6360, 1035}, 6180, 6},
    };
    for (const Entry &entry : entries) {
        entry.image =
            new PictureButton(QLatin1String(entry.imageName),
                              QStringLiteral(":/assets/") + QLatin1String(entry.picture) + QStringLiteral(".svg"),
                              QRect(entry.imageAt.x(), entry.imageAt.y(), 480, 480), this);
        // Each caption is centred under its picture, wide enough for the font it gets here.
        QFont captionFont(QStringLiteral("Tahoma"));
        captionFont.setPointSizeF(9.75);
        captionFont.setBold(true);
        const int imageCentre = entry.imageAt.x() + 240;
        const int textWidth = QFontMetrics(captionFont).horizontalAdvance(QLatin1String(entry.caption)) * TwipsPerPixel;
        const int labelWidth = std::max(2 * (imageCentre - entry.labelLeft), textWidth + 90);
        entry.label = new ClickableLabel(QLatin1String(entry.caption), this);
        entry.label->setObjectName(QLatin1String(entry.labelName));
        entry.label->setGeometry(twipsRect(imageCentre - labelWidth / 2, 1635, labelWidth, 285));
        entry.label->setAlignment(Qt::AlignCenter);
        entry.label->setFont(captionFont);
        entry.label->setCursor(Qt::PointingHandCursor);
        const int tab = entry.tab;
        const auto navigate = [this, tab] {
            SelectTab(tab);
            if (tab == 6)
                showFaq();
        };
        connect(entry.image, &PictureButton::clicked, this, navigate);
        connect(entry.label, &ClickableLabel::clicked, this, navigate);
        for (QWidget *surface : {static_cast<QWidget *>(entry.image), static_cast<QWidget *>(entry.label)}) {
            m_navigationHover.insert(surface, entry.label);
            surface->installEventFilter(this);
        }
    }
    // The background resets the highlight; nothing else does.
    m_navigationHover.insert(Image1, nullptr);
    Image1->installEventFilter(this);
    Line7 = makeRule(this, "Line7", 1980);
    Line6 = makeRule(this, "Line6", 2040);
}

void Pelorin1::buildTabs()
{
    for (int i = 0; i < static_cast<int>(fraTab.size()); ++i) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("fraTab(%1)").arg(i));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setAutoFillBackground(true);
        frame->setGeometry(twipsRect(160 + 60 * i, 2250 + 60 * i, 6885, 5775));
        fraTab[static_cast<std::size_t>(i)] = frame;
    }
    buildDialPadTab(fraTab[0]);
    buildSmsTab(fraTab[2]);
    makeLabel(fraTab[1], "lblContactsSoon", QStringLiteral("Coming Soon"), QRect(2400, 2500, 2000, 300))
        ->setAlignment(Qt::AlignCenter);
    buildHistoryTab(fraTab[3]);
    buildFundsTab(fraTab[4]);
    makeLabel(fraTab[5], "lblMobileSoon", QStringLiteral("Coming Soon"), QRect(2400, 2500, 2000, 300))
        ->setAlignment(Qt::AlignCenter);
    buildSettingsTab(fraTab[6]);
}

void Pelorin1::buildSettingsTab(QFrame *tab)
{
    const auto makeLink = [tab](const char *name, const QString &text, const QRect &at) {
        auto *link = new ClickableLabel(text, tab);
        link->setObjectName(QLatin1String(name));
        link->setGeometry(twipsRect(at.x(), at.y(), at.width(), at.height()));
        link->setCursor(Qt::PointingHandCursor);
        return link;
    };
    lblCallOptionsC = makeLink("lblCallOptionsC", QStringLiteral("Call Options"), QRect(360, 240, 1500, 285));
    lblAudioWizC = makeLink("lblAudioWizC", QStringLiteral("Audio Wizard"), QRect(1980, 240, 1500, 285));
    lblFAQClick = makeLink("lblFAQClick", QStringLiteral("FAQ"), QRect(3600, 240, 900, 285));
    lblAboutUsClick = makeLink("lblAboutUsClick", QStringLiteral("About Us"), QRect(4620, 240, 1200, 285));
    connect(lblFAQClick, &ClickableLabel::clicked, this, &Pelorin1::showFaq);
    connect(lblAboutUsClick, &ClickableLabel::clicked, this, &Pelorin1::showAbout);
    lblSettingHead = makeLabel(tab, "lblSettingHead", QStringLiteral("FAQ"), QRect(360, 1200, 6165, 330));
    QFont heading = lblSettingHead->font();
    heading.setBold(true);
    heading.setPointSize(11);
    lblSettingHead->setFont(heading);
    lblFAQ = new QTextBrowser(tab);
    lblFAQ->setObjectName(QStringLiteral("lblFAQ"));
    lblFAQ->setGeometry(twipsRect(420, 1680, 6165, 3735));
    lblAboutText = new QTextBrowser(tab);
    lblAboutText->setObjectName(QStringLiteral("lblAboutText"));
    lblAboutText->setGeometry(twipsRect(360, 1680, 6165, 3735));
    lblAboutText->hide();
    lblCurVersion = makeLabel(tab, "lblCurVersion", QString(), QRect(360, 5460, 6165, 255));
    lblCurVersion->hide();
}

void Pelorin1::showFaq()
{
    lblSettingHead->setText(QStringLiteral("FAQ"));
    lblFAQ->setHtml(m_state.FaqContent);
    lblFAQ->show();
    lblAboutText->hide();
    lblCurVersion->hide();
}

void Pelorin1::showAbout()
{
    lblSettingHead->setText(QStringLiteral("About Us"));
    lblCurVersion->setText(QStringLiteral("Version ") + m_state.AppVersion);
    lblAboutText->setHtml(m_state.AboutContent);
    lblAboutText->show();
    lblCurVersion->show();
    lblFAQ->hide();
}

void Pelorin1::SelectTab(int index)
{
    if (index < 0 || index >= static_cast<int>(fraTab.size()))
        return;
    m_currentTab = index;
    for (int i = 0; i < static_cast<int>(fraTab.size()); ++i)
        fraTab[static_cast<std::size_t>(i)]->setVisible(i == index);
    if (index == 0 && cmbPhoneNo->isEnabled() && cmbPhoneNo->isVisible())
        cmbPhoneNo->setFocus();
    if (index == 4) {
        txtRechargeCoupon->clear();
        txtRechargeCoupon->setFocus();
        txtSrcAccount->clear();
        txtSrcPin->clear();
    }
}

bool Pelorin1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cmbPhoneNo)
        return filterNumberBoxKey(event) || BorderlessWindow::eventFilter(watched, event);
    if (event->type() == QEvent::Enter && m_navigationHover.contains(watched))
        highlightNavigation(m_navigationHover.value(watched));
    return BorderlessWindow::eventFilter(watched, event);
}

void Pelorin1::highlightNavigation(QLabel *caption)
{
    for (QLabel *label : {lblDialPadC, lblSMSC, lblContactC, lblFundsC, lblHistoryC, lblSettingsC})
        paintLabel(label, label == caption ? m_state.LabelForeColor : NavigationIdleColor);
}

void Pelorin1::installHeaderColours()
{
    EnableHeaderColours(ListView1, true);
    m_headerColoursInstalled = true;
}

void Pelorin1::SetFormObjects()
{
    for (QLabel *label : {lblDialPadC, lblSMSC, lblContactC, lblFundsC, lblHistoryC, lblSettingsC})
        paintLabel(label, NavigationIdleColor);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             lblAudioWizC, lblCallOptionsC, lblSMS1, lblSMS2, lblSMS3, lblSMS4, lblSMS5, lblSMS6, lblCallHistory1,
             lblRecharge1, lblRecharge2, lblRecharge3, lblRecharge4, lblRecharge5, lblFAQClick, lblAboutUsClick})
        paintLabel(widget, m_state.LabelForeColor);
    for (QFrame *rule : {Line6, Line7}) {
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, m_state.LabelForeColor);
        rule->setPalette(palette);
    }
}

void Pelorin1::ArrangeTabs()
{
    setFixedWidth(twips(7275));
    const QRect first = twipsRect(160, 2250, 6885, 5775);
    for (QFrame *frame : fraTab) {
        frame->setGeometry(first);
        frame->hide();
    }
    SelectTab(0);
}

void Pelorin1::clearLastRegistration() {}

void Pelorin1::HideCallInfoData()
{
    for (QLabel *label : {lblDuration, lblDestName, lblRate, lblMaxDuration, lblCallcharges, lblCallTime})
        label->hide();
}

void Pelorin1::showFatalMessage(const QString &message)
{
    AppMessageBox(message, this, true, QStringLiteral("Ok"));
}

void Pelorin1::fillTimeZoneList(const QStringList &names, int selected)
{
    Combo1->clear();
    Combo1->addItems(names);
    Combo1->setCurrentIndex(selected);
    onZoneChosen(Combo1->currentText());
}

void Pelorin1::onZoneChosen(const QString &display)
{
    if (const TimeZoneRecord *zone = FindZoneByDisplay(m_zones, display)) {
        m_selectedTimeZone = *zone;
        m_state.TimeZoneSetting = zone->Display;
    }
}

// The mixer comes with the sound-device support; until then the start-up goes on past it.
bool Pelorin1::openMixer(QString &error)
{
    Q_UNUSED(error)
    return true;
}

void Pelorin1::prepareCallReport(const QString &localAddress, const QString &codecs)
{
    Q_UNUSED(localAddress)
    Q_UNUSED(codecs)
}

// The audio tuning wizard comes with the sound-device support; until then the start-up goes on past it.
void Pelorin1::runAudioWizard() {}

frnLogin *Pelorin1::loginWindow() const
{
    return m_login;
}

bool Pelorin1::SIP_INIT(QString &error)
{
    Q_UNUSED(error)
    lblmsg->setText(QStringLiteral("Checking Internet, Wait..."));
    if (!m_loginFactory)
        return true;
    m_login = m_loginFactory();
    m_loginTag = m_login->load();
    return true;
}

void Pelorin1::finishLoginWindow()
{
    // Without a login window (tests of the shell alone) the start-up shows the main window itself.
    if (!m_loginFactory) {
        Label3->setText(QStringLiteral("Welcome"));
        show();
        return;
    }
    if (!m_login)
        return;
    if (m_loginTag.isEmpty()) {
        m_login->hide();
        return;
    }
    if (m_loginTag == QLatin1String("VIS")) {
        m_login->show();
        m_login->raise();
        m_login->activateWindow();
        m_login->txt_username->setFocus();
    }
}

void Pelorin1::bringToFront()
{
    // While the main window waits hidden, the window the user works with is another one (the login window).
    QWidget *front = this;
    if (!isVisible()) {
        front = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != this && (!front || front->isMinimized()))
                front = window;
        }
        if (!front)
            return;
    }
    if (front->isMinimized())
        front->showNormal();
    front->raise();
    front->activateWindow();
    m_log.LogDebug(QStringLiteral("Brought to the front by another start: ") + front->objectName());
}

void Pelorin1::unloadAll()
{
    UnloadOtherForms(objectName());
    unload();
}

void Pelorin1::requestExit()
{
    if (AppMessageBox(QStringLiteral("Do you want to exit?"), this) != QLatin1String("Yes"))
        return;
    hide();
    m_state.ShutdownRequested = true;
    m_tray->RemoveIcon();
    timerExit.start();
}

void Pelorin1::onTimerExit()
{
    if (m_shutdownVoiceEngine)
        m_shutdownVoiceEngine();
    UnloadOtherForms(objectName());
    unload();
}

void Pelorin1::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // However the program ends, a call in progress is hung up and the line un-registered first.
    if (m_shutdownVoiceEngine)
        m_shutdownVoiceEngine();
    if (m_lifecycle)
        m_lifecycle->queryUnload();
    timerSIPEvent.stop();
    if (m_headerColoursInstalled)
        EnableHeaderColours(ListView1, false);
    m_tray->RemoveIcon();
    hide();
    Q_EMIT unloaded();
}

void Pelorin1::closeEvent(QCloseEvent *event)
{
    // The system's close command is the close control's question, never a silent exit.
    event->ignore();
    if (!m_unloaded)
        requestExit();
}

void Pelorin1::changeEvent(QEvent *event)
{
    BorderlessWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && fraTab[0]->isVisible())
        cmbPhoneNo->setFocus();
}

void UnloadOtherForms(const QString &keepName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QString name = window->objectName();
        if (name == keepName || name == QLatin1String(mainWindowName) || name.isEmpty())
            continue;
        window->close();
        window->deleteLater();
    }
}
