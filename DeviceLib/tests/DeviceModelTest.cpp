// The device model built from readers, and the coded forms of mount points, identities and
// models.
#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "ipc-coder/IPCCoder.h"
#include "tools/devices/SampleDevice.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

template <typename T>
T roundTrip(const T& value) {
  Coder coder;
  coder.encodeRecord(value);
  Decoder decoder(coder.data());
  T out = decoder.decodeRecord<T>();
  EXPECT_FALSE(decoder.finish().has_value());
  return out;
}

ValueDeviceReader completeReader() {
  ValueDeviceReader r;
  r.unitID = 9;
  r.model = QStringLiteral("Roadlark 255");
  r.softwarePartNumber = QStringLiteral("P");
  r.softwareVersion = QStringLiteral("100");
  r.dataTypes = sample_device::dataTypes();
  r.updateFiles = sample_device::updateFiles();
  r.descriptionXml = QStringLiteral("<Device/>");
  return r;
}

TEST(DodozeDevice, LoadValuesDecideWhetherAModelIsBuilt) {
  const MountPointPtr mp = std::make_shared<MtpMountPoint>("S");
  ValueDeviceReader r = completeReader();
  auto model = DodozeDevice::initWithReader(r, mp);
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->deviceFIT().has_value());
  EXPECT_FALSE(model->supportsLargeMaps());  // an older navigator
  EXPECT_EQ(model->sdCardInfo(), ExternalStorageLocation());
  EXPECT_EQ(DodozeDevice::initWithReader(r, nullptr), nullptr);

  r.model = QStringLiteral("");
  EXPECT_TRUE(DodozeDevice::initWithReader(r, mp)->supportsLargeMaps());
  r.descriptionXml.reset();
  EXPECT_EQ(DodozeDevice::initWithReader(r, mp), nullptr);
  r = completeReader();
  r.updateFiles.reset();
  EXPECT_EQ(DodozeDevice::initWithReader(r, mp), nullptr);
}

TEST(DodozeDevice, CodedFormLeavesTheUncodedFieldsEmpty) {
  QTemporaryDir dir;
  ASSERT_TRUE(sample_device::writeDeviceFolder(dir.path()));
  auto xml = DeviceXmlDocument::parseFile(dir.path() + "/Dodoze/DodozeDevice.xml");
  ASSERT_TRUE(xml);
  auto mp = MassStorageMountPoint::create(QUrl::fromLocalFile(dir.path()));
  XMLReader reader(xml, sample_device::deviceFit(), kMountTypeMassStorage);
  auto model = DodozeDevice::initWithReader(reader, mp);
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->dodozeDeviceXML().isEmpty());
  const DodozeDevice back = roundTrip(*model);
  EXPECT_EQ(back.unitID(), model->unitID());
  EXPECT_EQ(back.nameToDataTypes(), model->nameToDataTypes());
  EXPECT_EQ(back.partToUpdateFiles(), model->partToUpdateFiles());
  EXPECT_EQ(back.settingsMenu(), model->settingsMenu());
  EXPECT_EQ(back.supportedSettings(), model->supportedSettings());
  EXPECT_EQ(back.sdCardInfo(), model->sdCardInfo());
  EXPECT_TRUE(sameMountPoint(back.mountPoint(), mp));
  EXPECT_TRUE(back.dodozeDeviceXML().isEmpty());
  EXPECT_FALSE(back.deviceFIT().has_value());
  EXPECT_EQ(back.batteryStatus(), 0);
  EXPECT_TRUE(back.zantrioVersion().isEmpty());
  EXPECT_TRUE(model->description().startsWith("DodozeDevice:\n\nUnitID: 3912345678"));
}

TEST(MountPoints, CodedFormsAndEquality) {
  QTemporaryDir dir;
  auto mass = MassStorageMountPoint::create(QUrl::fromLocalFile(dir.path() + "/"));
  mass->setExternalStorageLocations(StorageLocations{{"Map", ExternalStorageLocation("Map", "R", "", "", 1, 2)}});
  const MassStorageMountPoint massBack = roundTrip(*mass);
  EXPECT_TRUE(massBack.isEqual(*mass));
  EXPECT_TRUE(massBack.connected());
  EXPECT_EQ(massBack.externalStorageLocations(), mass->externalStorageLocations());
  EXPECT_EQ(massBack.hash(), mass->hash());
  const auto placeholder = mass->disconnectedRepresentation();
  EXPECT_FALSE(placeholder->connected());
  EXPECT_FALSE(placeholder->isEqual(*placeholder));

  DodozeSdMountPoint card(QUrl::fromLocalFile(dir.path()));
  EXPECT_EQ(card.storedVolumePath(), dir.path());
  const DodozeSdMountPoint cardBack = roundTrip(card);
  EXPECT_TRUE(cardBack.isEqual(card));
  EXPECT_TRUE(cardBack.storedVolumePath().isEmpty());
  EXPECT_FALSE(cardBack.isEqual(*mass));

  MtpMountPoint mtp("SERIAL");
  EXPECT_GT(mtp.identifier(), 0u);
  const MtpMountPoint mtpBack = roundTrip(mtp);
  EXPECT_EQ(mtpBack.identifier(), 0u);
  EXPECT_TRUE(mtpBack.isEqual(mtp));
  EXPECT_EQ(mtpBack.hash(), mtp.hash());
  EXPECT_FALSE(MtpMountPoint("serial").isEqual(mtp)) << "serial numbers are compared exactly";

  const DodozeMountedDevice identity(7, 1, 2697, "Forelan", 3, mass, "006-B2697-00", DeviceNetwork({1}, {"Q"}));
  const DodozeMountedDevice identityBack = roundTrip(identity);
  EXPECT_EQ(identityBack.unitID(), 7u);
  EXPECT_EQ(identityBack.deviceType(), 2697);
  EXPECT_EQ(identityBack.pairingStatus(), 3);
  EXPECT_TRUE(sameMountPoint(identityBack.mountPoint(), mass));
  EXPECT_FALSE(identityBack.deviceNetwork().has_value());
  const auto mtpIdentity = DodozeMountedDevice::initWithUnitId(5, "M", std::make_shared<MtpMountPoint>("S"), "P");
  EXPECT_EQ(mtpIdentity.pairingStatus(), 2);
  EXPECT_EQ(mtpIdentity.manufacturerID(), 0);
}

TEST(TransferObjects, DescriptionsSizesAndProgress) {
  const auto data = TransferObject::transferObjectWithString("abc", "Maps/x.img", kStorageLocationSD);
  EXPECT_EQ(data.sourceData(), QByteArray("\x61\x62\x63"));
  EXPECT_EQ(data.type(), TransferObject::kTypeDataWrite);
  EXPECT_EQ(data.direction(), TransferObject::kDirectionToDevice);
  EXPECT_EQ(data.description(), QStringLiteral("TransferObject Data => SD/Maps/x.img"));
  EXPECT_EQ(data.sourceSize({}), 3u);
  const auto back = TransferObject::transferObjectWithSource("missing.fit", "/tmp/x", kStorageLocationInternal, 1);
  EXPECT_EQ(back.description(), QStringLiteral("TransferObject missing.fit <= Internal//tmp/x"));
  EXPECT_EQ(back.sourceSize(QStringLiteral("/nonexistent")), 0u);
  EXPECT_EQ(back.sourceSize(QStringLiteral("/")), 0u);

  struct Log : ProgressDelegate {
    QList<std::pair<quint64, double>> reports;
    void transferProgressSent(quint64 sent, quint64, double speed) override { reports.append({sent, speed}); }
  };
  auto log = std::make_shared<Log>();
  ProgressTransporter transporter(log);
  transporter.reportCurrentProgress(0);
  ASSERT_EQ(log->reports.size(), 1);
  EXPECT_EQ(log->reports[0].first, 0u);
  EXPECT_EQ(log->reports[0].second, 0.0);
  transporter.setCumulativeBytesTransfered(2048);
  transporter.setStartTime(ProgressTransporter::now() - 2.0);
  transporter.reportCurrentProgress(2048);
  EXPECT_EQ(log->reports[1].first, 4096u);
  EXPECT_NEAR(log->reports[1].second, 2.0, 0.1);
  log.reset();
  transporter.reportCurrentProgress(1);  // the delegate is gone: nothing happens
}

}  // namespace
