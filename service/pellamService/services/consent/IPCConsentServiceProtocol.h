#pragma once
// The completions of the two consent calls that only the service's own components make, and
// the delegate through which the service answers the consent calls of the user-interface
// program (ipc::ConsentCalls) later.

#include "core/IPC/IPCConsentCallbacks.h"
#include "core/account/Account.h"
#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <functional>
#include <optional>

using GetConsentBlock =
    std::function<void(const std::optional<GetConsentResponse>& response, const std::optional<Error>& error)>;
using CheckConsentsBlock =
    std::function<void(const CheckConsentsResponse& response, const std::optional<Error>& error)>;

// The outcomes of the consent calls (the callbacks of the Consent area); every callback is
// optional. The client proxy forwards them to the user-interface program. Callbacks come from
// the request layer's background queue (or from the thread of a consent rule) while the
// service's delegate lock is held. getConsentComplete comes without a response only for a
// consent type that has no query.
using ConsentServiceDelegate = ipc::ConsentCallbacks;
