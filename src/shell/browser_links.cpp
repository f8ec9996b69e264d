/*
 * Keeps a text pane from following links itself and sends each click through one check: only a
 * valid http or https link that has a host goes to the desktop, and any other link is refused and
 * logged by its scheme.
 */
#include "browser_links.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>

bool OpenWebLink(const QUrl &url, const LinkLog &log)
{
    const QString scheme = url.scheme().toLower();
    // An address such as "http:page" has the scheme but no host, so it is refused here as well.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return QDesktopServices::openUrl(url);
    // Only the scheme: the rest of the address may be anything a page carried.
    if (log)
        log(QStringLiteral("Link not opened: only web links open in the browser (") +
            (scheme.isEmpty() ? QStringLiteral("no scheme") : scheme) + QLatin1Char(')'));
    return false;
}

void OpenLinksInBrowser(QTextBrowser *pane, LinkLog log)
{
    // With both off, a click neither replaces the pane's page nor opens anything by itself, so
    // anchorClicked is the only path a link takes.
    pane->setOpenLinks(false);
    pane->setOpenExternalLinks(false);
    QObject::connect(pane, &QTextBrowser::anchorClicked, pane,
                     [log = std::move(log)](const QUrl &url) { OpenWebLink(url, log); });
}
