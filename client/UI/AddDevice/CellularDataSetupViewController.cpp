#include "client/UI/AddDevice/CellularDataSetupViewController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Update/UpdatePageArguments.h"
#include "client/UI/Update/WizardDelegate.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/AppKitExtensions.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using add_device::stepHeader;
using add_device::stepText;

namespace {

const QString kVerizon = QStringLiteral("Verizon");

QPushButton* button(QPushButton* b, const char* name) {
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// The new view comes in from the right.
void slideIn(QWidget* view, QWidget* container) {
  auto* animation = new QPropertyAnimation(view, "pos", view);
  animation->setDuration(CellularDataSetupViewController::kTransitionMilliseconds);
  animation->setStartValue(QPoint(container->width(), 0));
  animation->setEndValue(QPoint(0, 0));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

GetCellularDataInfoResponse CellularDataSetupViewController::carrierInfo() {
  const auto& defaults = platform::UserDefaults::standard();
  return GetCellularDataInfoResponse{kVerizon, defaults.stringForKey(client_settings::kVerizonActivateURLKey),
                                     defaults.stringForKey(client_settings::kVerizonSupportURLKey)};
}

CellularDataSetupViewController::CellularDataSetupViewController(QString imei, QWidget* parent)
    : QWidget(parent), mIMEI(std::move(imei)) {
  setObjectName(QStringLiteral("CellularDataSetupViewController"));
  const GetCellularDataInfoResponse info = carrierInfo();
  mActivationURL = info.activationURL;
  mSupportURL = info.supportURL;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(60, 24, 60, 16);
  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(mContainerView);
  mActivationView = makeActivationView();
  mConnectView = makeConnectView();
  mContainerView->addWidget(mActivationView);
  mContainerView->addWidget(mConnectView);
  mContainerView->setCurrentWidget(mActivationView);
}

QWidget* CellularDataSetupViewController::currentView() const { return mContainerView->currentWidget(); }

QWidget* CellularDataSetupViewController::makeActivationView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("verizonActivationView"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      stepHeader(localizedString(QStringLiteral("VerizonActivationHeader")), "verizonActivationHeader", view));
  layout->addWidget(stepText(localizedString(QStringLiteral("VerizonActivationBody")), "verizonActivationBody", view));
  const std::pair<const char*, const char*> steps[] = {
      {"Step1", "step1"}, {"Step2", "step2"}, {"Step3", "step3"}, {"Step4", "step4"}};
  for (const auto& [key, name] : steps)
    layout->addWidget(stepText(localizedString(QString::fromLatin1(key)), name, view));
  auto* support = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("VerizonSupport")), [this] { contactSupportClicked(); }, view);
  support->setObjectName(QStringLiteral("verizonActivationSupport"));
  layout->addWidget(support, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* skip = button(new QPushButton(localizedString(QStringLiteral("Skip")), view), "verizonActivationSkipButton");
  auto* connectButton =
      button(new PrimaryButton(localizedString(QStringLiteral("Connect")), view), "verizonActivationConnect");
  buttons->addWidget(skip);
  buttons->addWidget(connectButton);
  layout->addLayout(buttons);
  connect(skip, &QPushButton::clicked, this, &CellularDataSetupViewController::skipClicked);
  connect(connectButton, &QPushButton::clicked, this, &CellularDataSetupViewController::connectClicked);
  return view;
}

QWidget* CellularDataSetupViewController::makeConnectView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("connectWithVerizonView"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  const std::pair<const char*, const char*> steps[] = {
      {"VerizonActivationStep1", "connectWithVerizonStep1"},   {"VerizonActivationStep2a", "connectWithVerizonStep2a"},
      {"VerizonActivationStep2b", "connectWithVerizonStep2b"}, {"VerizonActivationStep2c", "connectWithVerizonStep2c"},
      {"VerizonActivationStep3", "connectWithVerizonStep3"},
  };
  for (const auto& [key, name] : steps)
    layout->addWidget(stepText(localizedString(QString::fromLatin1(key)), name, view));
  auto* imeiRow = new QHBoxLayout;
  imeiRow->addWidget(stepText(localizedString(QStringLiteral("VerizonDeviceIMEI")), "verizonDeviceIMEI", view));
  mIMEITextField = new QLineEdit(mIMEI, view);
  mIMEITextField->setObjectName(QStringLiteral("IMEITextField"));
  mIMEITextField->setReadOnly(true);
  imeiRow->addWidget(mIMEITextField, 1);
  auto* copy = button(new QPushButton(localizedString(QStringLiteral("MenuItemCopy")), view), "IMEICopyButton");
  imeiRow->addWidget(copy);
  layout->addLayout(imeiRow);
  auto* open = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("VerizonOpenLink")), [this] { openCarrierClicked(); }, view);
  open->setObjectName(QStringLiteral("verizonOpenLink"));
  layout->addWidget(open, 0, Qt::AlignLeft);
  layout->addWidget(
      stepText(localizedString(QStringLiteral("VerizonActivationStep4ClickNext")), "connectWithVerizonStep4", view));
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* next = button(new PrimaryButton(localizedString(QStringLiteral("Next")), view), "nextButton");
  buttons->addWidget(next);
  layout->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, &CellularDataSetupViewController::copyIMEIClicked);
  connect(next, &QPushButton::clicked, this, &CellularDataSetupViewController::nextClicked);
  return view;
}

void CellularDataSetupViewController::contactSupportClicked() { web_links::openWebLink(QUrl(mSupportURL)); }

void CellularDataSetupViewController::openCarrierClicked() { web_links::openWebLink(QUrl(mActivationURL)); }

void CellularDataSetupViewController::connectClicked() {
  if (mContainerView->currentWidget() == mConnectView) return;
  mContainerView->setCurrentWidget(mConnectView);
  slideIn(mConnectView, mContainerView);
}

void CellularDataSetupViewController::copyIMEIClicked() {
  // The text alone replaces whatever the clipboard held.
  auto* data = new QMimeData;
  data->setText(mIMEI);
  QGuiApplication::clipboard()->setMimeData(data);
}

void CellularDataSetupViewController::skipClicked() { moveOn(); }

void CellularDataSetupViewController::nextClicked() { moveOn(); }

void CellularDataSetupViewController::moveOn() {
  if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
}
