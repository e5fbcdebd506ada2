#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"

#include "fit/CapabilitiesMesg.h"
#include "fit/Decode.h"
#include "fit/DeviceInfoMesg.h"
#include "fit/FieldCapabilitiesMesg.h"
#include "fit/FileCapabilitiesMesg.h"
#include "fit/FileCreatorMesg.h"
#include "fit/FileIdMesg.h"
#include "fit/HrmProfileMesg.h"
#include "fit/MenuGroupMesg.h"
#include "fit/MenuItemMesg.h"
#include "fit/MesgBroadcaster.h"
#include "fit/MesgCapabilitiesMesg.h"
#include "fit/SoftwareMesg.h"
#include "platform/Log.h"

#include <QFile>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

QMutex gPatternMutex;
QString gPartNumberPrefix = QStringLiteral("006-B");
QString gPartNumberSuffix = QStringLiteral("-00");

QString fitTypeName(int type) { return QStringLiteral("FIT_TYPE_%1").arg(type); }

std::optional<quint16> parentIndexOf(quint16 value) {
  if (value == 0xFFFF) return std::nullopt;
  return value;
}

}  // namespace

QString dodozeSoftwarePartNumber(quint16 product) {
  QMutexLocker lock(&gPatternMutex);
  return gPartNumberPrefix + QStringLiteral("%1").arg(product, 4, 10, QLatin1Char('0')) + gPartNumberSuffix;
}

void setDodozeSoftwarePartNumberPattern(const QString& prefix, const QString& suffix) {
  QMutexLocker lock(&gPatternMutex);
  gPartNumberPrefix = prefix;
  gPartNumberSuffix = suffix;
}

Error fitParseError(const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kPOSIXErrorDomain), kPOSIXDeviceFileError, message);
}

bool decodeFitStream(std::istream& in, const char* failurePrefix, Error* error,
                     const std::function<void(std::istream&)>& passes) {
  fit::Decode decode;
  if (!decode.CheckIntegrity(in)) return false;
  try {
    passes(in);
  } catch (const fit::RuntimeException& e) {
    const QString message = QStringLiteral("%1 %2").arg(QLatin1String(failurePrefix), QString::fromStdString(e.what()));
    DLOG_ERROR("{}", message);
    if (error) *error = fitParseError(message);
    return false;
  }
  return true;
}

bool parseFitFile(const QString& path, Error* error, const std::function<bool(std::istream&)>& parse) {
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    if (error) *error = fitParseError(QStringLiteral("Failed to open file for parsing."));
    return false;
  }
  return parse(file);
}

bool parseFitData(const QByteArray& data, const std::function<bool(std::istream&)>& parse) {
  std::istringstream in(std::string(data.constData(), size_t(data.size())), std::ios::in | std::ios::binary);
  return parse(in);
}

// The listener of one parse: every message the parser reads.
class DeviceFitDecodeListener : public fit::FileIdMesgListener,
                                public fit::SoftwareMesgListener,
                                public fit::FileCapabilitiesMesgListener,
                                public fit::MesgCapabilitiesMesgListener,
                                public fit::CapabilitiesMesgListener,
                                public fit::HrmProfileMesgListener,
                                public fit::FileCreatorMesgListener,
                                public fit::MenuGroupMesgListener,
                                public fit::MenuItemMesgListener,
                                public fit::FieldCapabilitiesMesgListener,
                                public fit::DeviceInfoMesgListener {
 public:
  explicit DeviceFitDecodeListener(DeviceFitParser& parser) : p(parser) {}

  void OnMesg(fit::FileIdMesg& m) override {
    const quint16 product = m.GetDodozeProduct();
    if (product != 0xFFFF) {
      p.mDeviceType = product;
      p.mSoftwarePartNumber = dodozeSoftwarePartNumber(product);
    }
    const quint16 manufacturer = m.GetManufacturer();
    if (manufacturer != 0xFFFF) p.mManufacturerId = manufacturer;
  }

  void OnMesg(fit::SoftwareMesg& m) override {
    const QString partNumber = QString::fromStdWString(m.GetPartNumber());
    if (partNumber.isEmpty()) return;
    const float version = m.GetFieldFLOAT32Value(3, 0, fit::SUBFIELD_INDEX_MAIN_FIELD);
    if (std::isnan(version) || version < 0) return;
    const float scaled = version * 100.0f + 0.5f;
    const qint32 hundredths = qint32(scaled);
    const qint32 major = hundredths / 100;
    const qint32 minor = hundredths - major * 100;
    UpdateFile file;
    file.setPartNumber(partNumber);
    file.setVersionMajor(quint64(major));
    file.setVersionMinor(quint64(minor));
    if (partNumber == p.mSoftwarePartNumber && mBestVersion < hundredths) {
      p.mSoftwareVersion = QStringLiteral("%1%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
      mBestVersion = hundredths;
    }
    p.addUpdateFile(file);
  }

  void OnMesg(fit::CapabilitiesMesg& m) override {
    if (m.GetWifiSupported() == 1) p.mIsWifiSupported = true;
    const quint32 connectivity = m.GetConnectivitySupported();
    if (connectivity & 0x400) p.mRequiresExplicitFileDelete = true;
    if (connectivity & 0x800) p.mSetupIncomplete = true;
    if (connectivity & 0x2000000) p.mWifiVerificationSupported = true;
  }

  void OnMesg(fit::FileCapabilitiesMesg& m) override {
    const int type = m.GetType();
    DataTypeContainer container(fitTypeName(type));
    QString directory = QString::fromStdWString(m.GetDirectory());
    if (directory.isEmpty()) directory = QStringLiteral("./");
    const QString maxCount = QString::number(m.GetMaxCount());
    std::optional<ExtensionDataType> extension;
    if (type == 6) {
      p.mCourseItems.insert(QStringLiteral("MaxCourses"), maxCount);
      p.mCourseLimits.setItems(p.mCourseItems);
      extension = p.mCourseLimits;
    } else if (type == 5) {
      p.mWorkoutItems.insert(QStringLiteral("MaxWorkouts"), maxCount);
      p.mWorkoutItems.insert(QStringLiteral("MaxUnscheduledWorkouts"), maxCount);
      p.mWorkoutLimits.setItems(p.mWorkoutItems);
      extension = p.mWorkoutLimits;
    }
    const quint8 flags = m.GetFlags();
    QList<DeviceDataType> files;
    auto entry = [&](const QString& path, qint32 direction) {
      DeviceDataType file;
      file.setFilePath(path);
      file.setSpecID(QStringLiteral("FIT"));
      file.setFileExtension(QStringLiteral("FIT"));
      file.setTransferDirection(direction);
      file.setExtension(extension);
      files.append(file);
    };
    if (flags & 0x02) entry(directory, kTransferDirectionOutput);
    if (flags & 0x04) entry(QStringLiteral("NewFiles"), kTransferDirectionInput);
    container.setFiles(files);
    p.addDeviceDataType(container);
  }

  void OnMesg(fit::MesgCapabilitiesMesg& m) override {
    const int file = m.GetFile();
    const quint16 mesgNum = m.GetMesgNum();
    if (file == 6) {
      const QString count = QString::number(m.GetMaxPerFileType());
      if (mesgNum == 32) p.mCourseItems.insert(QStringLiteral("MaxCoursePoints"), count);
      else if (mesgNum == 20) p.mCourseItems.insert(QStringLiteral("MaxCourseTrackPoints"), count);
      else if (mesgNum == 19) p.mCourseItems.insert(QStringLiteral("MaxCourseLaps"), count);
    } else if (file == 7 && mesgNum == 28) {
      p.mWorkoutItems.insert(QStringLiteral("MaxOccurrences"), QString::number(m.GetCount()));
    }
  }

  void OnMesg(fit::HrmProfileMesg& m) override {
    if (m.GetEnabled() == 1) p.mHasHrm = true;
  }

  void OnMesg(fit::FileCreatorMesg& m) override {
    p.mFileCreatorSoftwareVersion = QString::number(m.GetSoftwareVersion());
  }

  void OnMesg(fit::MenuGroupMesg& m) override {
    p.mSettingsMenuGroups.append({qint64(m.GetMessageIndex()), parentIndexOf(m.GetParentIndex())});
  }

  void OnMesg(fit::MenuItemMesg& m) override {
    const qint32 type = DeviceFitParser::getFitSettingType(m.GetMessageNumber(), m.GetFieldNumber());
    if (type == 0) return;
    const quint8 applicability = m.GetApplicability();
    p.mSettingsMenuItems.append(
        {type, (applicability & 0x0F) ? qint32(applicability) : 0, parentIndexOf(m.GetParentIndex())});
  }

  void OnMesg(fit::FieldCapabilitiesMesg& m) override {
    const qint32 type = DeviceFitParser::getFitSettingType(m.GetMesgNum(), m.GetFieldNum());
    if (type == 0) return;
    const quint8 scope = m.GetScope();
    const quint8 applicability = m.GetApplicability();
    p.mSupportedSettings[fitTypeName(m.GetFile())].append(
        DeviceFitSetting(type, (scope & 0x07) ? scope : quint8(0), (applicability & 0x0F) ? qint32(applicability) : 0));
  }

  void OnMesg(fit::DeviceInfoMesg& m) override {
    const quint8 status = m.GetBatteryStatus();
    p.mBatteryStatus = (status >= 1 && status <= 5) ? status : 0;
  }

 private:
  DeviceFitParser& p;
  qint32 mBestVersion = -1;
};

DeviceFitParser::DeviceFitParser() = default;

bool DeviceFitParser::parseFromPath(const QString& path, Error* error) {
  return parseFitFile(path, error, [&](std::istream& in) { return parseStream(in, error); });
}

bool DeviceFitParser::parseFromData(const QByteArray& data, Error* error) {
  return parseFitData(data, [&](std::istream& in) { return parseStream(in, error); });
}

bool DeviceFitParser::parseStream(std::istream& in, Error* error) {
  DeviceFitDecodeListener listener(*this);
  const bool decoded = decodeFitStream(in, "Failed to parse Device Fit.", error, [&](std::istream& stream) {
    // Limits from message capabilities first, so file capabilities find them.
    fit::MesgBroadcaster capabilities;
    capabilities.AddListener(static_cast<fit::MesgCapabilitiesMesgListener&>(listener));
    capabilities.Run(stream);
    fit::MesgBroadcaster everything;
    everything.AddListener(static_cast<fit::FileIdMesgListener&>(listener));
    everything.AddListener(static_cast<fit::SoftwareMesgListener&>(listener));
    everything.AddListener(static_cast<fit::FileCapabilitiesMesgListener&>(listener));
    everything.AddListener(static_cast<fit::CapabilitiesMesgListener&>(listener));
    everything.AddListener(static_cast<fit::HrmProfileMesgListener&>(listener));
    everything.AddListener(static_cast<fit::FileCreatorMesgListener&>(listener));
    everything.AddListener(static_cast<fit::MenuGroupMesgListener&>(listener));
    everything.AddListener(static_cast<fit::MenuItemMesgListener&>(listener));
    everything.AddListener(static_cast<fit::FieldCapabilitiesMesgListener&>(listener));
    everything.AddListener(static_cast<fit::DeviceInfoMesgListener&>(listener));
    everything.Run(stream);
  });
  if (decoded) mSettingsMenu = formatSettingsMenu();
  return decoded;
}

void DeviceFitParser::addDeviceDataType(const DataTypeContainer& container) {
  mDataTypes.insert(container.name(), container);
}

void DeviceFitParser::addUpdateFile(const UpdateFile& file) {
  auto it = mUpdateFiles.find(file.partNumber());
  if (it == mUpdateFiles.end() || it->isEmpty() || it->first().combinedVersion() < file.combinedVersion()) {
    mUpdateFiles.insert(file.partNumber(), {file});
  }
}

qint32 DeviceFitParser::getFitSettingType(quint16 mesgNum, quint8 fieldNum) {
  switch (mesgNum) {
    case 179:
      if (fieldNum <= 1) return 1 + fieldNum;
      return 0;
    case 180:
      if (fieldNum <= 4) return 3 + fieldNum;
      return 0;
    case 181:
      if (fieldNum <= 3) return 8 + fieldNum;
      return 0;
    default: return 0;
  }
}

std::optional<FitMenuGroup> DeviceFitParser::formatSettingsMenu() {
  if (mSettingsMenuGroups.isEmpty() || mSettingsMenuItems.isEmpty()) return std::nullopt;
  // Nodes by file order; node 0 is the root. Children and fields are kept as references until
  // the tree is complete, then turned into values.
  struct Node {
    qint64 index;
    QList<int> children;
    QList<FitMenuField> fields;
  };
  QList<Node> nodes;
  nodes.append({FitMenuGroup::kRootIndex, {}, {}});
  for (const auto& group : std::as_const(mSettingsMenuGroups)) nodes.append({group.index, {}, {}});
  auto nodeByIndex = [&](qint64 index) -> int {
    for (int i = 1; i < nodes.size(); ++i) {
      if (nodes[i].index == index) return i;
    }
    return -1;
  };
  // True when `target` is `from` or lies below it.
  std::function<bool(int, int)> reaches = [&](int from, int target) {
    if (from == target) return true;
    for (int child : std::as_const(nodes[from].children)) {
      if (reaches(child, target)) return true;
    }
    return false;
  };
  for (const auto& group : std::as_const(mSettingsMenuGroups)) {
    const int parent = group.parentIndex ? nodeByIndex(*group.parentIndex) : 0;
    const int child = nodeByIndex(group.index);
    // A group whose parent is itself or lies below it would make the tree cyclic.
    if (parent < 0 || reaches(child, parent)) {
      DLOG_WARN("Error parsing FIT file.  No parent found with index {}. Ignoring.", quint64(group.index));
      continue;
    }
    const bool present = std::any_of(nodes[parent].children.cbegin(), nodes[parent].children.cend(),
                                     [&](int c) { return nodes[c].index == nodes[child].index; });
    if (!present) nodes[parent].children.append(child);
  }
  for (const auto& item : std::as_const(mSettingsMenuItems)) {
    const int group = nodeByIndex(item.parentIndex.value_or(0));
    if (group < 0) {
      DLOG_WARN("Settings item {} doesn't have a valid parent index.  Ignoring.", item.type);
      continue;
    }
    auto& fields = nodes[group].fields;
    const bool present =
        std::any_of(fields.cbegin(), fields.cend(), [&](const FitMenuField& f) { return f.type() == item.type; });
    if (!present) fields.append(FitMenuField(item.type, item.applicability));
  }
  std::function<FitMenuGroup(int)> build = [&](int node) {
    QList<FitMenuGroup> children;
    for (int child : std::as_const(nodes[node].children)) children.append(build(child));
    return FitMenuGroup(children, nodes[node].fields, nodes[node].index);
  };
  mSettingsMenuGroups.clear();
  mSettingsMenuItems.clear();
  return build(0);
}
