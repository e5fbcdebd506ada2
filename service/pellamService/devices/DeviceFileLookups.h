#pragma once
// Where a device keeps its kinds of files, as its description declares them: the ephemeris
// data type, the preprogrammed-map files, the data types by name, the device path of the map a
// content item replaces, and the watch apps' configuration files. The lookups read the
// description's data-type and update-file tables, which the class that holds them answers.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/UpdateFile.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// Names of data types the lookups know.
inline const QString kPromDataTypeName = QStringLiteral("PreProgrammedMaps");
inline const QString kZantrioAppsConfigurationDataType = QStringLiteral("ZantrioAppsConfiguration");
inline const QString kZantrioWatchFacesType = QStringLiteral("ZantrioWatchFaces");
inline const QString kZantrioDataFieldsType = QStringLiteral("ZantrioDataFields");
inline const QString kZantrioWatchAppsType = QStringLiteral("ZantrioWatchApps");
inline const QString kZantrioWidgetsType = QStringLiteral("ZantrioWidgets");
inline const QString kZantrioMusicType = QStringLiteral("ZantrioAudioContentApps");
inline const QString kWifiConfigType = QStringLiteral("WiFiConfiguration");
// Where the device takes the software written to it, to install when it restarts.
inline const QString kFirmwareUpdateDataType = QStringLiteral("FirmwareUpdate");

// The part numbers of the hybrid map of one navigator family and of the topographic map that
// may sit beside a regular preprogrammed map (the default of pavlin500TopoMapPartNumber()).
inline const QString kPavlin500HybridMapPartNum = QStringLiteral("010-C0500-00");
inline const QString kPavlin500TopoMapPartNum = QStringLiteral("010-C0500-10");

// A map content item as the path lookups read it.
struct MapContentItem {
  QString partNumberToReplace;  // null: none
  QString contentType;
};

class DeviceFileLookups {
 public:
  virtual ~DeviceFileLookups() = default;

  // The description's tables the lookups read.
  virtual DataTypesByName nameToDataTypes() const = 0;
  virtual UpdateFilesByPart partToUpdateFiles() const = 0;

  // ---- Ephemeris: the data type whose name begins with "Ephemeris".
  std::optional<DataTypeContainer> ephemerisDataType() const;

  // ---- Files.
  // The update files that carry preprogrammed maps.
  QList<UpdateFile> promFiles() const;
  bool supportsAnyDataTypes(const QStringList& names) const;
  // The file entries of every "PreProgrammedMaps[0-9]" data type.
  QList<DeviceDataType> getPromDataTypes() const;
  // The first entry of direction 1 or 2 of the data types named so (ignoring case).
  std::optional<DeviceDataType> getDataTypeWithName(const QString& name) const;
  // Backslashes become slashes, then lower case.
  static QString standardize(const QString& path);
  // The device path of the map file a content item replaces; null when unknown.
  QString getPathFromContent(const MapContentItem& content) const;
  QString getPromPathFromContent(const MapContentItem& content) const;
  // The part number of the topographic map that may sit beside the regular one
  // (kPavlin500TopoMapPartNum unless set otherwise).
  static QString pavlin500TopoMapPartNumber();
  static void setPavlin500TopoMapPartNumber(const QString& partNumber);

  // ---- Watch apps.
  std::optional<DeviceDataType> getZantrioConfigInPath() const;
  std::optional<DeviceDataType> getZantrioConfigOutPath() const;
  bool supportsZantrioApps() const;

 private:
  std::optional<DeviceDataType> zantrioConfig(qint32 direction) const;
};
