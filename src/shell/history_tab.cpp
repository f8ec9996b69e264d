#include "history_tab.h"

#include "chrome/form_helpers.h"
#include "chrome/header_colours.h"
#include "core/process_state.h"

#include <QComboBox>
#include <QTreeWidget>

HistoryTab::HistoryTab(ProcessState &state, const TimeZoneTable &zones, QWidget *parent)
    : MainTab(3, parent)
    , m_state(state)
    , m_zones(zones)
{
    lblCallHistory1 = makeLabel(this, "lblCallHistory1", QStringLiteral("Time Zone"), QRect(10, 510, 1095, 255));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(1080, 472, 4575, 330));
    Combo1->setFont(QFont(QStringLiteral("Tahoma"), 9));
    connect(Combo1, &QComboBox::currentTextChanged, this, &HistoryTab::onZoneChosen);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(10, 960, 6855, 4200));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Number"), QStringLiteral("Destination"),
                                QStringLiteral("Duration"), QStringLiteral("Cost")});
}

void HistoryTab::setLabelColour(const QColor &colour)
{
    paintLabel(lblCallHistory1, colour);
}

void HistoryTab::fillTimeZoneList(const QStringList &names, int selected)
{
    Combo1->clear();
    Combo1->addItems(names);
    Combo1->setCurrentIndex(selected);
    onZoneChosen(Combo1->currentText());
}

void HistoryTab::onZoneChosen(const QString &display)
{
    if (const TimeZoneRecord *zone = FindZoneByDisplay(m_zones, display)) {
        m_selectedTimeZone = *zone;
        m_state.TimeZoneSetting = zone->Display;
    }
}

void HistoryTab::setHeaderColours(bool installed)
{
    if (installed == m_headerColours)
        return;
    EnableHeaderColours(ListView1, installed);
    m_headerColours = installed;
}
