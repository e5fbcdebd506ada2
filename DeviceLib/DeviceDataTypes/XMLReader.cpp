#include "DeviceLib/DeviceDataTypes/XMLReader.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "platform/Log.h"

namespace {

QString extensionQuery(const QString& name) { return QStringLiteral("//Extensions/*[local-name()='%1']").arg(name); }

// A reader answers for the data types of a mount type; ANT-FS paths are the type's name.
DeviceDataType fileEntry(const DeviceXmlDocument& xml, xmlNode* file, const QString& typeName, qint32 mountType) {
  DeviceDataType entry;
  const xmlNode* location = firstChildElement(file, "Location");
  if (mountType == kMountTypeAntFS) {
    entry.setFilePath(typeName);
  } else {
    entry.setFilePath(xmlStringValue(firstChildElement(location, "Path")));
    QString extension = xmlStringValue(firstChildElement(location, "FileExtension"));
    if (extension.size() >= 2 && extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
    entry.setFileExtension(extension);
  }
  entry.setFileBase(xmlStringValue(firstChildElement(location, "BaseName")));
  if (auto* extensions = const_cast<xmlNode*>(firstChildElement(location, "Extensions"))) {
    auto external = xml.nodes(QStringLiteral(".//dtlx:DataTypeLocationExtension/dtlx:ExternalPath"), extensions);
    if (external && !external->isEmpty()) {
      entry.setSupportsDTLXExtension(true);
      entry.setSdFilePath(xmlStringValue(external->first()));
    }
    auto backup = xml.nodes(QStringLiteral(".//dtlx:SupportsBackup"), extensions);
    entry.setSupportsBackup(backup && backup->size() == 1);
  }
  if (entry.sdFilePath().isEmpty() && !entry.supportsDTLXExtension() && typeName == QLatin1String("NMaps")) {
    entry.setSdFilePath(entry.filePath());
  }
  const QString direction = xmlStringValue(firstChildElement(file, "TransferDirection"));
  if (direction == QLatin1String("InputToUnit")) entry.setTransferDirection(kTransferDirectionInput);
  else if (direction == QLatin1String("OutputFromUnit")) entry.setTransferDirection(kTransferDirectionOutput);
  else if (direction == QLatin1String("InputOutput")) entry.setTransferDirection(kTransferDirectionInputOutput);
  else entry.setTransferDirection(kTransferDirectionUnknown);
  entry.setSpecID(xmlStringValue(firstChildElement(firstChildElement(file, "Specification"), "Identifier")));
  return entry;
}

}  // namespace

std::shared_ptr<XMLReader> XMLReader::readerWithXML(const DeviceXmlDocumentPtr& xml,
                                                    const std::optional<QByteArray>& deviceFit, qint32 mountType) {
  if (!xml) return nullptr;
  return std::make_shared<XMLReader>(xml, deviceFit, mountType);
}

XMLReader::XMLReader(DeviceXmlDocumentPtr xml, std::optional<QByteArray> deviceFit, qint32 mountType)
    : mXML(std::move(xml)), mDeviceFIT(std::move(deviceFit)), mMountType(mountType) {
  if (!mDeviceFIT) return;
  DeviceFitParser parser;
  Error error;
  if (!parser.parseFromData(*mDeviceFIT, &error)) {
    DLOG_WARN("Failed to parse the device fit file: {}", error);
    return;
  }
  mSupportedSettings = parser.supportedSettings();
  mSettingsMenu = parser.settingsMenu();
  mManufacturerID = parser.manuFacturerId();
  mDeviceType = parser.deviceType();
  mWifiVerificationSupported = parser.wifiVerificationSupported();
}

DataTypesByName XMLReader::getSupportedDataTypesFromtXml(const DeviceXmlDocument& xml, qint32 mountType, Error* error) {
  DataTypesByName out;
  auto dataTypes = xml.nodes(QStringLiteral(".//MassStorageMode/DataType"), nullptr, error);
  if (!dataTypes) {
    DLOG_INFO("No DataType tags found in the device xml.");
    return out;
  }
  for (xmlNode* dataType : *dataTypes) {
    const xmlNode* nameNode = firstChildElement(dataType, "Name");
    if (!nameNode) continue;
    DataTypeContainer container(xmlStringValue(nameNode));
    QList<DeviceDataType> files;
    for (xmlNode* file : childElementsNamed(dataType, "File"))
      files.append(fileEntry(xml, file, container.name(), mountType));
    QMap<QString, ExtensionItems> extensions;
    if (const xmlNode* limits = firstChildElement(dataType, "Extensions")) {
      for (const xmlNode* extension : childElements(limits)) {
        if (!extension->children) continue;
        ExtensionItems items;
        for (const xmlNode* item : childElements(extension)) {
          items.insert(QString::fromUtf8(reinterpret_cast<const char*>(item->name)), xmlStringValue(item));
        }
        extensions.insert(QString::fromUtf8(reinterpret_cast<const char*>(extension->name)), items);
      }
    }
    container.setFiles(files);
    container.setExtensions(extensions);
    out.insert(container.name(), container);
  }
  return out;
}

bool XMLReader::getMediaPathForKey(const QString& key, const DeviceXmlDocument& xml, qint32 mountType, Error* error) {
  const DataTypesByName types = getSupportedDataTypesFromtXml(xml, mountType, error);
  const auto it = types.constFind(key);
  if (it == types.constEnd()) return false;
  const auto input = it->firstInput();
  return input && !input->filePath().isEmpty();
}

xmlNode* XMLReader::extension(const QString& name, Error* error) const {
  return mXML->first(extensionQuery(name), nullptr, error);
}

QString XMLReader::getExtensionsStringValueForExtension(const QString& extensionName, const QString& nodeKey,
                                                        Error* error) const {
  xmlNode* ext = extension(extensionName, error);
  if (!ext) return {};
  xmlNode* node = mXML->first(QStringLiteral(".//%1").arg(nodeKey), ext, error);
  return node ? xmlStringValue(node) : QString();
}

bool XMLReader::getExtensionsBoolValueForExtension(const QString& extensionName, const QString& nodeKey,
                                                   Error* error) const {
  return boolValue(getExtensionsStringValueForExtension(extensionName, nodeKey, error));
}

void XMLReader::updateSettingsInfoWithMenu(const std::optional<FitMenuGroup>& menu,
                                           const std::optional<SupportedSettings>& settings) {
  mSettingsMenu = menu;
  mSupportedSettings = settings;
}

bool XMLReader::fillText(const QString& query, QString* target, Error* error) const {
  xmlNode* node = mXML->first(query, nullptr, error);
  if (!node) return false;
  if (target) *target = xmlStringValue(node);
  return true;
}

bool XMLReader::getUnitID(quint32* unitID, Error* error) {
  xmlNode* node = mXML->first(QStringLiteral(".//Id"), nullptr, error);
  if (!node) return false;
  if (unitID) *unitID = quint32(quint64(integerValue(xmlStringValue(node))));
  return true;
}

bool XMLReader::getManufacturerID(quint16* manufacturerID, Error*) {
  if (manufacturerID) *manufacturerID = mManufacturerID;
  return true;
}

bool XMLReader::getDeviceType(quint16* deviceType, Error*) {
  if (deviceType) *deviceType = mDeviceType;
  return true;
}

bool XMLReader::getModel(QString* model, Error* error) {
  return fillText(QStringLiteral("//Model/Description"), model, error);
}
bool XMLReader::getDisplayName(QString* name, Error* error) {
  return fillText(QStringLiteral(".//DisplayName"), name, error);
}
bool XMLReader::getSoftwarePartNumber(QString* partNumber, Error* error) {
  return fillText(QStringLiteral(".//Model/PartNumber"), partNumber, error);
}
bool XMLReader::getSoftwareVersion(QString* version, Error* error) {
  return fillText(QStringLiteral(".//Model/SoftwareVersion"), version, error);
}

bool XMLReader::getSupportedDataTypes(DataTypesByName* dataTypes, Error* error) {
  const DataTypesByName found = getSupportedDataTypesFromtXml(*mXML, mMountType, error);
  if (dataTypes) {
    for (auto it = found.cbegin(); it != found.cend(); ++it) dataTypes->insert(it.key(), it.value());
  }
  return true;
}

bool XMLReader::getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error) {
  auto files = mXML->nodes(QStringLiteral(".//MassStorageMode/UpdateFile"), nullptr, error);
  if (!files) {
    return false;
  }
  if (files->isEmpty()) return false;
  for (xmlNode* node : *files) {
    UpdateFile file;
    file.setPartNumber(xmlStringValue(firstChildElement(node, "PartNumber")));
    file.setFilePath(xmlStringValue(firstChildElement(node, "Path")));
    file.setFileName(xmlStringValue(firstChildElement(node, "FileName")));
    const xmlNode* version = firstChildElement(node, "Version");
    file.setVersionMajor(quint64(integerValue(xmlStringValue(firstChildElement(version, "Major")))));
    file.setVersionMinor(quint64(integerValue(xmlStringValue(firstChildElement(version, "Minor")))));
    if (updateFiles) (*updateFiles)[file.partNumber()].append(file);
  }
  return true;
}

bool XMLReader::firstNonEmptyText(const QString& extensionName, const QString& query, QString* target,
                                  Error* error) const {
  xmlNode* ext = extension(extensionName, error);
  if (!ext) return false;
  auto found = mXML->nodes(query, ext, error);
  if (!found) {
    return false;
  }
  for (xmlNode* node : *found) {
    const QString text = xmlStringValue(node);
    if (text.isEmpty()) continue;
    if (target) *target = text;
    return true;
  }
  return false;
}

bool XMLReader::getActiveVoice(QString* voice, Error* error) {
  return firstNonEmptyText(QStringLiteral("DeviceExtension"),
                           QStringLiteral(".//ActiveItem[Name='Voice']/Location/BaseName"), voice, error);
}

bool XMLReader::getActiveKeyboard(QString* keyboard, Error* error) {
  return firstNonEmptyText(QStringLiteral("DeviceExtension"),
                           QStringLiteral(".//ActiveItem[Name='Keyboard']/Location/BaseName"), keyboard, error);
}

bool XMLReader::getActiveLanguage(QString* language, Error* error) {
  return firstNonEmptyText(QStringLiteral("LanguageExtension"), QStringLiteral(".//Language"), language, error);
}

bool XMLReader::getFirstFix(qint64* firstFix, Error* error) {
  xmlNode* ext = extension(QStringLiteral("DeviceExtension"), error);
  if (!ext) return false;
  xmlNode* node = mXML->first(QStringLiteral(".//Ifix"), ext, error);
  if (!node) return false;
  if (firstFix) *firstFix = integerValue(xmlStringValue(node));
  return true;
}

std::optional<QList<AOEMVolume>> XMLReader::getAOEMVolumes(Error* error) {
  xmlNode* ext = extension(QStringLiteral("OEMDeviceExtension"), error);
  if (!ext) return std::nullopt;
  auto volumes = mXML->nodes(QStringLiteral(".//Volumes/Volume"), ext, error);
  if (!volumes) {
    return std::nullopt;
  }
  if (volumes->isEmpty()) return std::nullopt;
  QList<AOEMVolume> out;
  for (xmlNode* volume : *volumes) {
    const QString name = attributeValue(volume, "name").toLower();
    const qint32 type = name.contains(QLatin1String("internal")) ? AOEMVolume::kTypeInternal
                        : name.contains(QLatin1String("card"))   ? AOEMVolume::kTypeCard
                        : name.contains(QLatin1String("tdxml"))  ? AOEMVolume::kTypeDescriptionFile
                                                                 : AOEMVolume::kTypeOther;
    out.append(AOEMVolume(integerValue(attributeValue(volume, "free_space")),
                          qint32(integerValue(attributeValue(volume, "permissions"))), type));
  }
  return out;
}

bool XMLReader::getSupportsTraffic(Error* error) {
  return getExtensionsBoolValueForExtension(QStringLiteral("TrafficExtension"), QStringLiteral("SupportsTraffic"),
                                            error);
}

bool XMLReader::getSupportsCellularData(Error* error) {
  return getExtensionsBoolValueForExtension(QStringLiteral("LTEExtension"), QStringLiteral("SupportsLTE"), error);
}

QString XMLReader::getIMEI(Error* error) {
  return getExtensionsStringValueForExtension(QStringLiteral("LTEExtension"), QStringLiteral("IMEI"), error);
}

std::optional<QStringList> XMLReader::getSupportedLanguages(Error* error) {
  xmlNode* ext = extension(QStringLiteral("SupportedDeviceLanguages"), error);
  if (!ext) return std::nullopt;
  auto languages = mXML->nodes(QStringLiteral(".//Language"), ext, error);
  if (!languages) {
    return std::nullopt;
  }
  QStringList out;
  for (xmlNode* node : *languages) out.append(xmlStringValue(node).toLower());
  return out;
}

std::optional<DeviceNetwork> XMLReader::getDeviceNetwork(Error* error) {
  xmlNode* ext = extension(QStringLiteral("RegisterExtension"), error);
  if (!ext) return std::nullopt;
  auto unitIds = mXML->nodes(QStringLiteral(".//UnitId"), ext, error);
  auto qmvs = unitIds ? mXML->nodes(QStringLiteral(".//QMV"), ext, error) : std::nullopt;
  if (!unitIds || !qmvs) {
    return std::nullopt;
  }
  QList<qint64> ids;
  for (xmlNode* node : *unitIds) ids.append(integerValue(xmlStringValue(node)));
  QStringList strings;
  for (xmlNode* node : *qmvs) strings.append(xmlStringValue(node));
  return DeviceNetwork(ids, strings);
}

bool XMLReader::getDodozeDeviceXML(QString* xml, Error*) {
  if (xml) *xml = mXML->serialized();
  return true;
}

bool XMLReader::getDeviceFIT(std::optional<QByteArray>* fit, Error*) {
  if (!fit) return false;
  *fit = mDeviceFIT;
  return true;
}

std::optional<FitMenuGroup> XMLReader::getSettingsMenu(Error*) { return mSettingsMenu; }
std::optional<SupportedSettings> XMLReader::getSupportedSettings(Error*) { return mSupportedSettings; }

bool XMLReader::getRequiresExplicitFileDelete(bool* value, Error*) {
  if (value) *value = false;
  return true;
}

bool XMLReader::getSetupIncomplete(bool* value, Error*) {
  if (value) *value = false;
  return true;
}

bool XMLReader::getMaxInstallApps(quint32* value, Error* error) {
  xmlNode* node = mXML->first(QStringLiteral(".//Extensions/*[local-name()='ZantrioAppExt']/*[local-name()='MaxApps']"),
                              nullptr, error);
  if (value) *value = node ? quint32(quint64(integerValue(xmlStringValue(node)))) : 0;
  return node != nullptr;
}

QString XMLReader::getZantrioVersion(Error* error) {
  const QString base = QStringLiteral(".//Extensions/*[local-name()='ZantrioAppExt']/*[local-name()='VmVersion']");
  if (xmlNode* nested = mXML->first(base + QStringLiteral("/*[local-name()='VmVersion']"), nullptr, error)) {
    return xmlStringValue(nested);
  }
  if (xmlNode* direct = mXML->first(base, nullptr, error)) return xmlStringValue(direct);
  return QStringLiteral("");
}

bool XMLReader::getAppsDiskSpace(quint64* value, Error* error) {
  xmlNode* ext = extension(QStringLiteral("ZantrioAppExt"), error);
  xmlNode* node = ext ? mXML->first(QStringLiteral(".//AppSpace"), ext, error) : nullptr;
  if (value) *value = node ? quint64(integerValue(xmlStringValue(node))) : 0;
  return node != nullptr;
}

std::optional<StorageLocations> XMLReader::getExternalStorageLocations(Error* error) {
  xmlNode* ext = extension(QStringLiteral("StorageLocationsExtension"), error);
  if (!ext) return std::nullopt;
  auto locations = mXML->nodes(QStringLiteral(".//Location"), ext, error);
  if (!locations) {
    return std::nullopt;
  }
  StorageLocations out;
  for (xmlNode* node : *locations) {
    const QString name = attributeValue(node, "name");
    if (name.isEmpty()) continue;
    const QString minSize = attributeValue(node, "minsize");
    const QString maxSize = attributeValue(node, "maxsize");
    out.insert(name, ExternalStorageLocation(
                         name, attributeValue(node, "umsid"), attributeValue(node, "mtpid"),
                         attributeValue(node, "supportedformat"), minSize.isNull() ? 0 : integerValue(minSize),
                         maxSize.isNull() ? ExternalStorageLocation::kDefaultMaxSize : integerValue(maxSize)));
  }
  return out;
}

std::optional<QList<SupportedTool>> XMLReader::getSupportedTools() {
  xmlNode* ext = extension(QStringLiteral("SupportedToolsExtension"), nullptr);
  if (!ext) return std::nullopt;
  auto tools = mXML->nodes(QStringLiteral(".//Tool"), ext);
  if (!tools) return std::nullopt;
  QList<SupportedTool> out;
  for (xmlNode* node : *tools) {
    const QString name = attributeValue(node, "name");
    if (name.isNull()) continue;
    out.append(SupportedTool(name, boolValue(attributeValue(node, "supported"))));
  }
  return out;
}

bool XMLReader::getCanDeleteTDXMLOnUpdates(bool* value, Error* error) {
  xmlNode* node = mXML->first(QStringLiteral(".//Extensions/*[local-name()='SpaceLimits']/*[local-name()='CanDelete']"),
                              nullptr, error);
  if (!node) return false;
  if (value) *value = xmlStringValue(node).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  return true;
}

bool XMLReader::getBatteryStatus(qint64* value, Error*) {
  if (value) *value = 0;
  return false;
}

bool XMLReader::getWifiVerificationSupported(bool* value, Error*) {
  if (value) *value = mWifiVerificationSupported;
  return true;
}

bool XMLReader::supportsEjectAfterFirmwareTransfer(bool* value, Error* error) {
  Error queryError;
  const bool flag = getExtensionsBoolValueForExtension(QStringLiteral("DeviceExtension"),
                                                       QStringLiteral("EjectAfterFirmwareTransfer"), &queryError);
  if (value) *value = flag;
  if (!queryError.domain().isEmpty()) {
    queryError.assignTo(error);
    return false;
  }
  return true;
}

bool XMLReader::getMediaVolumeLabel(const QString&, Error* error) {
  return mXML->first(QStringLiteral(".//Extensions/*[local-name()='MediaStorageDesc']"), nullptr, error) != nullptr;
}

bool XMLReader::getTrackPath(const QString&, Error* error) {
  return getMediaPathForKey(QStringLiteral("MEDIA_TRACK"), *mXML, mMountType, error);
}
bool XMLReader::getPodcastPath(const QString&, Error* error) {
  return getMediaPathForKey(QStringLiteral("MEDIA_PODCAST"), *mXML, mMountType, error);
}
bool XMLReader::getAudiobookPath(const QString&, Error* error) {
  return getMediaPathForKey(QStringLiteral("MEDIA_AUDIOBOOK"), *mXML, mMountType, error);
}

quint64 XMLReader::getMediaAppsCacheSize() {
  xmlNode* apps = mXML->first(QStringLiteral(".//Extensions/*[local-name()='ZantrioAppExt']/*[local-name()='Apps']"));
  if (!apps) return 0;
  auto list = mXML->nodes(QStringLiteral(".//App"), apps);
  if (!list) return 0;
  quint64 total = 0;
  for (xmlNode* app : *list) {
    const auto sizes = childElementsNamed(app, "MediaCacheSize");
    if (!sizes.isEmpty()) total += quint64(integerValue(xmlStringValue(sizes.first())));
  }
  return total;
}

quint64 XMLReader::getReservedSpace() {
  xmlNode* node = mXML->first(QStringLiteral(".//Extensions/*[local-name()='ReservedSpace']"));
  return node ? quint64(integerValue(xmlStringValue(node))) : 0;
}

std::optional<QMap<QString, QString>> XMLReader::getUpdatesToInstallLocations() {
  auto updates =
      mXML->nodes(QStringLiteral(".//Extensions/*[local-name()='UpdatesToInstallLocations']/*[local-name()='Update']"));
  if (!updates || updates->isEmpty()) return std::nullopt;
  QMap<QString, QString> out;
  for (xmlNode* update : *updates) {
    const QList<const xmlNode*> children = childElements(update);
    const QString location = children.isEmpty() ? QString() : xmlStringValue(children.first());
    if (location.isEmpty()) continue;
    auto partNumbers = mXML->nodes(QStringLiteral(".//PartNumbers/*[local-name()='PartNumber']"), update);
    if (!partNumbers) continue;
    for (xmlNode* partNumber : *partNumbers) out.insert(xmlStringValue(partNumber), location);
  }
  return out;
}
