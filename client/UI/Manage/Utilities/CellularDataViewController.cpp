#include "client/UI/Manage/Utilities/CellularDataViewController.h"

#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A text of the strings table with the carrier's name in place of its "%@".
QString carrierText(const char* key, const CellularDataInfo& info) {
  return fillPlaceholders(text(key), {info.carrierName});
}

}  // namespace

CellularDataInfo CellularDataInfo::fromSettings() {
  CellularDataInfo info;
  info.carrierName = platform::UserDefaults::standard().stringForKey(client_settings::kCarrierNameKey);
  info.activationURL = web_links::urlFromSetting(client_settings::kCarrierActivationURLKey);
  info.supportURL = web_links::urlFromSetting(client_settings::kCarrierSupportURLKey);
  return info;
}

// ---- The sheet

CellularDeviceIdWindowController::CellularDeviceIdWindowController(std::shared_ptr<const ClientDevice> device,
                                                                   QWidget* parent)
    : QDialog(parent), mIMEI(device ? device->IMEI() : QString()), mInfo(CellularDataInfo::fromSettings()) {
  setObjectName(QStringLiteral("CellularDeviceIdWindowController"));
  setWindowTitle(localizedString(QStringLiteral("CellularDeviceIdWindowTitle")));
  resize(520, 380);
  auto* layout = new QVBoxLayout(this);
  QLabel* header = UtilityPod::plainLabel(this, true);
  header->setText(carrierText("CarrierActivationHeader", mInfo));
  layout->addWidget(header);
  auto* steps = new QGridLayout;
  const char* stepKeys[] = {"Step1", "Step2", "Step3", "Step4"};
  const QList<QStringList> stepTexts = {
      {carrierText("CarrierActivationStep1", mInfo)},
      {carrierText("CarrierActivationStep2a", mInfo), carrierText("CarrierActivationStep2b", mInfo),
       carrierText("CarrierActivationStep2c", mInfo)},
      {carrierText("CarrierActivationStep3", mInfo)},
      {carrierText("CarrierActivationStep4ClickClose", mInfo)}};
  for (int i = 0; i < 4; ++i) {
    QLabel* step = UtilityPod::plainLabel(this, true);
    step->setText(text(stepKeys[i]));
    QLabel* body = UtilityPod::plainLabel(this);
    body->setText(stepTexts.at(i).join(QLatin1Char('\n')));
    steps->addWidget(step, i, 0, Qt::AlignTop);
    steps->addWidget(body, i, 1);
  }
  steps->setColumnStretch(1, 1);
  layout->addLayout(steps);
  auto* imei = new QHBoxLayout;
  QLabel* imeiLabel = UtilityPod::plainLabel(this, true);
  imeiLabel->setText(text("CarrierDeviceIMEI"));
  mIMEIField = UtilityPod::plainLabel(this);
  mIMEIField->setObjectName(QStringLiteral("IMEITextField"));
  mIMEIField->setText(mIMEI);
  mIMEIField->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* copy = new QPushButton(text("MenuItemCopy"), this);
  imei->addWidget(imeiLabel);
  imei->addWidget(mIMEIField);
  imei->addWidget(copy);
  imei->addStretch();
  layout->addLayout(imei);
  auto* open = LinkButton::linkButtonWithTitle(
      carrierText("CarrierOpenLink", mInfo), [this] { openCarrierClicked(); }, this);
  layout->addWidget(open, 0, Qt::AlignLeft);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* close = new QPushButton(text("CloseButtonText"), this);
  close->setDefault(true);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, &CellularDeviceIdWindowController::copyIMEI);
  connect(close, &QPushButton::clicked, this, &CellularDeviceIdWindowController::closeClicked);
}

void CellularDeviceIdWindowController::copyIMEI() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(mIMEI);
}

void CellularDeviceIdWindowController::openCarrierClicked() { web_links::openWebLink(mInfo.activationURL); }

void CellularDeviceIdWindowController::closeClicked() { endDialog(this, 1); }

// ---- The pod

CellularDataViewController::CellularDataViewController(std::shared_ptr<const ClientDevice> device, QWidget* parent)
    : UtilityPod(QStringLiteral("CellularDataViewController"), parent),
      mDevice(std::move(device)),
      mInfo(CellularDataInfo::fromSettings()) {
  headerLabel()->setText(carrierText("CarrierActivationHeader", mInfo));
  bodyLabel()->setText(carrierText("CarrierActivationShortBody", mInfo));
  auto* links = new QHBoxLayout;
  auto* activate = LinkButton::linkButtonWithTitle(
      carrierText("CarrierActivationHeader", mInfo), [this] { connectWithCarrierLinkClicked(); }, this);
  activate->setObjectName(QStringLiteral("connectWithCarrierLinkButton"));
  auto* support = LinkButton::linkButtonWithTitle(
      carrierText("CarrierSupport", mInfo), [this] { supportLinkClicked(); }, this);
  support->setObjectName(QStringLiteral("supportLinkButton"));
  links->addWidget(activate);
  links->addWidget(support);
  links->addStretch();
  content()->addLayout(links);
}

void CellularDataViewController::connectWithCarrierLinkClicked() {
  auto* sheet = new CellularDeviceIdWindowController(mDevice, window());
  safeBeginSheet(sheet, this, [](QDialog* ended, int) { ended->deleteLater(); });
}

void CellularDataViewController::supportLinkClicked() { web_links::openWebLink(mInfo.supportURL); }
