#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

// A window as the user sees it: its controls found by the names the system gives them.
struct Screen {
    QWidget &window;

    template <typename T = QWidget> T *control(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("%s has no control %s", qPrintable(window.objectName()), name);
        return found;
    }
    QLabel *label(const char *name) const { return control<QLabel>(name); }
    QString text(const char *name) const { return label(name)->text(); }
    bool shown(const char *name) const { return control(name)->isVisible(); }
    QTimer *timer(const char *name) const { return control<QTimer>(name); }
    void click(const char *name) const { QTest::mouseClick(control(name), Qt::LeftButton); }
    // The call timer has run to at least the given "hh:mm:ss" (which orders as text): a wait for it misses no
    // second that showed only briefly.
    bool callTimerAt(const char *atLeast) const { return text("lblDuration") >= QLatin1String(atLeast); }
    // The dial pad's number box.
    QLineEdit *box() const { return control<QLineEdit>("cmbPhoneNo"); }
    // Types the number into the emptied box and presses the dial button.
    void dial(const QString &number) const
    {
        box()->clear();
        QTest::keyClicks(box(), number);
        click("Picture6");
    }
};
