#pragma once
// The one same-origin check: the interface's web views and sign-in pages, the service's map downloads.

#include <QUrl>

// Whether two addresses share their origin: the same scheme and host (each compared without
// regard to case) and the same port, an address without one counting its scheme's own (443 for
// https, 80 for http). An address without a host has no origin and shares none.
bool isSameOrigin(const QUrl& address, const QUrl& other);
