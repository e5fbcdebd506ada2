#pragma once
// One row of a removable-volume menu: a mounted volume (its mount path and the last part of the
// path as the name), or the header row that stands for no choice.

#include <QList>
#include <QString>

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

 private:
  RemovableDriveModel() = default;

  QString mVolume;
  QString mDisplayName;
  bool mIsMenuHeader = false;
};
