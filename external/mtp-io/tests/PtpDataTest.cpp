// PTP's byte forms: datasets written and read back, short input refused with what was expected
// and found, strings in UTF-16 with their limits, and MTP date-time texts.

#include "mtp-io/PtpData.h"

#include <gtest/gtest.h>

namespace {

TEST(PtpData, DatasetsRoundTrip) {
  ptp::ObjectInfo info;
  info.storageId = 0x00010001;
  info.objectFormat = ptp::format::Mp3;
  info.objectCompressedSize = 1012;
  info.parentObject = 42;
  info.filename = "Čajová píseň.mp3";
  info.modificationDate = "20240301T101500";
  ptp::Writer w;
  ptp::Write(w, info);
  ptp::Reader r(w.bytes());
  ptp::ObjectInfo back;
  ASSERT_TRUE(ptp::Read(r, back)) << r.error();
  EXPECT_EQ(back.filename, info.filename);
  EXPECT_EQ(back.objectCompressedSize, 1012u);
  EXPECT_EQ(back.parentObject, 42u);
  EXPECT_EQ(r.remaining(), 0u);

  ptp::DeviceInfo device;
  device.operationsSupported = {ptp::op::GetObject, ptp::op::DodozeGetVersion};
  device.serialNumber = "ABC123";
  ptp::Writer dw;
  ptp::Write(dw, device);
  ptp::Reader dr(dw.bytes());
  ptp::DeviceInfo deviceBack;
  ASSERT_TRUE(ptp::Read(dr, deviceBack));
  EXPECT_TRUE(deviceBack.Supports(ptp::op::DodozeGetVersion));
  EXPECT_EQ(deviceBack.serialNumber, "ABC123");
}

TEST(PtpData, EveryShortInputIsRefusedWithWhatWasExpected) {
  ptp::StorageInfo info;
  info.storageDescription = "Internal Storage";
  ptp::Writer w;
  ptp::Write(w, info);
  const std::vector<uint8_t> whole = w.bytes();
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    ptp::Reader r(whole.data(), cut);
    ptp::StorageInfo back;
    EXPECT_FALSE(ptp::Read(r, back)) << cut;
    EXPECT_NE(r.error().find("expected"), std::string::npos) << r.error();
  }
  // An array whose count promises more than there is.
  const std::vector<uint8_t> lying = {0xFF, 0xFF, 0xFF, 0x0F, 1, 0, 0, 0};
  ptp::Reader r(lying);
  EXPECT_TRUE(r.u32Array().empty());
  EXPECT_EQ(r.error(), "u32 array: expected 1073741820 bytes for 268435455 elements, found 4");
  EXPECT_EQ(r.u32(), 0u);  // nothing after a failure
}

TEST(PtpData, StringsAreUtf16WithinTheirLimit) {
  ptp::Writer w;
  w.str("");
  EXPECT_EQ(w.bytes(), std::vector<uint8_t>{0});
  // A character outside the basic plane takes two units; a long text is cut at a whole character.
  std::string text(253, 'a');
  text += "\xF0\x9F\x8E\xB5";  // U+1F3B5: two units that do not fit after 253
  ptp::Writer cut;
  cut.str(text);
  ptp::Reader r(cut.bytes());
  EXPECT_EQ(r.str(), std::string(253, 'a'));
  EXPECT_EQ(cut.bytes()[0], 254);
  // Units after a terminator are not part of the text; a lone surrogate becomes U+FFFD.
  const std::vector<uint8_t> odd = {4, 'A', 0, 0x00, 0xD8, 0, 0, 'B', 0};
  ptp::Reader o(odd);
  EXPECT_EQ(o.str(), "A\xEF\xBF\xBD");
}

TEST(PtpData, DateTimeTexts) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
  };
  const Case cases[] = {
      {"20240301T101500", true, 1709288100},
      {"20240301T101500.5", true, 1709288100},
      {"20240301T101500Z", true, 1709288100},
      {"20240301T151500+0500", true, 1709288100},
      {"20240301T044500-0530", true, 1709288100},
      {"20240301T101500.3+0000", true, 1709288100},
      {"20240301T154500.30530", true, 1709288100},
      {"2024031T101500", false, 0},
      {"20241301T101500", false, 0},
      {"20240301 101500", false, 0},
      {"20240301T101500+05", false, 0},
  };
  for (const Case& c : cases) {
    int64_t seconds = 0;
    EXPECT_EQ(ptp::ParseDateTime(c.text, &seconds), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  EXPECT_EQ(ptp::FormatDateTime(1709288100), "20240301T101500");
}

TEST(PtpData, FormatsFromNames) {
  EXPECT_EQ(ptp::FormatForFileName("song.MP3"), ptp::format::Mp3);
  EXPECT_EQ(ptp::FormatForFileName("Road.m3u8"), ptp::format::M3uPlaylist);
  EXPECT_EQ(ptp::FormatForFileName("notes"), ptp::format::Undefined);
  EXPECT_TRUE(ptp::IsAudioVideoFormat(ptp::format::Flac));
  EXPECT_TRUE(ptp::IsPlaylistFormat(ptp::format::AbstractAudioVideoPlaylist));
}

}  // namespace
