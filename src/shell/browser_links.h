#pragma once

#include <functional>

class QTextBrowser;
class QUrl;
class QString;

// Links in the program's own pages open in the user's browser, and only web links do: a page never changes
// under a click, and a link to a file or another program's scheme is not followed (it is logged).
using LinkLog = std::function<void(const QString &line)>;

// Hands a web link (http or https) to the desktop; returns whether it did.
bool OpenWebLink(const QUrl &url, const LinkLog &log);

// The pane stays on its page; its links go to OpenWebLink.
void OpenLinksInBrowser(QTextBrowser *pane, LinkLog log);
