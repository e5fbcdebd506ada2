#include "client/UI/AddDevice/CellularDataSetupViewController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGridLayout>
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
  return GetCellularDataInfoResponse{defaults.stringForKey(client_settings::kCarrierNameKey),
                                     defaults.stringForKey(client_settings::kCarrierActivationURLKey),
                                     defaults.stringForKey(client_settings::kCarrierSupportURLKey)};
}

QString CellularDataSetupViewController::text(const char* key) const {
  return fillText(QString::fromLatin1(key), {mCarrierName, mCarrierName});
}

CellularDataSetupViewController::CellularDataSetupViewController(QString imei, QWidget* parent)
    : QWidget(parent), mIMEI(std::move(imei)) {
  setObjectName(QStringLiteral("CellularDataSetupViewController"));
  const GetCellularDataInfoResponse info = carrierInfo();
  mCarrierName = info.carrierName;
  mActivationURL = info.activationURL;
  mSupportURL = info.supportURL;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kAddDeviceStep);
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
  layout->addWidget(stepHeader(text("VerizonActivationHeader"), "verizonActivationHeader", view));
  layout->addWidget(stepText(text("VerizonActivationBody"), "verizonActivationBody", view));
  auto* support = LinkButton::linkButtonWithTitle(
      text("VerizonSupport"), [this] { contactSupportClicked(); }, view);
  support->setObjectName(QStringLiteral("verizonActivationSupport"));
  layout->addWidget(support, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* skip = namedButton(localizedString(QStringLiteral("Skip")), "verizonActivationSkipButton", view);
  auto* connectButton =
      namedButton<PrimaryButton>(localizedString(QStringLiteral("Connect")), "verizonActivationConnect", view);
  addButtonRow(layout, {}, {skip, connectButton});
  connect(skip, &QPushButton::clicked, this, &CellularDataSetupViewController::skipClicked);
  connect(connectButton, &QPushButton::clicked, this, &CellularDataSetupViewController::connectClicked);
  return view;
}

QWidget* CellularDataSetupViewController::makeConnectView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("connectWithVerizonView"));
  auto* layout = new QVBoxLayout(view);
  layout->setContentsMargins(0, 0, 0, 0);
  // The carrier's steps, numbered.
  struct Step {
    const char* number;
    const char* name;
    QStringList keys;
  };
  const Step steps[] = {
      {"Step1", "step1", {"VerizonActivationStep1"}},
      {"Step2", "step2", {"VerizonActivationStep2a", "VerizonActivationStep2b", "VerizonActivationStep2c"}},
      {"Step3", "step3", {"VerizonActivationStep3"}},
  };
  auto* grid = new QGridLayout;
  int row = 0;
  for (const Step& step : steps) {
    grid->addWidget(stepText(text(step.number), step.name, view), row, 0, Qt::AlignTop);
    QStringList lines;
    for (const QString& key : step.keys) lines << text(key.toLatin1().constData());
    grid->addWidget(stepText(lines.join(QLatin1Char('\n')), step.keys.size() == 1 ? "stepText" : "step2Text", view),
                    row++, 1);
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* imeiRow = new QHBoxLayout;
  QLabel* imeiLabel = stepText(text("VerizonDeviceIMEI"), "verizonDeviceIMEI", view);
  imeiRow->addWidget(imeiLabel);
  mIMEITextField = new QLineEdit(mIMEI, view);
  imeiLabel->setBuddy(mIMEITextField);
  mIMEITextField->setObjectName(QStringLiteral("IMEITextField"));
  mIMEITextField->setReadOnly(true);
  imeiRow->addWidget(mIMEITextField, 1);
  auto* copy = namedButton(localizedString(QStringLiteral("MenuItemCopy")), "IMEICopyButton", view);
  imeiRow->addWidget(copy);
  layout->addLayout(imeiRow);
  auto* open = LinkButton::linkButtonWithTitle(
      text("VerizonOpenLink"), [this] { openCarrierClicked(); }, view);
  open->setObjectName(QStringLiteral("verizonOpenLink"));
  layout->addWidget(open, 0, Qt::AlignLeft);
  auto* last = new QHBoxLayout;
  last->addWidget(stepText(text("Step4"), "step4", view), 0, Qt::AlignTop);
  last->addWidget(stepText(text("VerizonActivationStep4ClickNext"), "connectWithVerizonStep4", view), 1);
  layout->addLayout(last);
  layout->addStretch(1);
  auto* next = namedButton<PrimaryButton>(localizedString(QStringLiteral("Next")), "nextButton", view);
  addButtonRow(layout, {}, {next});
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
