#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>

class QRubberBand;
class QWidget;
class QWindow;

// Drags a window by its outline: while the mouse moves only a dotted outline follows it, and the window
// jumps to the outline's place on release. One drag state serves the whole program. Where the program may not
// place its own windows (Wayland), a press hands the move to the compositor instead, which moves the window
// live; this is the one place that makes that choice.
class OutlineDrag final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutlineDrag)

public:
    enum class Method {
        Outline, // the program moves the window itself (X11)
        System,  // the compositor moves it (Wayland)
    };
    // The method for the platform the program runs on, by the name Qt gives it ("xcb", "wayland", ...).
    static Method methodFor(const QString &platformName);

    explicit OutlineDrag(QObject *parent = nullptr);
    ~OutlineDrag() override;

    // Points are in global screen coordinates.
    void BeginOutlineDrag(QWidget *window, const QPoint &globalPoint);
    void TrackOutlineDrag(QWidget *window, const QPoint &globalPoint);
    void EndOutlineDrag(QWidget *window, const QPoint &globalPoint);

    // Makes the surface a drag handle of its window: press, move with the left button held and release.
    void attach(QWidget *surface);

    Method method() const { return m_method; }
    // For tests: the method, and what asks the compositor to move a window (by default QWindow::startSystemMove).
    void setMethod(Method method) { m_method = method; }
    void setSystemMove(std::function<bool(QWindow *)> systemMove) { m_systemMove = std::move(systemMove); }

    bool isDragging() const { return m_dragging; }
    // The outline last drawn, in screen pixels.
    QRect outline() const { return m_outline; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOutline(const QRect &outline);

    Method m_method;
    std::function<bool(QWindow *)> m_systemMove;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QRect m_windowAtPress;
    QRect m_outline;
    QPointer<QRubberBand> m_band;
};
