#pragma once

#include <QLabel>

// A label that reports a left click released over it: captions and links that act as buttons.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text = {}, QWidget *parent = nullptr);

Q_SIGNALS:
    void pressed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A picture that acts as a button: the window buttons, navigation images and keys.
class PictureButton final : public ClickableLabel {
    Q_OBJECT

public:
    // picture is a resource path of an SVG drawn to the given size in twips.
    PictureButton(const QString &objectName, const QString &picture, const QRect &twipsGeometry, QWidget *parent,
                  bool handCursor = true);

    void setPicture(const QString &picture);
};

// Draws an SVG resource at the given size in device-independent pixels.
QPixmap renderSvg(const QString &resource, const QSize &size, qreal devicePixelRatio = 1.0);
