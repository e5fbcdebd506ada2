// Device sounds: the WAV check on files the test builds, and the sound records written and read
// back as the connection carries them.

#include "core/IPC/SharedRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/hunting/WAVHelper.h"
#include "core/tests/RoundTrip.h"
#include "tests/support/WavFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ostrel::test::WavBuilder;

class huntingWavCheck : public ::testing::Test {
 protected:
  QString write(const QByteArray& bytes) {
    const QString path = mDir.filePath(QStringLiteral("sound%1.wav").arg(mCount++));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  QTemporaryDir mDir;
  int mCount = 0;
};

TEST_F(huntingWavCheck, ResultCodes) {
  const WavBuilder good;
  const QByteArray goodBytes = good.build();
  auto with = [](auto change) {
    WavBuilder b;
    change(b);
    return b.build();
  };
  QByteArray aiff = goodBytes;
  aiff.replace(0, 4, "FORM");
  struct Case {
    const char* name;
    QByteArray bytes;
    quint64 limit;
    WAVValidationResult result;
  };
  const Case cases[] = {
      {"valid", goodBytes, 0, kWAVValid},
      {"stereo, another audio format", with([](WavBuilder& b) {
         b.channels = 2;
         b.audioFormat = 3;
       }),
       0, kWAVValid},
      {"exactly at the limit", goodBytes, quint64(goodBytes.size()), kWAVValid},
      {"one byte over the limit", goodBytes, quint64(goodBytes.size() - 1), kWAVTooLarge},
      {"large without a limit", with([](WavBuilder& b) { b.dataBytes = 1 << 20; }), 0, kWAVValid},
      {"list chunk first", with([](WavBuilder& b) { b.firstChunk = "LIST"; }), 0, kWAVInvalidFormat},
      {"44100 Hz", with([](WavBuilder& b) { b.sampleRate = 44100; }), 0, kWAVInvalidFormat},
      {"8-bit samples", with([](WavBuilder& b) { b.bitsPerSample = 8; }), 0, kWAVInvalidFormat},
      {"AIFF", aiff, 0, kWAVNotWAV},
      {"RIFF but not WAVE", with([](WavBuilder& b) { b.wave = "AVI "; }), 0, kWAVNotWAV},
      {"two bytes", "RI", 0, kWAVNotWAV},
      {"empty", "", 0, kWAVNotWAV},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WAVHelper::validateWAVFile(write(c.bytes), c.limit), c.result) << c.name;
  }
  EXPECT_EQ(WAVHelper::validateWAVFile(mDir.filePath(QStringLiteral("missing.wav")), 0), kWAVCannotOpen);
  EXPECT_EQ(WAVHelper::validateWAVFile(mDir.path(), 0), kWAVCannotOpen);
}

TEST_F(huntingWavCheck, AFileCutShortFailsTheFieldItEndsIn) {
  const QByteArray bytes = WavBuilder().build();
  // Field ends (exclusive) and the code of the check that reads them.
  struct Field {
    qsizetype end;
    WAVValidationResult result;
  };
  const Field fields[] = {{4, kWAVNotWAV},         {8, kWAVNotWAV},         {12, kWAVNotWAV},
                          {16, kWAVInvalidFormat}, {28, kWAVInvalidFormat}, {36, kWAVInvalidFormat}};
  qsizetype start = 0;
  for (const Field& f : fields) {
    for (qsizetype length = start; length < f.end; ++length)
      EXPECT_EQ(WAVHelper::validateWAVFile(write(bytes.left(length)), 0), f.result) << length;
    start = f.end;
  }
  EXPECT_EQ(WAVHelper::validateWAVFile(write(bytes.left(36)), 0), kWAVValid);
}

FirmwareUpdate soundFile(const QString& partNumber) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(partNumber, QStringLiteral("2.10")));
  update.setDisplayName(QStringLiteral("Bark"));
  update.setURL(QUrl(QStringLiteral("https://example.invalid/sounds/bark.wav")));
  update.setMD5(QStringLiteral("0123456789abcdef0123456789abcdef"));
  update.setSize(4096);
  update.setDownloadID(QStringLiteral("dl-7"));
  update.setDataType(QString::fromLatin1(kHuntingAudioDataType));
  return update;
}

TEST(huntingRecords, RecordsCrossTheConnectionByValue) {
  registerSharedRecordClasses();
  const HuntingAudioFile bark(QStringLiteral("bark"), QStringLiteral("/Sounds/bark.wav"), QStringLiteral("Bark"), 3,
                              true);
  const QList<FirmwareUpdate> software{soundFile(QStringLiteral("006-D1")), soundFile(QStringLiteral("006-D2"))};
  const WriteHuntingAudioRequest fromFile = WriteHuntingAudioRequest::withSourcePath(
      QStringLiteral("mine"), QStringLiteral("My bark"), QStringLiteral("/home/u/bark.wav"), 2, software, 77);
  const WriteHuntingAudioRequest fromLibrary = WriteHuntingAudioRequest::withDownload(
      QStringLiteral("lib"), QStringLiteral("Library bark"), software[0], 4, software, 77);
  WriteHuntingFilesRequest files(77, DataDestination::withData(QByteArray(8192, 's'), 0, "Apps/Settings/app.set"));
  files.setDownloadDestinations({DownloadDestination{
      {"dl-1", QUrl("https://example.invalid/a.wav"), "abc", 12}, kStorageLocationSdCard, "A/a.wav"}});
  runRoundTrips({
      roundTrip<HuntingAudioFile>("audio file", bark),
      roundTrip<EnumerateHuntingAudioRequest>("enumerate", EnumerateHuntingAudioRequest(77, software)),
      roundTrip<EnumerateHuntingAudioResponse>("enumerate response",
                                               EnumerateHuntingAudioResponse::responseWithAudioFiles({bark, bark})),
      roundTrip<WriteHuntingAudioRequest>("write from a file", fromFile),
      roundTrip<WriteHuntingAudioRequest>("write from the library", fromLibrary),
      roundTrip<WriteHuntingAudioResponse>("write response", WriteHuntingAudioResponse::responseWithAudioFile(bark)),
      roundTrip<WriteHuntingFilesRequest>(
          "files", files, true,
          [](const WriteHuntingFilesRequest& r) {
            ASSERT_EQ(r.dataDestinations().size(), 1);
            EXPECT_EQ(r.dataDestinations()[0].data.size(), 8192);
            EXPECT_EQ(r.dataDestinations()[0].destinationPath, QStringLiteral("Apps/Settings/app.set"));
            ASSERT_EQ(r.downloadDestinations().size(), 1);
            EXPECT_EQ(r.downloadDestinations()[0].downloadable.URL, QUrl("https://example.invalid/a.wav"));
            EXPECT_EQ(r.downloadDestinations()[0].volume, kStorageLocationSdCard);
          }),
  });
  EXPECT_FALSE(fromFile.downloadable());
  ASSERT_TRUE(fromLibrary.downloadable());
  EXPECT_EQ(fromLibrary.downloadable()->downloadID, QStringLiteral("dl-7"));
  EXPECT_EQ(fromLibrary.downloadable()->size, 4096u);
  // A request inside an untyped object crosses as itself.
  const auto decoded = decodedObject(encodedRecord(fromLibrary));
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_TRUE(decoded->value<WriteHuntingAudioRequest>() == fromLibrary);
}

}  // namespace
