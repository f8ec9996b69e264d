#pragma once

#include <QLabel>

#include <functional>

// A label that reports a left click released over it: captions and links that act as buttons.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text = {}, QWidget *parent = nullptr);

    // A text link the keyboard reaches too: it takes the focus with Tab, shows it underlined, and Space or
    // Enter clicks it.
    void actAsLink();

Q_SIGNALS:
    void pressed();
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void underline(bool on);
};

// A clickable picture drawn when it is first shown, at the pixel ratio of the screen it shows on, and again
// when its size or that ratio changes: nothing is drawn for windows that wait hidden.
class PaintedLabel : public ClickableLabel {
    Q_OBJECT

public:
    using Painter = std::function<QPixmap(const QSize &size, qreal devicePixelRatio)>;

    explicit PaintedLabel(QWidget *parent = nullptr);
    void setPainter(Painter painter);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintPicture();

    Painter m_painter;
    QSize m_paintedSize;
    qreal m_paintedRatio = 0;
};

// A picture that acts as a button: the window buttons, navigation images and keys.
class PictureButton final : public PaintedLabel {
    Q_OBJECT

public:
    // picture is a resource path of an SVG drawn to the given size in twips.
    PictureButton(const QString &objectName, const QString &picture, const QRect &twipsGeometry, QWidget *parent,
                  bool handCursor = true);

    void setPicture(const QString &picture);
};

// Draws an SVG resource at the given size in device-independent pixels.
QPixmap renderSvg(const QString &resource, const QSize &size, qreal devicePixelRatio = 1.0);
// A painter that draws an SVG resource to the label's size.
PaintedLabel::Painter SvgPainter(const QString &resource);
