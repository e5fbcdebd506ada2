#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"

#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "platform/UserDefaults.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kUnknownDeviceImage = QStringLiteral("DefaultGraphics_Unknown");
const QString kCommunicatorImage = QStringLiteral("Ostrel_Default_Device_Drovas");
}  // namespace

DDUnsupportedDeviceViewController::DDUnsupportedDeviceViewController(ClientDeviceInfo device,
                                                                     std::optional<Error> error, QWidget* parent)
    : DetectedItemViewController(device.unitID(), QStringLiteral("DDUnsupportedDeviceViewController"), parent),
      mDevice(std::move(device)),
      mError(std::move(error)) {
  buildViews();
  fillFromDevice(*mDevice);
}

DDUnsupportedDeviceViewController::DDUnsupportedDeviceViewController(UnsupportedDevice unsupportedDevice,
                                                                     QWidget* parent)
    : DetectedItemViewController(itemIdOf(unsupportedDevice), QStringLiteral("DDUnsupportedDeviceViewController"),
                                 parent),
      mUnsupportedDevice(std::move(unsupportedDevice)) {
  buildViews();
  fillFromUnsupportedDevice();
}

void DDUnsupportedDeviceViewController::buildViews() {
  const Frame frame = layOutFrame();
  QVBoxLayout* texts = frame.texts;
  mSerialNumber = new CollapsibleTextField({}, frame.borderBox);
  mSerialNumber->setObjectName(QStringLiteral("serialNumber"));
  mSerialNumber->setTextFormat(Qt::PlainText);
  // The message may carry the server's own words: never read as markup.
  mMessage = new QLabel(frame.borderBox);
  mMessage->setObjectName(QStringLiteral("message"));
  mMessage->setTextFormat(Qt::PlainText);
  mMessage->setWordWrap(true);
  mLaunchUrlButton = new QPushButton(frame.borderBox);
  mLaunchUrlButton->setObjectName(QStringLiteral("launchUrlButton"));
  connect(mLaunchUrlButton, &QPushButton::clicked, this, [this] { launchUrlButtonPressed(); });
  texts->addWidget(mSerialNumber);
  texts->addWidget(mMessage);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(mLaunchUrlButton);
  texts->addLayout(buttons);
}

bool DDUnsupportedDeviceViewController::isOldDeviceWithoutWebUpdater() const {
  if (!mDevice) return false;
  const Capabilities caps = mDevice->capabilities().value_or(Capabilities());
  return caps.isLegacyDevice() && !caps.usesWebUpdater();
}

void DDUnsupportedDeviceViewController::fillFromDevice(const ClientDeviceInfo& device) {
  const Capabilities caps = device.capabilities().value_or(Capabilities());
  modelField()->setText(device.model());
  QPixmap picture = add_device_images::devicePicture(device.imagePath(), kPictureHeight);
  if (picture.isNull()) picture = add_device_images::serviceImage(kUnknownDeviceImage, kPictureHeight);
  deviceImage()->setPixmap(picture);
  if (!device.serialNumber().isEmpty() && !caps.isMarine())
    mSerialNumber->setText(fillText(QStringLiteral("SerialNumberFormat"), {device.serialNumber()}));
  else mSerialNumber->setText(fillText(QStringLiteral("UnitIDFormat"), {QString::number(device.unitID())}));

  QString message;
  if (isOldDeviceWithoutWebUpdater()) {
    message = localizedString(QStringLiteral("DeviceNotSupported"));
  } else {
    if (mError && mError->code() == kServerRequestCustomServerError) message = mError->localizedDescription();
    else if (mError) message = localizedString(QStringLiteral("ServerCantAddDevice"));
    else message = localizedString(QStringLiteral("DeviceNotCompatible"));
    message += QStringLiteral("\r\n\r\n") + localizedString(QStringLiteral("ContactCustomerCare"));
  }
  mMessage->setText(message);
  mLaunchUrlButton->setText(localizedString(
      isOldDeviceWithoutWebUpdater() ? QStringLiteral("DownloadNow") : QStringLiteral("ContactCustomerCareButton")));
  // One such row per device: its button says which device it is for.
  mLaunchUrlButton->setAccessibleName(actionOn(mLaunchUrlButton->text(), modelField()->text()));
}

bool DDUnsupportedDeviceViewController::isSatelliteCommunicator() const {
  return mUnsupportedDevice && mUnsupportedDevice->unsupportedDeviceType() == kSatelliteCommunicatorType;
}

void DDUnsupportedDeviceViewController::fillFromUnsupportedDevice() {
  mSerialNumber->setVisible(false);
  // The record names the device's family: a family the program knows names the row, shows its
  // picture and leads to where that family is kept; any other device stays unnamed.
  const bool communicator = isSatelliteCommunicator();
  QPixmap picture = communicator ? add_device_images::fittedPicture(add_device_images::image(kCommunicatorImage),
                                                                    QSize(kPictureHeight, kPictureHeight))
                                 : QPixmap();
  if (picture.isNull()) picture = add_device_images::serviceImage(kUnknownDeviceImage, kPictureHeight);
  deviceImage()->setPixmap(picture);
  modelField()->setText(
      localizedString(communicator ? QStringLiteral("Drovas") : QStringLiteral("DeviceNotSupportedTitle")));
  mMessage->setText(localizedString(communicator ? QStringLiteral("DeviceNotSupportedDrovas")
                                                 : QStringLiteral("DeviceNotCompatible")));
  mLaunchUrlButton->setText(
      localizedString(communicator ? QStringLiteral("GoToDrovasPortal") : QStringLiteral("ContactCustomerCareButton")));
  mLaunchUrlButton->setAccessibleName(actionOn(mLaunchUrlButton->text(), modelField()->text()));
}

QString DDUnsupportedDeviceViewController::launchAddress() const {
  const QString key = isOldDeviceWithoutWebUpdater() ? client_settings::kOnetimeMapUpdaterURLKey
                      : isSatelliteCommunicator()    ? client_settings::kDrovasPortalURLKey
                                                     : client_settings::kProductSupportPageURLKey;
  return platform::UserDefaults::standard().stringForKey(key);
}

void DDUnsupportedDeviceViewController::launchUrlButtonPressed() { web_links::openWebLink(QUrl(launchAddress())); }
