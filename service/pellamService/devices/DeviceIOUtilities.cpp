#include "service/pellamService/devices/DeviceIOUtilities.h"

#include "platform/Log.h"

#include <QRegularExpression>

std::optional<QStringList> getInternalFilesMatchingDataTypes(DeviceAgent& agent, const QList<DeviceDataType>& dataTypes,
                                                             quint32 unitID, Error* error) {
  QStringList out;
  for (const DeviceDataType& dataType : dataTypes) {
    const QString folder = dataType.filePath();
    Error enumerateError;
    const auto names = agent.enumerateInternal(folder, false, &enumerateError);
    if (!names) {
      if (error && agent.directoryExistsInternal(folder)) {
        DLOG_INFO("Error enumerating {} on device [{}]: {}", folder, unitID, enumerateError);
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
