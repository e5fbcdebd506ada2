#include "client/UI/Dashboard/Updates/UpdateDetailsViewController.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/SoftwareVersion.h"
#include "core/services/brindle/BrindleRecords.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr quint64 kSoftwareType = 1;
constexpr quint64 kDeviceMapType = 2;
constexpr quint64 kComputerMapType = 16;
constexpr quint64 kRegionalMapType = 0x100000;
constexpr double kBuildSeconds = 300.0;

}  // namespace

UpdateDetailsViewController::UpdateDetailsViewController(const UpdateDetailsInputs& inputs, const QVariant& update,
                                                         std::optional<QDateTime> mapExpirationDate, QWidget* parent)
    : QWidget(parent),
      mInputs(inputs),
      mUpdate(update),
      mUpdateType(update_items::updateType(update)),
      mMapExpirationDate(std::move(mapExpirationDate)) {
  DLOG_INFO("UpdateDetailsViewController - loading {}", displayName());
  setUp();
}

UpdateDetailsViewController::UpdateDetailsViewController(const UpdateDetailsInputs& inputs,
                                                         const UniversalMap& universalMap,
                                                         std::optional<QDateTime> mapExpirationDate, QWidget* parent)
    : QWidget(parent),
      mInputs(inputs),
      mUniversalMap(universalMap),
      mUpdateType(kUniversalMapRowType),
      mMapExpirationDate(std::move(mapExpirationDate)) {
  DLOG_INFO("UpdateDetailsViewController - loading {}", displayName());
  setUp();
}

ServiceClient& UpdateDetailsViewController::client() const {
  return mInputs.client ? *mInputs.client : ServiceClient::shared();
}

QString UpdateDetailsViewController::displayName() const {
  if (mUniversalMap) return mUniversalMap->displayName();
  if (const auto firmware = update_items::firmwareUpdate(mUpdate)) {
    return firmware->isPrimaryFirmware() ? text("DeviceSoftware") : firmware->displayName();
  }
  if (mUpdate.metaType() == QMetaType::fromType<MapUpdate>()) return mUpdate.value<MapUpdate>().displayName();
  if (mUpdate.metaType() == QMetaType::fromType<ComputerMapUpdate>())
    return mUpdate.value<ComputerMapUpdate>().displayName();
  if (mUpdate.metaType() == QMetaType::fromType<BrindleMapUpdate>())
    return mUpdate.value<BrindleMapUpdate>().displayName();
  return {};
}

void UpdateDetailsViewController::buildViews() {
  setObjectName(QStringLiteral("UpdateDetailsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kDetails);
  auto* top = new QHBoxLayout;
  mUpdateName = namedLabel(this, "updateName");
  setBoldFont(mUpdateName);
  top->addWidget(mUpdateName, 1);
  mInstallButton = new QPushButton(this);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  connect(mInstallButton, &QPushButton::clicked, this, &UpdateDetailsViewController::installPressed);
  top->addWidget(mInstallButton, 0, Qt::AlignTop);
  layout->addLayout(top);

  auto* fields = new QGridLayout;
  auto addPair = [this, fields](QLabel*& label, QLabel*& value, const char* labelName, const char* valueName) {
    label = namedLabel(this, labelName);
    value = namedLabel(this, valueName);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
    const int row = fields->rowCount();
    fields->addWidget(label, row, 0);
    fields->addWidget(value, row, 1);
  };
  addPair(mExpirationDate, mExpirationDateValue, "expirationDate", "expirationDateValue");
  addPair(mCurrentVersion, mCurrentVersionValue, "currentVersion", "currentVersionValue");
  addPair(mVersion, mVersionValue, "version", "versionValue");
  addPair(mFileSize, mFileSizeValue, "fileSize", "fileSizeValue");
  addPair(mInstallTime, mInstallTimeValue, "installTime", "installTimeValue");
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  mChangeLogs = namedLabel(this, "changeLogs");
  mChangeLogs->setWordWrap(true);
  layout->addWidget(mChangeLogs);

  // The fold-out of install locations: a disclosure button, its clickable label and the box.
  auto* disclosure = new QHBoxLayout;
  mOptionsButton = new QToolButton(this);
  mOptionsButton->setObjectName(QStringLiteral("optionsButton"));
  mOptionsButton->setCheckable(true);
  mOptionsButton->setArrowType(Qt::RightArrow);
  mOptionsButton->setAutoRaise(true);
  connect(mOptionsButton, &QToolButton::toggled, this, &UpdateDetailsViewController::installOptionsPressed);
  mOptionsButtonLabel = new QPushButton(this);
  mOptionsButtonLabel->setObjectName(QStringLiteral("optionsButtonLabel"));
  mOptionsButtonLabel->setFlat(true);
  mOptionsButtonLabel->setStyleSheet(
      QStringLiteral("color: %1; text-align: left;").arg(Colors::asText(Colors::sharedInstance().buttonBlue).name()));
  connect(mOptionsButtonLabel, &QPushButton::clicked, mOptionsButton, &QToolButton::click);
  disclosure->addWidget(mOptionsButton);
  disclosure->addWidget(mOptionsButtonLabel);
  disclosure->addStretch(1);
  layout->addLayout(disclosure);

  mBox = new QFrame(this);
  mBox->setObjectName(QStringLiteral("box"));
  mBox->setFrameShape(QFrame::StyledPanel);
  auto* boxLayout = new QVBoxLayout(mBox);
  mOptionsHeader = namedLabel(mBox, "optionsHeader");
  boxLayout->addWidget(mOptionsHeader);
  mOptionsRadio = new QButtonGroup(this);
  mOptionsRadio->setObjectName(QStringLiteral("optionsRadio"));
  const char* choices[] = {"DeviceInstallOption", "ComputerAndDeviceInstallOption", "ComputerInstallOption"};
  for (int id = 0; id < 3; ++id) {
    auto* radio = new QRadioButton(text(choices[id]), mBox);
    radio->setObjectName(QStringLiteral("optionsRadio%1").arg(id));
    mOptionsRadio->addButton(radio, id);
    boxLayout->addWidget(radio);
  }
  mOptionsRadio->button(0)->setChecked(true);
  connect(mOptionsRadio, &QButtonGroup::idClicked, this, [this](int id) { setOptionsIndex(id); });
  connect(this, &UpdateDetailsViewController::optionsIndexChanged, this, [this](qint64 index) {
    if (QAbstractButton* radio = mOptionsRadio->button(static_cast<int>(index))) radio->setChecked(true);
  });
  mOptionsInfo = namedLabel(mBox, "optionsInfo");
  mOptionsInfo->setWordWrap(true);
  boxLayout->addWidget(mOptionsInfo);
  mQuarrowButton = new LinkButton(QString(), mBox);
  mQuarrowButton->setObjectName(QStringLiteral("quarrowButton"));
  connect(mQuarrowButton, &QPushButton::clicked, this, &UpdateDetailsViewController::quarrowPressed);
  boxLayout->addWidget(mQuarrowButton, 0, Qt::AlignLeft);
  layout->addWidget(mBox);
}

void UpdateDetailsViewController::setUp() {
  ActiveItem& active = mInputs.activeItem ? *mInputs.activeItem : ActiveItem::sharedInstance();
  mDevice = active.device();
  buildViews();
  const Capabilities capabilities = update_pages::capabilitiesOf(mDevice);
  const UpdateGroup& group = mInputs.updateGroup;

  mExpirationDate->setText(text("ExpirationDate"));
  mVersion->setText(text("Version"));
  mCurrentVersion->setText(text("CurrentVersion"));
  // Shown for the device's own software alone (below).
  mCurrentVersion->hide();
  mCurrentVersionValue->hide();
  mFileSize->setText(text("FileSize"));
  mInstallTime->setText(text(capabilities.isVozaruvoAOEM() ? "DownloadTime" : "InstallationTime"));

  const bool duzoraWithBoth = capabilities.marketSegment() == kMarketSegmentDuzora &&
                              !group.recommendedFirmware().isEmpty() && !group.mapUpdates().isEmpty();
  mInstallButton->setHidden(capabilities.isAntActivityTracker() || duzoraWithBoth);
  mInstallButton->setText(text("Install"));

  mOptionsButtonLabel->setText(text("InstallationOptions"));
  mOptionsInfo->setText(text("QuarrowInfoMac"));
  mQuarrowButton->setText(text("LearnAboutQuarrow"));
  mOptionsHeader->setText(text("InstallationOptionsHeader"));
  // Folded at first.
  mBox->setVisible(false);

  QStringList lines;
  QString changeLog;
  if (mUpdateType == kDeviceMapType || mUpdateType == kRegionalMapType || mUpdateType == kUniversalMapRowType) {
    lines << text(capabilities.supportsFennickUpdates() ? "CourseUpdateChanges" : "UpdatesMapData");
    const auto& software = group.recommendedFirmware();
    if (std::any_of(software.cbegin(), software.cend(), [](const FirmwareUpdate& f) { return isRequired(f); }))
      lines << text("MapUpdateChangesSoftwareNote");
  }
  if (const auto firmware = update_items::firmwareUpdate(mUpdate)) {
    lines << firmware->displayDescription();
  } else if (mUpdate.metaType() == QMetaType::fromType<MapUpdate>()) {
    lines << mUpdate.value<MapUpdate>().displayDescription();
  } else if (mUpdate.metaType() == QMetaType::fromType<ComputerMapUpdate>()) {
    lines << mUpdate.value<ComputerMapUpdate>().displayDescription();
  } else if (mUpdate.metaType() == QMetaType::fromType<BrindleMapUpdate>()) {
    lines << mUpdate.value<BrindleMapUpdate>().displayDescription().value_or(QStringList());
  }
  mChangeLogs->setText(details_rows::changeLogLines(lines));
  mUpdateName->setText(displayName());
  // Every update's row has them: a screen reader reads which update each acts on.
  mInstallButton->setAccessibleName(actionOn(mInstallButton->text(), displayName()));
  mOptionsButtonLabel->setAccessibleName(actionOn(mOptionsButtonLabel->text(), displayName()));
  mQuarrowButton->setAccessibleName(actionOn(mQuarrowButton->text(), displayName()));

  bool optionsVisible = false;
  switch (mUpdateType) {
    case kDeviceMapType: {
      const MapUpdate map = mUpdate.value<MapUpdate>();
      mVersionValue->setText(map.displayVersion());
      setUpMapFields(map.totalContentSize());
      optionsVisible = map.computerUpdate() && capabilities.marketSegment() != kMarketSegmentAutomotiveWorldWide;
      break;
    }
    case kRegionalMapType: {
      const BrindleMapUpdate map = mUpdate.value<BrindleMapUpdate>();
      mVersionValue->setText(map.releaseVersion());
      setUpMapFields(map.totalSizeOfContent());
      break;
    }
    case kUniversalMapRowType:
      mVersionValue->setText(UniversalMap::getDisplayVersion(*mUniversalMap));
      setUpMapFields(update_items::preferredOptionSize(*mUniversalMap));
      break;
    case kComputerMapType:
      mVersionValue->setText(mUpdate.value<ComputerMapUpdate>().displayVersion());
      for (QWidget* w : {static_cast<QWidget*>(mExpirationDate), static_cast<QWidget*>(mExpirationDateValue),
                         static_cast<QWidget*>(mFileSize), static_cast<QWidget*>(mFileSizeValue),
                         static_cast<QWidget*>(mInstallTime), static_cast<QWidget*>(mInstallTimeValue)})
        w->hide();
      break;
    case kSoftwareType: {
      const FirmwareUpdate firmware = *update_items::firmwareUpdate(mUpdate);
      mVersionValue->setText(software_version::display(firmware.updateKey().versionString()));
      // Beside the version offered, the one the device reports it runs.
      const bool ownSoftware = mDevice && (firmware.isPrimaryFirmware() ||
                                           firmware.updateKey().partNumber() == mDevice->softwarePartNumber());
      if (ownSoftware && !mDevice->formattedSoftwareVersion().isEmpty()) {
        mCurrentVersionValue->setText(mDevice->formattedSoftwareVersion());
        mCurrentVersion->show();
        mCurrentVersionValue->show();
      }
      mFileSizeValue->setText(UpdateUtilities::getFriendlyUpdateSize(firmware.size()));
      IPCServiceProtocol* service = client().service();
      const double estimate = calculateInstallTime(firmware.size(), service ? service->historicalDownloadRate() : 0.0,
                                                   mDevice ? mDevice->historicalTransferRate() : 0.0, false);
      const bool ant =
          capabilities.mountType() == kMountTypeDodozeModeANT || capabilities.mountType() == kMountTypeAntFS;
      const double cap = ant ? kMaxEstimatedAntSoftwareTime : kMaxEstimatedNonAntSoftwareTime;
      // Always an estimate. Without a measured rate there is no number, but the capped time is
      // below an hour whatever the rates: said so, in the words of the installation's first page.
      mInstallTimeValue->setText(estimate < 0 ? text("InstallationEstimationMinutes")
                                              : UpdateUtilities::stringForTimeInterval(std::min(estimate, cap), false));
      mExpirationDate->hide();
      mExpirationDateValue->hide();
      break;
    }
    default: break;
  }
  if (capabilities.supportsAutoOemUpdates()) optionsVisible = false;
  mOptionsButton->setVisible(optionsVisible);
  mOptionsButtonLabel->setVisible(optionsVisible);
}

void UpdateDetailsViewController::setUpMapFields(quint64 size) {
  mFileSizeValue->setText(UpdateUtilities::getFriendlyUpdateSize(size));
  IPCServiceProtocol* service = client().service();
  const double estimate = calculateInstallTime(size, service ? service->historicalDownloadRate() : 0.0,
                                               mDevice ? mDevice->historicalTransferRate() : 0.0, true);
  if (mMapExpirationDate && mMapExpirationDate->isValid()) {
    mExpirationDateValue->setText(date_utilities::dayString(*mMapExpirationDate));
  } else {
    mExpirationDate->hide();
    mExpirationDateValue->hide();
  }
  const double shown = std::min(estimate, kMaxEstimatedMapTime);
  if (shown > 0) {
    mInstallTimeValue->setText(UpdateUtilities::stringForTimeInterval(shown, false));
  } else {
    mInstallTime->hide();
    mInstallTimeValue->hide();
  }
}

double UpdateDetailsViewController::calculateInstallTime(quint64 size, double downloadRate, double installRate,
                                                         bool needsBuild) {
  if (!(downloadRate > 0) || !(installRate > 0)) return -1;
  const double kilobytes = static_cast<double>(size >> 10);
  return kilobytes / downloadRate + kilobytes / installRate + (needsBuild ? kBuildSeconds : 0.0);
}

void UpdateDetailsViewController::setOptionsIndex(qint64 index) {
  if (index < 0 || index > 2 || index == mOptionsIndex) return;
  mOptionsIndex = index;
  emit optionsIndexChanged(index);
}

QVariantList UpdateDetailsViewController::getSelectedUpdates() const {
  const QVariant shown = mUniversalMap ? QVariant::fromValue(*mUniversalMap) : mUpdate;
  ComputerMapUpdatePtr computer;
  if (mUpdate.metaType() == QMetaType::fromType<MapUpdate>()) computer = mUpdate.value<MapUpdate>().computerUpdate();
  // The computer choices exist only where the map has a computer form.
  if (!computer || mOptionsIndex == 0) return {shown};
  if (mOptionsIndex == 1) return {mUpdate, QVariant::fromValue(*computer)};
  return {QVariant::fromValue(*computer)};
}

void UpdateDetailsViewController::installOptionsPressed(bool unfolded) {
  mOptionsButton->setArrowType(unfolded ? Qt::DownArrow : Qt::RightArrow);
  mBox->setVisible(unfolded);
  if (mInputs.delegate) mInputs.delegate->updateTableCells();
}

void UpdateDetailsViewController::quarrowPressed() { openWebAddress(quarrowUrl().toString()); }

void UpdateDetailsViewController::installPressed() {
  DLOG_INFO("UpdateDetailsViewController - Install Pressed {} with option: {}", displayName(), mOptionsIndex);
  if (!mDevice) return;
  QPointer<UpdateDetailsViewController> self(this);
  DetailsSteps::shared().ensureConnection(mDevice->unitID(), [self](bool reachable) {
    if (!self || !reachable) return;
    const UpdateRequest request =
        self->mUpdateType == kRegionalMapType
            ? UpdateRequest::brindleRequestWithUpdate(self->mUpdate)
            : UpdateRequest::updateRequestWithUpdates(self->getSelectedUpdates(), self->mInputs.updateGroup);
    DetailsSteps::shared().showAgreements(request.allQueuedUpdates(), [self, request](bool accepted) {
      if (!accepted || !self || !self->mInputs.navController) return;
      details_rows::pushUpdateIntro(*self->mInputs.navController, self->mInputs.notificationCenter,
                                    self->mDevice->unitID(), request, false);
    });
  });
}

QString UpdateDetailsViewController::versionText() const { return mVersionValue->text(); }

QString UpdateDetailsViewController::currentVersionText() const {
  return mCurrentVersionValue->isHidden() ? QString() : mCurrentVersionValue->text();
}
QString UpdateDetailsViewController::fileSizeText() const { return mFileSizeValue->text(); }
QString UpdateDetailsViewController::installTimeText() const { return mInstallTimeValue->text(); }
QString UpdateDetailsViewController::expirationText() const { return mExpirationDateValue->text(); }
bool UpdateDetailsViewController::installTimeShown() const { return !mInstallTimeValue->isHidden(); }
bool UpdateDetailsViewController::expirationShown() const { return !mExpirationDateValue->isHidden(); }
bool UpdateDetailsViewController::optionsShown() const { return !mOptionsButton->isHidden(); }
bool UpdateDetailsViewController::optionsUnfolded() const { return !mBox->isHidden(); }
bool UpdateDetailsViewController::installButtonShown() const { return !mInstallButton->isHidden(); }
