#include "service/pellamService/devices/UnfinishedCopies.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "core/updates/map/MapContentRecords.h"
#include "platform/Log.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QSet>

namespace unfinished_copies {

namespace {

// A folder path as the device names it: forward slashes, no slash at either end.
QString folderOf(QString path) {
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

void add(QStringList& folders, QSet<QString>& seen, const QString& path) {
  const QString folder = folderOf(path);
  if (!folder.isEmpty() && !isSafeDevicePath(folder)) return;
  if (seen.contains(folder.toLower())) return;
  seen.insert(folder.toLower());
  folders.append(folder);
}

int removeAt(DeviceAgent& agent, quint64 location, const QStringList& folders, quint32 unitID) {
  int removed = 0;
  for (const QString& folder : folders) {
    // A folder that is missing, or a link (which is never followed), holds nothing to remove.
    Error error;
    const auto names = agent.removeUnfinishedCopies(location, folder, &error);
    for (const QString& name : names.value_or(QStringList())) {
      DLOG_INFO("[{}] Removed the unfinished copy [{}] a cut copy left on the device.", unitID,
                folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
      ++removed;
    }
  }
  return removed;
}

}  // namespace

QStringList foldersWritten(const XMLDevice& device) {
  QStringList folders;
  QSet<QString> seen;
  add(folders, seen, QString());
  for (const DataTypeContainer& container : device.nameToDataTypes()) {
    for (const DeviceDataType& file : container.files()) {
      add(folders, seen, file.filePath());
      add(folders, seen, file.sdFilePath());
    }
  }
  for (const QList<UpdateFile>& files : device.partToUpdateFiles()) {
    for (const UpdateFile& file : files) add(folders, seen, file.filePath());
  }
  for (const DeviceBackupHelper::FileSetEntry& entry : DeviceBackupHelper::filesToBackup(device)) {
    add(folders, seen,
        entry.path.endsWith(QLatin1Char('/')) ? entry.path : entry.path.section(QLatin1Char('/'), 0, -2));
  }
  return folders;
}

int remove(DeviceAgent& agent, const XMLDevice& device) {
  const QStringList folders = foldersWritten(device);
  int removed = removeAt(agent, kStorageLocationInternal, folders, device.unitID());
  // The card, for a device whose data types go onto one (a device without asks for none).
  bool takesCard = false;
  for (const DataTypeContainer& container : device.nameToDataTypes()) {
    for (const DeviceDataType& file : container.files()) takesCard = takesCard || !file.sdFilePath().isEmpty();
  }
  if (takesCard && agent.directoryExistsSD(QString()))
    removed += removeAt(agent, kStorageLocationSD, folders, device.unitID());
  return removed;
}

}  // namespace unfinished_copies
