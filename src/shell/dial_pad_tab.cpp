/*
 * Builds the dial-pad tab and carries out the CallView calls through which the call logic shows a
 * call. Input goes out through CallControl: typed keys in the number box pass the event filter to
 * numberBoxKey, keys seen by the window go to windowKey, picture keys to pictureKey, and Call and
 * Hang Up to click_call and Click_Hangup, each skipped while none is set. The overrides swap the
 * two buttons, fill and hide the call labels, run the call and balance timers and fill the
 * last-call frame. ProcessState is shared: the tab reads InCall, the destination texts and
 * DialledNumber, and clears CallConnected on hang-up.
 */
#include "dial_pad_tab.h"

#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/picture_button.h"
#include "chrome/picture_pair.h"
#include "chrome/wait_animation.h"
#include "core/process_state.h"
#include "services/call_rates.h"
#include "telephony/call_control.h"
#include "telephony/call_texts.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace {

const QColor KeyColour(236, 240, 245);
const QColor DialColour(46, 160, 67);
const QColor HangupColour(200, 48, 48);

// The two painters draw the same caption and colour, the last argument false for the front face
// and true for the pressed one.
PicturePair *makePair(QFrame *tab, const QString &front, const QString &pressed, const QRect &at,
                      const QString &caption, const QColor &colour)
{
    return new PicturePair(tab, front, pressed, at, KeyFacePainter(caption, colour, false),
                           KeyFacePainter(caption, colour, true));
}

// A key that types a character; Tab and Shift+Tab carry one too, but they move the focus.
bool isTyping(const QKeyEvent &key)
{
    // Keys with no text, such as a modifier pressed alone, count as not typing.
    return !key.text().isEmpty() && key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab;
}

} // namespace

DialPadTab::DialPadTab(ProcessState &state, QWidget *parent)
    : MainTab(0, parent)
    , m_state(state)
{
    cmbPhoneNo = makeTextBox(this, "cmbPhoneNo", QRect(600, 120, 5085, 420));
    // At most 50 characters; QLineEdit cuts longer typing or set text.
    cmbPhoneNo->setMaxLength(50);
    cmbPhoneNo->setAlignment(Qt::AlignCenter);
    setBold(cmbPhoneNo, 12);
    // Key presses reach eventFilter before the box sees them.
    cmbPhoneNo->installEventFilter(this);
    // Fires for typed and set text alike; the contact hint follows both, but the number handler
    // runs only while m_numberFromOutside is false.
    connect(cmbPhoneNo, &QLineEdit::textChanged, this, [this](const QString &text) {
        showContactHint();
        if (m_numberChanged && !m_numberFromOutside)
            m_numberChanged(text);
    });
    m_deleteKey = makePair(this, QStringLiteral("Picture14_P"), QStringLiteral("Picture14"), QRect(5745, 120, 540, 420),
                           QStringLiteral("Del"), KeyColour);
    connect(m_deleteKey, &PicturePair::released, this, [this] {
        m_deleteKey->showReleased();
        // With the whole text selected, or the box empty, the box is cleared; otherwise the last
        // character goes wherever the cursor stands, e.g. "0123" becomes "012". Both edits count
        // as the user's, so the number handler runs.
        if (cmbPhoneNo->selectedText() == cmbPhoneNo->text()) {
            cmbPhoneNo->clear();
        } else {
            QString text = cmbPhoneNo->text();
            text.chop(1);
            cmbPhoneNo->setText(text);
            cmbPhoneNo->end(false);
        }
        cmbPhoneNo->setFocus();
    });
    buildKeypad();
    buildCallButtons();
    buildCallLabels();
    buildLevelSliders();

    QProGIF1 = new WaitAnimation("QProGIF1", QRect(5040, 3420, 450, 450), this);

    CallTimer = new QTimer(this);
    CallTimer->setObjectName(QStringLiteral("CallTimer"));
    // Whatever interval the timer was started at, each later tick comes a second after the last;
    // the work itself is CallControl's.
    connect(CallTimer, &QTimer::timeout, this, [this] {
        CallTimer->setInterval(1000);
        if (m_calls)
            m_calls->callTimerTick();
    });
    BalUpdateTimer = new QTimer(this);
    BalUpdateTimer->setObjectName(QStringLiteral("BalUpdateTimer"));
    BalUpdateTimer->setInterval(5000);
    connect(BalUpdateTimer, &QTimer::timeout, this, [this] {
        if (m_calls)
            m_calls->balUpdateTick();
    });
}

void DialPadTab::buildLevelSliders()
{
    vcSLIDER1[0] = makeLevelSlider(this, 0, QRect(255, 5545, 1640, 225));
    Picture10 = makeIcon(this, "Picture10", QStringLiteral(":/assets/speaker.svg"), QRect(1930, 5470, 245, 335));
    vcSLIDER1[1] = makeLevelSlider(this, 1, QRect(3000, 5545, 1640, 195));
    Picture9 = makeIcon(this, "Picture9", QStringLiteral(":/assets/microphone.svg"), QRect(4670, 5480, 245, 255));
    for (int index : {0, 1}) {
        // The index is captured so one handler serves both sliders; showLevel blocks this signal,
        // so only the user's moves reach m_levelMoved.
        connect(vcSLIDER1[static_cast<std::size_t>(index)], &QSlider::valueChanged, this, [this, index](int level) {
            if (m_levelMoved)
                m_levelMoved(index, level);
        });
    }
}

void DialPadTab::LoadLevelSliders(int speaker, int mic)
{
    showLevel(0, speaker);
    showLevel(1, mic);
}

void DialPadTab::showLevel(int slider, int level)
{
    // at throws std::out_of_range for any slider other than 0 or 1.
    QSlider *control = vcSLIDER1.at(static_cast<std::size_t>(slider));
    // Blocked until the function returns, so setValue does not run the level handler.
    const QSignalBlocker quiet(control);
    control->setValue(level);
}

void DialPadTab::buildCallLabels()
{
    lblmsg = makeLabel(this, "lblmsg", QString(), QRect(120, 4620, 6645, 285));
    lblmsg->setAlignment(Qt::AlignCenter);
    setBold(lblmsg);
    const auto callLabel = [this](const char *name, int top) {
        return makeLabel(this, name, QString(), QRect(3960, top, 2800, 285));
    };
    lblDuration = callLabel("lblDuration", 840);
    lblDestName = callLabel("lblDestName", 1200);
    lblRate = callLabel("lblRate", 1560);
    lblMaxDuration = callLabel("lblMaxDuration", 1920);
    lblCallcharges = callLabel("lblCallcharges", 2280);
    lblCallTime = callLabel("lblCallTime", 2640);
    setBold(lblDuration, 14);
    // Beside the timer, right of where its digits end.
    lblCallQuality = makeLabel(this, "lblCallQuality", QString(), QRect(5580, 870, 1180, 285));
    lblCallQuality->hide();

    // Hidden until finishLastCallDetail or showLastCallFailure shows it, and hidden again when a
    // new call's labels come up.
    fraLastcallDetail = new QFrame(this);
    fraLastcallDetail->setObjectName(QStringLiteral("fraLastcallDetail"));
    fraLastcallDetail->setWindowTitle(QStringLiteral("Last Call Detail"));
    fraLastcallDetail->setFrameShape(QFrame::Box);
    fraLastcallDetail->setGeometry(twipsRect(3900, 780, 2900, 2040));
    lblLastCallDetailHeader = makeLabel(fraLastcallDetail, "lblLastCallDetailHeader",
                                        QStringLiteral("Last Call Detail"), QRect(120, 120, 2660, 285));
    setBold(lblLastCallDetailHeader);
    lblLastCallCost = makeLabel(fraLastcallDetail, "lblLastCallCost", QString(), QRect(120, 540, 2660, 285));
    lblLastcallDestination =
        makeLabel(fraLastcallDetail, "lblLastcallDestination", QString(), QRect(120, 900, 2660, 285));
    lblLastcallDuration = makeLabel(fraLastcallDetail, "lblLastcallDuration", QString(), QRect(120, 1260, 2660, 285));
    lblLastCallName = makeLabel(fraLastcallDetail, "lblLastCallName", QString(), QRect(120, 1620, 2660, 285));
    // Shown only by showLastCallDetail, when a contact name is found for an outgoing call.
    lblLastCallName->hide();
    fraLastcallDetail->hide();
    // The contact a typed number belongs to, under the pad.
    lblContactHint = makeLabel(this, "lblContactHint", QString(), QRect(600, 4110, 2980, 285));
    lblContactHint->setAlignment(Qt::AlignCenter);
    lblContactHint->hide();
}

void DialPadTab::buildKeypad()
{
    struct Key {
        int number; // PictureNN_P
        char character;
    };
    // Row-major order of a phone pad, three per row, one entry for each of m_keypad's twelve
    // slots.
    static constexpr Key keys[] = {{20, '1'}, {21, '2'}, {22, '3'}, {25, '4'}, {26, '5'}, {27, '6'},
                                   {30, '7'}, {31, '8'}, {32, '9'}, {35, '*'}, {36, '0'}, {37, '#'}};
    for (std::size_t i = 0; i < m_keypad.size(); ++i) {
        const Key key = keys[i];
        // E.g. i = 4, key '5': column 1, row 1, so left 600 + 1020 = 1620 and top 720 + 660 =
        // 1380, with Picture26_P in front.
        const int column = static_cast<int>(i % 3);
        const int row = static_cast<int>(i / 3);
        const QString name = QStringLiteral("Picture%1").arg(key.number);
        PicturePair *pair =
            makePair(this, name + QStringLiteral("_P"), name, QRect(600 + 1020 * column, 720 + 660 * row, 960, 600),
                     QString(QLatin1Char(key.character)), KeyColour);
        // Without a CallControl a release only restores the look.
        connect(pair, &PicturePair::released, this, [this, pair, key] {
            pair->showReleased();
            if (m_calls)
                m_calls->pictureKey(QLatin1Char(key.character));
        });
        m_keypad[i] = pair;
    }
}

void DialPadTab::buildCallButtons()
{
    // Call and Hang Up share one place; showIdleButtons and showCallButtons keep only one of them
    // visible, and Hang Up starts hidden.
    const QRect at(600, 3420, 2980, 600);
    m_dialButton = makePair(this, QStringLiteral("Picture6"), QStringLiteral("Picture6_P"), at, QStringLiteral("Call"),
                            DialColour);
    m_hangupButton = makePair(this, QStringLiteral("Picture13"), QStringLiteral("Picture13_P"), at,
                              QStringLiteral("Hang Up"), HangupColour);
    m_hangupButton->hideBoth();
    connect(m_dialButton, &PicturePair::released, this, [this] {
        // A release during a call leaves the pressed look showing.
        if (m_state.InCall)
            return;
        m_dialButton->showReleased();
        if (m_calls)
            m_calls->click_call();
        focusNumber();
    });
    connect(m_hangupButton, &PicturePair::released, this, [this] {
        m_hangupButton->showReleased();
        if (m_calls)
            m_calls->Click_Hangup();
        // The sound and the cleared CallConnected come after Click_Hangup; the focus goes straight
        // to the box, without focusNumber's visibility check.
        PlayFile(QStringLiteral("Hangup.wav"));
        cmbPhoneNo->setFocus();
        m_state.CallConnected = false;
    });
}

void DialPadTab::selected()
{
    if (cmbPhoneNo->isEnabled() && cmbPhoneNo->isVisible())
        cmbPhoneNo->setFocus();
}

bool DialPadTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only the number box is filtered here; everything else goes to MainTab.
    if (watched == cmbPhoneNo && filterNumberBoxKey(event))
        return true;
    return MainTab::eventFilter(watched, event);
}

bool DialPadTab::filterNumberBoxKey(QEvent *event)
{
    // Without a CallControl every key reaches the box unfiltered.
    if (event->type() != QEvent::KeyPress || !m_calls)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Exactly Ctrl with no other modifier; the press is consumed after selecting all.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
        cmbPhoneNo->selectAll();
        return true;
    }
    if (!isTyping(*key))
        return false;
    // CallControl rules on each typed key; only Drop stops it, and any other answer lets the box
    // insert the text.
    return m_calls->numberBoxKey(key->text()) == CallControl::KeyAction::Drop;
}

bool DialPadTab::windowKey(QKeyEvent *event)
{
    // Keys typed on the dial pad while the number box lacks the focus still dial.
    if (!m_calls || !isVisible() || cmbPhoneNo->hasFocus() || !isTyping(*event))
        return false;
    // Keys typed in the box take the filterNumberBoxKey path instead; true tells the window the
    // key was used.
    m_calls->windowKey(event->text());
    return true;
}

void DialPadTab::setStatus(const QString &text)
{
    lblmsg->setText(text);
}

void DialPadTab::setDialledText(const QString &number)
{
    // A number from a link, a contact or the line test is no typing: the number handler (the debug switch) is
    // for what the user types.
    const QScopedValueRollback fromOutside(m_numberFromOutside, true);
    cmbPhoneNo->setText(number);
}

void DialPadTab::dial(const QString &number)
{
    setDialledText(number);
    if (m_calls)
        m_calls->click_call();
}

QString DialPadTab::dialledText() const
{
    return cmbPhoneNo->text();
}

void DialPadTab::showCallLabels(const QString &destination, const QString &rate, const QString *maxMinutes)
{
    // Hidden again for the new call; the duration restarts at 00:00:00.
    fraLastcallDetail->hide();
    lblDuration->setText(QStringLiteral("00:00:00"));
    lblDestName->setText(destination);
    lblRate->setText(rate);
    // A null maxMinutes leaves the label's old text in place, yet it is shown with the others.
    if (maxMinutes)
        lblMaxDuration->setText(*maxMinutes);
    for (QLabel *label : {lblDuration, lblDestName, lblRate, lblMaxDuration})
        label->show();
    lblCallcharges->hide();
    lblCallTime->hide();
}

void DialPadTab::showCallInfoPending()
{
    // Placeholders until showCallInfo fills in the values.
    const QString maxMinutes = QStringLiteral("Max Mins: ...");
    showCallLabels(QStringLiteral("Country: ..."), QStringLiteral("Rate per minute: ..."), &maxMinutes);
}

void DialPadTab::showCallInfo(const QString &direction)
{
    // Only "IN" counts as incoming; any other direction shows the ProcessState texts for an
    // outgoing call.
    if (direction == QLatin1String("IN")) {
        showCallLabels(QStringLiteral("Incoming Call"), QStringLiteral("Rate Per Minute: N/A"), nullptr);
        return;
    }
    const QString maxMinutes = QStringLiteral("Max Mins: ") + m_state.MaxMinutesText;
    showCallLabels(QStringLiteral("Country: ") + m_state.DestinationName,
                   QStringLiteral("Rate Per Minute: ") + m_state.RateText, &maxMinutes);
}

void DialPadTab::HideCallInfoData()
{
    for (QLabel *label :
         {lblDuration, lblDestName, lblRate, lblMaxDuration, lblCallcharges, lblCallTime, lblCallQuality})
        label->hide();
}

void DialPadTab::refusedForCredit(const QString &number)
{
    if (m_noCredit)
        m_noCredit(number);
}

void DialPadTab::showCallQuality(const CallQuality &quality)
{
    // Hidden when unknown or when the call labels are not showing; isVisible is also false while
    // the tab itself is hidden.
    if (!quality.known || !lblDuration->isVisible()) {
        lblCallQuality->hide();
        return;
    }
    lblCallQuality->setText(QualityRatingText(quality));
    // One decimal for rating, loss and late, e.g. 3.96 becomes 4.0; the jitter is rounded to whole
    // milliseconds, 23.6 to 24.
    lblCallQuality->setToolTip(
        QStringLiteral("Call quality %1 of 5\nLoss %2 %\nLate %3 %\nJitter buffer %4 ms")
            .arg(QString::number(quality.rating, 'f', 1), QString::number(quality.lossPercent, 'f', 1),
                 QString::number(quality.latePercent, 'f', 1), QString::number(qRound(quality.jitterMs))));
    lblCallQuality->show();
}

void DialPadTab::setBusy(bool busy)
{
    QProGIF1->setRunning(busy);
}

void DialPadTab::showIdleButtons()
{
    m_hangupButton->hideBoth();
    m_dialButton->showReleased();
}

void DialPadTab::showCallButtons()
{
    m_dialButton->hideBoth();
    m_hangupButton->showReleased();
    // Paints at once instead of at the next pass of the event loop.
    repaint();
}

void DialPadTab::StartCallTimer()
{
    CallTimer->setInterval(1000);
    CallTimer->start();
}

void DialPadTab::stopCallTimer()
{
    CallTimer->stop();
    // Left at 0 after a stop; StartCallTimer and each tick put the second back.
    CallTimer->setInterval(0);
}

void DialPadTab::startBalanceUpdate(int milliseconds)
{
    BalUpdateTimer->setInterval(milliseconds);
    // At an interval of 0 the timer never fires.
    if (milliseconds > 0)
        BalUpdateTimer->start();
}

void DialPadTab::PlayFile(const QString &name)
{
    if (m_playFile)
        m_playFile(name);
}

void DialPadTab::hideLastCallDetail()
{
    fraLastcallDetail->hide();
}

void DialPadTab::focusNumber()
{
    // Only while the dial pad is the tab shown: a registration that comes back while the user is on another
    // tab (recharging after a refused call) must not pull the focus into a hidden box.
    if (!isVisibleTo(window()))
        return;
    cmbPhoneNo->end(false);
    cmbPhoneNo->setFocus();
}

void DialPadTab::appendDigit(QChar digit)
{
    // This setText is not from outside, so the number handler runs as for typing; the focus
    // follows only while the tab shows.
    cmbPhoneNo->setText(cmbPhoneNo->text() + digit);
    focusNumber();
}

void DialPadTab::message(const QString &text)
{
    AppMessageBox(text, window(), true, QStringLiteral("Ok"));
}

QString DialPadTab::durationText() const
{
    return lblDuration->text();
}

void DialPadTab::setDurationText(const QString &text)
{
    lblDuration->setText(text);
}

void DialPadTab::showLastCallDetail(const LastCallDetail &detail)
{
    for (QLabel *label : {lblLastCallCost, lblLastcallDestination, lblLastcallDuration})
        label->show();
    lblLastCallDetailHeader->setText(QStringLiteral("Last Call Detail"));
    // Emitted before the labels are filled, with the balance as the detail carries it.
    Q_EMIT balanceChanged(detail.balance);
    // Only fields present overwrite; the cost and destination copied below come from the call
    // labels, so a missing cost keeps lblCallcharges' earlier text.
    if (detail.durationSeconds)
        lblLastcallDuration->setText(QStringLiteral("Duration ") + TimeOfDayText(*detail.durationSeconds));
    if (detail.cost)
        lblCallcharges->setText(QStringLiteral("Cost ") + *detail.cost);
    if (detail.destinationName)
        lblDestName->setText(QStringLiteral("Country ") + *detail.destinationName);
    lblLastCallCost->setText(lblCallcharges->text());
    lblLastcallDestination->setText(lblDestName->text());
    // Looked up for the dialled number; with no lookup set the name is empty and its label stays
    // hidden.
    const QString name = m_nameFor ? m_nameFor(m_state.DialledNumber) : QString();
    lblLastCallName->setText(QStringLiteral("Contact ") + name);
    lblLastCallName->setVisible(!name.isEmpty() && !m_state.IncomingCall);
}

void DialPadTab::setContactNames(std::function<QString(const QString &number)> nameFor)
{
    // The hint is redone at once for whatever the box already holds.
    m_nameFor = std::move(nameFor);
    showContactHint();
}

void DialPadTab::showContactHint()
{
    // A blank box asks for no name and hides the hint.
    const QString number = cmbPhoneNo->text().trimmed();
    const QString name = m_nameFor && !number.isEmpty() ? m_nameFor(number) : QString();
    lblContactHint->setText(name);
    lblContactHint->setVisible(!name.isEmpty());
}

void DialPadTab::showLastCallFailure(const QString &code)
{
    lblmsg->setText(QStringLiteral("Ready..."));
    // Every detail label but the header is hidden, so the frame shows only the error code.
    for (QLabel *label : {lblLastCallCost, lblLastcallDestination, lblLastcallDuration, lblLastCallName})
        label->hide();
    lblLastCallDetailHeader->setText(QStringLiteral("Last Call Detail, Error (") + code + QLatin1Char(')'));
    fraLastcallDetail->show();
    // Balance polling and the busy animation stop here, as in finishLastCallDetail.
    BalUpdateTimer->stop();
    setBusy(false);
}

void DialPadTab::finishLastCallDetail()
{
    // Shows the frame with the labels showLastCallDetail filled, and ends the call's polling.
    lblmsg->setText(QStringLiteral("Ready..."));
    fraLastcallDetail->show();
    BalUpdateTimer->stop();
    setBusy(false);
}
