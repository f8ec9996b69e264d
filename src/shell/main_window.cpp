/*
 * Builds and runs the main window. The constructor paints the gradient background and builds the
 * header and the six navigation pictures, then creates the dial pad as tab 0; tab() builds every
 * other tab through buildTab the first time it is asked for. Navigation clicks, the keyboard steps
 * and ArrangeTabs all end in SelectTab, which shows one built tab and hides the rest. The start-up
 * drives the window through the StartupHost methods, where SIP_INIT makes the login window and
 * finishLoginWindow shows or hides it, and the login drives it through the LoginHost methods.
 * Shutdown runs from the close control or the system's close command through requestExit, a
 * one-second timerExit and unload, which runs only once and emits unloaded.
 */
#include "main_window.h"

#include "account_services.h"

#include "audio/audio_wizard.h"
#include "audio/sound_levels.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "chrome/picture_button.h"
#include "contacts_tab.h"
#include "core/activity_log.h"
#include "core/app_lifecycle.h"
#include "core/process_state.h"
#include "dial_pad_tab.h"
#include "funds_tab.h"
#include "history_tab.h"
#include "login/login_window.h"
#include "settings_tab.h"
#include "sms_tab.h"
#include "tray_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace {

// The grey a caption goes back to when the mouse enters another caption or the background, and
// when SetFormObjects resets the navigation.
const QColor NavigationIdleColor(215, 215, 215);
// Where the tabs stand, in twips.
const QRect TabArea(160, 2250, 6885, 5775);
// The main window's object name; UnloadOtherForms never closes a window that carries it, whatever
// name it is asked to keep.
constexpr char mainWindowName[] = "Pelorin1";

// A bar two pixels high across the parent's full width at yTwips; it has no frame, so its colour
// is the Window palette role, which SetFormObjects sets to the label colour.
QFrame *makeRule(QWidget *parent, const char *name, int yTwips)
{
    auto *rule = new QFrame(parent);
    rule->setObjectName(QLatin1String(name));
    rule->setFrameShape(QFrame::NoFrame);
    rule->setAutoFillBackground(true);
    rule->setGeometry(0, twips(yTwips), parent->width(), 2);
    return rule;
}

// The window's background: pale blue at the top fading to white a fifth of the way down.
QPixmap paintBackground(const QSize &size, qreal devicePixelRatio)
{
    // The pixmap is allocated in device pixels and tagged with the ratio: at ratio 2 a 400x600
    // size gives an 800x1200 pixmap that still paints as 400x600 logical pixels.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QLinearGradient fade(0, 0, 0, size.height());
    fade.setColorAt(0, QColor(0xe3, 0xf0, 0xf5));
    // The fade reaches white at 22% of the height; the stop at 1 keeps the rest of the window
    // plain white.
    fade.setColorAt(0.22, Qt::white);
    fade.setColorAt(1, Qt::white);
    QPainter(&pixmap).fillRect(QRect(QPoint(0, 0), size), fade);
    return pixmap;
}

} // namespace

// The order of steps matters: Image1 must exist before buildNavigation installs the hover filter
// on it, and m_dialPad must exist before its balanceChanged signal is connected.
Pelorin1::Pelorin1(ProcessState &state, const ActivityLog &log, const TimeZoneTable &zones, QWidget *parent)
    : BorderlessWindow(QLatin1String(mainWindowName), 7275, 9030, parent)
    , m_state(state)
    , m_log(log)
    , m_drag(new OutlineDrag(this))
    , m_tray(new TrayIcon(this, log, this))
    , m_zoneChoice(state, zones)
{
    // Image1 covers the window and is the only background surface in m_navigationHover, so
    // entering it clears every caption's highlight.
    Image1 = new PaintedLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(twipsRect(15, 15, 7245, 9000));
    Image1->setPainter(paintBackground);
    m_drag->attach(Image1);

    buildHeader();
    buildNavigation();
    m_dialPad = new DialPadTab(m_state, this);
    fraTab[0] = m_dialPad;

    // timerExit is single-shot: requestExit starts it, and one second later onTimerExit runs the
    // shutdown.
    timerExit = new QTimer(this);
    timerExit->setObjectName(QStringLiteral("timerExit"));
    timerExit->setSingleShot(true);
    timerExit->setInterval(1000);
    connect(timerExit, &QTimer::timeout, this, &Pelorin1::onTimerExit);
    timerSIPEvent = new QTimer(this);
    timerSIPEvent->setObjectName(QStringLiteral("timerSIPEvent"));
    timerSIPEvent->setInterval(10);
    // The pump is tested on each tick, so the 10 ms timer can run before setEventPump has been
    // called without calling an empty function.
    connect(timerSIPEvent, &QTimer::timeout, this, [this] {
        if (m_eventPump)
            m_eventPump();
    });
    connect(m_dialPad, &DialPadTab::balanceChanged, this, &Pelorin1::setBalance);
    centreOnScreen();
}

// The login window is the main window's to end (it refers to the program's state): it does not outlive it.
Pelorin1::~Pelorin1()
{
    // m_login is a QPointer, so a login window already destroyed elsewhere reads as null here and
    // the delete does nothing.
    delete m_login;
}

void Pelorin1::buildHeader()
{
    // Label3 starts empty; showWelcome or finishLoginWindow fills in the greeting.
    Label3 = makeLabel(this, "Label3", QString(), QRect(120, 120, 3600, 300));
    Label4 = makeLabel(this, "Label4", QStringLiteral("Account Balance"), QRect(3960, 120, 2000, 255));
    lblBalance = makeLabel(this, "lblBalance", QString(), QRect(3960, 380, 2000, 300));
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    lblBalance->setFont(bold);
    // Dragging the header labels moves the window, just as dragging the background does.
    for (QWidget *surface :
         {static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label4), static_cast<QWidget *>(lblBalance)})
        m_drag->attach(surface);

    Picture41 = new PictureButton(QStringLiteral("Picture41"), QStringLiteral(":/assets/minimize.svg"),
                                  QRect(6085, 20, 590, 320), this);
    Picture40 = new PictureButton(QStringLiteral("Picture40"), QStringLiteral(":/assets/close.svg"),
                                  QRect(6670, 20, 590, 320), this);
    // Minimise goes straight to the window; the close picture asks first, through requestExit.
    connect(Picture41, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture40, &PictureButton::clicked, this, &Pelorin1::requestExit);
}

void Pelorin1::buildNavigation()
{
    struct Entry {
        const char *imageName;
        const char *labelName;
        const char *caption;
        const char *picture;
        QPoint imageAt;
        int labelLeft;
        int tab;
    };
    // The entries are in the order the pictures stand on screen, which is not the order of the tab
    // indexes: SMS (tab 2) stands second and Contacts (tab 1) third. No entry opens tab 5, so
    // neither the navigation nor stepTab, which walks this order, ever reaches it.
    static constexpr Entry entries[] = {
        {"imgDialPad", "lblDialPadC", "Dial Pad", "nav_dialpad", {480, 1020}, 240, 0},
        {"imgSMS", "lblSMSC", "SMS", "nav_sms", {1440, 1110}, 1245, 2},
        {"imgContacts", "lblContactC", "Contacts", "nav_contacts", {2520, 1035}, 2265, 1},
        {"imgFunds", "lblFundsC", "Add Funds", "nav_funds", {3900, 1080}, 3495, 4},
        {"imgHistory", "lblHistoryC", "History", "nav_history", {5220, 1020}, 5100, 3},
        {"imgSettings", "lblSettingsC", "Settings", "nav_settings", {6360, 1035}, 6180, 6},
    };
    std::size_t index = 0;
    for (const Entry &entry : entries) {
        auto *image =
            new PictureButton(QLatin1String(entry.imageName),
                              QStringLiteral(":/assets/") + QLatin1String(entry.picture) + QStringLiteral(".svg"),
                              QRect(entry.imageAt.x(), entry.imageAt.y(), 480, 480), this);
        auto *label = new ClickableLabel(QLatin1String(entry.caption), this);
        label->setObjectName(QLatin1String(entry.labelName));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(designFont(QStringLiteral("Tahoma"), 9.75, true));
        label->setCursor(Qt::PointingHandCursor);
        // The centre is the picture's left edge plus half its 480-twip width: for Dial Pad 480 +
        // 240 = 720, with a design left edge of 240.
        m_captionPlaces[index] = {entry.imageAt.x() + 240, entry.labelLeft};
        m_navigationOrder[index] = entry.tab;
        m_captions[index++] = label;
        const int tab = entry.tab;
        // Both the picture and its caption open the same tab; tab is copied into the lambdas
        // because entry does not outlive the loop.
        connect(image, &PictureButton::clicked, this, [this, tab] { SelectTab(tab); });
        connect(label, &ClickableLabel::clicked, this, [this, tab] { SelectTab(tab); });
        for (QWidget *surface : {static_cast<QWidget *>(image), static_cast<QWidget *>(label)}) {
            // The picture and the caption both map to the caption, so entering either one lights
            // up that caption.
            m_navigationHover.insert(surface, label);
            surface->installEventFilter(this);
        }
    }
    // Each shortcut moves one step forward (1) or back (-1) through m_navigationOrder.
    const std::pair<QKeySequence, int> steps[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                                  {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                                  {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                                  {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto &[keys, step] : steps)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, step = step] { stepTab(step); });
    // The background resets the highlight; nothing else does.
    m_navigationHover.insert(Image1, nullptr);
    // Image1's filter makes the background's Enter event reach eventFilter, where its null entry
    // clears the highlight.
    Image1->installEventFilter(this);
    // Two rules just above the tab area, whose top is at 2250 twips.
    Line7 = makeRule(this, "Line7", 1980);
    Line6 = makeRule(this, "Line6", 2040);
}

MainTab *Pelorin1::tab(int index)
{
    // A reference to the slot, so the built tab is stored in fraTab; the index is not checked
    // here, and SelectTab checks the range before it calls this.
    MainTab *&slot = fraTab[static_cast<std::size_t>(index)];
    if (!slot) {
        slot = buildTab(index);
        // The tab's own offset geometry is replaced by the shared tab area, so every tab stands at
        // the same place.
        slot->setGeometry(twipsRect(TabArea.x(), TabArea.y(), TabArea.width(), TabArea.height()));
        // The tab takes the current label colour when it is built, so a tab first opened after
        // SetFormObjects still matches the form.
        slot->setLabelColour(m_state.LabelForeColor);
        slot->hide();
    }
    return slot;
}

MainTab *Pelorin1::buildTab(int index)
{
    // Index 0 never reaches this switch, because the constructor fills fraTab[0]; the default case
    // serves index 6, the Settings tab.
    switch (index) {
    case 1:
        // The choice is made once: fraTab keeps the built tab, so Contacts opened before
        // setAccountServices (or without contacts) stays the Coming Soon tab.
        if (m_services && m_services->contacts)
            return new ContactsTab(*m_services->contacts, m_services->dialNumber, this);
        return new ComingSoonTab(1, "lblContactsSoon", this);
    case 2:
        return new SmsTab(m_services, this);
    case 3:
        // m_history is kept so that the header colours and a later time-zone list can reach the
        // History tab.
        m_history = new HistoryTab(m_zoneChoice, m_services, this);
        // Applies header colours that installHeaderColours may have switched on before this tab
        // existed.
        m_history->setHeaderColours(m_headerColours);
        return m_history;
    case 4:
        return new FundsTab(m_state, m_services, this);
    case 5: {
        auto *mobile = new ComingSoonTab(5, "lblMobileSoon", this);
        // The mobile dialer is not offered yet: its link is there, greyed out.
        makeLabel(mobile, "lblMobileDialerLink", QStringLiteral("Mobile Dialer Link"), QRect(2400, 3000, 2000, 300))
            ->setEnabled(false);
        return mobile;
    }
    default: {
        auto *settings = new SettingsTab(m_state, m_services, this);
        // The Settings tab's audio wizard link and link log go through this window, so the tab
        // needs no reference to the audio context or the log.
        settings->setAudioWizardOpener([this] { openAudioWizardFromSettings(); });
        settings->setLinkLog([this](const QString &line) { m_log.LogAlways(line); });
        return settings;
    }
    }
}

void Pelorin1::SelectTab(int index)
{
    // Any index outside 0 to 6, such as -1 or 7, is ignored and the current tab stays.
    if (index < 0 || index >= static_cast<int>(fraTab.size()))
        return;
    MainTab *chosen = tab(index);
    m_currentTab = index;
    // Every built tab other than the chosen one is hidden; tabs not built yet are null and
    // skipped.
    for (MainTab *other : fraTab) {
        if (other)
            other->setVisible(other == chosen);
    }
    // selected() runs after the tab is visible, so it can set the focus or refresh what it shows.
    chosen->selected();
}

void Pelorin1::stepTab(int step)
{
    // The current tab's place in the navigation order; a tab that is not in it (tab 5) counts as
    // place 0.
    const auto at = std::find(m_navigationOrder.begin(), m_navigationOrder.end(), m_currentTab);
    const int count = static_cast<int>(m_navigationOrder.size());
    const int from = at == m_navigationOrder.end() ? 0 : static_cast<int>(at - m_navigationOrder.begin());
    // Adding count keeps the modulus non-negative: from Dial Pad (place 0) a step of -1 gives (0 -
    // 1 + 6) % 6 = 5, the Settings tab; from SMS (place 1) a step of 1 gives place 2, Contacts.
    SelectTab(m_navigationOrder[static_cast<std::size_t>((from + step + count) % count)]);
    // tab() returns the tab SelectTab has just built or shown, without building again.
    MainTab *chosen = tab(m_currentTab);
    // A tab that gave the focus to one of its own controls keeps that choice.
    if (QWidget *focused = QApplication::focusWidget(); focused && chosen->isAncestorOf(focused))
        return;
    // Otherwise its first text box, in the order Tab goes, or else its first control.
    QWidget *first = nullptr;
    // Walks the window's focus chain starting after the tab frame, and stops when the chain
    // returns to the frame or ends.
    for (QWidget *control = chosen->nextInFocusChain(); control && control != chosen;
         control = control->nextInFocusChain()) {
        // Skips controls outside this tab, controls Tab cannot reach, and hidden or disabled ones.
        if (!chosen->isAncestorOf(control) || !(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(this) ||
            !control->isEnabled())
            continue;
        // The first text box found takes the focus at once; any other control is only remembered
        // as a fallback.
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QPlainTextEdit *>(control)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
        if (!first)
            first = control;
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void Pelorin1::showEvent(QShowEvent *event)
{
    // The captions are measured in the font they get here, which is loaded only when the window first shows.
    if (!m_captionsPlaced)
        placeCaptions();
    // The captions are placed before the base class shows the window, so they never appear at
    // their unplaced geometry.
    BorderlessWindow::showEvent(event);
}

void Pelorin1::placeCaptions()
{
    // The flag is set first, so the captions are measured on the first show only, even if the
    // window is hidden and shown again.
    m_captionsPlaced = true;
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        // Centred under its picture, no narrower than the design's and wide enough for its text.
        const auto [centre, designLeft] = m_captionPlaces[i];
        // The text's pixel width converted to twips, to compare it with the design's positions.
        const int textWidth = m_captions[i]->fontMetrics().horizontalAdvance(m_captions[i]->text()) * TwipsPerPixel;
        // Twice the distance from the centre to the design left edge is the design width, 90 twips
        // are added to the text as margin, and the larger value wins: Add Funds has centre 4140
        // and design left 3495, so 1290 twips unless its text needs more.
        const int width = std::max(2 * (centre - designLeft), textWidth + 90);
        // Centring on the picture puts a caption of design width exactly at its design left edge
        // (Dial Pad: 720 - 960 / 2 = 240), and a wider one spreads evenly to both sides.
        m_captions[i]->setGeometry(twipsRect(centre - width / 2, 1635, width, 285));
    }
}

bool Pelorin1::eventFilter(QObject *watched, QEvent *event)
{
    // Image1 maps to null, so entering the background greys every caption.
    if (event->type() == QEvent::Enter && m_navigationHover.contains(watched))
        highlightNavigation(m_navigationHover.value(watched));
    // The event is always passed on, so the hover highlight never swallows it.
    return BorderlessWindow::eventFilter(watched, event);
}

void Pelorin1::keyPressEvent(QKeyEvent *event)
{
    // Keys typed on the dial pad while the number box lacks the focus still dial.
    if (m_dialPad->windowKey(event))
        return;
    // Only keys the dial pad does not take reach the window's default handling.
    BorderlessWindow::keyPressEvent(event);
}

void Pelorin1::highlightNavigation(QLabel *caption)
{
    // Lights the given caption in the label colour and greys the others; with a null caption
    // nothing matches, so all go grey.
    for (QLabel *label : m_captions)
        paintLabel(label, label == caption ? m_state.LabelForeColor : NavigationIdleColor);
}

void Pelorin1::installHeaderColours()
{
    // Remembered so that a History tab built later still gets the header colours.
    m_headerColours = true;
    if (m_history)
        m_history->setHeaderColours(true);
}

void Pelorin1::SetFormObjects()
{
    // All captions go back to idle, since a highlight painted earlier would keep the old label
    // colour.
    for (QLabel *label : m_captions)
        paintLabel(label, NavigationIdleColor);
    // Only tabs already built are recoloured; tab() gives the colour to each tab it builds later.
    for (MainTab *built : fraTab) {
        if (built)
            built->setLabelColour(m_state.LabelForeColor);
    }
    for (QFrame *rule : {Line6, Line7}) {
        // The rules fill their background, so the Window role is the colour they show.
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, m_state.LabelForeColor);
        rule->setPalette(palette);
    }
}

void Pelorin1::ArrangeTabs()
{
    // Resets the width to the design's 7275 twips before the tabs are restacked.
    setFixedWidth(twips(7275));
    for (MainTab *built : fraTab) {
        if (built) {
            built->setGeometry(twipsRect(TabArea.x(), TabArea.y(), TabArea.width(), TabArea.height()));
            built->hide();
        }
    }
    // The start-up ends with the dial pad in front.
    SelectTab(0);
}

void Pelorin1::clearLastRegistration() {}

void Pelorin1::HideCallInfoData()
{
    m_dialPad->HideCallInfoData();
}

void Pelorin1::showFatalMessage(const QString &message)
{
    AppMessageBox(message, this, true, QStringLiteral("Ok"));
}

void Pelorin1::fillTimeZoneList(const QStringList &names, int selected)
{
    // The list goes into m_zoneChoice, which a History tab built later is handed directly; an
    // existing History tab is told to show the new list.
    m_zoneChoice.offer(names, selected);
    if (m_history)
        m_history->showZones();
}

const TimeZoneRecord &Pelorin1::SelectedTimeZone() const
{
    return m_zoneChoice.selected();
}

void Pelorin1::showWelcome(const QString &account)
{
    Label3->setText(QStringLiteral("Welcome ") + account);
}

void Pelorin1::setEventPumpEnabled(bool on)
{
    // Starting the timer runs m_eventPump every 10 ms; stopping it pauses the pump without
    // clearing it.
    if (on)
        timerSIPEvent->start();
    else
        timerSIPEvent->stop();
}

bool Pelorin1::openMixer(QString &error)
{
    // Without the audio context the mixer is skipped and the start-up goes on as if it had opened.
    if (!m_audio)
        return true;
    if (!m_audio->levels.openMixer(error))
        return false;
    // The sliders are loaded only after the mixer has opened, from the levels held in the process
    // state.
    m_dialPad->LoadLevelSliders(m_state.SpeakerLevel, m_state.MicLevel);
    return true;
}

void Pelorin1::prepareCallReport(const QString &localAddress, const QString &codecs)
{
    // The parameters are accepted and not used.
    Q_UNUSED(localAddress)
    Q_UNUSED(codecs)
}

void Pelorin1::runAudioWizard()
{
    if (!m_audio)
        return;
    showAudioWizard(true);
}

void Pelorin1::openAudioWizardFromSettings()
{
    if (!m_audio)
        return;
    // The flag is set before the wizard shows, so the wizard and the code after it can tell it was
    // opened from Settings.
    m_state.WizardFromSettings = true;
    showAudioWizard(false);
    // Once the wizard is gone, the main window is shown again.
    show();
}

void Pelorin1::showAudioWizard(bool centreOnScreen)
{
    // The wizard deletes itself when closed; alive becomes null then, so the code below never
    // touches a deleted wizard.
    auto *wizard = new frmAudioWizard(*m_audio, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmAudioWizard> alive(wizard);
    QEventLoop wait;
    // The loop ends either when the wizard is dismissed or when it is destroyed, whichever happens
    // first.
    connect(wizard, &frmAudioWizard::dismissed, &wait, &QEventLoop::quit);
    connect(wizard, &QObject::destroyed, &wait, &QEventLoop::quit);
    // At the first start nothing else is on screen to bring a minimised wizard back with: it cannot be
    // minimised there. Over the main window, activating the main window restores it.
    wizard->setMinimizable(!centreOnScreen);
    // changeEvent uses this to bring a minimised wizard back when the main window is activated.
    m_blockingWizard = wizard;
    if (centreOnScreen)
        wizard->centreOnScreen();
    else
        wizard->move(geometry().center() - wizard->rect().center());
    // The main window takes no input while the wizard is up (disabling it would disable the wizard, its
    // child, too); other windows' timers and clicks go on.
    wizard->setWindowModality(Qt::WindowModal);
    wizard->show();
    // load runs after show and may already have hidden or closed the wizard; the loop below starts
    // only if the wizard still exists and is visible, since otherwise it would wait for a signal
    // that has already been sent.
    wizard->load();
    if (alive && alive->isVisible())
        wait.exec();
    // A wizard that hid itself (no microphone) is built afresh the next time; one that closed is gone.
    if (alive && !alive->isVisible())
        alive->deleteLater();
}

frnLogin *Pelorin1::loginWindow() const
{
    return m_login;
}

bool Pelorin1::SIP_INIT(QString &error)
{
    Q_UNUSED(error)
    m_dialPad->setStatus(QStringLiteral("Checking Internet, Wait..."));
    // Without a factory there is no login window, and the start-up reports success.
    if (!m_loginFactory)
        return true;
    m_login = m_loginFactory();
    // The tag load returns decides what finishLoginWindow does with the login window.
    m_loginTag = m_login->load();
    return true;
}

void Pelorin1::finishLoginWindow()
{
    // Without a login window (tests of the shell alone) the start-up shows the main window itself.
    if (!m_loginFactory) {
        // This path shows the main window with a plain greeting, since no login will call
        // showMainWindow.
        Label3->setText(QStringLiteral("Welcome"));
        show();
        return;
    }
    // The login window is a QPointer, so a login window closed in the meantime is skipped.
    if (!m_login)
        return;
    // An empty tag hides the login window, "VIS" shows it, and any other tag leaves it as it is.
    if (m_loginTag.isEmpty()) {
        m_login->hide();
        return;
    }
    if (m_loginTag == QLatin1String("VIS"))
        m_login->showForm();
}

void Pelorin1::bringToFront()
{
    // While the main window waits hidden, the window the user works with is another one (the login window).
    QWidget *front = this;
    // While this window is hidden it looks for another visible top-level window: it keeps the
    // first one that is not minimised, or, if all are minimised, the last one found.
    if (!isVisible()) {
        front = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != this && (!front || front->isMinimized()))
                front = window;
        }
        // With no other window visible there is nothing to bring forward and nothing is logged.
        if (!front)
            return;
    }
    bringForward(front);
    m_log.LogDebug(QStringLiteral("Brought to the front by another start: ") + front->objectName());
}

void Pelorin1::unloadAll()
{
    // Closes every other named window, keeping only this one, and then unloads this window.
    UnloadOtherForms(objectName());
    unload();
}

void Pelorin1::requestExit()
{
    // Anything but Yes leaves the program running as it was.
    if (AppMessageBox(QStringLiteral("Do you want to exit?"), this) != QLatin1String("Yes"))
        return;
    // The window hides and the tray icon goes at once; the rest of the shutdown waits one second
    // for timerExit.
    hide();
    m_state.ShutdownRequested = true;
    m_tray->RemoveIcon();
    timerExit->start();
}

void Pelorin1::onTimerExit()
{
    // onTimerExit runs a second after requestExit: the voice engine stops, the other windows
    // close, then this window unloads.
    if (m_shutdownVoiceEngine)
        m_shutdownVoiceEngine();
    UnloadOtherForms(objectName());
    unload();
}

void Pelorin1::unload()
{
    // The guard makes unload run once: requestExit, the timer, unloadAll and the lifecycle can all
    // reach it.
    if (m_unloaded)
        return;
    // The flag is set first, so a call back into unload from the steps below returns at once.
    m_unloaded = true;
    // However the program ends, a call in progress is hung up and the line un-registered first.
    if (m_shutdownVoiceEngine)
        m_shutdownVoiceEngine();
    // The lifecycle's query-unload runs after the voice engine has stopped.
    if (m_lifecycle)
        m_lifecycle->queryUnload();
    timerSIPEvent->stop();
    // The header colours are switched off both here and on an existing History tab.
    m_headerColours = false;
    if (m_history)
        m_history->setHeaderColours(false);
    m_tray->RemoveIcon();
    hide();
    // main connects this signal, queued, to the application's quit, so the process ends after this
    // handler returns.
    Q_EMIT unloaded();
}

void Pelorin1::closeEvent(QCloseEvent *event)
{
    // The system's close command is the close control's question, never a silent exit.
    event->ignore();
    // Once the window has unloaded, close requests are ignored without asking.
    if (!m_unloaded)
        requestExit();
}

void Pelorin1::changeEvent(QEvent *event)
{
    // The base class runs first; the focus and the wizard are then handled on top of it.
    BorderlessWindow::changeEvent(event);
    // Coming back from minimised with the dial pad showing puts the cursor at the end of the
    // number.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && m_dialPad->isVisible())
        m_dialPad->focusNumber();
    // A window-modal wizard that was minimised is brought back whenever the main window becomes
    // active, because otherwise it would block the window while nothing showed it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_blockingWizard &&
        m_blockingWizard->isVisible() && m_blockingWizard->isMinimized())
        bringForward(m_blockingWizard);
}

void Pelorin1::hideMainWindow()
{
    hide();
}

void Pelorin1::setStatus(const QString &text)
{
    m_dialPad->setStatus(text);
}

void Pelorin1::setBalance(const QString &text)
{
    // The balance also goes into the process state, where other code can read it.
    lblBalance->setText(text);
    m_state.BalanceText = text;
}

void Pelorin1::addTrayIcon(const QString &tip)
{
    m_tray->AddIcon(tip);
}

void Pelorin1::showMainWindow()
{
    // The user may keep the window in the tray after the first login; without a tray it always shows.
    const bool stayInTray =
        !m_shownAfterLogin && m_services && m_services->startHidden && m_services->startHidden() && m_tray->isShown();
    // The flag is set after the test, so only the first call after the login can leave the window
    // in the tray; every later call shows it.
    m_shownAfterLogin = true;
    if (stayInTray) {
        m_log.LogDebug(QStringLiteral("Started hidden in the tray"));
        return;
    }
    // Raising and activating bring the window to the front instead of leaving it behind the login
    // window.
    show();
    raise();
    activateWindow();
}

void UnloadOtherForms(const QString &keepName)
{
    // Windows without an object name are skipped as well as the kept ones; each other window is
    // closed and then deleted later, when control returns to the event loop.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QString name = window->objectName();
        if (name == keepName || name == QLatin1String(mainWindowName) || name.isEmpty())
            continue;
        window->close();
        window->deleteLater();
    }
}
