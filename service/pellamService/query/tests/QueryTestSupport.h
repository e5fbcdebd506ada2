#pragma once
// Pieces shared by the tests of the service's queries: device records made from values and
// the bytes of the simulator's software fixtures.

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "core/tests/web/WebTestSupport.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

namespace querytest {

// A device record of the sample watch; `canDeleteDescription`: the device may delete its
// description file while it installs software.
inline std::shared_ptr<XMLDevice> sampleDevice(quint32 unitId = sample_device::kUnitId,
                                               bool canDeleteDescription = false) {
  ValueDeviceReader reader;
  reader.canDeleteTDXMLOnUpdates = canDeleteDescription;
  reader.unitID = unitId;
  reader.manufacturerID = 1;
  reader.deviceType = sample_device::kProduct;
  reader.model = sample_device::kModel;
  reader.softwarePartNumber = sample_device::kPartNumber;
  reader.softwareVersion = sample_device::kSoftwareVersion;
  reader.dataTypes = DataTypesByName{};
  reader.updateFiles = UpdateFilesByPart{};
  reader.descriptionXml = QStringLiteral("<Device/>");
  return XMLDevice::initWithDevice(DodozeDevice::initWithReader(reader, std::make_shared<MassStorageMountPoint>()));
}

// A file of the simulator's software fixtures.
inline QByteArray softwareFixture(const QString& relative) {
  return ostrel::test::readFile(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/software/") +
                                relative);
}

// A query that ended with neither a result nor an error (empty domain), or with the error of
// that domain and code (and message, when one is given).
inline void expectOutcome(const webtest::QueryOutcome& outcome, const QString& domain, qint64 code,
                          const QString& message = {}) {
  EXPECT_FALSE(outcome.result.has_value());
  if (domain.isEmpty()) {
    EXPECT_FALSE(outcome.error);
    return;
  }
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), domain);
  EXPECT_EQ(outcome.error->code(), code);
  if (!message.isEmpty()) {
    EXPECT_EQ(outcome.error->message(), message);
  }
}

}  // namespace querytest
