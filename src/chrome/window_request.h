#pragma once

#include "chrome/wait_animation.h"
#include "core/process_state.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWidget>

#include <optional>
#include <type_traits>

// How a window runs a request. A request waits for its answer in a nested event loop, where anything may happen
// to the window: the user closes it, or the program ends and deletes every window. So a window runs each
// request through this: one at a time, its wait animation playing meanwhile; a close asked for meanwhile hides
// the window and closes it when the answer is in, a deletion (deleteLater, as the program's end does) waits
// for the answer too, and after the answer the window goes on only when it is still wanted and the program is
// not ending. A window keeps one as a member and passes its closeEvent and event to it:
//
//     void closeEvent(QCloseEvent *e) override { if (!m_request.postponeClose(e)) Base::closeEvent(e); }
//     bool event(QEvent *e) override { return m_request.postponeDeletion(e) || Base::event(e); }
//     ...
//     const auto answer = m_request.run([&] { return m_service.load(); });
//     if (!answer)
//         return; // touch nothing of the window: it is closing, going or the program ends
class WindowRequest {
public:
    // The state tells whether the program is ending (its shutdown asked for, or its start given up).
    WindowRequest(QWidget &window, const ProcessState &state)
        : m_window(window)
        , m_state(state)
    {
    }
    WindowRequest(const WindowRequest &) = delete;
    WindowRequest &operator=(const WindowRequest &) = delete;

    bool running() const { return m_running; }
    // Whether the window is on its way out: closed or deleted while its request waits.
    bool leaving() const { return m_closeWhenDone || m_deleteWhenDone; }
    // Whether the last request's window was closed while it waited (and has been closed since).
    bool closedWhileWaiting() const { return m_closedWhileWaiting; }
    // The animation that plays while a request runs.
    void showBusyOn(WaitAnimation *busy) { m_busy = busy; }

    // True when the close was put off (the event is then ignored and the window hidden).
    bool postponeClose(QCloseEvent *event)
    {
        if (!m_running)
            return false;
        m_closeWhenDone = true;
        m_window.hide();
        event->ignore();
        return true;
    }

    // True when the event was a deletion, put off until the request's end.
    bool postponeDeletion(QEvent *event)
    {
        if (event->type() != QEvent::DeferredDelete || !m_running)
            return false;
        m_deleteWhenDone = true;
        return true;
    }

    // The request's result, or nothing when another request runs, or when after the answer the window is not
    // wanted any more (it then closes or goes now) or the program is ending.
    template <typename Request> std::optional<std::invoke_result_t<Request &>> run(Request &&request)
    {
        if (m_running)
            return std::nullopt;
        m_running = true;
        m_closedWhileWaiting = false;
        setBusy(true);
        auto result = request();
        m_running = false;
        if (m_deleteWhenDone) {
            m_window.deleteLater();
            return std::nullopt;
        }
        if (m_state.ShutdownRequested || m_state.AppExiting)
            return std::nullopt;
        setBusy(false);
        if (m_closeWhenDone) {
            m_closeWhenDone = false;
            m_closedWhileWaiting = true;
            m_window.close();
            return std::nullopt;
        }
        return result;
    }

private:
    void setBusy(bool busy)
    {
        if (!m_busy)
            return;
        m_busy->setRunning(busy);
        if (busy)
            m_window.repaint();
    }

    QWidget &m_window;
    WaitAnimation *m_busy = nullptr;
    const ProcessState &m_state;
    bool m_running = false;
    bool m_closeWhenDone = false;
    bool m_deleteWhenDone = false;
    bool m_closedWhileWaiting = false;
};
