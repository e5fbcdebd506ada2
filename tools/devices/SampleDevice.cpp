#include "tools/devices/SampleDevice.h"

#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "UtilLib/SafeMethods.h"
#include "fit/Encode.h"
#include "fit/Mesg.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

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
  auto group = [&](quint16 index, quint16 parent) {
    fit::Mesg m = mesg(Profile::MESG_MENU_GROUP);
    m.SetFieldUINT16Value(254, index);
    if (parent != 0xFFFF) m.SetFieldUINT16Value(0, parent);
    out.push_back(m);
  };
  group(0, 0xFFFF);
  group(1, 0);
  auto item = [&](quint16 message, quint8 field, quint16 parent, quint8 applicability) {
    fit::Mesg m = mesg(Profile::MESG_MENU_ITEM);
    m.SetFieldUINT16Value(0, message);
    m.SetFieldUINT8Value(1, field);
    m.SetFieldUINT16Value(2, parent);
    m.SetFieldUINT8ZValue(3, applicability);
    out.push_back(m);
  };
  item(179, 0, 0, 0x01);
  item(180, 1, 1, 0x03);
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
  fileId.SetFieldUINT32ZValue(3, 3900123456u);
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

QString musicSourceFolder(const QString& sourceDir) {
  return sourceDir + QStringLiteral("/tools/devices/") + kMusicFolderName;
}

QString sourceFolder(const QString& sourceDir) { return sourceDir + QStringLiteral("/tools/devices/") + kFolderName; }

}  // namespace sample_device
