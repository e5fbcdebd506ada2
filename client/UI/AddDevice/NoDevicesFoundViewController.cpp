#include "client/UI/AddDevice/NoDevicesFoundViewController.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/FlowLayout.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/RunningApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString readTrimmed(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.read(64)).trimmed();
}

QLabel* header(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  label->setFont(big);
  return label;
}

}  // namespace

// ---- The programs that hold a device

DeviceNodeHolders::DeviceNodeHolders(QString sysRoot, ProcessTable processes, QString devRoot)
    : mSysRoot(std::move(sysRoot)), mProcesses(std::move(processes)), mDevRoot(std::move(devRoot)) {}

QStringList DeviceNodeHolders::deviceNodes(quint16 vendorId) const {
  QStringList nodes;
  const QDir devices(mSysRoot + QStringLiteral("/bus/usb/devices"));
  for (const QString& entry : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const uint vendor = readTrimmed(devices.filePath(entry + QStringLiteral("/idVendor"))).toUInt(&ok, 16);
    if (!ok || vendor != vendorId) continue;
    bool busOk = false, deviceOk = false;
    const int bus = readTrimmed(devices.filePath(entry + QStringLiteral("/busnum"))).toInt(&busOk);
    const int device = readTrimmed(devices.filePath(entry + QStringLiteral("/devnum"))).toInt(&deviceOk);
    if (!busOk || !deviceOk) continue;
    nodes << QStringLiteral("%1/bus/usb/%2/%3")
                 .arg(mDevRoot)
                 .arg(bus, 3, 10, QLatin1Char('0'))
                 .arg(device, 3, 10, QLatin1Char('0'));
  }
  nodes.sort();
  return nodes;
}

QList<RunningProgram> DeviceNodeHolders::holders(quint16 vendorId) const {
  QList<RunningProgram> found = mProcesses.programsHoldingOpen(deviceNodes(vendorId));
  QList<qint64> ours = platform::RunningApplications::processIds(kVastelApplicationServiceBundleId);
  ours << QCoreApplication::applicationPid();
  found.removeIf([&](const RunningProgram& p) { return ours.contains(p.pid); });
  return found;
}

void DeviceNodeHolders::askAndEnd(const QList<RunningProgram>& holders, QWidget* asker,
                                  std::function<void()> answered) const {
  if (holders.isEmpty()) return answered();
  QStringList names;
  for (const RunningProgram& program : holders) names << program.name;
  AlertSpec alert{
      QStringLiteral("DeviceHeldByProgramHeader"), QString(), {QStringLiteral("OK"), QStringLiteral("Cancel")}};
  alert.informativeText = fillText(QStringLiteral("DeviceHeldByProgramBody"), {names.join(QStringLiteral(", "))});
  const std::function<bool(qint64)> terminator = mTerminator;
  DialogRunner::shared().ask(alert, asker, [holders, terminator, answered = std::move(answered)](int answer) {
    if (answer == 0) {
      for (const RunningProgram& program : holders) {
        DLOG_INFO("NoDevicesFoundViewController: ending {} ({}), which holds a device", program.name, program.pid);
        terminator(program.pid);
      }
    }
    answered();
  });
}

// ---- The no-devices page

NoDevicesFoundViewController::NoDevicesFoundViewController(NavigationController& navController, ServiceClient& client,
                                                           BannerBar& notificationCenter, bool displayBanner,
                                                           WebInstallAgent* webInstallAgent, QWidget* parent)
    : QWidget(parent),
      mNavController(navController),
      mClient(client),
      mNotificationCenter(notificationCenter),
      mDisplayBanner(displayBanner),
      mWebInstallAgent(webInstallAgent),
      mRootItems(AddDeviceHelpItemFactory::getHelpItems()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("NoDevicesFoundViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPageOverButtons);
  mHeader = header(localizedString(QStringLiteral("AddDeviceQuestion")), "header", this);
  layout->addWidget(mHeader);
  auto* scroll = plainScrollArea(this, "helpItemsView");
  mGrid = new QWidget;
  mGrid->setObjectName(QStringLiteral("helpItemsGrid"));
  mGridLayout = new FlowLayout(mGrid, 12);
  scroll->setWidget(mGrid);
  layout->addWidget(scroll, 1);
  mBack = namedButton(localizedString(QStringLiteral("Back")), "back", this);
  mCancel = namedButton(localizedString(QStringLiteral("Cancel")), "cancel", this);
  addButtonRow(layout, {mBack}, {mCancel});
  mBack->hide();
  connect(mBack, &QPushButton::clicked, this, [this] { backClicked(); });
  connect(mCancel, &QPushButton::clicked, this, [this] { cancelPressed(); });
  showItems(mRootItems);
}

NoDevicesFoundViewController::~NoDevicesFoundViewController() {}

QList<AddDeviceHelpItemView*> NoDevicesFoundViewController::itemViews() const {
  return mGrid->findChildren<AddDeviceHelpItemView*>(QString(), Qt::FindDirectChildrenOnly);
}

void NoDevicesFoundViewController::showItems(const QList<AddDeviceHelpItemPtr>& items) {
  mHelpItems = items;
  for (AddDeviceHelpItemView* view : itemViews()) {
    mGridLayout->removeWidget(view);
    view->deleteLater();
    view->setParent(nullptr);
  }
  for (const AddDeviceHelpItemPtr& item : items) {
    auto* view = new AddDeviceHelpItemView(item, mGrid);
    connect(view, &AddDeviceHelpItemView::helpItemPressed, this,
            [this](const AddDeviceHelpItemPtr& pressed) { helpItemPressed(pressed); });
    mGridLayout->addWidget(view);
    view->show();
  }
}

void NoDevicesFoundViewController::viewDidAppear(bool) {
  updateAntBanner();
  mListening.start();
}

void NoDevicesFoundViewController::viewDidDisappear(bool) {
  if (mBanner) mNotificationCenter.dismissNotification(mBanner);
  mBanner.reset();
  mListening.stop();
}

void NoDevicesFoundViewController::updateAntBanner() {
  if (!mDisplayBanner) return;
  const qint32 status = add_device::antHostStatus(mClient);
  if (status != add_device::kAntStickReady) {
    DLOG_INFO("NoDevicesFoundViewController: ant stick status {}", status);
    mBanner = PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("AntStickNotFoundBanner")),
                                                            kAntBannerType, kBannerDisplayError);
  } else {
    mBanner = PageNotification::notificationWithDisplayText(
        localizedString(QStringLiteral("AntStickFoundDeviceNotFoundBanner")), kAntBannerType, kBannerDisplayWarning);
  }
  mNotificationCenter.postNotification(mBanner);
}

void NoDevicesFoundViewController::antStickConnectionChanged(bool) { updateAntBanner(); }

bool NoDevicesFoundViewController::shouldDisplayAntPrompt() const {
  return mSelectedHelpItem && mSelectedHelpItem->isAntDevice() &&
         add_device::antHostStatus(mClient) != add_device::kAntStickReady;
}

void NoDevicesFoundViewController::helpItemPressed(const AddDeviceHelpItemPtr& item) {
  if (!item) return;
  mSelectedHelpItem = item;
  if (item->hasChildren()) {
    showItems(item->childItems());
    mCancel->hide();
    mBack->show();
    return;
  }
  if (item->isMarineDevice()) {
    if (QWidget* wizard = doors::open<AddVesselWizardPage>(PageContext{&mNavController, &mNotificationCenter}))
      mNavController.pushViewController(wizard, true);
    return;
  }
  HelpPagePtr destination = item->destinationViewController();
  if (shouldDisplayAntPrompt())
    destination = AddDeviceHelpItemFactory::getAntStickPromptTemplateForDevice(item->itemTitle(), destination);
  const auto push = [this, destination, ant = item->isAntDevice(), title = item->itemTitle()] {
    mNavController.pushViewController(
        new AddDeviceHelpViewController(mNavController, mNotificationCenter, destination, ant, mClient, title), true);
  };
  if (item->title() == QLatin1String("CobrindPavlinAndAutomotive")) return offerToEndDeviceHolders(push);
  push();
}

void NoDevicesFoundViewController::offerToEndDeviceHolders(std::function<void()> then) {
  const QList<RunningProgram> holders = mHolders.holders(USBDodozeDeviceFinderUtils::dodozeVendorId());
  if (holders.isEmpty()) return then();
  DLOG_WARN("NoDevicesFoundViewController: another program holds a device");
  mHolders.askAndEnd(holders, this, std::move(then));
}

void NoDevicesFoundViewController::backClicked() {
  showItems(mRootItems);
  mCancel->show();
  mBack->hide();
}

void NoDevicesFoundViewController::cancelPressed() { add_device::leaveFlow(mNavController, mWebInstallAgent); }

// ---- The no-marine-device page

NoMarineDeviceFoundViewController::NoMarineDeviceFoundViewController(NavigationController& navController,
                                                                     BannerBar& notificationVC, QWidget* parent)
    : QWidget(parent), mNavController(navController), mNotificationVC(notificationVC) {
  setObjectName(QStringLiteral("NoMarineDeviceFoundViewController"));
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kMarinePage{60, 40, 60, 16};
  layout->setContentsMargins(kMarinePage);
  layout->addWidget(header(localizedString(QStringLiteral("NothingFound")), "nothingFoundHeader", this));
  auto* description = new QLabel(localizedString(QStringLiteral("NothingFoundDescription")), this);
  description->setObjectName(QStringLiteral("nothingFoundDescription"));
  description->setWordWrap(true);
  description->setTextFormat(Qt::PlainText);
  layout->addWidget(description);
  auto* sdCard = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("HowToPrepareSDCard")), [this] { sdCardButtonPressed(); }, this);
  sdCard->setObjectName(QStringLiteral("sdCardButton"));
  layout->addWidget(sdCard, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  auto* cancel = namedButton(localizedString(QStringLiteral("Cancel")), "cancelButton", this);
  auto* again = namedButton<PrimaryButton>(localizedString(QStringLiteral("SearchAgain")), "searchAgainButton", this);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(again);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });
  connect(again, &QPushButton::clicked, this, [this] { searchAgainButtonPressed(); });
}

void NoMarineDeviceFoundViewController::viewDidAppear(bool) {
  mNotification = PageNotification::notificationWithDisplayText(
      localizedString(QStringLiteral("DeviceOrChartNotFoundBanner")), kBannerType, kBannerDisplayError);
  mNotificationVC.postNotification(mNotification);
}

void NoMarineDeviceFoundViewController::viewWillDisappear(bool) {
  if (mNotification) mNotificationVC.dismissNotification(mNotification);
  mNotification.reset();
}

void NoMarineDeviceFoundViewController::sdCardButtonPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kChartSdCardManualURLKey));
}

void NoMarineDeviceFoundViewController::cancelButtonPressed() {
  DLOG_INFO("NoMarineDeviceFoundViewController: cancel pressed");
  mNavController.priorityPopToKindsNamed({kDashboardPageKind, kDeviceHubPageKind}, true);
}

void NoMarineDeviceFoundViewController::searchAgainButtonPressed() {
  DLOG_INFO("NoMarineDeviceFoundViewController: search again pressed");
  mNavController.popToKindOfViewController(DeviceDetectionViewController::staticMetaObject, true);
}
