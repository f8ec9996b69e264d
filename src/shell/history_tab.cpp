#include "history_tab.h"

#include "chrome/form_helpers.h"
#include "chrome/header_colours.h"
#include "services/zone_choice.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTreeWidget>

HistoryTab::HistoryTab(ZoneChoice &zones, QWidget *parent)
    : MainTab(3, parent)
    , m_zones(zones)
{
    lblCallHistory1 = makeLabel(this, "lblCallHistory1", QStringLiteral("Time Zone"), QRect(10, 510, 1095, 255));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(1080, 472, 4575, 330));
    Combo1->setFont(QFont(QStringLiteral("Tahoma"), 9));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(10, 960, 6855, 4200));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Destination"),
                                QStringLiteral("Duration"), QStringLiteral("Cost")});
    showZones();
    connect(Combo1, &QComboBox::currentTextChanged, this, [this](const QString &display) { m_zones.choose(display); });
}

void HistoryTab::setLabelColour(const QColor &colour)
{
    paintLabel(lblCallHistory1, colour);
}

void HistoryTab::showZones()
{
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    Combo1->addItems(m_zones.names());
    Combo1->setCurrentIndex(m_zones.selectedIndex());
}

void HistoryTab::setHeaderColours(bool installed)
{
    // The colouring is a style sheet, costly the first time: it is put on when the tab first shows.
    m_headerColoursWanted = installed;
    if (isVisible() || !installed)
        applyHeaderColours();
}

void HistoryTab::applyHeaderColours()
{
    if (m_headerColoursWanted == m_headerColours)
        return;
    EnableHeaderColours(ListView1, m_headerColoursWanted);
    m_headerColours = m_headerColoursWanted;
}

void HistoryTab::showEvent(QShowEvent *event)
{
    applyHeaderColours();
    MainTab::showEvent(event);
}
