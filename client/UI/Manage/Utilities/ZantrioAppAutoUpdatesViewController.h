#pragma once
// The watch-app automatic updates pod: one tick box, whether the fitness service updates the
// device's watch apps by itself. The setting lives on the fitness service; the pod reads it a
// moment after it is made and writes it when the box changes, signed with the device's fitness
// sign-in. A missing authorisation asks the user to sign in and reads again; a wrong computer
// clock is told. A failed write puts the box back.

#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"

#include <memory>
#include <optional>

class OAuthUtil;
class QCheckBox;

class ZantrioAppAutoUpdatesViewController : public UtilityPod {
  Q_OBJECT

 public:
  ZantrioAppAutoUpdatesViewController(std::shared_ptr<const ClientDevice> device, OAuthUtil& oauthUtil,
                                      QWidget* parent = nullptr);
  ~ZantrioAppAutoUpdatesViewController() override;

  QCheckBox* autoUpdateCheck() const { return mCheck; }
  void loadOAuthAndStartCheck();
  void getAutoUpdateStatus();
  void autoCheck(bool wanted);

 private:
  // 401: sign in, then read again; 215: the clock alert.
  void handleFailure(const Error& error);

  std::shared_ptr<const ClientDevice> mDevice;
  OAuthUtil& mOAuthUtil;
  std::optional<OAuthInfo> mOAuthInfo;
  std::shared_ptr<ServerRequest> mRequest;
  QCheckBox* mCheck = nullptr;
};
