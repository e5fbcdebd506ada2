#include "platform/Log.h"
#include "tests/support/LogCapture.h"

#include <QString>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

TEST(Log, ControlCharactersAreEscaped) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text / with ümlauts", "plain text / with ümlauts"},
      {"a\nb\r\nc", "a\\nb\\r\\nc"},
      {"tab\tstays", "tab\tstays"},
      {std::string("nul\0bell\x07"
                   "del\x7F"
                   "esc\x1B[31m",
                   21),
       "nul\\x00bell\\x07del\\x7Fesc\\x1B[31m"},
      {"next\xC2\x85line\xE2\x80\xA8sep\xE2\x80\xA9para", "next\\u0085line\\u2028sep\\u2029para"},
      {"cut short \xE2\x80", "cut short \xE2\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dlog::escapeControlCharacters(c.in), c.out) << c.in;
}

TEST(Log, LinesAreCutToTheirWidthOnACharacter) {
  const std::string wide = std::string(5000, 'a');
  const std::string umlauts = "x" + [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "\xC3\xBC";  // ü, two bytes
    return s;
  }();
  const std::string breaks = std::string(3000, '\n');  // each escaped to two bytes
  for (const std::string& message : {wide, umlauts, breaks, std::string(40'000'000, 'c')}) {
    const std::string line = dlog::lineOf(message);
    EXPECT_LE(line.size(), dlog::kMaximumLineWidth);
    const std::string note = " [cut: " + std::to_string(message.size()) + " bytes]";
    ASSERT_GE(line.size(), note.size());
    EXPECT_EQ(line.substr(line.size() - note.size()), note);
    EXPECT_TRUE(QString::fromUtf8(line.data(), qsizetype(line.size())).toUtf8() == QByteArray::fromStdString(line));
  }
  const std::string fits(dlog::kMaximumLineWidth, 'f');
  EXPECT_EQ(dlog::lineOf(fits), fits);
}

TEST(Log, TextWithALineBreakStaysOnOneLine) {
  std::string captured;
  {
    const ostrel::test::LogCapture log;
    const QString path = QStringLiteral("/media/STICK/GARMIN/a\n2026-12-18 | E | forged line.fit");
    DLOG_ERROR("Cannot read {}", path);
    captured = log.text();
  }
  EXPECT_EQ(captured, "Cannot read /media/STICK/GARMIN/a\\n2026-12-18 | E | forged line.fit\n");
}
