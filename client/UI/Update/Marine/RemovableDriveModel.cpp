#include "client/UI/Update/Marine/RemovableDriveModel.h"

#include "DeviceLib/Detection/Workspace.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>

RemovableDriveModel RemovableDriveModel::menuHeader() {
  RemovableDriveModel header;
  header.mIsMenuHeader = true;
  header.mDisplayName = localizedString(QStringLiteral("SelectDrive"));
  return header;
}

RemovableDriveModel::RemovableDriveModel(QString volume, QString displayName)
    : mVolume(std::move(volume)), mDisplayName(std::move(displayName)) {}

QList<RemovableDriveModel> RemovableDriveModel::removableVolumes(const Workspace& workspace) {
  QList<RemovableDriveModel> rows;
  for (const VolumeInfo& volume : workspace.mountedVolumes()) {
    if (!volume.removable) continue;
    RemovableDriveModel row(volume.path, QFileInfo(volume.path).fileName());
    if (row.mDisplayName.isEmpty()) row.mDisplayName = volume.path;
    if (!rows.contains(row)) rows.append(row);
  }
  return rows;
}

bool RemovableDriveModel::isRemovableMountRoot(const Workspace& workspace, const QString& path) {
  const std::optional<VolumeInfo> volume = workspace.volumeForPath(path);
  return volume && volume->removable && volume->path == path;
}

int RemovableDriveModel::fillMenu(QComboBox* menu, const QList<RemovableDriveModel>& rows, const QString& selected) {
  const QSignalBlocker block(menu);
  menu->clear();
  int keep = 0;
  for (int i = 0; i < rows.size(); ++i) {
    menu->addItem(rows.at(i).displayName());
    if (!selected.isEmpty() && rows.at(i).volume() == selected) keep = i;
  }
  menu->setCurrentIndex(keep);
  return keep;
}

RemovableDriveModel::VolumeObservers RemovableDriveModel::observeVolumes(
    Workspace& workspace, QObject* receiver, std::function<void(const QString&)> mounted,
    std::function<void(const QString&)> unmounted) {
  const auto onReceiver = [receiver = QPointer<QObject>(receiver)](std::function<void(const QString&)> handler,
                                                                   const char* missing) {
    return [receiver, handler = std::move(handler), missing](const platform::Notification& n) {
      const QUrl url = n.userInfo.value(kVolumeURLKey).toUrl();
      if (url.isEmpty()) {
        DLOG_WARN("{}", missing);
        return;
      }
      QMetaObject::invokeMethod(
          receiver,
          [receiver, handler, path = url.toLocalFile()] {
            if (receiver) handler(path);
          },
          Qt::QueuedConnection);
    };
  };
  VolumeObservers observers;
  observers.mounted = workspace.notificationCenter().addObserver(
      kVolumeDidMount, onReceiver(std::move(mounted), "Volume mounted, but no URL provided."));
  observers.unmounted = workspace.notificationCenter().addObserver(
      kVolumeDidUnmount, onReceiver(std::move(unmounted), "Volume unmounted, but no URL provided."));
  return observers;
}
