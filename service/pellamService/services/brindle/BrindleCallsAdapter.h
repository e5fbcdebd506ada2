#pragma once
// The service's regional-map area until the regional-map service lands: it checks the volume a
// waiting install is to go on with and answers every other call with nothing. The volume root
// is a write target named by the other program; it is accepted only when it is the root of a
// removable volume the workspace detected, else refused with an error and logged.

#include "DeviceLib/Detection/Workspace.h"
#include "core/IPC/IPCProtocols.h"

#include <memory>

class BrindleCallsAdapter : public ipc::BrindleCalls {
 public:
  explicit BrindleCallsAdapter(std::shared_ptr<Workspace> workspace = nullptr) : mWorkspace(std::move(workspace)) {}

  void continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) override;

  // Whether the request's volume root is a detected removable volume's root; else the refusal
  // (kVastelRequestRefusedError) goes to `error`, logged.
  bool checkVolumeRoot(const BrindleContinueInstallRequest& request, Error* error = nullptr) const;

 private:
  std::shared_ptr<Workspace> mWorkspace;
};
