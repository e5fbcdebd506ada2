#include "client/UI/WLC/AddDeviceWindowController.h"

#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

int gSearchMilliseconds = 60000;

}  // namespace

AddDeviceWindowController::AddDeviceWindowController(ServiceClient& client, QString partNumber, QString locale,
                                                     QList<quint32> unitIdBlacklist, QWidget* parent)
    : QDialog(parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mPartNumber(std::move(partNumber)),
      mLocale(std::move(locale)),
      mBlacklist(std::move(unitIdBlacklist)) {
  PageFrame frame(this, "AddDeviceWindowController", localizedString(QStringLiteral("AddADevice")));
  DLOG_INFO("AddDeviceWindowController: window loaded");
  frame.margins(margin_set::kDialog);
  mHeader = pageLabel(QString(), this, "headerLabel", title_level::kSection);
  frame.column()->addWidget(mHeader);
  mBody = pageLabel(QString(), this, "bodyLabel", 0.0, true);
  frame.column()->addWidget(mBody);
  auto* spinnerStack = new QHBoxLayout;
  mSearchingProgress = busySpinner(this, "searchingProgress");
  mSearchingProgress->setFixedWidth(80);
  spinnerStack->addWidget(mSearchingProgress);
  mSearching = pageLabel(QString(), this, "searchingLabel", 0.0, true);
  spinnerStack->addWidget(mSearching, 1);
  frame.column()->addLayout(spinnerStack);
  mCancelButton = frame.addButton(new QPushButton(text("Cancel"), this), "cancelButton");
  mSearchButton = frame.addButton(new QPushButton(text("SearchAgain"), this), "searchButton");
  connect(mCancelButton, &QPushButton::clicked, this, &AddDeviceWindowController::cancel);
  connect(mSearchButton, &QPushButton::clicked, this, &AddDeviceWindowController::searchAgain);

  // One timer: searching again starts the wait anew instead of leaving an older one running.
  mSearchTimer = new QTimer(this);
  mSearchTimer->setSingleShot(true);
  connect(mSearchTimer, &QTimer::timeout, this, [this] {
    mTimedOut = true;
    if (!mDeviceFound) showNotFound();
  });
  showSearching();
  mListening.start();
  if (IPCServiceProtocol* service = mClient.service()) service->refreshDevices(true);
  checkConnectedDevices();
}

AddDeviceWindowController::~AddDeviceWindowController() = default;

void AddDeviceWindowController::setSearchMilliseconds(int milliseconds) { gSearchMilliseconds = milliseconds; }

std::optional<ClientDevice> AddDeviceWindowController::foundDevice(int result, std::optional<Error>* error) const {
  if (error) *error = mError;
  return result == kFound ? mCompatibleDevice : std::nullopt;
}

void AddDeviceWindowController::showSearching() {
  mShowsNotFound = false;
  mHeader->setText(text("PlugInDeviceTitle"));
  mBody->setText(text("PlugInDeviceBody"));
  mSearching->setText(text("WaitingToPlugIn"));
  mCancelButton->setDefault(true);
  mSearchButton->setDefault(false);
  mSearchingProgress->show();
  mSearchButton->hide();
  mSearchTimer->start(gSearchMilliseconds);
}

void AddDeviceWindowController::showNotFound() {
  mShowsNotFound = true;
  mHeader->setText(text("NoCompatibleDevices"));
  mBody->setText(text("NoCompatibleDevicesBody"));
  mSearching->setText(text("NoCompatibleDevicesNote"));
  mCancelButton->setDefault(false);
  mSearchButton->setDefault(true);
  mSearchingProgress->hide();
  mSearchButton->show();
}

void AddDeviceWindowController::searchAgain() {
  mTimedOut = false;
  showSearching();
}

bool AddDeviceWindowController::qualifies(const ClientDeviceInfo& device) {
  return !device.imagePath().isEmpty() && device.capabilities() && !device.capabilities()->isUnspecified() &&
         device.isSupportedByKinexaSet();
}

void AddDeviceWindowController::newDeviceUpdated(const ClientDeviceInfo& device, qint32) {
  if (qualifies(device)) checkConnectedDevices();
}

void AddDeviceWindowController::checkConnectedDevices() {
  if (mDeviceFound || mClosed) return;
  IPCServiceProtocol* service = mClient.service();
  if (!service) return;
  for (const ClientDeviceInfo& device : service->getNewDevices()) {
    if (!qualifies(device) || mBlacklist.contains(device.unitID())) continue;
    mDeviceFound = true;
    mBlacklist << device.unitID();
    const std::optional<ClientDevice> full = service->getFullDevice(device.unitID());
    if (!full) {
      mDeviceFound = false;
      continue;
    }
    return checkCompatibility(*full);
  }
}

void AddDeviceWindowController::checkCompatibility(const ClientDevice& device) {
  QPointer<AddDeviceWindowController> self(this);
  const quint32 unit = device.unitID();
  performTypedRequest(
      std::make_shared<GetCompatibleProductsDelegate>(unit, QStringList{mPartNumber}, mLocale),
      [self, device, unit](const std::optional<ProductsResponse>& response, const std::optional<Error>& error) {
        if (!self || self->mClosed) return;
        if (!response) {
          DLOG_ERROR("Error getting compatible products for device {}", unit);
          if (error) DLOG_ERROR("Error: {}", error->localizedDescription());
          self->mError = error ? *error
                               : vastelError(kVastelNothingToDeserializeError,
                                             QStringLiteral("Error checking device compatibility"));
          return self->closeWindowWithResult(kCancelled);
        }
        if (!response->downloadableContent().isEmpty() || !response->subscriptions().isEmpty()) {
          self->mCompatibleDevice = device;
          return self->closeWindowWithResult(kFound);
        }
        self->mDeviceFound = false;
        if (self->mTimedOut) self->showNotFound();
        self->checkConnectedDevices();
      });
}

void AddDeviceWindowController::cancel() { closeWindowWithResult(kCancelled); }

void AddDeviceWindowController::closeWindowWithResult(int result) {
  if (mClosed) return;
  mClosed = true;
  DLOG_INFO("AddDeviceWindowController: close window with result: {}",
            result == kFound ? "NSModalResponseOK" : "NSModalResponseCancel");
  mListening.stop();
  mSearchTimer->stop();
  endDialog(this, result);
}
