// The exception family: texts, debug-log lines and black-box entries; assertions that fail one
// operation instead of the process; the black box's fixed buffer.

#include "BIN/BIN_Stream.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "LegacyTestEnv.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Misc.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace {

// Switches the process-wide debug log on into a string for one test.
class DebugLogCapture {
 public:
  DebugLogCapture() { win::DebugServer().SetOutput(&mText); }
  ~DebugLogCapture() { win::DebugServer().SetOutput(nullptr); }
  std::string Text() const { return mText.str(); }
  size_t Lines() const {
    const std::string t = mText.str();
    return size_t(std::count(t.begin(), t.end(), '\n'));
  }

 private:
  std::ostringstream mText;
};

TEST(LegacyExceptionTest, MessagesAndDebugLogLines) {
  struct Case {
    const char* name;
    std::function<glo::Exception_t()> make;
    std::string what;
    std::string logLine;
  };
  const Case cases[] = {
      {"default placeholder", [] { return glo::Exception_t(); }, "", ""},
      {"wide message", [] { return glo::Exception_t("a.cpp", 12, std::wstring(L"Bad thing"), "sub"); }, "Bad thing",
       "Error: a.cpp 12 SubId: sub Bad thing\n"},
      {"file error: the line shows no path", [] { return glo::Exception_t(glo::FileError_t("f.cpp", 7, L"/tmp/x")); },
       "Path: /tmp/x", "Error: f.cpp 7 SubId:  \n"},
      {"file error with message",
       [] { return glo::Exception_t(glo::FileError_t("f.cpp", 8, L"Cannot open. ", L"/a")); }, "Cannot open. Path: /a",
       "Error: f.cpp 8 SubId:  Cannot open. \n"},
      {"not found", [] { return glo::Exception_t(fil::FileNotFound_t("n.cpp", 1, L"/missing")); }, "Path: /missing",
       "Error: n.cpp 1 SubId:  \n"},
      {"locale", [] { return glo::Exception_t(glo::LocaleDoesNotExist_t("l.cpp", 3, "xx_YY")); }, "xx_YY",
       "Error: l.cpp 3 SubId:  xx_YY\n"},
      {"timeout", [] { return glo::Exception_t(glo::Timeout_t("t.cpp", 4)); }, "", "Error: t.cpp 4 SubId:  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DebugLogCapture log;
    const glo::Exception_t e = c.make();
    EXPECT_EQ(e.what(), c.what);
    EXPECT_EQ(log.Text(), c.logLine);
  }
}

TEST(LegacyExceptionTest, NarrowMessagesTravelInCodePage1252) {
  // "Café – 5 €" in code page 1252: é is E9, the en dash 96, the euro sign 80.
  const std::string cp1252 = "Caf\xE9 \x96 5 \x80";
  const glo::Exception_t e("x.cpp", 1, cp1252);
  EXPECT_EQ(e.Message(), L"Caf\u00E9 \u2013 5 \u20AC");
  EXPECT_EQ(std::string(e.what()), cp1252);
}

TEST(LegacyExceptionTest, StackTraceOnlyWhenAskedFor) {
  const glo::Exception_t plain("s.cpp", 1, std::wstring(L"x"));
  EXPECT_TRUE(plain.StackTrace().empty());
  const glo::Exception_t traced("s.cpp", 2, std::wstring(L"x"), "", true);
  EXPECT_GE(std::count(traced.StackTrace().begin(), traced.StackTrace().end(), L'\n'), 3);
  const glo::Exception_t copy(traced);
  EXPECT_EQ(copy.StackTrace(), traced.StackTrace());
}

TEST(LegacyExceptionTest, AppendAndErrString) {
  glo::Exception_t e("x.cpp", 1, std::wstring(L"A"));
  e.AppendToWhat(L"b");
  e.AppendToWhat(L"c");
  EXPECT_STREQ(e.what(), "Abc");
  EXPECT_EQ(glo::Exception_t::ErrString(4294967295u), "-1");
  EXPECT_EQ(glo::Exception_t::ErrString(7), "7");
}

TEST(LegacyExceptionTest, OutOfRangeRecordsItselfAndItsCopyLogsAgain) {
  DebugLogCapture log;
  const glo::OutOfRange_t original("geo.cpp", 77, L"latitude");
  EXPECT_TRUE(glo::Blackbox().CurrentText().ends_with("File: geo.cpp Line: 77\nlatitude"));
  const std::string boxAfterFirst = glo::Blackbox().CurrentText();
  EXPECT_EQ(log.Lines(), 1u);
  const glo::OutOfRange_t copy(original);
  EXPECT_EQ(log.Lines(), 2u);
  EXPECT_EQ(glo::Blackbox().CurrentText(), boxAfterFirst);
  EXPECT_STREQ(copy.what(), "latitude");
}

TEST(LegacyExceptionTest, FamilyIsCaughtByItsBases) {
  auto caughtAs = [](auto thrower) {
    try {
      thrower();
    } catch (const fil::BadFilePosition_t& e) {
      return std::string("BadFilePosition ") + std::to_string(e.Position());
    } catch (const glo::Timeout_t&) {
      return std::string("Timeout");
    } catch (const glo::CommunicationsError_t&) {
      return std::string("Communications");
    } catch (const glo::FileError_t& e) {
      return "FileError " + glo::string(e.Path(), win::gcUtf8Encoding);
    } catch (const glo::Exception_t&) {
      return std::string("Exception");
    }
    return std::string("nothing");
  };
  EXPECT_EQ(caughtAs([] { throw fil::BadFilePosition_t("a", 1, L"/p", 900); }), "BadFilePosition 900");
  EXPECT_EQ(caughtAs([] { throw glo::Timeout_t("a", 1); }), "Timeout");
  EXPECT_EQ(caughtAs([] { throw glo::CommunicationsError_t("a", 1, L"x"); }), "Communications");
  EXPECT_EQ(caughtAs([] { throw win::FileError_t("a", 1, L"/w"); }), "FileError /w");
  EXPECT_EQ(caughtAs([] { throw fil::FileWriteProtectError_t("a", 1, L"/ro"); }), "FileError /ro");
  EXPECT_EQ(caughtAs([] { throw glo::Terminate_t("a", 1); }), "Exception");
}

TEST(LegacyAssertTest, FailedAssertionThrowsAndLeavesItsPlaceInTheBlackBox) {
  EXPECT_NO_THROW(glo::Assert(true, "ok.cpp", 1));
  EXPECT_THROW(glo::Assert(false, "bad.cpp", 42), glo::Assert_t);
  EXPECT_TRUE(glo::Blackbox().CurrentText().ends_with("\nFile: bad.cpp Line: 42")) << glo::Blackbox().CurrentText();
}

TEST(LegacyAssertTest, BadStreamDataFailsOneOperationAndTheProcessLives) {
  // A wide string read without a string encoding is a programming error the stream asserts on.
  bin::stringstream stream(std::vector<uint8_t>{'a', 'b', 0});
  std::wstring text = L"kept";
  bool caught = false;
  try {
    stream >> text;
  } catch (const glo::Assert_t&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(text, L"kept");
  stream.encodingg(win::gcUtf8Encoding);
  stream >> text;
  EXPECT_EQ(text, L"ab");
}

TEST(LegacyAssertTest, AssertionDuringUnwindingIsOnlyRecorded) {
  struct AssertsWhenDestroyed {
    ~AssertsWhenDestroyed() { glo::Assert(false, "dtor.cpp", 9); }
  };
  try {
    AssertsWhenDestroyed guard;
    throw std::runtime_error("first");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_TRUE(glo::Blackbox().CurrentText().ends_with("\nFile: dtor.cpp Line: 9"));
}

TEST(LegacyBlackboxTest, FixedBufferKeepsTheNewestTextAndOneSnapshot) {
  glo::Blackbox_t& box = glo::Blackbox();
  box.Snapshot("");
  box.Update("");
  EXPECT_EQ(box.CurrentText(), "");

  box.Update(std::string(9990, 'a'));
  box.Add("0123456789ABC");  // only the first 9 characters fit
  EXPECT_EQ(box.CurrentText().size(), 9999u);
  EXPECT_TRUE(box.CurrentText().ends_with("a012345678"));
  box.Add("xyzuv");  // full: the 5 oldest characters go
  EXPECT_EQ(box.CurrentText().size(), 9999u);
  EXPECT_TRUE(box.CurrentText().ends_with("012345678xyzuv"));
  EXPECT_EQ(box.CurrentText().substr(0, 3), "aaa");

  box.Update("log");
  box.Snapshot("one");
  box.Snapshot("two");
  EXPECT_EQ(box.CurrentText(), "log\nSnapshot: two");
  box.Add(" more");
  EXPECT_EQ(box.CurrentText(), "log more\nSnapshot: two");
  box.Snapshot("");
  EXPECT_EQ(box.CurrentText(), "log more");

  // The crash-information symbol points at the live buffer.
  EXPECT_STREQ(*glo::CrashInformationSymbol(), "log more");
}

}  // namespace

namespace {

TEST(LegacyBlackboxTest, ACrashFileCarriesTheBlackBox) {
  const std::string folder = legacytest::MakeFolder("crashes");
  EXPECT_FALSE(win::RunProcess({LEGACY_CRASH_CHILD, folder}, true).has_value());  // died of a signal
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".crash") text = legacytest::ReadText(entry.path().string());
  ASSERT_FALSE(text.empty()) << "no crash file in " << folder;
  EXPECT_NE(text.find("Application Specific Information:\nCrashed on signal 11 (SIGSEGV)"), std::string::npos) << text;
  EXPECT_NE(text.find("Reading track 12 of 40\nFile: TrackReader.cpp Line: 321\n\nThread 0 Crashed:"),
            std::string::npos)
      << text;
}

}  // namespace
