#include "service/pellamService/devices/DeviceFileLookups.h"

#include "platform/Log.h"

#include <mutex>

namespace {

const QRegularExpression& mapDataTypePattern() {
  static const QRegularExpression pattern(QStringLiteral("^PreProgrammedMaps[0-9]?$"));
  return pattern;
}

bool hasNonZeroVersion(const UpdateFile& file) { return file.versionMajor() != 0 && file.versionMinor() != 0; }

std::mutex gConfigMutex;
QString gTopoPartNumber = kPavlin500TopoMapPartNum;

}  // namespace

// ---- Ephemeris and files.

std::optional<DataTypeContainer> DeviceFileLookups::ephemerisDataType() const {
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (container.name().startsWith(QLatin1String("Ephemeris"))) return container;
  }
  return std::nullopt;
}

QList<UpdateFile> DeviceFileLookups::promFiles() const {
  QList<QRegularExpression> patterns;
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (!mapDataTypePattern().match(container.name()).hasMatch()) continue;
    for (const DeviceDataType& entry : container.files()) {
      if (entry.fileBase().isEmpty() || entry.fileExtension().isEmpty()) continue;
      QRegularExpression pattern(entry.fileBase() + QStringLiteral("[0-9]?.") + entry.fileExtension());
      if (pattern.isValid()) patterns.append(pattern);
    }
  }
  QList<UpdateFile> out;
  if (patterns.isEmpty()) return out;
  const UpdateFilesByPart byPart = partToUpdateFiles();
  for (const QList<UpdateFile>& files : byPart) {
    for (const UpdateFile& file : files) {
      if (file.fileName().isEmpty()) continue;
      for (const QRegularExpression& pattern : std::as_const(patterns)) {
        if (pattern.match(file.fileName()).hasMatch()) {
          out.append(file);
          break;
        }
      }
    }
  }
  return out;
}

bool DeviceFileLookups::supportsAnyDataTypes(const QStringList& names) const {
  const DataTypesByName types = nameToDataTypes();
  for (const QString& name : names) {
    if (types.contains(name)) return true;
  }
  return false;
}

QList<DeviceDataType> DeviceFileLookups::getPromDataTypes() const {
  QList<DeviceDataType> out;
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (mapDataTypePattern().match(container.name()).hasMatch()) out += container.files();
  }
  return out;
}

std::optional<DeviceDataType> DeviceFileLookups::getDataTypeWithName(const QString& name) const {
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (container.name().compare(name, Qt::CaseInsensitive) != 0) continue;
    for (const DeviceDataType& entry : container.files()) {
      if (entry.isInput()) return entry;
    }
  }
  return std::nullopt;
}

QString DeviceFileLookups::standardize(const QString& path) {
  QString out = path;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return out.toLower();
}

QString DeviceFileLookups::getPathFromContent(const MapContentItem& content) const {
  const UpdateFilesByPart byPart = partToUpdateFiles();
  const QList<UpdateFile> files = byPart.value(content.partNumberToReplace);
  if (!content.partNumberToReplace.isNull() && !files.isEmpty()) {
    QList<UpdateFile> versioned;
    for (const UpdateFile& file : files) {
      if (hasNonZeroVersion(file)) versioned.append(file);
    }
    if (versioned.size() >= 2) DLOG_WARN("More than one replacement map found. Defaulting to first.");
    const UpdateFile chosen = versioned.isEmpty() ? files.first() : versioned.first();
    const QString path = chosen.fullPath();
    if (!path.isEmpty()) {
      DLOG_INFO("Prom path [{}] determined using part number to replace.", path);
      return standardize(path);
    }
    DLOG_WARN("Unable to determine prom from replacement part number. The update file was missing information.");
  }
  if (content.contentType == kPromDataTypeName) return getPromPathFromContent(content);
  const auto container = nameToDataTypes().value(content.contentType);
  const auto input = container.firstInput();
  if (!input || input->filePath().isEmpty()) return {};
  return input->filePath();
}

QString DeviceFileLookups::getPromPathFromContent(const MapContentItem&) const {
  const QList<UpdateFile> proms = promFiles();
  if (proms.size() == 1 && !proms.first().fullPath().isEmpty()) {
    DLOG_INFO("Prom path [{}] determined using single qmapprom.", proms.first().fullPath());
    return standardize(proms.first().fullPath());
  }
  if (proms.isEmpty()) {
    const QList<DeviceDataType> types = getPromDataTypes();
    if (!types.isEmpty() && !types.first().fileBase().isEmpty() && !types.first().fileExtension().isEmpty()) {
      const DeviceDataType& entry = types.first();
      QString path = entry.fileBase() + QLatin1Char('.') + entry.fileExtension();
      if (!entry.filePath().isEmpty()) path = entry.filePath() + QLatin1Char('/') + path;
      DLOG_WARN("No prom file found. Using map data type to determine prom path [{}]", path);
      return standardize(path);
    }
  }
  if (proms.size() == 2) {
    const QString topo = pavlin500TopoMapPartNumber();
    int topoIndex = -1;
    for (int i = 0; i < 2 && !topo.isEmpty(); ++i) {
      if (proms[i].partNumber().compare(topo, Qt::CaseInsensitive) == 0) {
        topoIndex = i;
        break;
      }
    }
    if (topoIndex >= 0) {
      const QString path = proms[1 - topoIndex].fullPath();
      if (!path.isEmpty()) {
        DLOG_INFO("Topo and regular prom detected. Prom path [{}] determined using regular prom.", path);
        return standardize(path);
      }
    }
    if (proms[0].fileName().compare(proms[1].fileName(), Qt::CaseInsensitive) == 0) {
      for (const UpdateFile& file : proms) {
        if (!hasNonZeroVersion(file)) continue;
        if (file.fullPath().isEmpty()) break;
        DLOG_INFO("Prom path [{}] determined using update file with non-zero version", file.fullPath());
        return standardize(file.fullPath());
      }
    }
  }
  return {};
}

QString DeviceFileLookups::pavlin500TopoMapPartNumber() {
  std::lock_guard lock(gConfigMutex);
  return gTopoPartNumber;
}

void DeviceFileLookups::setPavlin500TopoMapPartNumber(const QString& partNumber) {
  std::lock_guard lock(gConfigMutex);
  gTopoPartNumber = partNumber;
}

// ---- Watch apps.

std::optional<DeviceDataType> DeviceFileLookups::zantrioConfig(qint32 direction) const {
  const DataTypesByName types = nameToDataTypes();
  const auto it = types.constFind(kZantrioAppsConfigurationDataType);
  if (it == types.constEnd()) return std::nullopt;
  for (const DeviceDataType& entry : it->files()) {
    if (entry.transferDirection() == direction) return entry;
  }
  return std::nullopt;
}

std::optional<DeviceDataType> DeviceFileLookups::getZantrioConfigInPath() const {
  return zantrioConfig(kTransferDirectionInput);
}
std::optional<DeviceDataType> DeviceFileLookups::getZantrioConfigOutPath() const {
  return zantrioConfig(kTransferDirectionOutput);
}

bool DeviceFileLookups::supportsZantrioApps() const {
  return supportsAnyDataTypes(
      {kZantrioWatchFacesType, kZantrioDataFieldsType, kZantrioWatchAppsType, kZantrioWidgetsType, kZantrioMusicType});
}
