#include "client/UI/OptionalMaps/SelectRegionWindowController.h"

#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

const QSize kPreviewSize(300, 200);

bool installedOn(const std::optional<MyMapsTabType>& location, MyMapsTabType tab) {
  return location && *location == tab;
}

}  // namespace

SelectRegionWindowController::SelectRegionWindowController(std::shared_ptr<MapItemViewModel> mapItemViewModel,
                                                           MapInstallOption selectedRegion,
                                                           DeviceSpaceManagerDelegate* deviceSpaceManager,
                                                           MyMapsNotificationCenterDelegate* notificationCenter,
                                                           MyMapsTabType tab, CoveragePreviewLoader* loader,
                                                           QWidget* parent)
    : QDialog(parent),
      mMapItemViewModel(std::move(mapItemViewModel)),
      mMap(mMapItemViewModel->map()),
      mRegions(mMap.installOptions()),
      mSelectedRegion(std::move(selectedRegion)),
      mDeviceSpaceManager(deviceSpaceManager),
      mNotificationCenterDelegate(notificationCenter),
      mTab(tab),
      mLoader(loader) {
  PageFrame frame(this, "SelectRegionWindowController", text("RegionSelectHeader"));
  setBoldFont(frame.title(text("RegionSelectHeader"), "pageTitle"));
  QLabel* mapTitle = frame.title(mMap.releaseInfo().productGroupName(), "mapTitle", title_level::kBody, Qt::PlainText);
  mRegionComboBox = new QComboBox(this);
  mRegionComboBox->setObjectName(QStringLiteral("regionComboBox"));
  mapTitle->setBuddy(mRegionComboBox);
  frame.column()->addWidget(mRegionComboBox);
  for (const MapInstallOption& region : mRegions)
    if (!region.displayName().isEmpty()) mRegionComboBox->addItem(region.displayName());
  mRegionComboBox->setCurrentIndex(mRegionComboBox->findText(mSelectedRegion.displayName(), Qt::MatchExactly));
  mErrorStack = new QWidget(this);
  mErrorStack->setObjectName(QStringLiteral("errorStack"));
  auto* errorRow = new QHBoxLayout(mErrorStack);
  errorRow->setContentsMargins(0, 0, 0, 0);
  auto* errorText = new QLabel(text("NotEnoughSpaceForRegion"), mErrorStack);
  errorText->setObjectName(QStringLiteral("errorText"));
  errorText->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::asText(QColor(0xb3, 0x26, 0x1e)).name()));
  errorText->setWordWrap(true);
  errorRow->addWidget(errorText, 1);
  frame.column()->addWidget(mErrorStack);
  mImageView = new QLabel(this);
  mImageView->setObjectName(QStringLiteral("imageView"));
  mImageView->setFixedSize(kPreviewSize);
  mImageView->setPixmap(QPixmap::fromImage(MapCoverageWindowController::placeholderDrawing(kPreviewSize)));
  frame.column()->addWidget(mImageView, 0, Qt::AlignHCenter);
  mConfirmButton = new QPushButton(text("Confirm"), this);
  mConfirmButton->setDefault(true);
  mCancelButton = frame.addButton(new QPushButton(text("Cancel"), this), "cancelButton", 0);
  frame.addButton(mConfirmButton, "confirmButton", 1);
  connect(mRegionComboBox, &QComboBox::activated, this, &SelectRegionWindowController::regionSelectionChange);

  if (!mLoader) mLoader = new CoveragePreviewLoader(CoveragePreviewLoader::allowedHostsFromSettings(), this);
  connect(mLoader, &CoveragePreviewLoader::previewLoaded, this, [this](int key, const QImage& image) {
    // Only the picture of the region chosen last.
    if (key != mPreviewKey || image.isNull()) return;
    mPreview = image;
    mImageView->setPixmap(
        QPixmap::fromImage(image.scaled(kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  });
  checkFit();
  loadPreview(mSelectedRegion.previewUrl());
}

MapAction SelectRegionWindowController::getMapAction() const {
  const MyMapsTabType tab = mMapItemViewModel->currentTab();
  if (installedOn(mMapItemViewModel->originalStorageLocation(), tab) && mSelectedRegion.isPreferred())
    return MapAction::None;
  return tab == MyMapsTabType::internalStorage ? MapAction::InstallInternal : MapAction::InstallRemovable;
}

void SelectRegionWindowController::checkFit() {
  const MapProjection projection =
      UniversalMapProjection::Create(mMapItemViewModel->device(), mMap, mSelectedRegion, getMapAction());
  mErrorStack->setHidden(mDeviceSpaceManager &&
                         mDeviceSpaceManager->enoughSpaceAvailableForMap(mMapItemViewModel->map(), projection));
}

void SelectRegionWindowController::loadPreview(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (address.isEmpty() || !url.isValid()) return;
  mLoader->load(++mPreviewKey, url);
}

void SelectRegionWindowController::regionSelectionChange() {
  const int index = mRegionComboBox->currentIndex();
  if (index < 0) return;
  const QString name = mRegionComboBox->itemText(index);
  const auto match = std::find_if(mRegions.begin(), mRegions.end(),
                                  [&](const MapInstallOption& region) { return region.displayName() == name; });
  if (match == mRegions.end()) return;
  mSelectedRegion = *match;
  loadPreview(mSelectedRegion.previewUrl());
  checkFit();
}
