#pragma once
// The page shown before every update run: what the run does and how long it takes (the step
// list), Continue and Cancel. Continue checks that the run can start (the ANT stick is free, the
// device is attached, the device's description is not more than a day old against network
// time; for an updatable SD card, that the card has room or the user agrees to erase it) and
// then starts the run on a new client operation queue and pushes the update wizard (or the
// regional-map wizard).
//
// Three modes, fixed at creation: outside content (manifest details given), updatable SD card
// (the request has SD-card maps) and device (every other run).

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Update/UpdateIntroSteps.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCSdCardCallbacks.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class BannerBar;
class IPCClientListener;
class LinkButton;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;
class ServiceClient;

class UpdateIntroViewController : public QWidget, public PageStackViewController, public ipc::SdCardCallbacks {
  Q_OBJECT

 public:
  static constexpr double kDescriptionLifetime = 86400.0;
  static constexpr qint32 kAntHostNotOpened = 1;

  // Gives the current date: the network time, or none when it cannot be had. The answer may
  // come later, on the main thread.
  using TimeSource = std::function<void(std::function<void(std::optional<QDateTime>)>)>;

  // `device` null: the active item's device; the updatable SD card is the active item's.
  // `thirdPartyManifestDetails`: the content comes from an outside source.
  UpdateIntroViewController(NavigationController& navigationController, ServiceClient& ipcClient,
                            UpdateRequest updateRequest, BannerBar& notificationCenter, OAuthUtil& oauth,
                            bool isGolfSoftwareUpdateOnly = false, ClientDevicePtr device = nullptr,
                            std::optional<WebInstallManifestDetails> thirdPartyManifestDetails = std::nullopt,
                            QWidget* parent = nullptr);
  ~UpdateIntroViewController() override;

  // The network-time client of the program, else the computer's clock.
  static void setTimeSource(TimeSource source);

  void continueRun();
  void cancel();
  void getQuarrow();

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // The service's callback: the page's card went away.
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) override;

  bool isUpdatableSdCardMode() const { return mIsUpdatableSdCardMode; }
  // The device the run is for.
  const ClientDevicePtr& device() const { return mDevice; }
  const std::optional<WebInstallManifestDetails>& thirdPartyManifestDetails() const { return mManifest; }
  // The card space an SD-card run needs (bytes; negative when it frees more than it takes).
  // The bytes the card's maps need beyond the files they replace; 0 with `error` set when the
  // service cannot tell what the card holds.
  qint64 neededSdCardSpace(Error* error) const;
  const QStringList& steps() const { return mSteps; }
  QLabel* titleField() const { return mTitleField; }
  QLabel* stepsField() const { return mStepsField; }
  QLabel* stepsField2() const { return mStepsField2; }
  QLabel* messageField() const { return mMessageField; }
  LinkButton* linkButton() const { return mLinkButton; }
  QWidget* vozaruvoStackView() const { return mVozaruvoStackView; }

  bool isContinuing() const { return mIsContinuing; }
  bool hasStartedItsRun() const { return mRunStarted; }
  void setIsContinuing(bool continuing) { mIsContinuing = continuing; }
  void setUpdateIntroCompletionBlock(std::function<void()> block) { mCompletion = std::move(block); }
  QPushButton* continueButton() const { return mContinueButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

 private:
  void continueWithDate(const QDateTime& now);
  void continueUpdatableSdCard();
  // The card's run, once erasing it (where it must be) was confirmed.
  void startUpdatableSdCardRun();
  // Continue once the device is connected (or needs not be).
  void continueConnected();
  // Asks before the card is erased: `confirmed` runs on the erase.
  void confirmErase(const char* titleKey, const char* messageKey, std::function<void()> confirmed);
  void setupSteps();

  NavigationController& mNavigationController;
  ServiceClient& mClient;
  UpdateRequest mUpdateRequest;
  BannerBar& mNotificationCenter;
  OAuthUtil& mOAuth;
  bool mIsGolfSoftwareUpdateOnly = false;
  ClientDevicePtr mDevice;
  UpdatableSdCardPtr mUpdatableSdCard;
  std::optional<WebInstallManifestDetails> mManifest;
  bool mIsUpdatableSdCardMode = false;
  ListenerRegistration mListening;
  QStringList mSteps;
  bool mIsContinuing = false;
  // Set once the page has started its run: a Return, Space or click more (its default button
  // keeps a Return meant for a later page when it still has the focus) never starts a second one.
  bool mRunStarted = false;
  std::function<void()> mCompletion;
  QPushButton* mContinueButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QLabel* mTitleField = nullptr;
  QLabel* mMessageField = nullptr;
  QLabel* mStepsField = nullptr;
  QLabel* mStepsField2 = nullptr;
  LinkButton* mLinkButton = nullptr;
  QWidget* mVozaruvoStackView = nullptr;
};
