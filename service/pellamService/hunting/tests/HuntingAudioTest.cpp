// The sound slots of a dog-training device: the listing's cases (missing configuration, missing
// slot files, an unreadable configuration, shipped names, a slot number outside 1 to 3, a device
// without slots), the write that rewrites the configuration and puts the sound in its slot, the
// per-file limit, and a cancel while the listing child runs. The sample dog-training device
// (tools/devices/Wessel20) is read by the real device reader and written through the real
// mass-storage agent.

#include "platform/VastelErrors.h"
#include "service/pellamService/hunting/EnumerateHuntingAudioOperation.h"
#include "service/pellamService/hunting/HuntingAudioFiles.h"
#include "service/pellamService/hunting/WriteHuntingAudioOperation.h"
#include "service/pellamService/operations/service/FamilyOperationFactory.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "tests/support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace devicefiles;
using ostrel::test::waitUntil;

namespace {

const QString kPath = QStringLiteral("Dodoze/Sounds");

DataTypeContainer soundSlots(const ExtensionItems& limits = {}) {
  return dataType(kHuntingAudioType, {fileType(kPath, {}, QStringLiteral("wav"), 2)}, limits);
}

FirmwareUpdate shippedSound(const QString& part, const QString& name) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(part, QStringLiteral("100")));
  update.setDisplayName(name);
  return update;
}

class HuntingTest : public DeviceFilesTest {
 protected:
  XMLDevicePtr dogDevice(const QList<UpdateFile>& shipped = {}, const ExtensionItems& limits = {}) {
    return folderDevice({soundSlots(limits)}, shipped);
  }
  QList<HuntingAudioFile> listing(const XMLDevicePtr& device, const QList<FirmwareUpdate>& software = {}) {
    const auto op = std::make_shared<EnumerateHuntingAudioOperation>(device, services, software);
    EXPECT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
    return responseAs<EnumerateHuntingAudioResponse>(*op).value_or(EnumerateHuntingAudioResponse()).audioFiles();
  }
  void putConfig(const QByteArray& json) { facade->put(kPath + QStringLiteral("/ostrel-audio-config.json"), json); }
  void putSlot(qint32 slot) { facade->put(kPath + QStringLiteral("/%1.wav").arg(slot), "RIFF sound"); }
  QString slotOnComputer(qint32 slot) const {
    return facade->internalRoot() + QLatin1Char('/') + kPath + QStringLiteral("/%1.wav").arg(slot);
  }
  static QStringList summary(const QList<HuntingAudioFile>& files) {
    QStringList out;
    for (const HuntingAudioFile& f : files) {
      out.append(QStringLiteral("%1:%2:%3%4")
                     .arg(f.slotNumber())
                     .arg(f.identifier(), f.friendlyName(), f.isEmbedded() ? QStringLiteral(":embedded") : QString()));
    }
    return out;
  }
  QList<QJsonObject> configOnDevice() const {
    QList<QJsonObject> out;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(facade->contents(kPath + QStringLiteral("/ostrel-audio-config.json"))).array())
      out.append(v.toObject());
    return out;
  }
  std::shared_ptr<WriteHuntingAudioOperation> writeSound(const XMLDevicePtr& device, const QString& source, qint32 slot,
                                                         std::shared_ptr<OperationFactory> factory = nullptr) {
    return std::make_shared<WriteHuntingAudioOperation>(
        device, services,
        WriteHuntingAudioRequest::withSourcePath(QStringLiteral("bark"), QStringLiteral("Bark"), source, slot, {},
                                                 kUnitID),
        factory ? std::move(factory) : std::make_shared<FamilyOperationFactory>());
  }
  QString soundFile(qint64 size) {
    const QString path = dir.path() + QStringLiteral("/sounds/%1.wav").arg(size);
    ostrel::test::writeFile(path, QByteArray(size, 'w'));
    return path;
  }
};

const QString kTone = QStringLiteral("TONE");

}  // namespace

TEST_F(HuntingTest, TheListingsCases) {
  const QString tone = hunting_audio::toneFriendlyName();
  // Nothing on the device: three built-in tones.
  EXPECT_EQ(summary(listing(dogDevice())),
            (QStringList{QStringLiteral("1:TONE:%1:embedded").arg(tone), QStringLiteral("2:TONE:%1:embedded").arg(tone),
                         QStringLiteral("3:TONE:%1:embedded").arg(tone)}));

  // The configuration names slot 2, whose file is missing; slot 1 has a file it does not name.
  putSlot(1);
  putConfig(R"([{"Identifier":"bark","FriendlyName":"Bark","SlotNumber":2}])");
  const QList<UpdateFile> shipped{updateFile(QStringLiteral("006-D0001-00"), kPath, QStringLiteral("1.wav"))};
  const QList<FirmwareUpdate> software{shippedSound(QStringLiteral("006-D0009-00"), QStringLiteral("Other")),
                                       shippedSound(QStringLiteral("006-D0001-00"), QStringLiteral("Whistle"))};
  EXPECT_EQ(summary(listing(dogDevice(shipped), software)),
            (QStringList{QStringLiteral("1:1:Whistle"), QStringLiteral("2:TONE:%1:embedded").arg(tone),
                         QStringLiteral("3:TONE:%1:embedded").arg(tone)}));
  // Without a matching sound update, the file's name.
  EXPECT_EQ(summary(listing(dogDevice(shipped))).first(), QStringLiteral("1:1:1.wav"));

  // A configured slot 5 whose file exists is listed as it is, before the remaining slots.
  facade->put(kPath + QStringLiteral("/5.wav"), "five");
  putSlot(2);
  putConfig(R"([{"Identifier":null,"FriendlyName":"Five","SlotNumber":5},{"Identifier":"bark","SlotNumber":2}])");
  const QList<HuntingAudioFile> five = listing(dogDevice());
  EXPECT_EQ(summary(five), (QStringList{QStringLiteral("5::Five"), QStringLiteral("2:bark:"),
                                        QStringLiteral("1:1:1.wav"), QStringLiteral("3:TONE:%1:embedded").arg(tone)}));
  EXPECT_EQ(five.first().absolutePath(), facade->internalRoot() + QLatin1Char('/') + kPath + QStringLiteral("/5.wav"));

  // A configuration that is not JSON: every slot file by its file name, shipped names unused.
  putConfig("{not json");
  EXPECT_EQ(summary(listing(dogDevice(shipped), software)),
            (QStringList{QStringLiteral("1:1:1.wav"), QStringLiteral("2:2:2.wav"),
                         QStringLiteral("3:TONE:%1:embedded").arg(tone)}));
}

TEST_F(HuntingTest, ADeviceWithoutSoundSlotsFailsWithItsCode) {
  const auto listingOp =
      std::make_shared<EnumerateHuntingAudioOperation>(folderDevice(), services, QList<FirmwareUpdate>{});
  ASSERT_TRUE(run(listingOp));
  EXPECT_EQ(listingOp->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(errorOf(*listingOp).is(QLatin1String(kVastelErrorDomain), kVastelNoHuntingAudioError));

  const auto write = writeSound(folderDevice(), soundFile(100), 1);
  ASSERT_TRUE(run(write));
  EXPECT_TRUE(errorOf(*write).is(QLatin1String(kVastelErrorDomain), kVastelNoHuntingAudioError));
  EXPECT_TRUE(facade->calls().isEmpty());
}

TEST_F(HuntingTest, WritingASlotRewritesTheConfigurationFromTheListing) {
  putSlot(1);
  putConfig(R"([{"Identifier":"whistle","FriendlyName":"Whistle","SlotNumber":1}])");
  const QString source = soundFile(2000);
  const auto op = writeSound(dogDevice(), source, 3);
  EXPECT_EQ(op->token().identifier().section(QLatin1Char('-'), 0, 2),
            QStringLiteral("WriteHuntingAudioOperation-%1-slot3").arg(kUnitID));
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  EXPECT_EQ(ostrel::test::readFile(slotOnComputer(3)), ostrel::test::readFile(source));
  const QList<QJsonObject> config = configOnDevice();
  ASSERT_EQ(config.size(), 3);
  EXPECT_EQ(config[0], (QJsonObject{{"Identifier", "whistle"}, {"FriendlyName", "Whistle"}, {"SlotNumber", 1}}));
  EXPECT_EQ(
      config[1],
      (QJsonObject{{"Identifier", kTone}, {"FriendlyName", hunting_audio::toneFriendlyName()}, {"SlotNumber", 2}}));
  EXPECT_EQ(config[2], (QJsonObject{{"Identifier", "bark"}, {"FriendlyName", "Bark"}, {"SlotNumber", 3}}));
  // Compact JSON.
  EXPECT_FALSE(facade->contents(kPath + QStringLiteral("/ostrel-audio-config.json")).contains('\n'));
  // The configuration and the sound went in one transfer, the configuration first.
  const QList<TransferObject> sent = facade->transfers();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent[0].destinationPath().endsWith(QStringLiteral("ostrel-audio-config.json")));
  EXPECT_EQ(sent[1].destinationPath(), kPath + QStringLiteral("/3.wav"));
  const auto response = responseAs<WriteHuntingAudioResponse>(*op);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->audioFile(),
            HuntingAudioFile(QStringLiteral("bark"), slotOnComputer(3), QStringLiteral("Bark"), 3, false));
}

TEST_F(HuntingTest, TheSoundMustExistAndFitTheFileLimit) {
  const ExtensionItems limits{{QStringLiteral("AllottedSpace"), QStringLiteral("3,000,000")},
                              {QStringLiteral("MaxFileCount"), QStringLiteral("3")}};
  EXPECT_EQ(WriteHuntingAudioOperation::maxFileSizeForDevice(*dogDevice({}, limits)), 1'000'000);
  EXPECT_EQ(WriteHuntingAudioOperation::maxFileSizeForDevice(
                *dogDevice({}, {{QStringLiteral("AllottedSpace"), QStringLiteral("3000000")}})),
            0);
  struct Case {
    qint64 size;
    bool passes;
  };
  for (const Case& c : {Case{1'000'001, false}, Case{1'000'000, true}}) {
    SCOPED_TRACE(c.size);
    const auto op = writeSound(dogDevice({}, limits), soundFile(c.size), 2);
    ASSERT_TRUE(run(op));
    if (c.passes) {
      EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
    } else {
      EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelDeviceSpaceError));
      EXPECT_EQ(errorOf(*op).message(), QStringLiteral("Hunting audio file exceeds the device size limit."));
    }
  }
  // Without a file count there is no limit.
  const auto unlimited = writeSound(dogDevice(), soundFile(1'500'000), 1);
  ASSERT_TRUE(run(unlimited));
  EXPECT_EQ(unlimited->progress().phase(), kPhaseSucceeded);
  // A sound that is not on the computer.
  const auto missing = writeSound(dogDevice(), dir.path() + QStringLiteral("/nothing.wav"), 1);
  ASSERT_TRUE(run(missing));
  EXPECT_TRUE(errorOf(*missing).is(QLatin1String(kVastelErrorDomain), kVastelAudioFileMissingError));
}

namespace {

// A listing that waits until it is canceled, so a test can cancel its parent while it runs.
class HeldListing : public EnumerateHuntingAudioOperation {
 public:
  using EnumerateHuntingAudioOperation::EnumerateHuntingAudioOperation;
  std::atomic<bool> waiting{false};

 protected:
  bool beforeDevice() override {
    addBarrier(kBarrierFirstCustom);
    waiting = true;
    bool complete = false;
    waitForBarriers(kBarrierFirstCustom, &complete);
    return !complete;
  }
  bool mayWait() const override { return true; }
};

class HoldingFactory : public FamilyOperationFactory {
 public:
  std::shared_ptr<DeviceOperation> enumerateHuntingAudioOperation(const std::shared_ptr<DeviceRecord>& device,
                                                                  const QList<FirmwareUpdate>& software,
                                                                  const DeviceFileServices& services, Error*) override {
    held = std::make_shared<HeldListing>(std::dynamic_pointer_cast<XMLDevice>(device), services, software);
    return held;
  }
  std::shared_ptr<HeldListing> held;
};

}  // namespace

TEST_F(HuntingTest, CanceledWhileItsListingRunsItCancelsTheChildAndWritesNothing) {
  auto factory = std::make_shared<HoldingFactory>();
  const auto op = writeSound(dogDevice(), soundFile(100), 1, factory);
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(waitUntil([&] { return factory->held && factory->held->waiting.load(); }));
  op->cancel();
  ASSERT_TRUE(waitUntil([&] { return factory->held->isComplete(); }));
  EXPECT_EQ(factory->held->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("transferFiles")));
}

TEST_F(HuntingTest, TheSampleDogDeviceListsItsShippedWhistleAndTakesANewSound) {
  QString volume;
  services.agents = nullptr;  // the real mass-storage agent on the volume
  const auto device = sampleDevice(QStringLiteral("Wessel20"), &volume);
  ASSERT_NE(device, nullptr);
  const QList<FirmwareUpdate> software{shippedSound(QStringLiteral("006-D3101-00"), QStringLiteral("Whistle"))};
  const QList<HuntingAudioFile> before = listing(device, software);
  ASSERT_EQ(before.size(), 3);
  EXPECT_EQ(before[0].friendlyName(), QStringLiteral("Whistle"));
  EXPECT_EQ(before[0].absolutePath(), volume + QStringLiteral("/Dodoze/Sounds/1.wav"));
  EXPECT_TRUE(before[1].isEmbedded());

  const auto write = std::make_shared<WriteHuntingAudioOperation>(
      device, services,
      WriteHuntingAudioRequest::withSourcePath(QStringLiteral("bark"), QStringLiteral("Bark"), soundFile(4000), 2,
                                               software, device->unitID()),
      std::make_shared<FamilyOperationFactory>());
  ASSERT_TRUE(run(write));
  ASSERT_EQ(write->progress().phase(), kPhaseSucceeded) << errorOf(*write).message().toStdString();
  EXPECT_EQ(summary(listing(device, software)),
            (QStringList{QStringLiteral("1:1:Whistle"), QStringLiteral("2:bark:Bark"),
                         QStringLiteral("3:TONE:%1:embedded").arg(hunting_audio::toneFriendlyName())}));
}
