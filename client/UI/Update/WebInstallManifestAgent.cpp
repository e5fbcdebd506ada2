#include "client/UI/Update/WebInstallManifestAgent.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateItems.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/DLCInstallCompletion.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Update/ChooseDeviceViewController.h"
#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/util/AppIcons.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint32 kMountAntPacket = 2;
constexpr qint32 kMountAntFs = 3;
constexpr int kIconSize = 64;

QImage applicationLogo() { return AppIcons::applicationIcon().pixmap(kIconSize, kIconSize).toImage(); }

QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QList<quint32> sortedUnits(const QHash<quint32, ClientDevice>& devices) {
  QList<quint32> units = devices.keys();
  std::sort(units.begin(), units.end());
  return units;
}

}  // namespace

// ---- Manifest query

std::optional<URLRequest> GetWebInstallDetailsDelegate::createRequest(Error*) {
  URLRequest request(mRequestURL, URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kTimeout);
  request.setHttpMethod("GET");
  return request;
}

std::optional<WebInstallManifestDetails> GetWebInstallDetailsDelegate::translateBody(const QByteArray& data,
                                                                                     Error* error) {
  if (data.isEmpty()) {
    DLOG_ERROR("There is no data to deserialize");
    return std::nullopt;
  }
  QJsonParseError parseError{};
  const QJsonDocument document = answer::jsonDocument(data, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("the manifest is no object");
    if (error)
      *error =
          vastelError(kVastelNothingToDeserializeError, QStringLiteral("GetWebInstallDetailsDelegate - ") + reason);
    return std::nullopt;
  }
  return WebInstallManifestDetails(document.object());
}

// ---- Content-selection window

WebInstallContentSelectionWindowController::WebInstallContentSelectionWindowController(
    QList<ClientDevice> compatibleDevices, std::optional<ClientDevice> primaryDevice,
    WebInstallManifestDetails manifestDetails, ServiceClient& ipcClient, QImage iconImage, QWidget* parent)
    : QDialog(parent),
      mCompatibleDevices(std::move(compatibleDevices)),
      mPrimaryDevice(std::move(primaryDevice)),
      mManifestDetails(std::move(manifestDetails)),
      mClient(ipcClient) {
  setObjectName(QStringLiteral("WebInstallContentSelectionWindowController"));
  setWindowTitle(text("ContentReadyDownload"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kDialog);
  auto* top = new QHBoxLayout;
  mCustomIconImageView = new QLabel(this);
  mCustomIconImageView->setObjectName(QStringLiteral("customIconImageView"));
  mCustomIconImageView->setFixedSize(kIconSize, kIconSize);
  const QImage icon = iconImage.isNull() ? applicationLogo() : iconImage;
  mCustomIconImageView->setPixmap(
      QPixmap::fromImage(icon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  top->addWidget(mCustomIconImageView, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  mContentReadyTitle = plainLabel(this, "contentReadyTitle");
  QFont bold = mContentReadyTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  mContentReadyTitle->setFont(bold);
  mContentReadyTitle->setText(text("ContentReadyDownload"));
  // The manifest's names and address are the source's: plain text, never a link.
  mContentNameLabel = plainLabel(this, "contentNameLabel");
  mContentNameLabel->setText(mManifestDetails.updateName());
  mSourceNameLabel = plainLabel(this, "sourceNameLabel");
  mSourceNameLabel->setText(mManifestDetails.sourceName());
  mUrlLabel = plainLabel(this, "urlLabel");
  mUrlLabel->setText(mManifestDetails.sourceURL() ? mManifestDetails.sourceURL()->toString() : QString());
  texts->addWidget(mContentReadyTitle);
  texts->addWidget(mContentNameLabel);
  texts->addWidget(mSourceNameLabel);
  texts->addWidget(mUrlLabel);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  mSelectDeviceRadioView = new QWidget(this);
  mSelectDeviceRadioView->setObjectName(QStringLiteral("selectDeviceRadioView"));
  auto* radios = new QVBoxLayout(mSelectDeviceRadioView);
  radios->setContentsMargins(kIconSize + 12, 8, 0, 8);
  auto* deviceRow = new QHBoxLayout;
  mInstallToDeviceRadio = new QRadioButton(mSelectDeviceRadioView);
  mInstallToDeviceRadio->setObjectName(QStringLiteral("installToDeviceRadio"));
  auto* deviceText = new QLabel(mSelectDeviceRadioView);
  deviceText->setObjectName(QStringLiteral("installToDeviceText"));
  deviceText->setTextFormat(Qt::RichText);
  deviceText->setBuddy(mInstallToDeviceRadio);
  deviceRow->addWidget(mInstallToDeviceRadio);
  deviceRow->addWidget(deviceText, 1);
  mInstallDifferentDeviceRadio = new QRadioButton(text("DownloadToDifferentDevice"), mSelectDeviceRadioView);
  mInstallDifferentDeviceRadio->setObjectName(QStringLiteral("installDifferentDeviceRadio"));
  radios->addLayout(deviceRow);
  radios->addWidget(mInstallDifferentDeviceRadio);
  layout->addWidget(mSelectDeviceRadioView);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  mIgnoreButton = new QPushButton(text("Ignore"), this);
  mIgnoreButton->setObjectName(QStringLiteral("ignoreButton"));
  mContinueButton = new QPushButton(this);
  mContinueButton->setObjectName(QStringLiteral("continueButton"));
  mContinueButton->setDefault(true);
  buttons->addWidget(mIgnoreButton);
  buttons->addWidget(mContinueButton);
  layout->addLayout(buttons);

  if (mPrimaryDevice) {
    mContinueButton->setText(text("Continue"));
    mInstallToDeviceRadio->setChecked(true);
    mDeviceSelected = true;
    // The device's name in bold within the sentence; the name is escaped, never markup.
    const QString name =
        QStringLiteral("<b>%1</b>")
            .arg((mPrimaryDevice->name().isEmpty() ? mPrimaryDevice->model() : mPrimaryDevice->name()).toHtmlEscaped());
    deviceText->setText(fillPlaceholders(text("DownloadTo").toHtmlEscaped(), {name}));
  } else {
    // Only another device can take the content.
    mContinueButton->setText(text("Download"));
    mInstallDifferentDeviceRadio->setChecked(true);
    mSelectDeviceRadioView->hide();
  }
  connect(mInstallToDeviceRadio, &QRadioButton::clicked, this,
          &WebInstallContentSelectionWindowController::radioButtonClicked);
  connect(mInstallDifferentDeviceRadio, &QRadioButton::clicked, this,
          &WebInstallContentSelectionWindowController::radioButtonClicked);
  connect(mContinueButton, &QPushButton::clicked, this, &WebInstallContentSelectionWindowController::confirm);
  connect(mIgnoreButton, &QPushButton::clicked, this, &WebInstallContentSelectionWindowController::cancel);
  resize(480, sizeHint().height());
}

void WebInstallContentSelectionWindowController::radioButtonClicked() {
  mDeviceSelected = mInstallToDeviceRadio->isChecked();
}

void WebInstallContentSelectionWindowController::confirm() {
  if (!mDeviceSelected || !mPrimaryDevice) return endDialog(this, 1);
  // The window stays until the device is there or the user ignores the content.
  ConnectDeviceWindowController::showModalForDevice(mPrimaryDevice->unitID(), mClient, this, [this](int answer) {
    if (answer == ConnectDeviceWindowController::kConnected) endDialog(this, 1);
  });
}

void WebInstallContentSelectionWindowController::cancel() { endDialog(this, 0); }

// ---- Agent

WebInstallManifestAgent::WebInstallManifestAgent(NavigationController& navController, BannerBar& notificationCenter,
                                                 DeviceHubNavigation& deviceHub, ServiceClient& client,
                                                 EulaAgent& eulaAgent, DLCOperationTracker& dlcTracker,
                                                 ActiveItem& activeItem, QObject* parent)
    : QObject(parent),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mDeviceHub(deviceHub),
      mClient(client),
      mEulaAgent(eulaAgent),
      mDlcTracker(dlcTracker),
      mActiveItem(activeItem),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("WebInstallAgent"));
  mListening.start();
}

WebInstallManifestAgent::~WebInstallManifestAgent() {
  mListening.stop();
  if (mManifestRequest) mManifestRequest->cancel();
  closeProgressModal();
}

bool WebInstallManifestAgent::insecureLink(const std::optional<QUrl>& url) {
  return url && url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

void WebInstallManifestAgent::exitFlow() {
  mIsHandlingUpdates = false;
  mAddedDevice.reset();
  mAddedDeviceCompletionBlock = nullptr;
}

void WebInstallManifestAgent::checkForUpdatesWithManifestURL(const QUrl& manifestURL) {
  ++mGeneration;
  mIsHandlingUpdates = true;
  mHasUpdateCheckError = false;
  if (insecureLink(manifestURL) || manifestURL.host().isEmpty()) {
    DLOG_ERROR("WebInstallAgent - manifest URL needs https");
    showGenericErrorAlert();
    exitFlow();
    return;
  }
  if (mManifestRequest) mManifestRequest->cancel();
  showProgressModal();
  QPointer<WebInstallManifestAgent> self(this);
  const quint64 generation = mGeneration;
  mManifestRequest =
      performTypedRequest(std::make_shared<GetWebInstallDetailsDelegate>(manifestURL),
                          TypedRequestBlock<WebInstallManifestDetails>(
                              [self, generation](const std::optional<WebInstallManifestDetails>& manifest,
                                                 const std::optional<Error>& error) {
                                if (!self || self->mGeneration != generation) return;
                                if (error) DLOG_WARN("WebInstallAgent - manifest request failed: {}", error->message());
                                self->manifestArrived(error ? std::nullopt : manifest);
                              }));
}

void WebInstallManifestAgent::showProgressModal() {
  mProgressStartTime = UIConstants::now();
  if (mProgressWindow) return;
  QWidget* parent = mNavController.view() ? mNavController.view()->window() : nullptr;
  // Application-modal without a nested event loop: the service's answers and the main queue go
  // on meanwhile, and closeProgressModal() takes the window down.
  auto* window = new ProgressModalWindowController(parent);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  mProgressWindow = window;
  window->show();
}

void WebInstallManifestAgent::closeProgressModal() {
  if (mProgressWindow) mProgressWindow->close();
  mProgressWindow = nullptr;
}

void WebInstallManifestAgent::afterProgress(std::function<void()> work) {
  const quint64 generation = mGeneration;
  QTimer::singleShot(UIConstants::dispatchDelayLong(mProgressStartTime), this,
                     [this, generation, work = std::move(work)]() mutable {
                       if (generation != mGeneration) return;
                       closeProgressModal();
                       // The window is gone before the next one opens.
                       QTimer::singleShot(0, this, [this, generation, work = std::move(work)] {
                         if (generation == mGeneration) work();
                       });
                     });
}

void WebInstallManifestAgent::manifestArrived(const std::optional<WebInstallManifestDetails>& manifest) {
  mManifestRequest.reset();
  mUnitIdToCompatibleDevice.clear();
  mUnitIdToUpdates.clear();
  mConnectedDevices.clear();
  mConnectedDevice.reset();
  mCustomIconImage = QImage();
  if (!manifest) {
    closeProgressModal();
    showGenericErrorAlert();
    exitFlow();
    return;
  }
  mManifestDetails = manifest;
  const WebInstallManifestDetails& m = *manifest;
  // Every address the program would fetch or open must be https.
  if (insecureLink(m.mapUpdateEndpoint()) || insecureLink(m.dlcEndpoint()) || insecureLink(m.iconSourceURL()) ||
      insecureLink(m.supportURL())) {
    DLOG_ERROR("WebInstallAgent - endpoints need https");
    closeProgressModal();
    showIncompleteManifestErrorAlert();
    exitFlow();
    return;
  }
  if ((!m.hasMapEndpoints() && !m.hasDLCEndpoint()) || !m.hasSourceDetails() || m.updateName().isEmpty()) {
    DLOG_ERROR("WebInstallAgent - Incomplete manifest data");
    closeProgressModal();
    showIncompleteManifestErrorAlert();
    exitFlow();
    return;
  }
  loadIcon();
  if (!canGoHome()) {
    DLOG_ERROR("WebInstallAgent - Can't got home, install probably in progress");
    const QString name = m.updateName();
    afterProgress([this, name] {
      showBusyErrorAlertWithContentName(name);
      exitFlow();
    });
    return;
  }
  if (isWlcWindowOpen()) {
    DLOG_ERROR("WebInstallAgent - WLC window open");
    afterProgress([this] {
      showPurchaseInProgressAlert();
      exitFlow();
    });
    return;
  }
  IPCServiceProtocol* service = mClient.service();
  if (service) {
    for (const ClientDevice& device : service->getDevices()) {
      if (device.connected() && device.mountType() != kMountAntPacket && device.mountType() != kMountAntFs)
        mConnectedDevices << device;
      if (supportsContent(device)) mUnitIdToCompatibleDevice.insert(device.unitID(), device);
    }
    // Devices the service found but does not manage yet count as connected, never as compatible.
    for (const ClientDeviceInfo& info : service->getNewDevices())
      if (info.connected()) mConnectedDevices << ClientDevice(ClientDevice::fieldsFrom(info));
  }
  if (mUnitIdToCompatibleDevice.isEmpty()) {
    afterProgress([this] { openContentSelection(); });
    return;
  }
  askForUpdates();
}

bool WebInstallManifestAgent::supportsContent(const ClientDevice& device) const {
  if (!mManifestDetails) return false;
  const bool maps = mManifestDetails->hasMapEndpoints();
  for (const DataTypeContainer& container : device.nameToDataTypes())
    if (maps ? container.thirdPartyMapSupported() : container.thirdPartyDLCSupported()) return true;
  return false;
}

void WebInstallManifestAgent::loadIcon() {
  if (!mManifestDetails || !mManifestDetails->iconSourceURL() || insecureLink(mManifestDetails->iconSourceURL()))
    return;
  const QUrl url = *mManifestDetails->iconSourceURL();
  delete mIconLoader;
  // Read from the icon's own host only, with the loader's time-out and size limit.
  mIconLoader = new CoveragePreviewLoader({url.host()}, this);
  const quint64 generation = mGeneration;
  connect(mIconLoader, &CoveragePreviewLoader::previewLoaded, this, [this, generation](int, const QImage& image) {
    if (generation == mGeneration) mCustomIconImage = image;
  });
  mIconLoader->load(0, url);
}

void WebInstallManifestAgent::askForUpdates() {
  IPCServiceProtocol* service = mClient.service();
  for (const quint32 unit : sortedUnits(mUnitIdToCompatibleDevice)) {
    if (service && service->checkThirdPartyUpdatesWithManifest(*mManifestDetails, unit)) continue;
    DLOG_ERROR("WebInstallAgent - Incomplete manifest data");
    closeProgressModal();
    showIncompleteManifestErrorAlert();
    exitFlow();
    return;
  }
}

QVariantList WebInstallManifestAgent::validUpdates(const UpdateGroup& group) {
  QVariantList valid;
  for (const QVariant& value : group.safetyCameraUpdates())
    if (value.canConvert<SafetyCameraUpdate>() && !value.value<SafetyCameraUpdate>().regions().isEmpty())
      valid << value;
  for (const QVariant& value : group.dlcUpdates())
    if (value.canConvert<GeneralDLCUpdate>() && !value.value<GeneralDLCUpdate>().dlcContent().isEmpty()) valid << value;
  return valid;
}

quint64 WebInstallManifestAgent::totalSize(const QVariantList& updates) {
  quint64 size = 0;
  for (const QVariant& value : updates) {
    if (!value.canConvert<GeneralDLCUpdate>()) continue;
    const GeneralDLCUpdate update = value.value<GeneralDLCUpdate>();
    for (const DLCContent& content : update.dlcContent()) size += content.size();
  }
  return size;
}

QString WebInstallManifestAgent::contentNameOf(const UpdateGroup& group, const QVariantList& valid) const {
  for (const QVariant& value : update_items::valuesOf(group.mapUpdates()))
    if (value.canConvert<MapUpdate>()) return value.value<MapUpdate>().displayName();
  if (!group.safetyCameraUpdates().isEmpty())
    for (const QVariant& value : valid)
      if (value.canConvert<SafetyCameraUpdate>()) return value.value<SafetyCameraUpdate>().displayName();
  if (!group.dlcUpdates().isEmpty() && mManifestDetails) return mManifestDetails->updateName();
  return {};
}

void WebInstallManifestAgent::updatesAvailableForThirdParty(const std::optional<UpdateGroup>& group, quint32 unitID,
                                                            const std::optional<Error>& error) {
  if (!mIsHandlingUpdates) return;
  if (error) mHasUpdateCheckError = true;
  const QVariantList valid = group ? validUpdates(*group) : QVariantList();
  if (valid.isEmpty()) {
    DLOG_INFO("WebInstallAgent - No valid updates found for device {}", unitID);
    const bool wasCompatible = mUnitIdToCompatibleDevice.remove(unitID) > 0;
    if (mUnitIdToCompatibleDevice.isEmpty()) {
      DLOG_INFO("WebInstallAgent - No valid updates found for any compatible devices");
      afterProgress([this] {
        if (mHasUpdateCheckError) {
          showGenericErrorAlert();
          exitFlow();
        } else {
          navigateToChooseDevice();
        }
      });
      return;
    }
    const bool allReported = std::all_of(mUnitIdToCompatibleDevice.keyBegin(), mUnitIdToCompatibleDevice.keyEnd(),
                                         [this](quint32 unit) { return mUnitIdToUpdates.contains(unit); });
    if (wasCompatible && allReported) goOnWithAnswer(group.value_or(UpdateGroup()), valid);
    return;
  }
  const quint32 unit = group->deviceId() ? group->deviceId() : unitID;
  DLOG_INFO("WebInstallAgent - Updates available for device {}: {} updates", unit, valid.size());
  mUnitIdToUpdates.insert(unit, valid);
  if (mAddedDevice && mAddedDevice->unitID() == unit) {
    DLOG_INFO("WebInstallAgent - Updates found for added device");
    auto completion = mAddedDeviceCompletionBlock;
    const QVariant first = valid.first();
    afterProgress([this, completion, first] {
      if (completion) completion(first);
      exitFlow();
    });
    return;
  }
  goOnWithAnswer(*group, valid);
}

void WebInstallManifestAgent::goOnWithAnswer(const UpdateGroup& group, const QVariantList& valid) {
  if (mConnectedDevices.size() == 1) {
    const auto it = mUnitIdToCompatibleDevice.constFind(mConnectedDevices.first().unitID());
    mConnectedDevice = it != mUnitIdToCompatibleDevice.cend() ? std::optional<ClientDevice>(*it) : std::nullopt;
  }
  if (!canGoHome()) {
    DLOG_INFO("Can't navigate away from current page. Ignoring Updates.");
    const QString name = contentNameOf(group, valid);
    exitFlow();
    afterProgress([this, name] { showBusyErrorAlertWithContentName(name); });
    return;
  }
  for (const quint32 unit : mUnitIdToCompatibleDevice.keys())
    if (!mUnitIdToUpdates.contains(unit)) return;  // more answers to come
  if (!mConnectedDevice) mNavController.popToRootViewControllerAnimated(true);
  else openDashboardOf(*mConnectedDevice);
  afterProgress([this] { openContentSelection(); });
}

void WebInstallManifestAgent::openDashboardOf(const ClientDevice& device) {
  const QWidget* top = mNavController.topViewController();
  const bool onDashboard = isPageOfKind(top, kDashboardPageKind);
  const ClientDevicePtr shown = mActiveItem.device();
  if (onDashboard && shown && shown->unitID() == device.unitID()) return;
  mDeviceHub.navigateToDevice(device);
}

void WebInstallManifestAgent::openContentSelection() {
  if (!mManifestDetails) return exitFlow();
  QList<ClientDevice> compatible;
  for (const quint32 unit : sortedUnits(mUnitIdToCompatibleDevice)) compatible << mUnitIdToCompatibleDevice.value(unit);
  QWidget* parent = mNavController.view() ? mNavController.view()->window() : nullptr;
  auto* window = new WebInstallContentSelectionWindowController(compatible, mConnectedDevice, *mManifestDetails,
                                                                mClient, mCustomIconImage, parent);
  DialogRunner::shared().open(window, this, [this, window](int code) {
    if (code != 1) {
      DLOG_INFO("MPC installation ignored.");
      exitFlow();
      return;
    }
    if (!window->deviceSelected() || !mConnectedDevice) return navigateToChooseDevice();
    installOnPrimaryDevice();
  });
}

void WebInstallManifestAgent::installOnPrimaryDevice() {
  const quint32 unit = mConnectedDevice->unitID();
  IPCServiceProtocol* service = mClient.service();
  const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unit) : std::nullopt;
  if (group) return navigateAndInstallUpdates(mUnitIdToUpdates.value(unit), *group, *mConnectedDevice);
  mWaitingForUpdates = true;
  if (service) service->checkUpdatesForDevice(unit);
}

void WebInstallManifestAgent::updatesAvailable(const UpdateGroup& group) {
  if (!mWaitingForUpdates || !mConnectedDevice || group.deviceId() != mConnectedDevice->unitID()) return;
  mWaitingForUpdates = false;
  navigateAndInstallUpdates(mUnitIdToUpdates.value(group.deviceId()), group, *mConnectedDevice);
}

void WebInstallManifestAgent::updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) {
  if (!error || !mWaitingForUpdates || !mConnectedDevice || unitID != mConnectedDevice->unitID()) return;
  mWaitingForUpdates = false;
  showServerErrorAlert();
  exitFlow();
}

void WebInstallManifestAgent::navigateToChooseDevice() {
  QList<ClientDevice> compatible;
  for (const quint32 unit : sortedUnits(mUnitIdToCompatibleDevice)) compatible << mUnitIdToCompatibleDevice.value(unit);
  mNavController.pushViewController(
      new ChooseDeviceViewController(mUnitIdToUpdates, compatible, PageContext{&mNavController, &mNotificationCenter},
                                     mClient, mManifestDetails.value_or(WebInstallManifestDetails()), this),
      true);
}

void WebInstallManifestAgent::navigateAndInstallUpdates(const QVariantList& updates, const UpdateGroup&,
                                                        const ClientDevice& device) {
  const bool dashboardInstall = totalSize(updates) < kDashboardInstallLimit;
  const UpdateRequest request =
      UpdateRequest::thirdPartyUpdateRequestWithUpdates(updates, mManifestDetails, dashboardInstall);
  openDashboardOf(device);
  QPointer<WebInstallManifestAgent> self(this);
  mEulaAgent.showEulaModalForUrls(
      eulaUrlsOfUpdates(request.allQueuedUpdates()), mClient,
      [self, request, device, dashboardInstall](bool cancelled) {
        if (!self) return;
        if (cancelled) {
          DLOG_INFO("WebInstallAgent - User did not accept EULA. Canceling update");
          return self->exitFlow();
        }
        if (dashboardInstall) {
          auto queue = OperationQueueProxy::create(self->mClient, OAuthUtil::sharedInstance(), device.unitID());
          self->mDlcTracker.updateDLCOperationforDevice(device.unitID(), queue, request.manifest());
          queue->startUpdates(request);
          if (auto* dashboard = dynamic_cast<DLCInstallCompletionTarget*>(self->mNavController.topViewController()))
            dashboard->setDLCInstallCompletionBlock(self->getDLCInstallCompletionBlock(device, request, queue));
        } else {
          const QString name = request.manifest() ? request.manifest()->updateName() : QString();
          self->mNavController.pushViewController(
              new WebInstallIntroViewController(request, name, self->mNavController, self->mNotificationCenter,
                                                self->mClient, std::make_shared<const ClientDevice>(device)),
              true);
        }
        self->exitFlow();
      });
}

WebInstallManifestAgent::DLCInstallCompletionBlock WebInstallManifestAgent::getDLCInstallCompletionBlock(
    const ClientDevice& device, const UpdateRequest& request, std::shared_ptr<OperationQueueProxy> queueProxy) {
  QPointer<WebInstallManifestAgent> self(this);
  return [self, device, request, queueProxy](const Error& error, std::function<void(bool)> settled) {
    if (!self) return settled(true);
    QString contentName;
    if (!request.maps().isEmpty() && request.maps().first().canConvert<MapUpdate>())
      contentName = request.maps().first().value<MapUpdate>().displayName();
    else if (!request.dlcUpdates().isEmpty() && request.manifest()) contentName = request.manifest()->updateName();
    if (error.is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError)) {
      AlertSpec alert{QStringLiteral("CannotInstall"), {}, {QStringLiteral("OkButton")}};
      alert.informativeText = fillText(QStringLiteral("NotEnoughSpaceDevice"), {contentName, device.model()});
      self->showAlert(alert, true, std::nullopt);
      return settled(true);
    }
    const bool fromManifest = request.manifest().has_value();
    AlertSpec alert{fromManifest ? QStringLiteral("DownloadFailed") : QStringLiteral("InstallationFailed"),
                    fromManifest ? QStringLiteral("TryDownloadAgainDlc") : QStringLiteral("TryInstallAgainDlc"),
                    {QStringLiteral("TryAgain"), QStringLiteral("Cancel")}};
    const std::optional<QUrl> support = request.manifest() ? request.manifest()->supportURL() : std::nullopt;
    self->showAlert(alert, true, support, [self, device, request, queueProxy, settled](int answer) {
      if (answer != 0) return settled(true);
      DLOG_WARN("DLC Install has failed. Trying again.");
      self->mDlcTracker.updateDLCOperationforDevice(device.unitID(), queueProxy, request.manifest());
      queueProxy->startUpdates(request);
      settled(false);
    });
  };
}

void WebInstallManifestAgent::getUpdateForAddedDevice(const ClientDevice& device,
                                                      std::function<void(std::optional<QVariant>)> completion) {
  if (!supportsContent(device)) {
    showIncompatibleDeviceError();
    if (completion) completion(std::nullopt);
    return;
  }
  mAddedDevice = device;
  mAddedDeviceCompletionBlock = completion;
  IPCServiceProtocol* service = mClient.service();
  if (service && service->checkThirdPartyUpdatesWithManifest(*mManifestDetails, device.unitID())) {
    showProgressModal();
    return;
  }
  showIncompatibleDeviceError();
  if (completion) completion(std::nullopt);
  exitFlow();
}

bool WebInstallManifestAgent::canGoHome() const {
  return nav_bar_aware::mayLeaveForHome(mNavController.topViewController());
}

bool WebInstallManifestAgent::isWlcWindowOpen() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
    // The window, or its stand-in in a program built without it.
    return window->isVisible() && (dynamic_cast<const CheckoutWindowMark*>(window) ||
                                   window->objectName() == doors::nameOf<doors::CheckoutWindow>());
  });
}

// ---- Alerts

void WebInstallManifestAgent::showAlert(AlertSpec alert, bool withIcon, const std::optional<QUrl>& link,
                                        std::function<void(int)> answered) {
  const QString sourceName = mManifestDetails ? mManifestDetails->sourceName() : QString();
  if (link)
    alert.extraButtonText = fillText(QStringLiteral("ContactSource"), {web_install::shortSourceName(sourceName)});
  if (withIcon) alert.icon = mCustomIconImage.isNull() ? applicationLogo() : mCustomIconImage;
  const qsizetype buttons = alert.buttonKeys.size();
  DialogRunner::shared().ask(alert, this, [link, buttons, answered = std::move(answered)](int answer) {
    // The link button comes after the alert's own buttons; it opens the source's page.
    if (link && answer == buttons) web_links::openWebLink(*link);
    if (answered) answered(answer);
  });
}

void WebInstallManifestAgent::showGenericErrorAlert() {
  QPointer<WebInstallManifestAgent> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self)
      self->showAlert(AlertSpec{QStringLiteral("GenericManifestFailureHeader"),
                                QStringLiteral("GenericManifestFailureContent"),
                                {QStringLiteral("OkButton")}},
                      true, std::nullopt);
  });
}

void WebInstallManifestAgent::showIncompleteManifestErrorAlert() {
  if (!mManifestDetails || !mManifestDetails->sourceURL()) return showGenericErrorAlert();
  const QString url = mManifestDetails->sourceURL()->toString();
  const QString name = mManifestDetails->sourceName().isEmpty() ? url : mManifestDetails->sourceName();
  AlertSpec alert{QStringLiteral("GenericManifestFailureHeader"), {}, {QStringLiteral("OkButton")}};
  alert.informativeText = fillText(QStringLiteral("ManifestSourceUrlFailure"), {url, name});
  // A support address that is not https is never offered.
  std::optional<QUrl> support = mManifestDetails->supportURL();
  if (insecureLink(support)) support.reset();
  QPointer<WebInstallManifestAgent> self(this);
  QTimer::singleShot(0, this, [self, alert, support] {
    if (self) self->showAlert(alert, true, support);
  });
}

void WebInstallManifestAgent::showBusyErrorAlertWithContentName(const QString& contentName) {
  if (contentName.isEmpty()) return showIncompleteManifestErrorAlert();
  AlertSpec alert{QStringLiteral("OstrelIsBusy"), {}, {QStringLiteral("OkButton")}};
  const QString source = mManifestDetails ? mManifestDetails->sourceName() : QString();
  alert.informativeText = fillText(QStringLiteral("InstallationFail"), {contentName, source});
  std::optional<QUrl> link;
  if (mManifestDetails && mManifestDetails->sourceURL())
    link = mManifestDetails->supportURL() ? mManifestDetails->supportURL() : mManifestDetails->sourceURL();
  if (insecureLink(link)) link.reset();
  showAlert(alert, false, link);
}

void WebInstallManifestAgent::showPurchaseInProgressAlert() {
  AlertSpec alert{QStringLiteral("OstrelIsBusy"), {}, {QStringLiteral("OkButton")}};
  alert.informativeText = fillText(QStringLiteral("InstallFailPurchaseInProgress"),
                                   {mManifestDetails ? mManifestDetails->updateName() : QString(),
                                    mManifestDetails ? mManifestDetails->sourceName() : QString()});
  showAlert(alert, false, std::nullopt);
}

void WebInstallManifestAgent::showIncompatibleDeviceError() {
  DLOG_INFO("WebInstallAgent - Incompatible Device");
  AlertSpec alert{QStringLiteral("IncompatibleDevice"), {}, {QStringLiteral("GoBack")}};
  alert.informativeText = fillText(QStringLiteral("ContentIsNotCompatible"),
                                   {mManifestDetails ? mManifestDetails->updateName() : QString()});
  showAlert(alert, false, std::nullopt);
}

void WebInstallManifestAgent::showServerErrorAlert() {
  showAlert(AlertSpec{QStringLiteral("ServerError"), {}, {QStringLiteral("OkButton")}}, false, std::nullopt);
}
