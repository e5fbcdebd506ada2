// The device's message queue as the service reads it, the forms of a file message and the
// device paths files land on.

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/sync/DeviceMessages.h"
#include "service/pellamService/util/TransferUtil.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

DeviceDataType entry(const QString& path, const QString& base, const QString& extension, qint32 direction) {
  DeviceDataType type;
  type.setFilePath(path);
  type.setFileBase(base);
  type.setFileExtension(extension);
  type.setTransferDirection(direction);
  return type;
}

DataTypesByName typesOf(std::initializer_list<std::pair<QString, DeviceDataType>> list) {
  DataTypesByName out;
  for (const auto& [name, type] : list) {
    DataTypeContainer container(name);
    container.setFiles({type});
    out.insert(name, container);
  }
  return out;
}

QJsonObject element(const QString& type, const QString& dataType, const QJsonObject& meta = {}) {
  QJsonObject o{{"messageId", 7}, {"messageType", type}, {"metaData", meta}};
  if (!dataType.isNull()) o.insert("deviceXmlDataType", dataType);
  return o;
}

QStringList typesOfMessages(const DeviceFileMessages& messages) {
  QStringList out;
  for (const auto& m : messages) out << m.messageType() + QLatin1Char('>') + m.deviceXmlDataType();
  return out;
}

TEST(DeviceMessagesTest, TheQueueKeepsWhatTheDeviceTakes) {
  const DataTypesByName device = typesOf({
      {QStringLiteral("FIT_TYPE_6"),
       entry(QStringLiteral("Courses"), {}, QStringLiteral("fit"), kTransferDirectionInput)},
      {QStringLiteral("FIT_TYPE_4"),
       entry(QStringLiteral("Activity"), {}, QStringLiteral("fit"), kTransferDirectionOutput)},
      {QStringLiteral("ZantrioApps"),
       entry(QStringLiteral("Apps"), {}, QStringLiteral("prg"), kTransferDirectionInput)},
  });
  const QJsonArray messages{
      element(QStringLiteral("software-update"), QStringLiteral("FIT_TYPE_6")),  // never delivered this way
      element(QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6")),
      element(QStringLiteral("activities"), QStringLiteral("FIT_TYPE_4")),  // only an output
      element(QStringLiteral("workouts"), QStringLiteral("FIT_TYPE_5")),    // not on the device
      element(QStringLiteral("check_back"), QString()),                     // without a data type
      element(QStringLiteral("install_app"), QStringLiteral("ZantrioApps")),
      QJsonValue(QStringLiteral("not an object")),
  };
  const GetDeviceMessagesResponse response(QJsonObject{{"serviceHost", "h"}, {"messages", messages}}, device);
  EXPECT_EQ(response.serviceHost(), QStringLiteral("h"));
  EXPECT_EQ(typesOfMessages(response.messages()),
            (QStringList{"courses>FIT_TYPE_6", "check_back>FIT_TYPE_39", "install_app>ZantrioWatchFaces"}));
  EXPECT_TRUE(GetDeviceMessagesResponse(QJsonObject{}, device).messages().isEmpty());
}

TEST(DeviceMessagesTest, OneMessageOfTheQueue) {
  const QJsonObject meta{{"fileType", "fit"},
                         {"absolute", false},
                         {"messageUrl", "download-service/files/1"},
                         {"messageName", "Morning loop"},
                         {"groupName", "g"},
                         {"priority", 3},
                         {"metaDataId", 99},
                         {"appDetails", QJsonValue::Null}};
  const auto m = DeviceFileMessage::fromJSONObject(QJsonObject{{"messageId", 12345678901.0},
                                                               {"messageType", "courses"},
                                                               {"deviceId", 3000000001.0},
                                                               {"wifiSetup", true},
                                                               {"deviceXmlDataType", "FIT_TYPE_6"},
                                                               {"metaData", meta}});
  EXPECT_EQ(m.messageID(), 12345678901u);
  EXPECT_EQ(m.unitID(), 3000000001u);
  EXPECT_TRUE(m.isWifiSetUp());
  EXPECT_EQ(m.fileType(), 6);
  EXPECT_EQ(m.fileExtension(), QStringLiteral("fit"));
  EXPECT_EQ(m.displayName(), QStringLiteral("Morning loop"));
  EXPECT_EQ(m.priority(), 3);
  EXPECT_EQ(m.metaDataID(), 99);
  EXPECT_TRUE(m.needsAck());
  EXPECT_FALSE(m.isZantrioSync());
  EXPECT_EQ(m.messageUrl(), ServerUtil::kinexaURL().resolved(QUrl(QStringLiteral("download-service/files/1"))));
  EXPECT_EQ(m.updateKey().identifier(), QStringLiteral("SyncDownload_") + m.uniqueID());
  EXPECT_EQ(m.updateKey().updateType(), 1024u);
  // Two messages of one element are two messages; a copy is the same message.
  const auto again = DeviceFileMessage::fromJSONObject(QJsonObject{{"messageType", "courses"}, {"metaData", meta}});
  EXPECT_NE(again.uniqueID(), m.uniqueID());
  const DeviceFileMessage copy = m;
  EXPECT_EQ(copy.uniqueID(), m.uniqueID());
  EXPECT_EQ(copy.syncUpdate(), m.syncUpdate());
}

TEST(DeviceMessagesTest, FileTypesAndUrls) {
  struct Case {
    QJsonValue type;
    qint32 fileType;
  };
  for (const Case& c : {Case{QStringLiteral("language-settings"), 255}, Case{QString(""), 255},
                        Case{QStringLiteral("user-profile"), 240}, Case{QStringLiteral("swing"), 36},
                        Case{QStringLiteral("whatever"), 0}, Case{QJsonValue::Null, 0}}) {
    EXPECT_EQ(DeviceFileMessage::fromJSONObject(QJsonObject{{"messageType", c.type}}).fileType(), c.fileType)
        << c.type.toString().toStdString();
  }
  const QUrl base = ServerUtil::kinexaURL();
  const auto rooted = DeviceFileMessage::fromJSONObject(QJsonObject{{"metaData", QJsonObject{{"messageUrl", "/a/b"}}}});
  EXPECT_EQ(rooted.messageUrl().path(), QStringLiteral("/a/b"));
  EXPECT_EQ(rooted.messageUrl().host(), base.host());
  const auto absolute = DeviceFileMessage::fromJSONObject(
      QJsonObject{{"metaData", QJsonObject{{"absolute", true}, {"messageUrl", "https://files.example/x"}}}});
  EXPECT_EQ(absolute.messageUrl(), QUrl(QStringLiteral("https://files.example/x")));
  // Names that would leave their folder never become extensions or data types.
  const auto hostile = DeviceFileMessage::fromJSONObject(
      QJsonObject{{"deviceXmlDataType", "../../x"}, {"metaData", QJsonObject{{"fileType", "fit/../../a"}}}});
  EXPECT_TRUE(hostile.fileExtension().isEmpty());
  EXPECT_TRUE(hostile.deviceXmlDataType().isEmpty());
}

TEST(DeviceMessagesTest, WatchAppDetails) {
  const auto app = DeviceFileMessage::fromJSONObject(QJsonObject{
      {"messageType", "install_app"},
      {"metaData",
       QJsonObject{
           {"messageName", "Face"},
           {"appDetails", QJsonObject{{"id", "ab-cd"}, {"type", "watchface"}, {"version", 0}, {"appSize", 4096}}}}}});
  ASSERT_TRUE(app.isZantrioApp());
  EXPECT_EQ(app.zantrioAppDetails()->appId(), QStringLiteral("AB-CD"));
  EXPECT_EQ(app.zantrioAppDetails()->version(), 1);
  EXPECT_EQ(app.zantrioAppDetails()->zantrioAppType(), 4);
  EXPECT_EQ(app.zantrioAppDetails()->appSize(), 4096u);
  EXPECT_EQ(app.zantrioAppName(), QStringLiteral("Face"));
  const auto empty =
      DeviceFileMessage::fromJSONObject(QJsonObject{{"metaData", QJsonObject{{"appDetails", QJsonObject()}}}});
  EXPECT_FALSE(empty.isZantrioSync());
  EXPECT_EQ(ZantrioAppDetails::typeFromName(QStringLiteral("audio-content-provider-app")), 5);
  EXPECT_EQ(ZantrioAppDetails::typeFromName(QStringLiteral("Widget")), 0);
}

TEST(DeviceMessagesTest, FilesOfTheComputerAndOfTheSync) {
  QTemporaryDir dir;
  const QString courses = dir.filePath(QStringLiteral("Courses"));
  ASSERT_TRUE(QDir().mkpath(courses));
  const auto tcx = DeviceFileMessage::withTCXFile(courses + QStringLiteral("/loop.tcx"));
  ASSERT_TRUE(tcx);
  EXPECT_EQ(tcx->deviceXmlDataType(), QStringLiteral("FitnessCourses"));
  EXPECT_EQ(tcx->messageID(), kLocalMessageID);
  EXPECT_FALSE(tcx->needsAck());
  EXPECT_TRUE(tcx->updateKey().identifier().startsWith(QStringLiteral("LocalDownload_")));
  EXPECT_FALSE(DeviceFileMessage::withTCXFile(QStringLiteral("loop.tcx")));

  const QString fit = dir.filePath(QStringLiteral("a.fit"));
  QFile file(fit);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(sample_device::activityFiles().first().second);
  file.close();
  EXPECT_EQ(DeviceFileMessage::withFitFile(fit).deviceXmlDataType(), QStringLiteral("FIT_TYPE_4"));

  const auto settings = DeviceFileMessage::withRelativeUrl(
      QStringLiteral("device-service/x"), QStringLiteral("settings"), QStringLiteral("FIT"), false, kLocalMessageID);
  EXPECT_EQ(settings.deviceXmlDataType(), QStringLiteral("FIT_TYPE_2"));
  EXPECT_EQ(DeviceFileMessage::withRelativeUrl({}, QStringLiteral("courses"), QStringLiteral("tcx"), true, 1)
                .deviceXmlDataType(),
            QStringLiteral("FitnessCourses"));
}

class FakeDevice {
 public:
  static XMLDevicePtr with(const DataTypesByName& types) {
    ValueDeviceReader reader;
    reader.unitID = 3000000001u;
    reader.model = QStringLiteral("Forelan 245");
    reader.softwarePartNumber = QStringLiteral("006-B2697-00");
    reader.softwareVersion = QStringLiteral("290");
    reader.dataTypes = types;
    reader.updateFiles = UpdateFilesByPart();
    reader.descriptionXml = QStringLiteral("<Device/>");
    const auto model = DodozeDevice::initWithReader(reader, std::make_shared<MtpMountPoint>("S"));
    return model ? XMLDevice::initWithDevice(model) : nullptr;
  }
};

TEST(TransferUtilTest, DevicePaths) {
  const auto device = FakeDevice::with(typesOf({
      {QStringLiteral("FIT_TYPE_6"),
       entry(QStringLiteral("Dodoze/Courses"), {}, QStringLiteral("fit"), kTransferDirectionInput)},
      {QStringLiteral("FIT_TYPE_5"),
       entry(QStringLiteral("Dodoze/Workouts/"), {}, QStringLiteral("FIT"), kTransferDirectionInputOutput)},
      {QStringLiteral("FitnessUserProfile"),
       entry(QStringLiteral("Dodoze"), QStringLiteral("Me"), QStringLiteral("tcx"), kTransferDirectionInput)},
      {QStringLiteral("FitnessCourses"),
       entry(QStringLiteral("Dodoze/TCX"), QStringLiteral("C"), QStringLiteral("tcx"), kTransferDirectionInput)},
      {QStringLiteral("ZantrioWatchFaces"),
       entry(QStringLiteral("Dodoze/Apps"), {}, QStringLiteral("prg"), kTransferDirectionInput)},
      {QStringLiteral("FIT_TYPE_4"),
       entry(QStringLiteral("Dodoze/Activity"), {}, QStringLiteral("fit"), kTransferDirectionOutput)},
  }));
  ASSERT_TRUE(device);
  auto message = [](const QString& type, const QString& dataType, const QJsonObject& extra = {}) {
    QJsonObject meta{{"fileType", "xyz"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) meta.insert(it.key(), it.value());
    return DeviceFileMessage::fromJSONObject(
        QJsonObject{{"messageType", type}, {"deviceXmlDataType", dataType}, {"metaData", meta}});
  };
  const auto course = message(QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"));
  EXPECT_EQ(TransferUtil::getFilePathOnDevice(*device, course),
            QStringLiteral("Dodoze/Courses/course_%1.fit").arg(course.uniqueID()));
  const auto workout = message(QStringLiteral("workouts"), QStringLiteral("FIT_TYPE_5"));
  EXPECT_EQ(TransferUtil::getFilePathOnDevice(*device, workout),
            QStringLiteral("Dodoze/Workouts/workout_%1.FIT").arg(workout.uniqueID()));
  EXPECT_EQ(TransferUtil::getFilePathOnDevice(
                *device, message(QStringLiteral("user-profile"), QStringLiteral("FitnessUserProfile"))),
            QStringLiteral("Dodoze/Me.tcx"));
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("Courses")));
  const auto tcx = *DeviceFileMessage::withTCXFile(dir.filePath(QStringLiteral("Courses/a.tcx")));
  EXPECT_EQ(TransferUtil::getFilePathOnDevice(*device, tcx), QStringLiteral("Dodoze/TCX/C_%1.tcx").arg(tcx.uniqueID()));
  const QJsonObject details{{"appDetails", QJsonObject{{"id", "a"}}}};
  const auto app1 = TransferUtil::getFilePathOnDevice(
      *device, message(QStringLiteral("install_app"), QStringLiteral("ZantrioApps"), details));
  const auto app2 = TransferUtil::getFilePathOnDevice(
      *device, message(QStringLiteral("install_app"), QStringLiteral("ZantrioApps"), details));
  ASSERT_TRUE(app1 && app2);
  EXPECT_NE(*app1, *app2);
  EXPECT_TRUE(app1->startsWith(QStringLiteral("Dodoze/Apps/")) && app1->endsWith(QStringLiteral(".prg")));

  for (const QString& missing : {QStringLiteral("FIT_TYPE_4"), QStringLiteral("FIT_TYPE_99"), QString()}) {
    Error error;
    const auto m = message(QStringLiteral("courses"), missing, QJsonObject{{"messageName", "Loop"}});
    EXPECT_FALSE(TransferUtil::getFilePathOnDevice(*device, m, &error)) << missing.toStdString();
    EXPECT_EQ(error.code(), kVastelDataTypeNotSupportedError);
    EXPECT_EQ(error.userInfo().value(QStringLiteral("displayName")).toString(), QStringLiteral("Loop"));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("messageType")).toString(), QStringLiteral("courses"));
  }
  EXPECT_FALSE(TransferUtil::dummyTransferableForDevice(*device));
}

}  // namespace
