#pragma once
// A listener of the IPC client: it overrides the callbacks it wants (the others do nothing), and
// hears when the connection to the service drops.

#include "client/IPC/ServiceConnectionListener.h"
#include "core/IPC/IPCServiceProtocol.h"

class IPCClientListener : public IPCClientProtocol, public ServiceConnectionListener {};
