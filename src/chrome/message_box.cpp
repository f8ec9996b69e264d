/*
 * Builds the program's borderless Yes/No box and waits on it without a modal dialog. AppMessageBox
 * fills in and places a new frmMessageBox, disables the owner, and runs a local event loop until
 * the box hides or is destroyed. Each button stores its answer in Response and hides the box;
 * hideEvent then emits hidden, which ends the loop. Afterwards the owner is enabled, activated and
 * given its focus back, and the box is deleted.
 */
#include "message_box.h"

#include "chrome/form_helpers.h"
#include "chrome/picture_button.h"
#include "chrome/twips.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

frmMessageBox::frmMessageBox(QWidget *owner)
    : BorderlessWindow(QStringLiteral("frmMessageBox"), 4245, 2235, nullptr, Qt::Tool)
    , lblMessage(new QLabel(this))
    , cmdYes(new QPushButton(QStringLiteral("&Yes"), this))
    , cmdNo(new QPushButton(QStringLiteral("&No"), this))
    , Picture3(makeLogo(this, "Picture3", QRect(120, 90, 1800, 600)))
{
    // Owned through the window system only: as a child it would be disabled along with its owner.
    if (owner) {
        // winId creates the native window, so windowHandle is not null when the transient parent
        // is set.
        winId();
        // When the owner's window has no native handle yet, the box gets no transient parent.
        if (QWidget *ownerWindow = owner->window(); ownerWindow->windowHandle())
            windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(twipsRect(195, 840, 3855, 815));
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    // Messages carry the provider's texts (a price, a page's error): never as markup.
    lblMessage->setTextFormat(Qt::PlainText);
    QFont bold = lblMessage->font();
    bold.setBold(true);
    lblMessage->setFont(bold);

    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdYes->setGeometry(twipsRect(840, 1740, 1100, 375));
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    cmdNo->setGeometry(twipsRect(2160, 1740, 1100, 375));
    // Outside a dialog a button takes Enter only when told to.
    cmdYes->setAutoDefault(true);
    cmdNo->setAutoDefault(true);

    connect(cmdYes, &QPushButton::clicked, this, [this] {
        // The answer is stored before hide, so it is in place when the wait ends.
        Response = QStringLiteral("Yes");
        hide();
    });
    connect(cmdNo, &QPushButton::clicked, this, [this] {
        Response = QStringLiteral("No");
        hide();
    });
}

void frmMessageBox::hideEvent(QHideEvent *event)
{
    BorderlessWindow::hideEvent(event);
    Q_EMIT hidden();
}

void frmMessageBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        (cmdNo->isVisible() ? cmdNo : cmdYes)->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button has taken it already.
        cmdYes->click();
        return;
    default:
        BorderlessWindow::keyPressEvent(event);
    }
}

QString AppMessageBox(const QString &message, QWidget *owner, bool singleButton, const QString &yesCaption,
                      const QString &noCaption)
{
    auto *box = new frmMessageBox(owner);
    box->lblMessage->setText(message);
    if (singleButton) {
        box->cmdNo->hide();
        // The lone button is centred across the box.
        box->cmdYes->move((box->width() - box->cmdYes->width()) / 2, box->cmdYes->y());
    }
    if (!yesCaption.isEmpty())
        box->cmdYes->setText(QLatin1Char('&') + yesCaption);
    if (!noCaption.isEmpty())
        box->cmdNo->setText(QLatin1Char('&') + noCaption);

    if (owner) {
        const QRect area = owner->geometry();
        // Centred on the owner's geometry; for a top-level owner that is its place on the screen.
        box->move(area.left() + (area.width() - box->width()) / 2, area.top() + (area.height() - box->height()) / 2);
    } else {
        box->centreOnScreen();
    }
    QPointer<QWidget> guardedOwner(owner);
    QWidget *focused = QApplication::focusWidget();
    // The focus is remembered only when it lies inside the owner's window, and the QPointer drops
    // it if that control is destroyed while waiting.
    QPointer<QWidget> hadFocus(owner && focused && focused->window() == owner->window() ? focused : nullptr);
    box->show();
    box->raise();
    box->activateWindow();
    box->cmdYes->setFocus(Qt::ActiveWindowFocusReason);
    // The box has no parent widget, so disabling the owner leaves the box's buttons working.
    if (guardedOwner)
        guardedOwner->setEnabled(false);

    QEventLoop wait;
    QObject::connect(box, &frmMessageBox::hidden, &wait, &QEventLoop::quit);
    QObject::connect(box, &QObject::destroyed, &wait, &QEventLoop::quit);
    // The box may be closed with every other window while it waits (the program ending): then no button was
    // pressed, and the answer is empty.
    QPointer<frmMessageBox> guardedBox(box);
    // If the box is already hidden, hidden has fired and a started loop would never end, so the
    // wait is skipped.
    if (box->isVisible())
        wait.exec();
    // guardedBox is null when the box was destroyed during the wait, giving an empty answer.
    const QString answer = guardedBox ? guardedBox->Response : QString();
    if (guardedOwner) {
        guardedOwner->setEnabled(true);
        if (guardedOwner->window()->isVisible())
            guardedOwner->window()->activateWindow();
        (hadFocus ? hadFocus.data() : guardedOwner.data())->setFocus(Qt::ActiveWindowFocusReason);
    }
    // When the box is already destroyed the pointer is null and the delete does nothing.
    delete guardedBox.data();
    return answer;
}
