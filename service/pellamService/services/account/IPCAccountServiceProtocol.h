#pragma once
// The answers of the account calls (ipc::AccountCalls, which return at once).

#include "core/IPC/IPCAccountCallbacks.h"

// The answers of the account calls (the callbacks of the Account area); nothing when the call
// failed. Every callback is optional; they come from a background thread while the service's
// delegate lock is held.
using AccountServiceDelegate = ipc::AccountCallbacks;
