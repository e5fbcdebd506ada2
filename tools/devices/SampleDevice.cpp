#include "tools/devices/SampleDevice.h"

#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "UtilLib/SafeMethods.h"
#include "ZantrioSerialization/ZTSSerialization.h"
#include "core/util/ProvisioningCipher.h"
#include "fit/Encode.h"
#include "fit/Mesg.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <QUuid>
#include <wifiSetup.pb.h>

namespace sample_device {

namespace {

DeviceDataType entry(const QString& path, const QString& base, const QString& extension, qint32 direction,
                     const QString& formatId = {}) {
  DeviceDataType file;
  file.setFilePath(path);
  file.setFileBase(base);
  file.setFileExtension(extension);
  file.setTransferDirection(direction);
  file.setSpecID(formatId);
  return file;
}

DataTypeContainer container(const QString& name, const QList<DeviceDataType>& files) {
  DataTypeContainer out(name);
  out.setFiles(files);
  return out;
}

fit::Mesg mesg(fit::Profile::MESG_INDEX index) { return fit::Mesg(index); }

// A group of the settings menu (parent 0xFFFF: none) and one setting in it.
fit::Mesg menuGroup(quint16 index, quint16 parent) {
  fit::Mesg m = mesg(fit::Profile::MESG_MENU_GROUP);
  m.SetFieldUINT16Value(254, index);
  if (parent != 0xFFFF) m.SetFieldUINT16Value(0, parent);
  return m;
}
fit::Mesg menuItem(quint16 message, quint8 field, quint16 parent, quint8 applicability) {
  fit::Mesg m = mesg(fit::Profile::MESG_MENU_ITEM);
  m.SetFieldUINT16Value(0, message);
  m.SetFieldUINT8Value(1, field);
  m.SetFieldUINT16Value(2, parent);
  m.SetFieldUINT8ZValue(3, applicability);
  return m;
}
// The applicability of the settings the computer may edit.
constexpr quint8 kEditable = 0x04;

}  // namespace

std::vector<fit::Mesg> deviceFitMessages() {
  using fit::Profile;
  std::vector<fit::Mesg> out;
  fit::Mesg fileId = mesg(Profile::MESG_FILE_ID);
  fileId.SetFieldENUMValue(0, 1);  // device file
  fileId.SetFieldUINT16Value(1, 1);
  fileId.SetFieldUINT16Value(2, kProduct);
  fileId.SetFieldUINT32ZValue(3, 3900000001u);
  fileId.SetFieldUINT32Value(4, 1000000000u);
  out.push_back(fileId);
  fit::Mesg creator = mesg(Profile::MESG_FILE_CREATOR);
  creator.SetFieldUINT16Value(0, 290);
  out.push_back(creator);
  auto software = [&](const wchar_t* part, quint16 version) {
    fit::Mesg m = mesg(Profile::MESG_SOFTWARE);
    m.SetFieldSTRINGValue(5, part);
    m.SetFieldUINT16Value(3, version);
    out.push_back(m);
  };
  software(L"006-B2697-00", 290);
  software(L"006-B3011-00", 310);
  fit::Mesg capabilities = mesg(Profile::MESG_CAPABILITIES);
  capabilities.SetFieldENUMValue(24, 1);
  capabilities.SetFieldUINT32ZValue(23, 0x2000000);
  out.push_back(capabilities);
  fit::Mesg courseLimit = mesg(Profile::MESG_MESG_CAPABILITIES);
  courseLimit.SetFieldENUMValue(0, 6);
  courseLimit.SetFieldUINT16Value(1, 32);
  courseLimit.SetFieldENUMValue(2, 2);
  courseLimit.SetFieldUINT16Value(3, 200);
  out.push_back(courseLimit);
  auto fileCapability = [&](quint8 type, quint8 flags, const wchar_t* directory, quint16 maxCount) {
    fit::Mesg m = mesg(Profile::MESG_FILE_CAPABILITIES);
    m.SetFieldENUMValue(0, type);
    m.SetFieldUINT8ZValue(1, flags);
    m.SetFieldSTRINGValue(2, directory);
    m.SetFieldUINT16Value(3, maxCount);
    out.push_back(m);
  };
  fileCapability(4, 0x02, L"Activity", 1000);
  fileCapability(6, 0x06, L"Courses", 100);
  fit::Mesg info = mesg(Profile::MESG_DEVICE_INFO);
  info.SetFieldUINT8Value(11, 2);
  out.push_back(info);
  out.push_back(menuGroup(0, 0xFFFF));
  out.push_back(menuGroup(1, 0));
  out.push_back(menuItem(179, 0, 0, 0x01));
  out.push_back(menuItem(180, 1, 1, 0x03));
  fit::Mesg field = mesg(Profile::MESG_FIELD_CAPABILITIES);
  field.SetFieldENUMValue(0, 2);
  field.SetFieldUINT16Value(1, 179);
  field.SetFieldUINT8Value(2, 0);
  field.SetFieldUINT8ZValue(4, 0x01);
  field.SetFieldUINT8ZValue(5, 0x01);
  out.push_back(field);
  return out;
}

QByteArray encodeFit(const std::vector<fit::Mesg>& messages) {
  fit::BufferEncode encoder;
  encoder.Open();
  encoder.Write(messages);
  const std::string bytes = encoder.Close();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QByteArray deviceFit() { return encodeFit(deviceFitMessages()); }

QByteArray activityFit(quint32 startTime, int records) {
  using fit::Profile;
  std::vector<fit::Mesg> out;
  fit::Mesg fileId = mesg(Profile::MESG_FILE_ID);
  fileId.SetFieldENUMValue(0, 4);  // activity
  fileId.SetFieldUINT16Value(1, 1);
  fileId.SetFieldUINT16Value(2, kProduct);
  fileId.SetFieldUINT32ZValue(3, kAntUnitId);
  fileId.SetFieldUINT32Value(4, startTime);
  out.push_back(fileId);
  for (int i = 0; i < records; ++i) {
    fit::Mesg record = mesg(Profile::MESG_RECORD);
    record.SetFieldUINT32Value(253, startTime + quint32(i));
    record.SetFieldUINT8Value(3, quint8(100 + i % 60));  // heart rate
    out.push_back(record);
  }
  return encodeFit(out);
}

bool writeAntDeviceFolder(const QString& folder) {
  const QDir dir(folder);
  if (!dir.mkpath(QStringLiteral("Activities"))) return false;
  if (!safelyWriteToFile(deviceFit(), dir.filePath(QStringLiteral("Device.fit")), true)) return false;
  const quint32 starts[] = {1'100'000'000u, 1'100'086'400u, 1'100'172'800u};
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("Activities/ACT_%1.fit").arg(i + 1);
    if (!safelyWriteToFile(activityFit(starts[i], 120 * (i + 1)), dir.filePath(name), true)) return false;
  }
  return true;
}

DataTypesByName dataTypes() {
  DataTypesByName out;
  const QList<DataTypeContainer> containers = {
      container(QStringLiteral("FITBinary"),
                {entry(QStringLiteral("Dodoze"), QStringLiteral("Device"), QStringLiteral("fit"),
                       kTransferDirectionOutput, QStringLiteral("FIT"))}),
      container(QStringLiteral("FIT_TYPE_4"), {entry(QStringLiteral("Dodoze/Activity"), {}, QStringLiteral("fit"),
                                                     kTransferDirectionOutput, QStringLiteral("FIT"))}),
      container(QStringLiteral("FIT_TYPE_6"), {entry(QStringLiteral("Dodoze/Courses"), {}, QStringLiteral("fit"),
                                                     kTransferDirectionOutput, QStringLiteral("FIT")),
                                               entry(QStringLiteral("Dodoze/NewFiles"), {}, QStringLiteral("fit"),
                                                     kTransferDirectionInput, QStringLiteral("FIT"))}),
      container(QStringLiteral("FirmwareUpdate"), {entry(QStringLiteral("Dodoze/RemoteSW"), QStringLiteral("GUPDATE"),
                                                         QStringLiteral("GCD"), kTransferDirectionInput)}),
  };
  for (const DataTypeContainer& c : containers) out.insert(c.name(), c);
  return out;
}

namespace {

UpdateFilesByPart updateFilesOf(const QString& systemPart) {
  UpdateFilesByPart out;
  auto add = [&](const QString& part, quint64 major, quint64 minor, const QString& description) {
    UpdateFile file;
    file.setPartNumber(part);
    file.setVersionMajor(major);
    file.setVersionMinor(minor);
    file.setFileDescription(description);
    out[part].append(file);
  };
  add(systemPart, 2, 90, QStringLiteral("System software"));
  add(QStringLiteral("006-B3011-00"), 3, 10, QStringLiteral("Sensor hub"));
  return out;
}

QByteArray describe(quint32 unitId, const QString& model, const QString& partNumber, const DataTypesByName& types) {
  ValueDeviceReader reader;
  reader.unitID = unitId;
  reader.model = model;
  reader.softwarePartNumber = partNumber;
  reader.softwareVersion = kSoftwareVersion;
  reader.dataTypes = types;
  reader.updateFiles = updateFilesOf(partNumber);
  return TDXmlGenerator::generateXmlFromDeviceReader(reader).toUtf8();
}

}  // namespace

UpdateFilesByPart updateFiles() { return updateFilesOf(kPartNumber); }

QByteArray descriptionXml() { return describe(kUnitId, kModel, kPartNumber, dataTypes()); }

QByteArray paddedDescriptionXml(qsizetype minimumBytes, quint32 unitId) {
  QByteArray xml = descriptionXml();
  QByteArray extra;
  for (int i = 0; xml.size() + extra.size() < minimumBytes; ++i) {
    extra += QStringLiteral(
                 "<DataType><Name>Extra_%1</Name><File><Specification><Identifier>FIT</Identifier>"
                 "</Specification><Location><Path>Dodoze/Extra%1</Path><FileExtension>fit</FileExtension>"
                 "</Location><TransferDirection>InputOutput</TransferDirection></File></DataType>")
                 .arg(i)
                 .toUtf8();
  }
  xml.replace("<MassStorageMode>", "<MassStorageMode>" + extra);
  if (unitId != kUnitId)
    xml.replace("<Id>" + QByteArray::number(kUnitId) + "</Id>", "<Id>" + QByteArray::number(unitId) + "</Id>");
  return xml;
}

QList<QPair<QString, QByteArray>> activityFiles() {
  QList<QPair<QString, QByteArray>> out;
  const quint32 starts[] = {1'100'100'000u, 1'100'190'000u, 1'100'280'000u};
  for (int i = 0; i < 3; ++i) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(starts[i]) + 631065600, QTimeZone::utc());
    out.append({start.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss")) + QStringLiteral(".fit"),
                activityFit(starts[i], 90 * (i + 1))});
  }
  return out;
}

bool writeDeviceFolder(const QString& folder) {
  if (!safelyWriteToFile(descriptionXml(), folder + QStringLiteral("/Dodoze/DodozeDevice.xml"), true) ||
      !safelyWriteToFile(deviceFit(), folder + QStringLiteral("/Dodoze/Device.fit"), true))
    return false;
  for (const auto& [name, bytes] : activityFiles()) {
    if (!safelyWriteToFile(bytes, folder + QLatin1Char('/') + kActivityFolder + QLatin1Char('/') + name, true))
      return false;
  }
  return true;
}

QByteArray secondDescriptionXml() {
  QByteArray xml = paddedDescriptionXml(0, kSecondUnitId);
  xml.replace("<Description>" + kModel.toUtf8() + "</Description>",
              "<Description>" + kSecondModel.toUtf8() + "</Description>");
  xml.replace("<PartNumber>" + kPartNumber.toUtf8() + "</PartNumber>",
              "<PartNumber>" + kSecondPartNumber.toUtf8() + "</PartNumber>");
  return xml;
}

bool writeSecondDeviceFolder(const QString& folder) {
  return safelyWriteToFile(secondDescriptionXml(), folder + QStringLiteral("/Dodoze/DodozeDevice.xml"), true) &&
         safelyWriteToFile(deviceFit(), folder + QStringLiteral("/Dodoze/Device.fit"), true);
}

QByteArray musicDescriptionXml() {
  DataTypesByName types = dataTypes();
  const auto media = [&](const QString& name, const QString& folder, const QStringList& extensions) {
    QList<DeviceDataType> files;
    for (const QString& extension : extensions)
      files.append(entry(folder, {}, extension, kTransferDirectionInputOutput));
    types.insert(name, container(name, files));
  };
  media(QStringLiteral("MEDIA_TRACK"), QStringLiteral("Music"),
        {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac")});
  media(QStringLiteral("MEDIA_PLAYLIST"), QStringLiteral("Playlists"), {QStringLiteral("m3u8")});
  media(QStringLiteral("MEDIA_PODCAST"), QStringLiteral("Podcasts"), {QStringLiteral("mp3")});
  media(QStringLiteral("MEDIA_AUDIOBOOK"), QStringLiteral("Audiobooks"),
        {QStringLiteral("mp3"), QStringLiteral("m4b")});
  return describe(kMusicUnitId, kMusicModel, kMusicPartNumber, types);
}

bool writeMusicDeviceFolder(const QString& folder) {
  return safelyWriteToFile(musicDescriptionXml(), folder + QStringLiteral("/Dodoze/DodozeDevice.xml"), true) &&
         safelyWriteToFile(deviceFit(), folder + QStringLiteral("/Dodoze/Device.fit"), true);
}

std::vector<fit::Mesg> bikeLightFitMessages() {
  using fit::Profile;
  std::vector<fit::Mesg> out;
  fit::Mesg fileId = mesg(Profile::MESG_FILE_ID);
  fileId.SetFieldENUMValue(0, 1);  // device file
  fileId.SetFieldUINT16Value(1, 1);
  fileId.SetFieldUINT16Value(2, kBikeLightProduct);
  fileId.SetFieldUINT32ZValue(3, kBikeLightUnitId);
  out.push_back(fileId);
  fit::Mesg software = mesg(Profile::MESG_SOFTWARE);
  software.SetFieldSTRINGValue(5, L"006-B3170-00");
  software.SetFieldUINT16Value(3, 250);
  out.push_back(software);
  // The settings menu: the auto settings at the top, the button modes in a group of their own.
  out.push_back(menuGroup(0, 0xFFFF));
  out.push_back(menuGroup(1, 0));
  // The settings file (FIT file type 2) holds the two auto settings and the five button modes.
  auto capability = [&](quint16 message, quint8 field) {
    fit::Mesg m = mesg(Profile::MESG_FIELD_CAPABILITIES);
    m.SetFieldENUMValue(0, 2);
    m.SetFieldUINT16Value(1, message);
    m.SetFieldUINT8Value(2, field);
    out.push_back(m);
  };
  for (quint8 field = 0; field < 2; ++field) {
    out.push_back(menuItem(179, field, 0, kEditable));
    capability(179, field);
  }
  for (quint8 field = 0; field < 5; ++field) {
    out.push_back(menuItem(180, field, 1, kEditable));
    capability(180, field);
  }
  return out;
}

QByteArray bikeLightSettingsFit() {
  using fit::Profile;
  fit::Mesg fileId = mesg(Profile::MESG_FILE_ID);
  fileId.SetFieldUINT32ZValue(3, kBikeLightUnitId);
  fileId.SetFieldUINT16Value(1, 1);
  fileId.SetFieldUINT16Value(2, kBikeLightProduct);
  fileId.SetFieldENUMValue(0, 2);
  fit::Mesg automatic = mesg(Profile::MESG_BIKELIGHT_AUTO_SETTINGS);
  automatic.SetFieldENUMValue(0, 1);  // deceleration on
  automatic.SetFieldENUMValue(1, 0);  // power conservation off
  fit::Mesg buttons = mesg(Profile::MESG_BIKELIGHT_BUTTON_SETTINGS);
  const quint8 modes[] = {1, 1, 0, 1, 0};  // overdrive, high, medium, low, flashing
  for (quint8 field = 0; field < 5; ++field) buttons.SetFieldENUMValue(field, modes[field]);
  return encodeFit({fileId, automatic, buttons});
}

DataTypesByName bikeLightDataTypes() {
  DataTypesByName out;
  const QList<DataTypeContainer> containers = {
      container(QStringLiteral("FITBinary"),
                {entry(QStringLiteral("Dodoze"), QStringLiteral("Device"), QStringLiteral("fit"),
                       kTransferDirectionOutput, QStringLiteral("FIT"))}),
      container(QStringLiteral("FIT_TYPE_2"),
                {entry(QStringLiteral("Dodoze/Settings"), QStringLiteral("Settings"), QStringLiteral("fit"),
                       kTransferDirectionOutput, QStringLiteral("FIT")),
                 entry(QStringLiteral("Dodoze/NewFiles"), QStringLiteral("Settings"), QStringLiteral("fit"),
                       kTransferDirectionInput, QStringLiteral("FIT"))}),
      container(QStringLiteral("FirmwareUpdate"), {entry(QStringLiteral("Dodoze/RemoteSW"), QStringLiteral("GUPDATE"),
                                                         QStringLiteral("GCD"), kTransferDirectionInput)}),
  };
  for (const DataTypeContainer& c : containers) out.insert(c.name(), c);
  return out;
}

QByteArray bikeLightDescriptionXml() {
  return describe(kBikeLightUnitId, kBikeLightModel, kBikeLightPartNumber, bikeLightDataTypes());
}

bool writeBikeLightFolder(const QString& folder) {
  return safelyWriteToFile(bikeLightDescriptionXml(), folder + QStringLiteral("/Dodoze/DodozeDevice.xml"), true) &&
         safelyWriteToFile(encodeFit(bikeLightFitMessages()), folder + QStringLiteral("/Dodoze/Device.fit"), true) &&
         safelyWriteToFile(bikeLightSettingsFit(), folder + QStringLiteral("/Dodoze/Settings/Settings.fit"), true);
}

QByteArray wifiDescriptionXml() {
  DataTypesByName types = dataTypes();
  const auto add = [&](const QString& name, const QList<DeviceDataType>& files) {
    types.insert(name, container(name, files));
  };
  add(QStringLiteral("WiFiConfiguration"),
      {entry(QStringLiteral("Dodoze/WiFi"), QStringLiteral("WifiIn"), QStringLiteral("bin"), kTransferDirectionInput),
       entry(QStringLiteral("Dodoze/WiFi"), QStringLiteral("WifiOut"), QStringLiteral("bin"),
             kTransferDirectionOutput)});
  add(QStringLiteral("KinexaConfig"), {entry(QStringLiteral("Dodoze/Kinexa"), QStringLiteral("OAuthIn"),
                                             QStringLiteral("bin"), kTransferDirectionInput),
                                       entry(QStringLiteral("Dodoze/Kinexa"), QStringLiteral("OAuthOut"),
                                             QStringLiteral("bin"), kTransferDirectionOutput)});
  add(QStringLiteral("ZantrioAppsConfiguration"),
      {entry(QStringLiteral("Dodoze/Apps"), QStringLiteral("AppsIn"), QStringLiteral("bin"), kTransferDirectionInput),
       entry(QStringLiteral("Dodoze/Apps"), QStringLiteral("AppsOut"), QStringLiteral("bin"),
             kTransferDirectionOutput)});
  add(QStringLiteral("ZantrioWatchFaces"),
      {entry(QStringLiteral("Dodoze/Apps"), {}, QStringLiteral("PRG"), kTransferDirectionInputOutput)});
  add(QStringLiteral("ZantrioWatchApps"),
      {entry(QStringLiteral("Dodoze/Apps"), {}, QStringLiteral("PRG"), kTransferDirectionInputOutput)});
  // The store apps' settings files, which the app settings windows read and write.
  add(QStringLiteral("ZantrioAppsSettingsFile"),
      {entry(kWifiAppSettingsFolder, {}, QStringLiteral("SET"), kTransferDirectionInput)});
  // Its settings file is declared for backups: the device management page backs it up and restores it.
  QByteArray xml = describe(kWifiUnitId, kWifiModel, kWifiPartNumber, types);
  const QByteArray settingsFile =
      "<File><Location><Path>Dodoze/Settings</Path><BaseName>Settings</BaseName><FileExtension>fit</FileExtension>"
      "<Extensions xmlns:dtlx=\"http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1\">"
      "<dtlx:SupportsBackup/></Extensions></Location><TransferDirection>%1</TransferDirection></File>";
  const QByteArray settings = "<DataType><Name>FitnessSettings</Name>" +
                              QByteArray(settingsFile).replace("%1", "OutputFromUnit") +
                              QByteArray(settingsFile).replace("%1", "InputToUnit") + "</DataType>";
  // Room for 20 store apps in 24 MB: without it the apps page finds no room for any install.
  const QByteArray appRoom =
      "<Extensions><ZantrioAppExt><MaxApps>20</MaxApps><AppSpace>25165824</AppSpace></ZantrioAppExt></Extensions>";
  return xml.replace("<MassStorageMode>", "<MassStorageMode>" + settings)
      .replace("</MassStorageMode>", "</MassStorageMode>" + appRoom);
}

namespace {

// What a Wi-Fi watch answers a read of its settings with: two stored networks and three it sees.
fitness::WifiSetupDevice wifiAnswer(bool needsCredentials) {
  fitness::WifiSetupDevice answer;
  const auto stored = [&](const char* ssid, fitness::SecurityType security, bool favorite, quint32 timestamp) {
    fitness::StoredAccessPoint* ap = answer.add_stored_aps();
    ap->set_ssid(ssid);
    ap->set_security_type(security);
    ap->set_favorite(favorite);
    ap->set_timestamp(timestamp);
    ap->set_password_len(0);
    ap->set_password_is_hex(false);
  };
  stored("Home Network", fitness::WPA2, true, 1100000000u);
  stored("Cafe Guest", fitness::OPEN, false, 1090000000u);
  const auto scanned = [&](const char* ssid, fitness::SecurityType security, const char* mac, qint32 signal) {
    fitness::ScannedAccessPoint* ap = answer.add_scanned_aps();
    ap->set_ssid(ssid);
    ap->set_security_type(security);
    ap->set_mac_address(QByteArray::fromHex(mac).toStdString());
    ap->set_signal_strength(signal);
  };
  scanned("Home Network", fitness::WPA2, "02a1b2c3d4e5", -48);
  scanned("Office 5G", fitness::WPA2, "02a1b2c3d4e6", -63);
  scanned("Library Free", fitness::OPEN, "02a1b2c3d4e7", -77);
  answer.mutable_limits()->set_max_access_points(7);
  answer.mutable_limits()->set_max_favorites(3);
  answer.set_needs_credentials(needsCredentials);
  return answer;
}

QByteArray enciphered(const fitness::WifiSetupDevice& file, quint32 unitId) {
  return utl::encipherProvisioningData(QByteArray::fromStdString(file.SerializeAsString()), unitId);
}

}  // namespace

QByteArray wifiAnswerFile() { return enciphered(wifiAnswer(true), kWifiUnitId); }

bool writeAntWifiFolder(const QString& folder) {
  fitness::WifiSetupDevice verified;
  for (const auto& [ssid, security] :
       {std::pair{"Home Network", fitness::WPA2}, std::pair{"Cafe Guest", fitness::OPEN}}) {
    fitness::StoredAccessPoint* ap = verified.add_stored_aps();
    ap->set_ssid(ssid);
    ap->set_security_type(security);
    ap->set_password_len(0);
    ap->set_password_is_hex(false);
    ap->set_status_type(fitness::ConnectionSuccess);
  }
  const QString root = folder + QLatin1Char('/');
  return safelyWriteToFile(enciphered(wifiAnswer(false), kAntUnitId), root + QStringLiteral("WifiOut.bin"), true) &&
         safelyWriteToFile(enciphered(verified, kAntUnitId), root + QStringLiteral("WifiVerified.bin"), true);
}

namespace {

// Protocol-buffer pieces of the app configuration (the watch's own encoding, written out here so
// that the sample needs none of the service's message classes).
QByteArray varint(quint64 value) {
  QByteArray out;
  while (value >= 0x80) {
    out.append(char((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.append(char(value));
  return out;
}
QByteArray numberField(quint8 tag, quint64 value) { return char(tag) + varint(value); }
QByteArray bytesField(quint8 tag, const QByteArray& bytes) { return char(tag) + varint(quint64(bytes.size())) + bytes; }

}  // namespace

QByteArray appsOutputFile(const QList<InstalledApp>& apps, quint64 space, quint32 slotCount) {
  // Smart { 3: service { 2: GetInstalledAppsResponse { 1: space, 2: slots, 3: app... } } }
  QByteArray response = numberField(0x08, space) + numberField(0x10, slotCount);
  for (const InstalledApp& app : apps) {
    QByteArray entry = bytesField(0x0A, QUuid::fromString(app.id).toRfc4122()) + numberField(0x10, app.type) +
                       bytesField(0x1A, app.name) + numberField(0x20, 0);
    entry += numberField(0x28, app.nativeId ? 0 : 12) + bytesField(0x32, app.file) +
             numberField(0x38, app.nativeId ? 0 : app.size);
    if (app.nativeId) entry += numberField(0x40, app.nativeId);
    entry += numberField(0x48, 0);
    response += bytesField(0x1A, entry);
  }
  return bytesField(0x1A, bytesField(0x12, response));
}

// The store apps' files on the Wi-Fi watch; the watch reports each with the size of its file.
const QByteArray kHarbourFile("HARBOUR watch face");
const QByteArray kTidesFile("TIDES app");

QByteArray appsOutputFile() {
  return appsOutputFile({{kWifiPreloadedAppId, 1, "Weather", "", 4},
                         {kWifiStoreFaceId, 3, "Harbour Dial", "HARBOUR", 0, quint64(kHarbourFile.size())},
                         {kWifiStoreAppId, 1, "Tide Tables", "TIDES", 0, quint64(kTidesFile.size())}},
                        24u << 20, 20);
}

QByteArray tidesSettingsFile() {
  const zts::Dictionary values{{"harbour", "Lantern Bay"}, {"units", zts::Number::int64(0)}};
  const auto encoded = zts::ZTSSerialization::zantrioDataWithZantrioObject(zts::Value(values));
  if (!encoded) return {};
  return QByteArray(reinterpret_cast<const char*>(encoded.value().data()), qsizetype(encoded.value().size()));
}

bool writeWifiDeviceFolder(const QString& folder) {
  const QString root = folder + QLatin1Char('/');
  return safelyWriteToFile(wifiDescriptionXml(), root + QStringLiteral("Dodoze/DodozeDevice.xml"), true) &&
         safelyWriteToFile(deviceFit(), root + QStringLiteral("Dodoze/Device.fit"), true) &&
         safelyWriteToFile(wifiAnswerFile(), root + kWifiOutPath, true) &&
         safelyWriteToFile(appsOutputFile(), root + kAppsOutPath, true) &&
         safelyWriteToFile(kWifiSettings, root + kWifiSettingsPath, true) &&
         safelyWriteToFile(kHarbourFile, root + QStringLiteral("Dodoze/Apps/HARBOUR.PRG"), true) &&
         safelyWriteToFile(kTidesFile, root + QStringLiteral("Dodoze/Apps/TIDES.PRG"), true) &&
         safelyWriteToFile(tidesSettingsFile(), root + kWifiTidesSettingsPath, true);
}

// The store apps' files on the MTP watch.
const QByteArray kRadioFile("Riverside Radio, version 12");
const QByteArray kTimerFile("Trail Timer, version 12");

QByteArray mtpAppsOutputFile() {
  return appsOutputFile({{kMtpRadioAppId, 7, "Riverside Radio", "RADIO", 0, quint64(kRadioFile.size())},
                         {kMtpTimerAppId, 1, "Trail Timer", "TIMER", 0, quint64(kTimerFile.size())}},
                        24u << 20, 20);
}

bool writeMtpWatchApps(const QString& storageFolder) {
  const QString root = storageFolder + QLatin1Char('/');
  return safelyWriteToFile(mtpAppsOutputFile(), root + kAppsOutPath, true) &&
         safelyWriteToFile(kRadioFile, root + kMtpRadioPath, true) &&
         safelyWriteToFile(kTimerFile, root + kMtpTimerPath, true);
}

QString musicSourceFolder(const QString& sourceDir) {
  return sourceDir + QStringLiteral("/tools/devices/") + kMusicFolderName;
}

QString sourceFolder(const QString& sourceDir) { return sourceDir + QStringLiteral("/tools/devices/") + kFolderName; }

}  // namespace sample_device
