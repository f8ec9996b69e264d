/*
 * Gathers a period's calls from the paged call history service and writes rows as CSV for a
 * spreadsheet. LoadHistoryPeriod moves the service's own page offset from 0 through the pages,
 * keeps the rows whose date falls in the period and sums their costs, then puts the offset back.
 * HistoryCsv reorders the columns and guards each cell through csvCell.
 */
#include "history_export.h"

#include "call_history.h"
#include "money_amount.h"

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char(';');
}

QString csvCell(const QString &text, bool maybeFormula)
{
    // A field starting with one of these runs as a formula in a spreadsheet: the provider's texts never should.
    // Spreadsheets split on commas or on semicolons (by locale), and not all of them honour quotes: every field
    // one may split out of the cell is guarded, not only the first.
    QString cell;
    // fieldStart is true at the start of the text and after each comma or semicolon. For example,
    // "=1,@x" becomes '=1,'@x and is then quoted because of its comma.
    bool fieldStart = true;
    for (const QChar c : text) {
        if (maybeFormula && fieldStart && QStringLiteral("=+-@\t\r").contains(c))
            cell += QLatin1Char('\'');
        cell += c;
        fieldStart = isSeparator(c);
    }
    if (std::any_of(cell.cbegin(), cell.cend(), [](QChar c) {
            return isSeparator(c) || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
        }))
        return QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return cell;
}

} // namespace

HistoryPeriod LoadHistoryPeriod(CallHistoryService &history, const TimeZoneRecord &zone, QDate first, QDate last,
                                int maxPages)
{
    HistoryPeriod period;
    // Saved and restored on every return, so the export does not move the History tab's page.
    const qint16 shownOffset = history.pageOffset();
    qint64 total = 0;
    history.setPageOffset(0);
    for (int page = 0; page < maxPages; ++page) {
        const HistoryPage fetched = history.LoadCallHistory(zone);
        if (fetched.result == HistoryPage::Result::Failed || fetched.result == HistoryPage::Result::Abandoned) {
            period.code = fetched.code;
            history.setPageOffset(shownOffset);
            period.totalCost = MoneyText(total);
            return period;
        }
        for (const QStringList &row : fetched.rows) {
            const QDate day = QDate::fromString(row.value(0), QStringLiteral("MM/dd/yyyy"));
            if (!day.isValid() || day < first || day > last)
                continue;
            period.rows << row;
            // A cost that MoneyMicros cannot read adds 0; MoneyText turns the total back into
            // text.
            total += MoneyMicros(row.value(5)).value_or(0);
        }
        // Stops after the last page of calls, or after a page with any other result, without
        // marking a failure.
        if (fetched.result != HistoryPage::Result::Calls || !fetched.nextEnabled)
            break;
        history.nextPage();
    }
    history.setPageOffset(shownOffset);
    period.totalCost = MoneyText(total);
    period.complete = true;
    return period;
}

QString HistoryCsv(const QList<QStringList> &rows)
{
    QString csv = QStringLiteral("Date,Time,Number,Country,Duration,Cost\r\n");
    for (const QStringList &row : rows) {
        const QDate day = QDate::fromString(row.value(0), QStringLiteral("MM/dd/yyyy"));
        // The output order Date, Time, Number, Country, Duration, Cost takes the row's columns 0,
        // 1, 3, 4, 2, 5. A readable cost is written unguarded, so that -0.05 stays a number.
        const QStringList cells{csvCell(day.isValid() ? day.toString(Qt::ISODate) : row.value(0), true),
                                csvCell(row.value(1), true),
                                csvCell(row.value(3), true),
                                csvCell(row.value(4), true),
                                csvCell(row.value(2), true),
                                csvCell(row.value(5), !MoneyMicros(row.value(5)))};
        csv += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv;
}
