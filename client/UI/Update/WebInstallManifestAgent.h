#pragma once
// The road of a web install, from the manifest address a content source hands over (the
// program's "manifestupdate" launch address) to the start of the install:
//   - reads the manifest (GetWebInstallDetailsDelegate) behind a small progress window that
//     stays at least the long minimum display time;
//   - refuses a manifest address, endpoint, icon or support address that is not https, a
//     manifest without endpoints, source details or update name, and leaves when the visible
//     page must not be left or a checkout window is open;
//   - asks the service for the source's updates on every device whose data types take the
//     content, and lets the user choose the connected device or another one (the
//     content-selection window, then the choose-device page);
//   - has the licence agreements accepted and installs small content (below 25 MiB) from the
//     device's dashboard queue, larger content through the web-install intro page and wizard;
//   - looks up the update for a device the add-device flow added meanwhile, and hands the
//     dashboard the callback that offers to try a failed content install again.
// One agent per main window. Names and addresses from the manifest are the source's: they are
// shown as plain text and opened only through the program's web-link rule.

#include "client/UI/Shared/DLCInstallCompletion.h"
#include "client/UI/Shared/NavBarPeers.h"
#include "client/UI/Shared/WebInstallAgent.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/InstallRecords.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class CoveragePreviewLoader;
class DLCOperationTracker;
class EulaAgent;
class IPCClientListener;
class NavigationController;
class OperationQueueProxy;
class QLabel;
class QPushButton;
class QRadioButton;
class ServiceClient;
class UpdateRequest;
class ActiveItem;

// The query of a web-install manifest: a GET of its address that never uses or keeps a cached
// reply, with a 60-second time-out, read as JSON into the manifest's details. No header of the
// maker's web services goes with it.
class GetWebInstallDetailsDelegate : public TypedServerRequestDelegate<WebInstallManifestDetails> {
 public:
  static constexpr double kTimeout = 60.0;

  explicit GetWebInstallDetailsDelegate(QUrl url) : mRequestURL(std::move(url)) {}
  const QUrl& requestURL() const { return mRequestURL; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // None for an empty body; for a body that is no JSON object, none with an error of the
  // system's domain (kVastelNothingToDeserializeError) naming the parser's complaint.
  std::optional<WebInstallManifestDetails> translateBody(const QByteArray& data, Error* error) override;

 private:
  QUrl mRequestURL;
};

// The content-ready window: the source's icon, the content and source names and the source's
// address, and where to put the content: the connected device, or another device. Without a
// connected device only the other-device road (Download) is offered. Ends with 1 (continue)
// or 0 (ignore).
class WebInstallContentSelectionWindowController : public QDialog {
  Q_OBJECT

 public:
  WebInstallContentSelectionWindowController(QList<ClientDevice> compatibleDevices,
                                             std::optional<ClientDevice> primaryDevice,
                                             WebInstallManifestDetails manifestDetails, ServiceClient& ipcClient,
                                             QImage iconImage, QWidget* parent = nullptr);

  bool deviceSelected() const { return mDeviceSelected; }
  QRadioButton* installToDeviceRadio() const { return mInstallToDeviceRadio; }
  QRadioButton* installDifferentDeviceRadio() const { return mInstallDifferentDeviceRadio; }
  QWidget* selectDeviceRadioView() const { return mSelectDeviceRadioView; }
  QPushButton* continueButton() const { return mContinueButton; }
  QLabel* sourceNameLabel() const { return mSourceNameLabel; }

  void radioButtonClicked();
  void confirm();
  void cancel();

 private:
  QList<ClientDevice> mCompatibleDevices;
  std::optional<ClientDevice> mPrimaryDevice;
  WebInstallManifestDetails mManifestDetails;
  ServiceClient& mClient;
  bool mDeviceSelected = false;
  QLabel* mCustomIconImageView = nullptr;
  QLabel* mContentReadyTitle = nullptr;
  QLabel* mContentNameLabel = nullptr;
  QLabel* mSourceNameLabel = nullptr;
  QLabel* mUrlLabel = nullptr;
  QRadioButton* mInstallToDeviceRadio = nullptr;
  QRadioButton* mInstallDifferentDeviceRadio = nullptr;
  QWidget* mSelectDeviceRadioView = nullptr;
  QPushButton* mContinueButton = nullptr;
  QPushButton* mIgnoreButton = nullptr;
};

class WebInstallManifestAgent : public QObject,
                                public WebInstallAgent,
                                public WebInstallFlow,
                                public ipc::UpdateCallbacks {
  Q_OBJECT

 public:
  // Content this large or larger goes through the wizard.
  static constexpr quint64 kDashboardInstallLimit = 25 * 1024 * 1024;
  // The dashboard's callback for a failed content install: true when it is done with.
  using DLCInstallCompletionBlock = ::DLCInstallCompletionBlock;

  WebInstallManifestAgent(NavigationController& navController, BannerBar& notificationCenter,
                          DeviceHubNavigation& deviceHub, ServiceClient& client, EulaAgent& eulaAgent,
                          DLCOperationTracker& dlcTracker, ActiveItem& activeItem, QObject* parent = nullptr);
  ~WebInstallManifestAgent() override;

  // WebInstallFlow (the navigation bar).
  bool isHandlingUpdates() const override { return mIsHandlingUpdates; }
  void exitFlow() override;
  void checkForUpdatesWithManifestURL(const QUrl& manifestURL) override;

  // WebInstallAgent (the choose-device page and the add-device flow).
  void navigateAndInstallUpdates(const QVariantList& updates, const UpdateGroup& group,
                                 const ClientDevice& device) override;
  void getUpdateForAddedDevice(const ClientDevice& device,
                               std::function<void(std::optional<QVariant> update)> completion) override;

  // The service's answers.
  void updatesAvailableForThirdParty(const std::optional<UpdateGroup>& group, quint32 unitID,
                                     const std::optional<Error>& error) override;
  void updatesAvailable(const UpdateGroup& group) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;

  void navigateToChooseDevice();
  DLCInstallCompletionBlock getDLCInstallCompletionBlock(const ClientDevice& device, const UpdateRequest& request,
                                                         std::shared_ptr<OperationQueueProxy> queueProxy);
  bool canGoHome() const;
  static bool isWlcWindowOpen();
  // A present address that is not https (in any letter case); an absent one is never insecure.
  static bool insecureLink(const std::optional<QUrl>& url);
  // The valid updates of an answer: safety-camera updates with regions, then content updates
  // with items.
  static QVariantList validUpdates(const UpdateGroup& group);
  // The sum of the content items' sizes.
  static quint64 totalSize(const QVariantList& updates);

  // The state, for the pages around it and for tests.
  const std::optional<WebInstallManifestDetails>& manifestDetails() const { return mManifestDetails; }
  const std::optional<ClientDevice>& connectedDevice() const { return mConnectedDevice; }
  const QHash<quint32, ClientDevice>& unitIdToCompatibleDevice() const { return mUnitIdToCompatibleDevice; }
  const QHash<quint32, QVariantList>& unitIdToUpdates() const { return mUnitIdToUpdates; }
  bool waitingForUpdates() const { return mWaitingForUpdates; }
  bool hasUpdateCheckError() const { return mHasUpdateCheckError; }
  bool isProgressShowing() const { return mProgressWindow != nullptr; }
  const QImage& customIconImage() const { return mCustomIconImage; }

 private:
  void manifestArrived(const std::optional<WebInstallManifestDetails>& manifest);
  void loadIcon();
  void askForUpdates();
  void showProgressModal();
  void closeProgressModal();
  // After the progress window's minimum display time: closes it, then runs `work`.
  void afterProgress(std::function<void()> work);
  // Steps on with an answer once every compatible device has answered.
  void goOnWithAnswer(const UpdateGroup& group, const QVariantList& valid);
  void openContentSelection();
  void installOnPrimaryDevice();
  bool supportsContent(const ClientDevice& device) const;
  void openDashboardOf(const ClientDevice& device);
  QString contentNameOf(const UpdateGroup& group, const QVariantList& valid) const;

  void showGenericErrorAlert();
  void showIncompleteManifestErrorAlert();
  void showBusyErrorAlertWithContentName(const QString& contentName);
  void showPurchaseInProgressAlert();
  void showIncompatibleDeviceError();
  void showServerErrorAlert();
  // The agent's alerts, over the program's window: with the source's icon (`withIcon`) and a
  // button to its page (`link`); `answered` gets the button pressed.
  void showAlert(AlertSpec alert, bool withIcon, const std::optional<QUrl>& link,
                 std::function<void(int)> answered = {});

  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  DeviceHubNavigation& mDeviceHub;
  ServiceClient& mClient;
  EulaAgent& mEulaAgent;
  DLCOperationTracker& mDlcTracker;
  ActiveItem& mActiveItem;
  ListenerRegistration mListening;

  std::optional<WebInstallManifestDetails> mManifestDetails;
  bool mHasUpdateCheckError = false;
  bool mIsHandlingUpdates = false;
  std::optional<ClientDevice> mConnectedDevice;
  bool mWaitingForUpdates = false;
  QHash<quint32, ClientDevice> mUnitIdToCompatibleDevice;
  QList<ClientDevice> mConnectedDevices;
  QHash<quint32, QVariantList> mUnitIdToUpdates;
  std::optional<ClientDevice> mAddedDevice;
  std::function<void(std::optional<QVariant>)> mAddedDeviceCompletionBlock;
  double mProgressStartTime = 0.0;
  QImage mCustomIconImage;
  QPointer<QDialog> mProgressWindow;
  std::shared_ptr<ServerRequest> mManifestRequest;
  CoveragePreviewLoader* mIconLoader = nullptr;
  // Bumped by every new web install: late work of an earlier one is dropped.
  quint64 mGeneration = 0;
};
