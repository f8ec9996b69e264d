/*
 * Moves a top-level window when the user drags an attached surface with the left button. The event
 * filter turns press, move and release on any attached surface into calls to the Begin, Track and
 * End methods. These share the press point and the window's frame at the press: Track only redraws
 * a rubber-band outline shifted by the pointer's travel, and End moves the window once by the same
 * shift. When the method is System, a press hands the window to the stored system-move function
 * instead, and no outline state is set.
 */
#include "outline_drag.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>
#include <QWindow>

OutlineDrag::Method OutlineDrag::methodFor(const QString &platformName)
{
    // Any platform name starting with "wayland" gets System; every other name, "xcb" included,
    // gets Outline.
    return platformName.startsWith(QLatin1String("wayland")) ? Method::System : Method::Outline;
}

OutlineDrag::OutlineDrag(QObject *parent)
    : QObject(parent)
    , m_method(methodFor(QGuiApplication::platformName()))
    , m_systemMove([](QWindow *window) { return window->startSystemMove(); })
{
}

OutlineDrag::~OutlineDrag()
{
    // The band is made without a parent in showOutline, so it is deleted here; the guarded pointer
    // is null if no drag ever drew it.
    delete m_band;
}

void OutlineDrag::BeginOutlineDrag(QWidget *window, const QPoint &globalPoint)
{
    m_dragging = true;
    m_pressPoint = globalPoint;
    // frameGeometry includes the window frame, so the outline covers the whole window with its
    // frame.
    m_windowAtPress = window->frameGeometry();
    showOutline(m_windowAtPress);
}

void OutlineDrag::TrackOutlineDrag(QWidget *window, const QPoint &globalPoint)
{
    Q_UNUSED(window)
    if (!m_dragging)
        return;
    // Example: pressed at (100, 100) with the frame at (50, 40, 400, 300), the pointer at (130,
    // 90) draws the outline at (80, 30, 400, 300).
    showOutline(m_windowAtPress.translated(globalPoint - m_pressPoint));
}

void OutlineDrag::EndOutlineDrag(QWidget *window, const QPoint &globalPoint)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_band)
        m_band->hide();
    // The same shift as the last outline, so in the example above the window lands at (80, 30);
    // move() places a top-level window by its frame, matching the frameGeometry taken at the
    // press.
    window->move(m_windowAtPress.topLeft() + (globalPoint - m_pressPoint));
}

void OutlineDrag::showOutline(const QRect &outline)
{
    m_outline = outline;
    if (!m_band) {
        // Parentless, so the band is its own top-level widget and can be drawn anywhere on screen;
        // it ignores the mouse so it does not take the drag's pointer events.
        m_band = new QRubberBand(QRubberBand::Rectangle);
        m_band->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_band->setGeometry(outline);
    m_band->show();
}

void OutlineDrag::attach(QWidget *surface)
{
    surface->installEventFilter(this);
}

bool OutlineDrag::eventFilter(QObject *watched, QEvent *event)
{
    auto *surface = qobject_cast<QWidget *>(watched);
    if (!surface)
        return false;
    QWidget *window = surface->window();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // With System the compositor moves the window, so m_dragging stays false and the later
        // moves and the release do nothing here.
        if (m_method == Method::System) {
            if (QWindow *handle = window->windowHandle())
                m_systemMove(handle);
            break;
        }
        BeginOutlineDrag(window, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton)
            TrackOutlineDrag(window, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            EndOutlineDrag(window, mouse->globalPosition().toPoint());
        break;
    }
    default:
        break;
    }
    // Events are never consumed: the surface still gets every mouse event after the drag has seen
    // it.
    return false;
}
