#pragma once
// The small modal window in which the user picks the region (install option) of one map row:
// the map's product group, a list of the regions by name, a preview of the chosen one, and a
// warning while it does not fit the storage of the row's tab. Confirm ends with 1, Cancel or
// closing with 0; the row then takes selectedRegion() and getMapAction().
//
// The preview comes through the coverage preview loader and never holds the window up: a
// drawing of our own stands in until the picture arrives.

#include "client/UI/OptionalMaps/MapItemViewModel.h"

#include <QDialog>
#include <QImage>
#include <memory>

class CoveragePreviewLoader;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class SelectRegionWindowController : public QDialog {
  Q_OBJECT

 public:
  // `loader` null: a loader of its own over the allowed hosts of the settings.
  SelectRegionWindowController(std::shared_ptr<MapItemViewModel> mapItemViewModel, MapInstallOption selectedRegion,
                               DeviceSpaceManagerDelegate* deviceSpaceManager,
                               MyMapsNotificationCenterDelegate* notificationCenter, MyMapsTabType tab,
                               CoveragePreviewLoader* loader = nullptr, QWidget* parent = nullptr);

  const MapInstallOption& selectedRegion() const { return mSelectedRegion; }
  // None when the map stays as installed on the tab's storage with its preferred region; else
  // an install on the tab's storage.
  MapAction getMapAction() const;

  QComboBox* regionComboBox() const { return mRegionComboBox; }
  // The warning line; hidden while the chosen region fits.
  QWidget* errorStack() const { return mErrorStack; }
  const QImage& preview() const { return mPreview; }
  QPushButton* confirmButton() const { return mConfirmButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

  void regionSelectionChange();

 private:
  void checkFit();
  void loadPreview(const QString& address);

  std::shared_ptr<MapItemViewModel> mMapItemViewModel;
  UniversalMap mMap;
  QList<MapInstallOption> mRegions;
  MapInstallOption mSelectedRegion;
  DeviceSpaceManagerDelegate* mDeviceSpaceManager;
  MyMapsNotificationCenterDelegate* mNotificationCenterDelegate;
  MyMapsTabType mTab;
  CoveragePreviewLoader* mLoader = nullptr;
  int mPreviewKey = 0;
  QImage mPreview;

  QComboBox* mRegionComboBox = nullptr;
  QWidget* mErrorStack = nullptr;
  QLabel* mImageView = nullptr;
  QPushButton* mConfirmButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
