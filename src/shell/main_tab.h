#pragma once

#include <QColor>
#include <QFrame>

// One of the main window's seven tab frames (fraTab(0) to fraTab(6)). Each tab owns its controls; the main
// window only stacks the frames and tells a tab when it comes to the front.
class MainTab : public QFrame {
    Q_OBJECT

public:
    MainTab(int index, QWidget *parent);

    int index() const { return m_index; }
    // The tab came to the front.
    virtual void selected() {}
    // The form's label colour (SetFormObjects).
    virtual void setLabelColour(const QColor &) {}

protected:
    // The labels are fitted to their texts when the tab first shows, in the fonts it has by then.
    void showEvent(QShowEvent *event) override;

private:
    int m_index;
    bool m_fitted = false;
};

// A tab this configuration does not offer: it says "Coming Soon".
class ComingSoonTab final : public MainTab {
    Q_OBJECT

public:
    ComingSoonTab(int index, const char *labelName, QWidget *parent);
};
