#pragma once
// The page shown before every update run: what the run does, Continue and Cancel. Continue
// checks that the run can start (the ANT stick is free, the device is attached, the device's
// description is not more than a day old against network time) and then starts the run on a
// new client operation queue and pushes the update wizard (or the regional-map wizard).

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Util/ActiveItem.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class BannerBar;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;
class ServiceClient;

class UpdateIntroViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kDescriptionLifetime = 86400.0;
  static constexpr qint32 kAntHostNotOpened = 1;

  // Gives the current date: the network time, or none when it cannot be had. The answer may
  // come later, on the main thread.
  using TimeSource = std::function<void(std::function<void(std::optional<QDateTime>)>)>;

  // `device` null: the active item's device.
  UpdateIntroViewController(NavigationController& navigationController, ServiceClient& ipcClient,
                            UpdateRequest updateRequest, BannerBar& notificationCenter, OAuthUtil& oauth,
                            bool isGolfSoftwareUpdateOnly = false, ClientDevicePtr device = nullptr,
                            QWidget* parent = nullptr);

  // The network-time client of the program, else the computer's clock.
  static void setTimeSource(TimeSource source);

  void continueRun();
  void cancel();

  bool isContinuing() const { return mIsContinuing; }
  void setIsContinuing(bool continuing) { mIsContinuing = continuing; }
  void setUpdateIntroCompletionBlock(std::function<void()> block) { mCompletion = std::move(block); }
  QPushButton* continueButton() const { return mContinueButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

 private:
  void continueWithDate(const QDateTime& now);

  NavigationController& mNavigationController;
  ServiceClient& mClient;
  UpdateRequest mUpdateRequest;
  BannerBar& mNotificationCenter;
  OAuthUtil& mOAuth;
  bool mIsGolfSoftwareUpdateOnly = false;
  ClientDevicePtr mDevice;
  bool mIsContinuing = false;
  std::function<void()> mCompletion;
  QPushButton* mContinueButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
