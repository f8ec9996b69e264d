#pragma once

#include <QColor>
#include <QWidget>

// The look every window of the program shares: no system frame, a white face and a one-pixel frame in
// RGB(79,79,79) drawn along the edge, which survives every repaint. The window icon is the program's icon.
class BorderlessWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QColor FrameColor{79, 79, 79};

    // widthTwips and heightTwips give the design size.
    BorderlessWindow(const QString &objectName, int widthTwips, int heightTwips, QWidget *parent = nullptr,
                     Qt::WindowFlags extraFlags = {});

    // The program's icon at the small and large sizes (icon resource "AAA").
    static QIcon programIcon();
    // Sets the window's icons from the program's icon, as the windows do whenever they return to normal.
    static void SetWindowIcons(QWidget *window);
    // Places the window centred on the primary screen.
    void centreOnScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
