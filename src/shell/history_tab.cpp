/*
 * Builds the History tab's controls at twips positions and drives two loads through the account
 * services: a paged listing of the account's calls in the chosen time zone, and a dated period
 * written to a CSV file. Both loads set and check m_loading, so while one is under way every press
 * of Refresh, Previous, Next or Export and every return to the tab does nothing. LoadCallHistory
 * hides the list, runs the wait animation, waits on the history service for the page, then shows
 * the list, a message or the paging buttons according to the page's result. Header colouring is
 * asked for through setHeaderColours and put on in showEvent, or at once when removed.
 */
#include "history_tab.h"

#include "account_services.h"

#include "chrome/form_helpers.h"
#include "chrome/header_colours.h"
#include "chrome/message_box.h"
#include "chrome/wait_animation.h"
#include "services/call_history.h"
#include "services/contact_book.h"
#include "services/history_export.h"
#include "services/zone_choice.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// Where the history's rows hold the number (HistoryColumns).
constexpr qsizetype NumberColumn = 3;

} // namespace

HistoryTab::HistoryTab(ZoneChoice &zones, AccountServices *services, QWidget *parent)
    : MainTab(3, parent)
    , m_zones(zones)
    , m_services(services)
{
    lblCallHistory1 = makeLabel(this, "lblCallHistory1", QStringLiteral("Time Zone"), QRect(10, 510, 1095, 255));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twipsRect(1080, 472, 4575, 330));
    Combo1->setFont(QFont(QStringLiteral("Tahoma"), 9));
    cmdCDRView = makeButton(this, "cmdCDRView", QStringLiteral("&Refresh"), QRect(5775, 450, 1100, 375));
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(10, 960, 6865, 3825));
    ListView1->setRootIsDecorated(false);
    // No columns until a page of calls arrives; LoadCallHistory sets the headers from
    // HistoryColumns each time it shows calls.
    ListView1->setColumnCount(0);
    QProGIF2 = new WaitAnimation("QProGIF2", QRect(3210, 2325, 465, 375), this);
    lblNoCDR = makeLabel(this, "lblNoCDR", QString(), QRect(870, 2700, 5175, 375));
    lblNoCDR->setAlignment(Qt::AlignCenter);
    setBold(lblNoCDR, 9.75);
    cmdCDRPrev = makeButton(this, "cmdCDRPrev", QStringLiteral("&Previous"), QRect(10, 4920, 1100, 375));
    cmdCDRNext = makeButton(this, "cmdCDRNext", QStringLiteral("&Next"), QRect(5775, 4920, 1100, 375));
    // These stay hidden until the first page has loaded; LoadCallHistory shows each of them or not
    // according to the page's result.
    for (QWidget *hidden : std::initializer_list<QWidget *>{cmdCDRView, ListView1, cmdCDRPrev, cmdCDRNext})
        hidden->hide();
    // The period to export: this month so far unless the user picks another.
    const auto makeDate = [this](const char *name, const QDate &date, const QString &tip, const QRect &at) {
        auto *edit = new QDateEdit(date, this);
        edit->setObjectName(QLatin1String(name));
        edit->setGeometry(twipsRect(at.x(), at.y(), at.width(), at.height()));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setToolTip(tip);
        return edit;
    };
    const QDate today = QDate::currentDate();
    // On the 17th of a month, for example, From starts at the 1st and To at the 17th.
    dtpPeriodFrom = makeDate("dtpPeriodFrom", QDate(today.year(), today.month(), 1), QStringLiteral("First day"),
                             QRect(1230, 4920, 1500, 375));
    dtpPeriodTo = makeDate("dtpPeriodTo", today, QStringLiteral("Last day"), QRect(2850, 4920, 1500, 375));
    cmdCDRExport = makeButton(this, "cmdCDRExport", QStringLiteral("E&xport..."), QRect(4470, 4920, 1185, 375));
    lblPeriodTotal = makeLabel(this, "lblPeriodTotal", QString(), QRect(10, 5400, 6865, 285));
    connect(cmdCDRExport, &QPushButton::clicked, this, &HistoryTab::exportPeriod);
    // The combo is filled before its change signal is connected, and showZones also blocks
    // signals, so filling it never calls m_zones.choose.
    showZones();
    // A new zone applies from the next page fetched; the rows shown stay as they are.
    connect(Combo1, &QComboBox::currentTextChanged, this, [this](const QString &display) { m_zones.choose(display); });
    connect(cmdCDRView, &QPushButton::clicked, this, [this] {
        // While an export or a page loads, the press does nothing (and leaves the button as it was).
        if (m_loading || !m_services)
            return;
        // Each button disables itself before fetching; LoadCallHistory enables Refresh again and
        // sets Next and Previous from the page it gets.
        cmdCDRView->setEnabled(false);
        LoadCallHistory();
    });
    connect(cmdCDRNext, &QPushButton::clicked, this, [this] {
        if (m_loading || !m_services)
            return;
        cmdCDRNext->setEnabled(false);
        // The history's page offset moves first, and LoadCallHistory then fetches the page at the
        // new offset.
        m_services->history.nextPage();
        LoadCallHistory();
    });
    connect(cmdCDRPrev, &QPushButton::clicked, this, [this] {
        if (m_loading || !m_services)
            return;
        cmdCDRPrev->setEnabled(false);
        m_services->history.previousPage();
        LoadCallHistory();
    });
}

void HistoryTab::exportPeriod()
{
    if (!m_services || m_loading)
        return;
    // Ordering the two dates means a To before From still exports the span between them: From the
    // 20th and To the 5th gives the 5th to the 20th.
    const QDate first = std::min(dtpPeriodFrom->date(), dtpPeriodTo->date());
    const QDate last = std::max(dtpPeriodFrom->date(), dtpPeriodTo->date());
    // With m_loading set, Refresh, the paging buttons and a return to the tab do nothing until the
    // period has loaded.
    m_loading = true;
    cmdCDRExport->setEnabled(false);
    QProGIF2->setRunning(true);
    const HistoryPeriod period = LoadHistoryPeriod(m_services->history, m_zones.selected(), first, last);
    QProGIF2->setRunning(false);
    m_loading = false;
    cmdCDRExport->setEnabled(true);
    // An incomplete period writes no file; the total line shows the service's code instead.
    if (!period.complete) {
        lblPeriodTotal->setText(QStringLiteral("The calls could not be loaded (") + period.code + QLatin1Char(')'));
        return;
    }
    // The total is shown before the path is asked for, so it stays on the tab even when the user
    // cancels the save.
    lblPeriodTotal->setText(QStringLiteral("%1 to %2: %3 calls, total cost %4")
                                .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate))
                                .arg(period.rows.size())
                                .arg(period.totalCost));
    const QString suggested =
        QDir::homePath() +
        QStringLiteral("/calls-%1-to-%2.csv").arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
    // A chooser set through setExportPathChooser takes the place of the save dialog; an empty
    // answer from either ends the export.
    const QString path = m_chooseExportPath
                             ? m_chooseExportPath(suggested)
                             : QFileDialog::getSaveFileName(this, QStringLiteral("Export Calls"), suggested,
                                                            QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // open, write or commit leaves a file already at path as it was, and the message gives
    // errorString.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(HistoryCsv(period.rows).toUtf8()) < 0 || !file.commit())
        AppMessageBox(QStringLiteral("The calls could not be saved to ") + path + QStringLiteral(": ") +
                          file.errorString(),
                      window(), true);
}

void HistoryTab::selected()
{
    // Each visit to the tab fetches the page at the current offset again.
    LoadCallHistory();
}

void HistoryTab::LoadCallHistory()
{
    using Result = HistoryPage::Result;
    // One page at a time: coming back to the tab while a page loads does not start a second fetch.
    if (!m_services || m_loading)
        return;
    m_loading = true;
    for (QWidget *hidden : std::initializer_list<QWidget *>{ListView1, lblNoCDR, cmdCDRPrev, cmdCDRNext, cmdCDRView})
        hidden->hide();
    QProGIF2->setRunning(true);
    ListView1->clear();
    ListView1->setColumnCount(0);
    // Painting now shows the cleared list and the running animation before the wait for the page
    // starts.
    repaint();
    const HistoryPage page = m_services->history.LoadCallHistory(m_zones.selected());
    m_loading = false;
    if (page.result == Result::Abandoned)
        return;
    QProGIF2->setRunning(false);
    switch (page.result) {
    case Result::Calls: {
        QStringList titles;
        // Headers follow HistoryColumns in order, and each row's strings fill the columns by
        // position.
        for (const HistoryColumn &column : HistoryColumns)
            titles << QLatin1String(column.title);
        ListView1->setHeaderLabels(titles);
        QList<QTreeWidgetItem *> items;
        for (const QStringList &row : page.rows)
            items << new QTreeWidgetItem(row);
        ListView1->addTopLevelItems(items);
        // The design's widths, or more where this system's fonts need it to show a value whole.
        for (int i = 0; i < titles.size(); ++i) {
            ListView1->resizeColumnToContents(i);
            // A column whose content needs less than its design width keeps the design width; one
            // whose content needs more keeps the wider content width.
            ListView1->setColumnWidth(i, std::max(ListView1->columnWidth(i), twips(HistoryColumns[i].widthTwips)));
        }
        // The contact a number belongs to comes first, in the room the numbers left: the name shows even where a
        // long number is cut short, and the whole text shows on hover.
        for (QTreeWidgetItem *item : std::as_const(items)) {
            const QString number = item->text(NumberColumn);
            // Without a contact book no names are looked up and every number shows as it came.
            const QString name = m_services->contacts ? m_services->contacts->nameFor(number) : QString();
            if (name.isEmpty())
                continue;
            // A number 1234 whose contact is Ann becomes "Ann (1234)", with the same text as the
            // tooltip.
            item->setText(NumberColumn, name + QStringLiteral(" (") + number + QLatin1Char(')'));
            item->setToolTip(NumberColumn, item->text(NumberColumn));
        }
        lblNoCDR->clear();
        ListView1->show();
        cmdCDRPrev->show();
        cmdCDRNext->show();
        break;
    }
    // No calls at all: the paging buttons stay hidden, while after the last page they stay so the
    // user can go back.
    case Result::NoCalls:
        lblNoCDR->setText(QStringLiteral("No calls found."));
        lblNoCDR->show();
        break;
    case Result::NoMoreCalls:
        lblNoCDR->setText(QStringLiteral("No more calls found."));
        lblNoCDR->show();
        cmdCDRPrev->show();
        cmdCDRNext->show();
        break;
    case Result::Failed:
    case Result::Abandoned:
        // No endpoint answered: the tab says so and offers another try.
        lblNoCDR->setText(QStringLiteral("Call history could not be loaded (") + page.code + QLatin1Char(')'));
        lblNoCDR->show();
        break;
    }
    // Next and Previous take the page's flags even when hidden; Refresh is enabled and shown again
    // after every result handled here.
    cmdCDRNext->setEnabled(page.nextEnabled);
    cmdCDRPrev->setEnabled(page.previousEnabled);
    cmdCDRView->setEnabled(true);
    cmdCDRView->show();
}

void HistoryTab::setLabelColour(const QColor &colour)
{
    paintLabel(lblCallHistory1, colour);
}

void HistoryTab::showZones()
{
    // Without the blocker, clearing and filling the combo would emit currentTextChanged and call
    // m_zones.choose with an empty or first zone, changing the stored choice.
    const QSignalBlocker quiet(Combo1);
    Combo1->clear();
    Combo1->addItems(m_zones.names());
    Combo1->setCurrentIndex(m_zones.selectedIndex());
}

void HistoryTab::setHeaderColours(bool installed)
{
    // The colouring is a style sheet, costly the first time: it is put on when the tab first shows.
    m_headerColoursWanted = installed;
    // Removal takes effect at once even on a hidden tab; installing waits for the next showEvent
    // unless the tab is already visible.
    if (isVisible() || !installed)
        applyHeaderColours();
}

void HistoryTab::applyHeaderColours()
{
    // EnableHeaderColours runs only when the wanted state differs from the one applied, so later
    // shows of the tab do not apply the style sheet again.
    if (m_headerColoursWanted == m_headerColours)
        return;
    EnableHeaderColours(ListView1, m_headerColoursWanted);
    m_headerColours = m_headerColoursWanted;
}

void HistoryTab::showEvent(QShowEvent *event)
{
    // The colouring is settled before the base class shows the tab.
    applyHeaderColours();
    MainTab::showEvent(event);
}
