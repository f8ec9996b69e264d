#pragma once

#include "chrome/borderless_window.h"

class PaintedLabel;
class QLabel;
class QPushButton;

// The program's own message box: a borderless box with a message and one or two buttons.
class frmMessageBox final : public BorderlessWindow {
    Q_OBJECT

public:
    explicit frmMessageBox(QWidget *owner);

    QLabel *lblMessage;
    QPushButton *cmdYes;
    QPushButton *cmdNo;
    PaintedLabel *Picture3;

    // The answer of the last button pressed: "Yes" or "No".
    QString Response;

Q_SIGNALS:
    void hidden();

protected:
    void hideEvent(QHideEvent *event) override;
    // The focused button takes Enter (the left one when no button has the focus); Escape answers the right
    // button, or the single one.
    void keyPressEvent(QKeyEvent *event) override;
};

// Shows the box centred over the owner, disables the owner and waits, with every other window and timer
// still running, until a button is pressed. The box takes the keyboard focus (on its left button); afterwards
// the owner's window is active again and the control that had the focus has it back. Returns "Yes" for the left button
// and "No" for the right one, whatever their captions; an empty caption keeps the button's own.
QString AppMessageBox(const QString &message, QWidget *owner, bool singleButton = false, const QString &yesCaption = {},
                      const QString &noCaption = {});
