// The dial-pad tab: number box, picture keys, dial and hang-up buttons, call labels and last-call detail.

#include "core/process_state.h"
#include "form_helpers.h"
#include "main_window.h"
#include "picture_button.h"
#include "picture_pair.h"
#include "telephony/call_control.h"

#include <QKeyEvent>
#include <QMovie>

namespace {

const QColor KeyColour(236, 240, 245);
const QColor DialColour(46, 160, 67);
const QColor HangupColour(200, 48, 48);

// The key's twip rectangle is converted to pixels to size its two KeyFace drawings; the last
// KeyFace argument tells the pressed face from the released one.
PicturePair *makePair(QFrame *tab, const QString &front, const QString &pressed, const QRect &at,
                      const QString &caption, const QColor &colour)
{
    const QSize size = twipsRect(at.x(), at.y(), at.width(), at.height()).size();
    return new PicturePair(tab, front, pressed, at, KeyFace(size, caption, colour, false),
                           KeyFace(size, caption, colour, true));
}

} // namespace

void Pelorin1::buildDialPadTab(QFrame *tab)
{
    // The number box takes at most 50 characters.
    cmbPhoneNo = makeTextBox(tab, "cmbPhoneNo", QRect(600, 120, 5085, 420));
    cmbPhoneNo->setMaxLength(50);
    cmbPhoneNo->setAlignment(Qt::AlignCenter);
    setBold(cmbPhoneNo, 12);
    cmbPhoneNo->installEventFilter(this);
    // The number-change callback is optional; with none set, typing changes only the box.
    connect(cmbPhoneNo, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_numberChanged)
            m_numberChanged(text);
    });
    deleteKey = makePair(tab, QStringLiteral("Picture14_P"), QStringLiteral("Picture14"), QRect(5745, 120, 540, 420),
                         QStringLiteral("Del"), KeyColour);
    connect(deleteKey, &PicturePair::released, this, [this] {
        deleteKey->showReleased();
        // When the whole text is selected the key clears it, which includes an empty box;
        // otherwise it removes the last character ("123" becomes "12") and puts the cursor at the
        // end.
        if (cmbPhoneNo->selectedText() == cmbPhoneNo->text()) {
            cmbPhoneNo->clear();
        } else {
            QString text = cmbPhoneNo->text();
            text.chop(1);
            cmbPhoneNo->setText(text);
            cmbPhoneNo->end(false);
        }
        // The focus goes back to the number box, so typing carries on after a delete.
        cmbPhoneNo->setFocus();
    });
    buildKeypad(tab);
    buildCallButtons(tab);

    lblmsg = makeLabel(tab, "lblmsg", QString(), QRect(120, 5400, 6645, 285));
    lblmsg->setAlignment(Qt::AlignCenter);
    setBold(lblmsg);
    // The call labels stand in one column, 360 twips apart, from 840 to 2640.
    const auto callLabel = [tab](const char *name, int top) {
        return makeLabel(tab, name, QString(), QRect(3960, top, 2800, 285));
    };
    lblDuration = callLabel("lblDuration", 840);
    lblDestName = callLabel("lblDestName", 1200);
    lblRate = callLabel("lblRate", 1560);
    lblMaxDuration = callLabel("lblMaxDuration", 1920);
    lblCallcharges = callLabel("lblCallcharges", 2280);
    lblCallTime = callLabel("lblCallTime", 2640);
    setBold(lblDuration, 14);

    // The last-call detail shares the call labels' area and starts hidden.
    fraLastcallDetail = new QFrame(tab);
    fraLastcallDetail->setObjectName(QStringLiteral("fraLastcallDetail"));
    fraLastcallDetail->setWindowTitle(QStringLiteral("Last Call Detail"));
    fraLastcallDetail->setFrameShape(QFrame::Box);
    fraLastcallDetail->setGeometry(twipsRect(3900, 780, 2900, 1740));
    lblLastCallDetailHeader = makeLabel(fraLastcallDetail, "lblLastCallDetailHeader",
                                        QStringLiteral("Last Call Detail"), QRect(120, 120, 2660, 285));
    setBold(lblLastCallDetailHeader);
    lblLastCallCost = makeLabel(fraLastcallDetail, "lblLastCallCost", QString(), QRect(120, 540, 2660, 285));
    lblLastcallDestination =
        makeLabel(fraLastcallDetail, "lblLastcallDestination", QString(), QRect(120, 900, 2660, 285));
    lblLastcallDuration = makeLabel(fraLastcallDetail, "lblLastcallDuration", QString(), QRect(120, 1260, 2660, 285));
    fraLastcallDetail->hide();

    QProGIF1 = makeLabel(tab, "QProGIF1", QString(), QRect(5040, 3420, 450, 450));
    // The wait animation runs from the start, parented to its label, even while the label is
    // hidden.
    auto *animation = new QMovie(QStringLiteral(":/assets/wait30.gif"), QByteArray(), QProGIF1);
    QProGIF1->setMovie(animation);
    animation->start();
    QProGIF1->hide();

    CallTimer.setObjectName(QStringLiteral("CallTimer"));
    CallTimer.setParent(this);
    // Every tick sets the interval to one second, so after the first tick the timer runs each
    // second whatever interval it was started with.
    connect(&CallTimer, &QTimer::timeout, this, [this] {
        CallTimer.setInterval(1000);
        if (m_calls)
            m_calls->callTimerTick();
    });
    BalUpdateTimer.setObjectName(QStringLiteral("BalUpdateTimer"));
    BalUpdateTimer.setParent(this);
    // The balance tick runs every five seconds once the timer is started.
    BalUpdateTimer.setInterval(5000);
    connect(&BalUpdateTimer, &QTimer::timeout, this, [this] {
        if (m_calls)
            m_calls->balUpdateTick();
    });
}

void Pelorin1::buildKeypad(QFrame *tab)
{
    struct Key {
        int number; // PictureNN_P
        char character;
    };
    // Twelve keys in reading order, three to a row; the picture numbers go up by 5 from one row to
    // the next.
    static constexpr Key keys[] = {{20, '1'}, {21, '2'}, {22, '3'}, {25, '4'}, {26, '5'}, {27, '6'},
                                   {30, '7'}, {31, '8'}, {32, '9'}, {35, '*'}, {36, '0'}, {37, '#'}};
    for (std::size_t i = 0; i < keypad.size(); ++i) {
        const Key key = keys[i];
        // The index gives the key's place: i = 4 is column 1, row 1, so the key "5" stands at
        // (1620, 1380) twips.
        const int column = static_cast<int>(i % 3);
        const int row = static_cast<int>(i / 3);
        const QString name = QStringLiteral("Picture%1").arg(key.number);
        PicturePair *pair =
            makePair(tab, name + QStringLiteral("_P"), name, QRect(600 + 1020 * column, 720 + 660 * row, 960, 600),
                     QString(QLatin1Char(key.character)), KeyColour);
        connect(pair, &PicturePair::released, this, [this, pair, key] {
            pair->showReleased();
            if (m_calls)
                m_calls->pictureKey(QLatin1Char(key.character));
        });
        keypad[i] = pair;
    }
}

void Pelorin1::buildCallButtons(QFrame *tab)
{
    // The dial and hang-up buttons share one rectangle; only one of them shows at a time.
    const QRect at(600, 3420, 2980, 600);
    dialButton =
        makePair(tab, QStringLiteral("Picture6"), QStringLiteral("Picture6_P"), at, QStringLiteral("Call"), DialColour);
    hangupButton = makePair(tab, QStringLiteral("Picture13"), QStringLiteral("Picture13_P"), at,
                            QStringLiteral("Hang Up"), HangupColour);
    hangupButton->hideBoth();
    connect(dialButton, &PicturePair::released, this, [this] {
        // A release during a call leaves the pressed look showing.
        if (m_state.InCall)
            return;
        // Outside a call the button shows released again before the call starts.
        dialButton->showReleased();
        if (m_calls)
            m_calls->click_call();
        focusNumber();
    });
    connect(hangupButton, &PicturePair::released, this, [this] {
        hangupButton->showReleased();
        if (m_calls)
            m_calls->Click_Hangup();
        // The hang-up sound plays only if a play callback is set.
        if (m_playFile)
            m_playFile(QStringLiteral("Hangup.wav"));
        cmbPhoneNo->setFocus();
        // The connected flag is cleared on the click itself.
        m_state.CallConnected = false;
    });
}

void Pelorin1::focusNumber()
{
    // Moves the cursor to the end without selecting, so a key typed next is added to the number.
    cmbPhoneNo->end(false);
    cmbPhoneNo->setFocus();
}

void Pelorin1::showIdleButtons()
{
    hangupButton->hideBoth();
    dialButton->showReleased();
}

void Pelorin1::showCallButtons()
{
    dialButton->hideBoth();
    hangupButton->showReleased();
    // The window repaints at once, so the swap shows even before control returns to the event
    // loop.
    repaint();
}

namespace {

// A key that types a character; Tab and Shift+Tab carry one too, but they move the focus.
bool isTyping(const QKeyEvent &key)
{
    // Keys without text, such as arrows, and the Tab keys, whose text moves the focus, do not
    // count as typing.
    return !key.text().isEmpty() && key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab;
}

} // namespace

bool Pelorin1::filterNumberBoxKey(QEvent *event)
{
    // Only key presses are filtered, and only once call control is set.
    if (event->type() != QEvent::KeyPress || !m_calls)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl+A with no other modifier selects the whole number.
    if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
        cmbPhoneNo->selectAll();
        return true;
    }
    if (!isTyping(*key))
        return false;
    // The key is swallowed only when call control answers Drop; otherwise the box types it.
    return m_calls->numberBoxKey(key->text()) == CallControl::KeyAction::Drop;
}

void Pelorin1::keyPressEvent(QKeyEvent *event)
{
    // Keys typed on the dial pad while the number box lacks the focus still dial.
    if (m_calls && fraTab[0]->isVisible() && focusWidget() != cmbPhoneNo && isTyping(*event)) {
        // Call control gets the typed text, and the window's default key handling does not run.
        m_calls->windowKey(event->text());
        return;
    }
    BorderlessWindow::keyPressEvent(event);
}
