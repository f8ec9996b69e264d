/*
 * Builds the tab frames: each MainTab is a borderless frame that fills its own background, named
 * fraTab(index), and fits its labels only on its first show; ComingSoonTab adds one centred label.
 */
#include "main_tab.h"

#include "chrome/fit_text.h"
#include "chrome/form_helpers.h"

MainTab::MainTab(int index, QWidget *parent)
    : QFrame(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("fraTab(%1)").arg(index));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Each index sits 60 twips further right and down, so index 2 starts at (280, 2370).
    setGeometry(twipsRect(160 + 60 * index, 2250 + 60 * index, 6885, 5775));
}

void MainTab::showEvent(QShowEvent *event)
{
    if (!m_fitted) {
        FitLabels(this);
        m_fitted = true;
    }
    QFrame::showEvent(event);
}

ComingSoonTab::ComingSoonTab(int index, const char *labelName, QWidget *parent)
    : MainTab(index, parent)
{
    makeLabel(this, labelName, QStringLiteral("Coming Soon"), QRect(2400, 2500, 2000, 300))
        ->setAlignment(Qt::AlignCenter);
}
