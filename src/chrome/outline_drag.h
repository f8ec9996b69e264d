#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QRubberBand;
class QWidget;

// Drags a window by its outline: while the mouse moves only a dotted outline follows it, and the window
// jumps to the outline's place on release. One drag state serves the whole program.
class OutlineDrag final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutlineDrag)

public:
    explicit OutlineDrag(QObject *parent = nullptr);
    ~OutlineDrag() override;

    // Points are in global screen coordinates.
    void BeginOutlineDrag(QWidget *window, const QPoint &globalPoint);
    void TrackOutlineDrag(QWidget *window, const QPoint &globalPoint);
    void EndOutlineDrag(QWidget *window, const QPoint &globalPoint);

    // Makes the surface a drag handle of its window: press, move with the left button held and release.
    void attach(QWidget *surface);

    bool isDragging() const { return m_dragging; }
    // The outline last drawn, in screen pixels.
    QRect outline() const { return m_outline; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOutline(const QRect &outline);

    bool m_dragging = false;
    QPoint m_pressPoint;
    QRect m_windowAtPress;
    QRect m_outline;
    QPointer<QRubberBand> m_band;
};
