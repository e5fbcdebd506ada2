// The user-profile and activity-goals documents: read from the Extensions of a TCX v2 root (a
// version 1 Profile before a version 2 one), written as files with an empty Folders element and
// to streams without one, and read back.

#include "FDB/FDB_DefaultProfiles.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "TCX/Documents/TCX_ActivityGoalsDocument.h"
#include "TCX/Documents/TCX_UserProfileDocument.h"
#include "TcxTestSupport.h"
#include "XML/XML_Writer.h"

#include <gtest/gtest.h>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The Profile element of a profile as written, without its XML declaration.
std::string profileElement(const fdb::UserProfileData_t& profile) {
  const std::string document = tcxtest::Write(profile.Xml());
  return document.substr(document.find("<Profile"));
}

std::string tc2WithExtensions(const std::string& extensions) {
  return "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\"><Extensions>" +
         extensions + "</Extensions></DovezideZeroreDozodazu>";
}

fdb::UserProfileData_t deviceProfile(uint8_t maximum) {
  ftx::UserProfile_t record = fdb::DefaultUserProfile();
  for (ftx::Activity_t& activity : record.mActivities) activity.mMaximumHeartRate = maximum;
  return fdb::UserProfileData_t(record, fdb::ePaceType, fdb::eBeatsPerMinuteType);
}

TEST(TcxProfileDocument, AVersion1ProfileIsReadBeforeAVersion2One) {
  const fdbtest::FdbStrings strings;
  const std::string v2 = profileElement(deviceProfile(170));
  const std::string v1 = replaced(replaced(profileElement(deviceProfile(160)), "UserProfile/v2", "UserProfile/v1"),
                                  "UserProfileExtensionv2.xsd", "UserProfileExtensionv1.xsd");
  const tcx::UserProfileDocument_t both(tc2WithExtensions(v2 + v1));
  ASSERT_TRUE(both.Root());
  fdb::UserProfileData_t profile;
  both.Read(profile);
  EXPECT_EQ(*profile.Activities()[ftx::eRunning].MaximumHeartRate(), 160);
  const tcx::UserProfileDocument_t only(tc2WithExtensions(v2));
  only.Read(profile);
  EXPECT_EQ(*profile.Activities()[ftx::eRunning].MaximumHeartRate(), 170);
  tcx::UserProfileDocument_t(tc2WithExtensions("")).Read(profile);
  EXPECT_TRUE(profile.Activities().Activities().empty());
  EXPECT_FALSE(profile.BirthYear());
}

TEST(TcxProfileDocument, TheDefaultProfileWrittenAndReadBack) {
  const fdbtest::FdbStrings strings;
  const std::string folder = legacytest::MakeFolder("profiles");
  const std::wstring path = legacytest::Wide(folder + "/profile.tcx");
  fdb::UserProfileData_t written = fdb::DefaultUserProfileData();
  written.TimeStamp(glo::Time_t(2009, 3, 5, 7, 8, 9));
  tcx::UserProfileDocument_t().Write(written, path);
  const std::string text = tcxtest::Canonical(legacytest::ReadText(folder + "/profile.tcx"));
  EXPECT_TRUE(has(text, "}Folders\n")) << text;
  EXPECT_TRUE(has(text, "}Author ")) << text;
  EXPECT_TRUE(has(text, "DovezideZeroreDozodazuv2.xsd")) << text;
  const tcx::UserProfileDocument_t document(path);
  ASSERT_TRUE(document.Root());
  fdb::UserProfileData_t read;
  document.Read(read);
  EXPECT_TRUE(read.Activities().Equals(written.Activities()));
  EXPECT_EQ(*read.TimeStamp(), *written.TimeStamp());
  EXPECT_EQ(*read.Weight().Kilograms(), 68.04f);
  const ftx::UserProfile_t record = read.Ftx();
  EXPECT_EQ(record.mActivities[1], fdb::DefaultUserProfile().mActivities[1]);
  EXPECT_EQ(record.mGender, ftx::UserProfile_t::eMale);
  EXPECT_EQ(*read.Activities()[ftx::eBiking].PowerType(), fdb::eWattsType);
  EXPECT_EQ(read.Activities()[ftx::eBiking].Power()->Ftp(), 200);

  xml::OStringStream_t stream;
  tcx::UserProfileDocument_t::WriteStream(stream, written);
  const std::string streamed = tcxtest::Canonical(stream.Bytes());
  EXPECT_FALSE(has(streamed, "}Folders")) << streamed;
  EXPECT_TRUE(has(streamed, "}Author ")) << streamed;
  fdb::UserProfileData_t fromStream;
  tcx::UserProfileDocument_t(stream.Bytes()).Read(fromStream);
  EXPECT_TRUE(fromStream.Activities().Equals(written.Activities()));
}

TEST(TcxProfileDocument, MissingInvalidAndRefusedProfiles) {
  fdb::UserProfileData_t profile = fdb::DefaultUserProfileData();
  tcx::UserProfileDocument_t(legacytest::Wide(legacytest::Root() + "/none.tcx")).Read(profile);
  EXPECT_TRUE(profile.Activities().Activities().empty());
  const tcx::UserProfileDocument_t gender(legacytest::Wide(tcxtest::FixturesFolder() + "bad/profile-gender.xml"));
  EXPECT_FALSE(gender.Root());
  // A bare Profile root is no TCX v2 root.
  const tcx::UserProfileDocument_t bare(legacytest::Wide(tcxtest::FixturesFolder() + "profile-v2.xml"));
  ASSERT_TRUE(bare.Root());
  bare.Read(profile);
  EXPECT_FALSE(profile.BirthYear());
  // An activity without speed zones, or a calorie-burn table of other than 21 rows, is refused.
  const std::string partial = tcxtest::Fixture("profile-v2.xml");
  const tcx::UserProfileDocument_t refused(tc2WithExtensions(partial.substr(partial.find("<Profile"))));
  ASSERT_TRUE(refused.Root());
  EXPECT_THROW(refused.Read(profile), glo::OutOfRange_t);
}

// ---- Activity goals.

fdb::ActivityGoals_t someGoals() {
  return fdb::ActivityGoals_t(
      ftx::ActivityGoals_t{ftx::ActivityGoal_t(ftx::ActivityGoal_t::eRunning, ftx::ActivityGoal_t::eDistanceMeters,
                                               ftx::ActivityGoal_t::eMonthly, {}, glo::Time_t(2009, 1, 1, 0, 0, 0),
                                               glo::Time_t(2009, 12, 31, 23, 59, 59), L"Distance", 42195.5f, 100000.0f),
                           ftx::ActivityGoal_t(ftx::ActivityGoal_t::eAll, ftx::ActivityGoal_t::eNumberOfSessions,
                                               ftx::ActivityGoal_t::eCustom, uint16_t(10),
                                               glo::Time_t(2009, 1, 5, 0, 0, 0), {}, L"Often", 0.0f, 3.0f)});
}

TEST(TcxGoalsDocument, GoalsAreWrittenAndReadBack) {
  const std::string folder = legacytest::MakeFolder("goals");
  const std::wstring path = legacytest::Wide(folder + "/goals.tcx");
  tcx::ActivityGoalsDocument_t().Write(someGoals(), path);
  const std::string text = tcxtest::Canonical(legacytest::ReadText(folder + "/goals.tcx"));
  EXPECT_TRUE(has(text, "}Folders\n")) << text;
  EXPECT_TRUE(has(text, "}Author ")) << text;
  EXPECT_TRUE(has(text, "ActivityGoalExtensionv1.xsd")) << text;
  fdb::ActivityGoals_t read;
  tcx::ActivityGoalsDocument_t(path).Read(read);
  ASSERT_EQ(read.Goals().size(), 2u);
  EXPECT_EQ(read.Goals()[0].mCurrent, 42195.5f);
  EXPECT_EQ(*read.Goals()[0].mEnd, glo::Time_t(2009, 12, 31, 23, 59, 59));
  EXPECT_EQ(*read.Goals()[1].mCustomDays, 10);
  EXPECT_EQ(read.Goals()[1].mSport, ftx::ActivityGoal_t::eAll);

  xml::OStringStream_t stream;
  tcx::ActivityGoalsDocument_t::WriteStream(stream, someGoals());
  const std::string streamed = tcxtest::Canonical(stream.Bytes());
  EXPECT_FALSE(has(streamed, "}Folders")) << streamed;
  EXPECT_TRUE(has(streamed, "DovezideZeroreDozodazuv2.xsd")) << streamed;
  tcx::ActivityGoalsDocument_t(stream.Bytes()).Read(read);
  EXPECT_EQ(read.Goals().size(), 2u);
}

TEST(TcxGoalsDocument, OtherRootsAndMissingFilesGiveNoGoals) {
  fdb::ActivityGoals_t goals = someGoals();
  tcx::ActivityGoalsDocument_t(tc2WithExtensions("")).Read(goals);
  EXPECT_TRUE(goals.Goals().empty());
  goals = someGoals();
  tcx::ActivityGoalsDocument_t(legacytest::Wide(tcxtest::FixturesFolder() + "v1-history.tcx")).Read(goals);
  EXPECT_TRUE(goals.Goals().empty());
  goals = someGoals();
  tcx::ActivityGoalsDocument_t(legacytest::Wide(legacytest::Root() + "/none.tcx")).Read(goals);
  EXPECT_TRUE(goals.Goals().empty());
  goals = someGoals();
  tcx::ActivityGoalsDocument_t(legacytest::Wide(tcxtest::FixturesFolder() + "activity-goals.xml")).Read(goals);
  EXPECT_TRUE(goals.Goals().empty());  // a bare ActivityGoals root
}

}  // namespace
