#pragma once
// The service's marine area until the marine charts service lands: it checks what a chart
// install request may write to and answers every other marine call with nothing. A chart
// install's `installPath` is a write target named by the other program; it is accepted only
// when it is the root of a removable volume the workspace detected, else refused and logged.

#include "DeviceLib/Detection/Workspace.h"
#include "core/IPC/IPCProtocols.h"

#include <memory>

class MarineCallsAdapter : public ipc::MarineCalls {
 public:
  // The process's workspace when none is given.
  explicit MarineCallsAdapter(std::shared_ptr<Workspace> workspace = nullptr) : mWorkspace(std::move(workspace)) {}

  std::optional<OperationToken> startMarineInstall(const ChartInstallRequest& request) override;

  // True when the request's install path is a detected card volume's root (logged when not).
  bool acceptsInstallPath(const ChartInstallRequest& request) const;

 private:
  std::shared_ptr<Workspace> mWorkspace;
};
