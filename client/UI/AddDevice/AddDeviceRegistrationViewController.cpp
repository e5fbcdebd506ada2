#include "client/UI/AddDevice/AddDeviceRegistrationViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "platform/Log.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

AddDeviceRegistrationViewController::AssociateVehicle AddDeviceRegistrationViewController::webAssociation() {
  return [](const ClientDevice& device, const QString& vin, std::function<void(std::optional<Error>)> done) {
    performTypedRequest(std::make_shared<WlcAssociateVehicleDelegate>(device, vin),
                        [done](const std::optional<bool>& result, const std::optional<Error>& error) {
                          // Success is a result without an error.
                          if (!error && !result)
                            return done(serverRequestError(kServerRequestParseError, QStringLiteral("No result")));
                          done(error);
                        });
  };
}

AddDeviceRegistrationViewController::AddDeviceRegistrationViewController(AddDeviceData* data, PendingItem& pendingItem,
                                                                         ServiceClient& client,
                                                                         RegisterDeviceViewController::Lookups lookups,
                                                                         AssociateVehicle associate, QWidget* parent)
    : QWidget(parent), mDevice(pendingItem.device()), mDeviceData(data), mAssociate(std::move(associate)) {
  setObjectName(QStringLiteral("AddDeviceRegistrationViewController"));
  QVBoxLayout* layout = add_device::stepLayout(this);
  const Capabilities caps = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  mForm = new RegisterDeviceViewController(!caps.isVozaruvoAOEM(), mDevice, client, std::move(lookups));
  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("container"));
  setAndPinSubview(container, mForm);
  layout->addWidget(container, 1);
  mNextButton = add_device::nextButtonRow(this, layout);
  connect(mNextButton, &QPushButton::clicked, this, &AddDeviceRegistrationViewController::next);
  auto changed = [this] {
    emit canContinueChanged(canContinue());
    refreshNext();
  };
  connect(mForm, &RegisterDeviceViewController::hasValidEmailChanged, this, changed);
  connect(mForm, &RegisterDeviceViewController::emailChanged, this, changed);
  connect(mForm, &RegisterDeviceViewController::marketingOptInChanged, this, changed);
  refreshNext();
}

AddDeviceRegistrationViewController::~AddDeviceRegistrationViewController() { *mAlive = false; }

void AddDeviceRegistrationViewController::viewWillAppear(bool) { mForm->viewWillAppear(); }

void AddDeviceRegistrationViewController::viewWillDisappear(bool) { mForm->viewWillDisappear(); }

bool AddDeviceRegistrationViewController::canContinue() const {
  return !mForm->marketingOptIn() || !mForm->email().isEmpty();
}

void AddDeviceRegistrationViewController::setQueryRunning(bool running) {
  if (running == mQueryRunning) return;
  mQueryRunning = running;
  emit queryRunningChanged(running);
  refreshNext();
}

void AddDeviceRegistrationViewController::refreshNext() {
  mNextButton->setEnabled(canContinue() && !mQueryRunning && !mIsPageFinished);
}

void AddDeviceRegistrationViewController::next() {
  if (mQueryRunning || mIsPageFinished) return;
  if (!mForm->consentRequiredAndGiven()) return mForm->toggleConsentError(false);
  if (mForm->hasValidEmail()) return registerEmail();
  if (!mForm->email().isEmpty()) return mForm->displayEmailError();
  registerVinToDevice();
}

void AddDeviceRegistrationViewController::registerEmail() {
  if (!mDevice) return registerVinToDevice();
  setQueryRunning(true);
  std::weak_ptr<bool> alive = mAlive;
  mForm->registerDevice(*mDevice, [this, alive](std::optional<QString> email, std::optional<Error> error) {
    if (alive.expired()) return;
    if (mDeviceData) mDeviceData->setRegistrationEmail(email.value_or(QString()));
    QTimer::singleShot(UIConstants::scaledMilliseconds(kRegistrationEndDelay), this, [this, error] {
      setQueryRunning(false);
      registrationEnded(error);
    });
  });
}

void AddDeviceRegistrationViewController::registrationEnded(const std::optional<Error>& error) {
  if (!error) return registerVinToDevice();
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerErrorTitle"),
                                       QStringLiteral("ServerErrorBody"),
                                       {QStringLiteral("TryAgain"), QStringLiteral("SkipRegistration")}},
                             this, [this](int answer) {
                               if (answer == 0) return next();
                               registerVinToDevice();
                             });
}

void AddDeviceRegistrationViewController::registerVinToDevice() {
  const QString vin = mDevice ? mDevice->getVinNumber() : QString();
  const bool aoem = mDevice && mDevice->capabilities() && mDevice->capabilities()->isAoem();
  if (vin.isEmpty() || !aoem || !mAssociate) return pageFinished();
  setQueryRunning(true);
  const quint32 unit = mDevice->unitID();
  std::weak_ptr<bool> alive = mAlive;
  mAssociate(*mDevice, vin, [this, alive, unit](std::optional<Error> error) {
    if (alive.expired()) return;
    setQueryRunning(false);
    if (error) DLOG_ERROR("Error associating VIN to device {}: {}", unit, error->localizedDescription());
    pageFinished();
  });
}

void AddDeviceRegistrationViewController::pageFinished() {
  if (mIsPageFinished) return;
  mIsPageFinished = true;
  refreshNext();
  mForm->viewWillDisappear();
  if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
}
