#pragma once
// A web request whose outcome is handed on no earlier than a minimum time after it started, so a
// spinner shown for it does not flash. The outcome comes on the main thread, unchanged.

#include "core/Shared/Query/ServerRequest.h"

// `minimum` is in seconds (through the user interface's time scale).
void performAsyncRequestWithMinimumTime(const std::shared_ptr<ServerRequest>& request, double minimum,
                                        ServerRequestBlock block);
