#pragma once

#include <QIconEngine>

// An icon drawn from an SVG resource at each size it is asked for, through the SVG renderer the program
// links already. QIcon given an .svg file would load the SVG icon-engine plugin, a library load on the way to
// the first window.
class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(QString resource);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    QString m_resource;
};
