#pragma once
// The storage summary of a device's watch apps: how much of the space the device sets aside for
// apps the watch faces, apps, widgets, data fields and music apps take, how much is free, and
// how many of the device's app slots are used, drawn as one small circle per slot
// (InstalledAppsIndicator), coloured by the kind of app that fills it (mirrored in a right-to-
// left layout). Built-in apps count for nothing here.

#include "client/UI/Shared/ClientAppModel.h"
#include "core/device/ClientDevice.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <memory>
#include <optional>

class ColorView;
class MultipleTypeSpaceMeter;
class QLabel;

class InstalledAppsIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit InstalledAppsIndicator(QWidget* parent = nullptr);

  void setTotalItems(qint32 total, qint32 watches, qint32 apps, qint32 widgets, qint32 dataFields, qint32 music);
  // Recomputes the circles from the counts and the view's size.
  void updateValues();

  qint32 totalItems() const { return mTotal; }
  qint32 numWatches() const { return mWatches; }
  qint32 numApps() const { return mApps; }
  qint32 numWidgets() const { return mWidgets; }
  qint32 numDataFields() const { return mDataFields; }
  qint32 numMusic() const { return mMusic; }
  const QPainterPath& emptyCirclesPath() const { return mEmpty; }
  const QPainterPath& watchesPath() const { return mWatchesPath; }
  const QPainterPath& appsPath() const { return mAppsPath; }
  const QPainterPath& widgetsPath() const { return mWidgetsPath; }
  const QPainterPath& dataFieldsPath() const { return mDataFieldsPath; }
  const QPainterPath& musicPath() const { return mMusicPath; }

  QSize sizeHint() const override { return {240, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  qint32 mTotal = 0, mWatches = 0, mApps = 0, mWidgets = 0, mDataFields = 0, mMusic = 0;
  QPainterPath mEmpty, mWatchesPath, mAppsPath, mWidgetsPath, mDataFieldsPath, mMusicPath;
};

class StorageViewController : public QWidget {
  Q_OBJECT

 public:
  // `meterBackgroundColor`: the free-space swatch's colour (none: the control background).
  explicit StorageViewController(std::shared_ptr<const ClientDevice> device,
                                 std::optional<QColor> meterBackgroundColor = std::nullopt, QWidget* parent = nullptr);

  // Stores the apps and the space available to apps, and redraws everything.
  void updateItems(const QList<ClientAppModelPtr>& models, quint64 deviceFreeSpace);
  // "0.00 KB" for nothing, else the friendly size.
  static QString getSizeString(quint64 bytes);

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  bool supportsGlances() const { return mSupportsGlances; }
  quint64 deviceFreeSpace() const { return mDeviceFreeSpace; }
  quint64 totalSize() const { return mTotal; }
  quint64 usedSize() const { return mUsed; }
  qint32 installedCount() const { return mInstalled; }

  QLabel* numAppsField() const { return mNumAppsField; }
  QLabel* capacityField() const { return mCapacityField; }
  QLabel* totalSpaceField() const { return mTotalSpaceField; }
  QLabel* watchSpaceField() const { return mSizeFields[0]; }
  QLabel* appSpaceField() const { return mSizeFields[1]; }
  QLabel* widgetSpaceField() const { return mSizeFields[2]; }
  QLabel* dataFieldSpaceField() const { return mSizeFields[3]; }
  QLabel* musicSpaceField() const { return mSizeFields[4]; }
  QLabel* freeSpaceField() const { return mFreeSpaceField; }
  QLabel* categoryLabel(int category) const { return mLabels[category]; }
  InstalledAppsIndicator* appIndicator() const { return mIndicator; }
  MultipleTypeSpaceMeter* appSpaceMeter() const { return mMeter; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<const ClientDevice> mDevice;
  std::optional<QColor> mBackgroundColor;
  QList<ClientAppModelPtr> mModels;
  quint64 mDeviceFreeSpace = 0;
  quint64 mTotal = 0;
  quint64 mUsed = 0;
  qint32 mInstalled = 0;
  bool mSupportsGlances = false;

  QLabel* mNumAppsField = nullptr;
  QLabel* mCapacityField = nullptr;
  QLabel* mTotalSpaceField = nullptr;
  QLabel* mSizeFields[5] = {};
  QLabel* mLabels[6] = {};  // the five categories, then free
  QLabel* mFreeSpaceField = nullptr;
  InstalledAppsIndicator* mIndicator = nullptr;
  MultipleTypeSpaceMeter* mMeter = nullptr;
};
