#include "client/UI/Update/DeviceActionRequiredWindowController.h"

#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* label(QWidget* parent, const char* name, const char* key) {
  auto* l = new QLabel(localizedString(QString::fromLatin1(key)), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}

bool hasUnappliedSoftware(ServiceClient& client, quint32 unitID) {
  IPCServiceProtocol* service = client.service();
  return service && service->hasUnappliedPrimaryFirmwareUpdate(unitID);
}

}  // namespace

DeviceActionRequiredWindowController::DeviceActionRequiredWindowController(quint32 unitID, ServiceClient& client,
                                                                           QWidget* parent)
    : DeviceWaitWindow(unitID, client, "DeviceActionRequiredWindowController",
                       localizedString(QStringLiteral("DeviceActionRequired")), parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label(this, "headerLabel", "DeviceActionRequired"));
  layout->addWidget(label(this, "bodyLabel", "DeviceActionRequiredMessage"));
  layout->addWidget(label(this, "step1Instruction", "DeviceActionRequiredStep1"));
  layout->addWidget(label(this, "step2Instruction", "DeviceActionRequiredStep2"));
  layout->addWidget(label(this, "step3Instruction", "DeviceActionRequiredStep3"));
  layout->addWidget(label(this, "searchingLabel", "DeviceActionWaiting"));
  addWaitingFoot(layout, "searchingProgress");
}

DeviceActionRequiredWindowController::~DeviceActionRequiredWindowController() = default;

void DeviceActionRequiredWindowController::showModalForDevice(quint32 unitID, ServiceClient& client, QObject* asker,
                                                              std::function<void(int)> answered) {
  if (!hasUnappliedSoftware(client, unitID)) return answered(kOK);
  (new DeviceActionRequiredWindowController(unitID, client))->openFor(asker, std::move(answered));
}

void DeviceActionRequiredWindowController::deviceConnected(quint32 unitID) {
  if (unitID == mUnitID && !hasUnappliedSoftware(mClient, unitID)) closeWindowWithResult(kOK);
}

DeviceXMLExpiredViewController::DeviceXMLExpiredViewController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DeviceXMLExpiredViewController"));
  setWindowTitle(localizedString(QStringLiteral("DeviceActionRequired")));
  fitWindowToTitle(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label(this, "header", "VehicleInformationExpiredTitle"));
  layout->addWidget(label(this, "body", "VehicleInformationExpiredDescription"));
  auto* ok = new QPushButton(localizedString(QStringLiteral("OkButton")), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &DeviceXMLExpiredViewController::closeModal);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

void DeviceXMLExpiredViewController::closeModal() {
  if (isVisible()) endDialog(this, QDialog::Accepted);
  close();
}
