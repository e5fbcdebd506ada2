#pragma once
// Where the progress of a marine card operation goes when its caller names no receiver of its own
// (the operations' Services::notify): to the receiver the service's start-up installs (the marine
// service, which sends it on to the user interface), else nowhere; and which card jobs run.

#include "core/operation/DeviceOpProgress.h"

#include <functional>

namespace marine_progress {

using Receiver = std::function<void(const DeviceOpProgress& progress)>;

// Installs the receiver; an empty one sends progress nowhere again.
void setReceiver(Receiver receiver);
// Hands the progress to the installed receiver, if any.
void notify(const DeviceOpProgress& progress);

// The card jobs that run (a bulk software update, a subscription update): each counts from its
// creation until its closing report is made, so the service's status tells that operations run
// (a quit asks first) while a card is written.
void began(const OperationToken& token);
void ended(const OperationToken& token);
bool anyRunning();

}  // namespace marine_progress
