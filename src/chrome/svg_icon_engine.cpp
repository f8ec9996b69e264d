/*
 * Supplies QIcon with pictures drawn from one SVG resource at whatever size and scale it asks for,
 * through renderSvg. Mode and state are ignored, so every mode and state draws the same picture.
 */
#include "svg_icon_engine.h"

#include "chrome/picture_button.h"

#include <QPainter>
#include <QSvgRenderer>

SvgIconEngine::SvgIconEngine(QString resource)
    : m_resource(std::move(resource))
{
}

void SvgIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    // A renderer is built on every paint; nothing is kept between calls.
    QSvgRenderer(m_resource).render(painter, rect);
}

QPixmap SvgIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // Unscaled requests use ratio 1, the same path as scaledPixmap.
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SvgIconEngine::scaledPixmap(const QSize &size, QIcon::Mode, QIcon::State, qreal scale)
{
    return renderSvg(m_resource, size, scale);
}

QList<QSize> SvgIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // The sizes window managers and trays ask for.
    return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};
}

QIconEngine *SvgIconEngine::clone() const
{
    return new SvgIconEngine(m_resource);
}

QString SvgIconEngine::key() const
{
    return QStringLiteral("QuorvaneSvgIconEngine");
}
