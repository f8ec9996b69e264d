#pragma once

#include "chrome/borderless_window.h"
#include "chrome/window_request.h"

class CallerIdService;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QLabel;
class QLineEdit;
class QPushButton;
class WaitAnimation;
struct ProcessState;

// "Call Options": the caller ID the service presents on outgoing calls, in three views: the active number
// (with Deactivate), step 1 (the number, Send Code) and step 2 (the code from the SMS, Validate, < Back).
// Opened without being modal from the Settings tab; closing it ends it.
class frmCallOptions final : public BorderlessWindow {
    Q_OBJECT

public:
    frmCallOptions(CallerIdService &service, const ProcessState &state, QWidget *owner);

    // Asks the service for the current state and shows the view that fits it.
    void load();
    // Closed while its request waits: it ends when the answer is in, and is not to be shown again.
    bool leaving() const { return m_request.leaving(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class View { Active, Step1, Step2 };
    void showView(View view);
    // Runs one request with the wait animation turning; false when the window must not go on (the program is
    // ending, or the window was closed meanwhile and has now been ended).
    template <typename Request> bool run(Request request);
    void sendCode();
    void validate();
    void deactivate();

    CallerIdService &m_service;
    const ProcessState &m_state;
    QWidget *m_owner;
    OutlineDrag *m_drag;
    WindowRequest m_request;

    PaintedLabel *Picture3;
    PictureButton *Picture1;
    PictureButton *Picture2;
    QLabel *lblCallerID;
    QLabel *lblCIDStep1;
    QLabel *lblCIDStep2;
    QLabel *lblCIDMessage;
    QPushButton *cmdCIDDeactivate;
    QLineEdit *txtCIDStep1;
    QPushButton *cmdCIDStep1;
    QLineEdit *txtCIDStep2;
    QPushButton *cmdCIDStep2;
    QPushButton *cmdCIDBack;
    WaitAnimation *QProGIF1;
};
