#include "service/pellamService/devices/DeviceIOUtilities.h"

#include "platform/Log.h"

#include <QRegularExpression>

std::optional<QStringList> getInternalFilesMatchingDataTypes(DeviceIO& deviceIO, const QList<DeviceDataType>& dataTypes,
                                                             const XMLDevice& device, Error* error) {
  const MountPointPtr mountPoint = device.mountPoint();
  QStringList out;
  for (const DeviceDataType& dataType : dataTypes) {
    const QString folder = dataType.filePath();
    Error enumerateError;
    const auto names = deviceIO.agentFor(mountPoint)->enumerateInternal(folder, false, &enumerateError);
    if (!names) {
      if (error && deviceIO.agentFor(mountPoint)->directoryExistsInternal(folder)) {
        DLOG_INFO("Error enumerating {} on device [{}]: {}", folder, device.unitID(), enumerateError);
        *error = enumerateError;
        return std::nullopt;
      }
      continue;
    }
    QString pattern = dataType.fileBase() + QLatin1Char('*');
    if (!dataType.fileExtension().isEmpty()) pattern += QLatin1Char('.') + dataType.fileExtension();
    const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(pattern),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : *names) {
      if (matcher.match(name).hasMatch()) out.append(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
    }
  }
  return out;
}
