#pragma once
// One row of a removable-volume menu: a mounted volume (its mount path and the last part of the
// path as the name), or the header row that stands for no choice.

#include "platform/NotificationCenter.h"

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QObject;
class Workspace;

class RemovableDriveModel {
 public:
  static RemovableDriveModel menuHeader();
  RemovableDriveModel(QString volume, QString displayName);

  const QString& volume() const { return mVolume; }
  const QString& displayName() const { return mDisplayName; }
  bool isMenuHeader() const { return mIsMenuHeader; }

  // Rows of the same volume are equal, and header rows are equal.
  bool operator==(const RemovableDriveModel& other) const {
    return mIsMenuHeader == other.mIsMenuHeader && (mIsMenuHeader || mVolume == other.mVolume);
  }

  // The removable volumes the workspace lists now, each mount path once, in table order.
  static QList<RemovableDriveModel> removableVolumes(const Workspace& workspace);
  // Whether `path` is still the mount path of a removable volume of the workspace.
  static bool isRemovableMountRoot(const Workspace& workspace, const QString& path);
  // Fills `menu` with the rows' names (its signals blocked meanwhile) and selects the row of the
  // volume `selected`, or the first row when none is; answers the index selected.
  static int fillMenu(QComboBox* menu, const QList<RemovableDriveModel>& rows, const QString& selected);

  // The workspace's mount and unmount announcements (made on its watching thread) handed with
  // the volume's mount path to `mounted` and `unmounted` on the receiver's thread, while the
  // receiver lives and the observers are kept; one without a volume URL is logged and dropped.
  struct VolumeObservers {
    platform::NotificationObserver mounted;
    platform::NotificationObserver unmounted;
    void remove() {
      mounted.remove();
      unmounted.remove();
    }
  };
  static VolumeObservers observeVolumes(Workspace& workspace, QObject* receiver,
                                        std::function<void(const QString&)> mounted,
                                        std::function<void(const QString&)> unmounted);

 private:
  RemovableDriveModel() = default;

  QString mVolume;
  QString mDisplayName;
  bool mIsMenuHeader = false;
};
