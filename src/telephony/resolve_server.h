#pragma once

#include <QString>

// The first IPv4 address of the host in dotted form, or empty when the resolver has none.
QString GetIPFromHostName(const QString &host);

// "host:port" to "address:port"; a host without an address gives ":port". Throws EngineError for a text
// without ":".
QString ResolveServer(const QString &server);
