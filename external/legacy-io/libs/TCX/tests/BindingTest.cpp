// The binding rules: how members are found, read, built, copied and written, how choice holders
// and extension content behave, and what the registry of a schema holds.

#include "LegacyTestEnv.h"
#include "TCX/AX1/AX1_All.h"
#include "TCX/AX2/AX2_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/TCX_WorkoutData.h"
#include "TCX/WX1/WX1_All.h"
#include "TcxTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace tcxtest::values;

const std::string kTc2 = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2";
const std::string kAx2 = "http://www.dodoze.com/xmlschemas/ActivityExtension/v2";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";

// Where a failure is reported.
const tcxtest::Site kMissingValue{"../XML/XML_SchemaBuiltin", 51};
const tcxtest::Site kMissingElement{"external/legacy-io/libs/XML/impl/XML_Utilities", 27};
const tcxtest::Site kMissingList{"external/legacy-io/libs/XML/impl/XML_Utilities", 64};
const tcxtest::Site kMissingHolder{"external/legacy-io/libs/XML/impl/XML_Utilities", 102};
const tcxtest::Site kUnknownOptional{"../GLO/GLO_Optional", 105};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

tc2::ActivityLap_t builtLap(uint8_t averageBpm) {
  return tc2::ActivityLap_t(Decimal(60.0), Decimal(250.0), {}, UShort(20),
                            tc2::HeartRateInBeatsPerMinute_t(tc2::positiveByte(UByte(averageBpm))), {},
                            tc2::Intensity_t(tc2::Token_t(L"Active")), tc2::CadenceValue_t(UByte(80)),
                            tc2::TriggerMethod_t(tc2::Token_t(L"Manual")), {}, {}, {},
                            DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)));
}

tc2::DovezideZeroreDozodazu_t builtRoot(const tc2::Activity_t& activity) {
  return tc2::DovezideZeroreDozodazu_t({}, tc2::ActivityList_t(xml::Vector_t<tc2::Activity_t>{activity}, {}), {}, {},
                                       {}, {}, xml::OptXercesString_t(xml::WideToXerces(tcx::gcSchemaLocation)),
                                       xml::OptXercesString_t());
}

TEST(TcxBinding, AChildWithAnotherPrefixIsNotFound) {
  const std::string doc =
      "<a:Activity xmlns:a=\"" + kTc2 + "\" xmlns:b=\"" + kTc2 +
      "\" Sport=\"Running\"><a:Id>2007-05-14T09:03:07Z</a:Id><b:Notes>hidden</b:Notes></a:Activity>";
  const tcxtest::Dom dom(doc);
  const tc2::Activity_t activity(dom.Root(), dom.Stream());
  EXPECT_FALSE(activity.Notes.IsValid());
  tcxtest::ExpectFailureAt([&] { (void)activity.Notes.Value(); }, kUnknownOptional);

  const tcxtest::Dom other("<a:Activity xmlns:a=\"" + kTc2 + "\" xmlns:b=\"" + kTc2 +
                           "\" Sport=\"Running\"><b:Id>2007-05-14T09:03:07Z</b:Id></a:Activity>");
  tcxtest::ExpectFailureAt([&] { tc2::Activity_t(other.Root(), other.Stream()); }, kMissingValue);
}

TEST(TcxBinding, TheFirstOfTwoDuplicatesWins) {
  const tcxtest::Dom dom(
      "<Trackpoint xmlns=\"" + kTc2 +
      "\"><Time>2007-05-14T09:03:07Z</Time><Position><LatitudeDegrees>1.5</LatitudeDegrees>"
      "<LongitudeDegrees>2.5</LongitudeDegrees></Position><Position><LatitudeDegrees>9</LatitudeDegrees>"
      "<LongitudeDegrees>9</LongitudeDegrees></Position><Time>2000-01-01T00:00:00Z</Time></Trackpoint>");
  const tc2::Trackpoint_t point(dom.Root(), dom.Stream());
  EXPECT_DOUBLE_EQ(point.Position.Value().LatitudeDegrees.Value(), 1.5);
  EXPECT_EQ(point.Time.Value().StrUtc(), L"2007-05-14T09:03:07Z");
}

TEST(TcxBinding, ChildrenOutOfOrderAreReadAndWrittenInSchemaOrder) {
  const std::string scrambled =
      "<Workout xmlns=\"" + kTc2 + "\" xmlns:xsi=\"" + kXsi +
      "\" Sport=\"Biking\"><Notes>n</Notes><Unknown>x</Unknown>"
      "<Step xsi:type=\"Step_t\"><Target xsi:type=\"None_t\"/><StepId>1</StepId><Intensity>Active</Intensity>"
      "<Duration xsi:type=\"UserInitiated_t\"/></Step><ScheduledOn>2008-07-01T12:00:00Z</ScheduledOn>"
      "<Step xsi:type=\"Repeat_t\"><Repetitions>3</Repetitions><StepId>2</StepId></Step><Name>Mixed</Name></Workout>";
  const std::string ordered =
      "<Workout xmlns=\"" + kTc2 + "\" xmlns:xsi=\"" + kXsi +
      "\" Sport=\"Biking\"><Name>Mixed</Name><Step xsi:type=\"Step_t\"><StepId>1</StepId>"
      "<Duration xsi:type=\"UserInitiated_t\"/><Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></Step>"
      "<Step xsi:type=\"Repeat_t\"><StepId>2</StepId><Repetitions>3</Repetitions></Step>"
      "<ScheduledOn>2008-07-01T12:00:00Z</ScheduledOn><Notes>n</Notes></Workout>";
  const tcxtest::Dom dom(scrambled);
  const tc2::Workout_t workout(dom.Root(), dom.Stream());
  const std::string written = tcxtest::WriteElement(workout, L"Workout", tc2::gXmlNamespace);
  EXPECT_EQ(tcxtest::Canonical(written),
            tcxtest::Canonical("<Document xmlns=\"" + kTc2 + "\">" + ordered + "</Document>"));
  EXPECT_EQ(workout.Step.size(), 2u);
  EXPECT_EQ(workout.ScheduledOn.size(), 1u);
}

TEST(TcxBinding, ABuiltLapWritesItsHeartRateTypeAndOneInstanceDeclaration) {
  const tc2::Activity_t activity(DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)),
                                 xml::Vector_t<tc2::ActivityLap_t>{builtLap(140), builtLap(150)}, {}, {}, {}, {},
                                 tc2::Sport_t(tc2::Token_t(L"Running")));
  const std::string written = tcxtest::Write(builtRoot(activity));
  EXPECT_EQ(count(written, "<AverageHeartRateBpm xsi:type=\"HeartRateInBeatsPerMinute_t\">"), 2u) << written;
  EXPECT_EQ(count(written, "xmlns:xsi="), 1u) << written;
  EXPECT_LT(written.find("xmlns:xsi="), written.find("<Activities>"));
  EXPECT_NE(
      written.find("xsi:schemaLocation=\"" + kTc2 + " http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazuv2.xsd\""),
      std::string::npos)
      << written;
  EXPECT_NE(written.find("<Cadence>80</Cadence>"), std::string::npos);
  EXPECT_NE(written.find("<TotalTimeSeconds>60.0000000</TotalTimeSeconds>"), std::string::npos);

  // Read back (validated), the heart rates keep their type; the root has no schema location.
  const xml::WildcardPtr_t read = tcxtest::Read(written, tcxtest::Registry());
  const auto& root = read.Make<tc2::DovezideZeroreDozodazu_t>();
  EXPECT_EQ(root.Activities.Value().Activity[0].Lap[1].AverageHeartRateBpm.Value().Value.Value(), 150);
  const std::string again = tcxtest::Write(root);
  EXPECT_EQ(again.find("schemaLocation"), std::string::npos) << again;
  EXPECT_EQ(count(again, "xsi:type=\"HeartRateInBeatsPerMinute_t\""), 2u);
}

TEST(TcxBinding, HeartRatesReadWithoutTypeAreWrittenWithoutAndTheirClonesWithIt) {
  const tcxtest::Dom dom("<HeartRateBpm xmlns=\"" + kTc2 + "\"><Value>120</Value></HeartRateBpm>");
  const tc2::HeartRateInBeatsPerMinute_t read(dom.Root(), dom.Stream());
  EXPECT_FALSE(read.xsi_type.IsValid());
  EXPECT_EQ(tcxtest::WriteElement(read, L"HeartRateBpm", tc2::gXmlNamespace).find("xsi:type"), std::string::npos);
  const std::unique_ptr<tc2::HeartRateValue_t> clone(read.Clone());
  EXPECT_NE(tcxtest::WriteElement(*clone, L"HeartRateBpm", tc2::gXmlNamespace)
                .find("xsi:type=\"HeartRateInBeatsPerMinute_t\""),
            std::string::npos);
}

TEST(TcxBinding, HoldersKeepClonesOfTheirObjects) {
  tc2::Time_t time(UShort(600));
  const tc2::DurationPtr_t holder(&time);
  time.Seconds = UShort(1);
  EXPECT_EQ(holder.Time_t().Seconds.Value(), 600);
  tc2::DurationPtr_t copy(holder);
  EXPECT_NE(&copy.Time_t(), &holder.Time_t());
  const tc2::UserInitiated_t user;
  copy = tc2::DurationPtr_t(&user);
  EXPECT_TRUE(copy.IsUserInitiated_t());
  EXPECT_TRUE(holder.IsTime_t());
  const tc2::DurationPtr_t& self = copy;
  copy = self;
  EXPECT_TRUE(copy.IsUserInitiated_t());
  EXPECT_NE(
      tcxtest::WriteElement(copy, L"Duration", tc2::gXmlNamespace).find("<Duration xsi:type=\"UserInitiated_t\"/>"),
      std::string::npos);
  const tc2::Cadence_t cadence(Decimal(80), Decimal(100));
  const std::string target = tcxtest::WriteElement(tc2::TargetPtr_t(&cadence), L"Target", tc2::gXmlNamespace);
  EXPECT_NE(target.find("<Low>80.0000000</Low>"), std::string::npos) << target;
  EXPECT_NE(target.find("<High>100.0000000</High>"), std::string::npos) << target;
}

TEST(TcxBinding, MissingRequiredMembersFailWhereTheyAreLookedUp) {
  const std::string ns = " xmlns=\"" + kTc2 + "\" xmlns:xsi=\"" + kXsi + "\"";
  const struct {
    std::string document;
    std::function<void(const tcxtest::Dom&)> read;
    tcxtest::Site site;
  } rows[] = {
      {"<Lap" + ns +
           " StartTime=\"2007-05-14T09:03:07Z\"><TotalTimeSeconds>1</TotalTimeSeconds><DistanceMeters>1"
           "</DistanceMeters><Calories>1</Calories><TriggerMethod>Manual</TriggerMethod></Lap>",
       [](const tcxtest::Dom& d) { tc2::ActivityLap_t(d.Root(), d.Stream()); }, kMissingValue},
      {"<CoursePoint" + ns +
           "><Name>a</Name><Time>2007-05-14T09:03:07Z</Time><PointType>Food</PointType></CoursePoint>",
       [](const tcxtest::Dom& d) { tc2::CoursePoint_t(d.Root(), d.Stream()); }, kMissingElement},
      {"<History" + ns + "><Biking Name=\"b\"/><Other Name=\"o\"/><MultiSport Name=\"m\"/></History>",
       [](const tcxtest::Dom& d) { tc2::History_t(d.Root(), d.Stream()); }, kMissingList},
      {"<Step" + ns +
           " xsi:type=\"Step_t\"><StepId>1</StepId><Intensity>Active</Intensity>"
           "<Target xsi:type=\"None_t\"/></Step>",
       [](const tcxtest::Dom& d) { tc2::AbstractStepPtr_t(d.Root(), d.Stream()); }, kMissingHolder},
      {"<Author" + ns + "><Name>n</Name></Author>",
       [](const tcxtest::Dom& d) { tc2::AbstractSourcePtr_t(d.Root(), d.Stream()); }, kMissingValue},
      {"<Week" + ns + "><Notes>n</Notes></Week>", [](const tcxtest::Dom& d) { tc2::Week_t(d.Root(), d.Stream()); },
       kMissingValue},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.document);
    const tcxtest::Dom dom(row.document);
    tcxtest::ExpectFailureAt([&] { row.read(dom); }, row.site);
  }
}

TEST(TcxBinding, ValuesOutsideTheirFacetsAreKeptWhenRead) {
  const tcxtest::Dom dom("<Workout xmlns=\"" + kTc2 + "\" xmlns:xsi=\"" + kXsi +
                         "\" Sport=\"Swimming\"><Name>A name far longer than fifteen</Name><Step xsi:type=\"Step_t\">"
                         "<StepId>25</StepId><Duration xsi:type=\"Time_t\"><Seconds>5</Seconds></Duration>"
                         "<Intensity>active</Intensity><Target xsi:type=\"None_t\"/></Step></Workout>");
  const tc2::Workout_t workout(dom.Root(), dom.Stream());
  EXPECT_EQ(workout.Sport.Value(), L"Swimming");
  EXPECT_EQ(workout.Step[0].Step_t().StepId.Value(), 25u);
  const std::string written = tcxtest::WriteElement(workout, L"Workout", tc2::gXmlNamespace);
  EXPECT_NE(written.find("Sport=\"Swimming\""), std::string::npos);
  EXPECT_NE(written.find("<Intensity>active</Intensity>"), std::string::npos);
  EXPECT_THROW(tc2::Sport_t(tc2::Token_t(L"Swimming")), glo::OutOfRange_t);
}

TEST(TcxBinding, ExtensionsKeepRegisteredElementsInTheirNamespaceAndDropOthers) {
  const std::string doc = "<DovezideZeroreDozodazu xmlns=\"" + kTc2 + "\" xmlns:x=\"urn:unknown\" xmlns:ax2=\"" + kAx2 +
                          "\"><Extensions><x:Thing><x:Inner/></x:Thing><ax2:TPX><ax2:Watts>210</ax2:Watts></ax2:TPX>"
                          "<ax2:Unregistered/></Extensions></DovezideZeroreDozodazu>";
  const xml::WildcardPtr_t read = tcxtest::Read(doc, tcxtest::Registry());
  const auto& root = read.Make<tc2::DovezideZeroreDozodazu_t>();
  const auto& elements = root.Extensions.Value().Wildcards.Elements();
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(elements[0].Get()), nullptr);
  EXPECT_EQ(elements[1].Make<ax2::ActivityTrackpointExtension_t>().Watts.Value().Value(), 210);
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(elements[2].Get()), nullptr);
  EXPECT_THROW(elements[1].Make<ax1::ActivityTrackpointExtension_t>(), std::bad_cast);
  const std::string written = tcxtest::Write(root);
  EXPECT_EQ(written.find("Thing"), std::string::npos) << written;
  EXPECT_EQ(written.find("Unregistered"), std::string::npos) << written;
  EXPECT_NE(written.find("<ax2:TPX"), std::string::npos) << written;
  EXPECT_NE(written.find("<ax2:Watts>210</ax2:Watts>"), std::string::npos) << written;
  EXPECT_NE(written.find("xmlns:ax2=\"" + kAx2 + "\""), std::string::npos) << written;
}

TEST(TcxBinding, AnExtensionBuiltWithALocationNamesItInTheRootsSchemaLocation) {
  const ax2::ActivityTrackpointExtension_t tpx(
      Decimal(3.5), {}, UShort(200), {}, ax2::CadenceSensorType_t(ax2::Token_t(L"Bike")),
      xml::OptXercesString_t(
          xml::WideToXerces(std::wstring(xml::gcSchemaAddress) + L"/xmlschemas/ActivityExtensionv2.xsd")),
      xml::OptXercesString_t());
  const tc2::Trackpoint_t point(DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)), {}, {}, {}, {}, {}, {},
                                tc2::Extensions_t(xml::Wildcards_t(
                                    {xml::WildcardPtr_t(std::make_shared<ax2::ActivityTrackpointExtension_t>(tpx))})));
  const tc2::ActivityLap_t lap(Decimal(1), Decimal(1), {}, UShort(1), {}, {}, tc2::Intensity_t(tc2::Token_t(L"Active")),
                               {}, tc2::TriggerMethod_t(tc2::Token_t(L"Manual")),
                               xml::Vector_t<tc2::Track_t>{tc2::Track_t(xml::Vector_t<tc2::Trackpoint_t>{point})}, {},
                               {}, DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)));
  const tc2::Activity_t activity(DateTime(glo::Time_t(2010, 6, 1, 8, 30, 5)), xml::Vector_t<tc2::ActivityLap_t>{lap},
                                 {}, {}, {}, {}, tc2::Sport_t(tc2::Token_t(L"Biking")));
  const std::string written = tcxtest::Write(builtRoot(activity));
  EXPECT_NE(written.find("xsi:schemaLocation=\"" + kAx2 + " http://www.dodoze.com/xmlschemas/ActivityExtensionv2.xsd " +
                         kTc2 + " http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazuv2.xsd\""),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("<TPX "), std::string::npos) << written;
  EXPECT_NE(written.find("xmlns=\"" + kAx2 + "\""), std::string::npos) << written;
  EXPECT_NE(written.find("CadenceSensor=\"Bike\""), std::string::npos) << written;
  const xml::WildcardPtr_t read = tcxtest::Read(written, tcxtest::Registry());
  EXPECT_EQ(tcxtest::Canonical(tcxtest::Write(read.Make<tc2::DovezideZeroreDozodazu_t>())).find("schemaLocation"),
            std::string::npos);
}

TEST(TcxBinding, CopiesShareTheirExtensionObjectsAcrossThreads) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("activities.tcx"), tcxtest::Registry());
  const auto& lap = read.Make<tc2::DovezideZeroreDozodazu_t>().Activities.Value().Activity[0].Lap[0];
  const xml::Wildcard_t* shared = lap.Extensions.Value().Wildcards.Elements()[0].Get();
  std::vector<std::thread> threads;
  std::atomic<int> same{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const tc2::ActivityLap_t copy(lap);
        if (copy.Extensions.Value().Wildcards.Elements()[0].Get() == shared) ++same;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(same.load(), 2000);
}

TEST(TcxBinding, ANameBeyondTheBasicPlaneIsWrittenAndReadBackUnchanged) {
  const std::wstring name = L"Run \U0001F3C3\U0001F600";
  EXPECT_EQ(name.size(), 6u);
  const tc2::Workout_t workout(tc2::RestrictedToken_t(tc2::Token_t(name)), {}, {}, String(L"\U0001F3C3 notes"), {}, {},
                               tc2::Sport_t(tc2::Token_t(L"Running")));
  const tc2::DovezideZeroreDozodazu_t root({}, {}, tc2::WorkoutList_t(xml::Vector_t<tc2::Workout_t>{workout}), {}, {},
                                           {}, xml::OptXercesString_t(), xml::OptXercesString_t());
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Write(root), tcxtest::Registry());
  const auto& back = read.Make<tc2::DovezideZeroreDozodazu_t>().Workouts.Value().Workout[0];
  EXPECT_EQ(back.Name.Value(), name);
  EXPECT_EQ(back.Notes.Value().Value(), L"\U0001F3C3 notes");
  EXPECT_NO_THROW(tc2::RestrictedToken_t(tc2::Token_t(std::wstring(15, L'\U0001F600'))));
  EXPECT_THROW(tc2::RestrictedToken_t(tc2::Token_t(std::wstring(16, L'\U0001F600'))), glo::OutOfRange_t);
}

TEST(TcxBinding, AddFolderAppendsCopiesAfterTheFoldersRead) {
  const tcxtest::Dom dom("<Running xmlns=\"" + kTc2 + "\" Name=\"Running\"><Folder Name=\"read\"/></Running>");
  tc2::WorkoutFolder_t running(dom.Root(), dom.Stream());
  const tc2::WorkoutFolder_t added(
      {},
      xml::Vector_t<tc2::NameKeyReference_t>{tc2::NameKeyReference_t(tc2::RestrictedToken_t(tc2::Token_t(L"Pyramid")))},
      {}, String(L"added"));
  running.AddFolder(added);
  running.AddFolder(added);
  ASSERT_EQ(running.Folder.size(), 3u);
  EXPECT_EQ(running.Folder[0].Name.Value(), L"read");
  EXPECT_EQ(running.Folder[1].WorkoutNameRef[0].Id.Value(), L"Pyramid");
  EXPECT_EQ(tcxtest::WriteElement(running.Folder[1], L"Folder", tc2::gXmlNamespace),
            tcxtest::WriteElement(running.Folder[2], L"Folder", tc2::gXmlNamespace));
  const tcx::WorkoutData_t data(tc2::Workouts_t(running, running, running, {}),
                                tc2::WorkoutList_t(xml::Vector_t<tc2::Workout_t>()));
  EXPECT_EQ(data.Workouts.Other.Folder.size(), 3u);
}

TEST(TcxBinding, EachSchemaRegistersItsNamespaceResourceAndRoots) {
  const struct {
    xml::NamespaceTable_t table;
    std::string ns;
    std::wstring resource;
    std::vector<std::u16string> roots;
  } rows[] = {
      {tc2::Namespaces(tc2::gcSchemaResource), kTc2, L"TC2/DovezideZeroreDozodazuv2.xsd", {u"DovezideZeroreDozodazu"}},
      {ax1::Namespaces(ax1::gcSchemaResource),
       "http://www.dodoze.com/xmlschemas/ActivityExtension/v1",
       L"AX1/ActivityExtensionv1.xsd",
       {u"ActivityLapExtension", u"ActivityTrackpointExtension"}},
      {ax2::Namespaces(ax2::gcSchemaResource), kAx2, L"AX2/ActivityExtensionv2.xsd", {u"LX", u"TPX"}},
      {wx1::Namespaces(wx1::gcSchemaResource),
       "http://www.dodoze.com/xmlschemas/WorkoutExtension/v1",
       L"WX1/WorkoutExtensionv1.xsd",
       {u"Steps"}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(row.table.size(), 1u);
    const auto& [ns, classes] = *row.table.begin();
    EXPECT_EQ(legacytest::Narrow(xml::XercesToWide(ns)), row.ns);
    EXPECT_EQ(std::wstring(classes.schemaLocation.first), L"tcx");
    EXPECT_EQ(std::wstring(classes.schemaLocation.second), row.resource);
    std::vector<std::u16string> roots;
    for (const auto& [name, factory] : classes.factories) {
      roots.push_back(name);
      EXPECT_NE(factory, nullptr);
    }
    EXPECT_EQ(roots, row.roots);
  }
}

TEST(TcxBinding, RootsAreChosenByNamespaceThroughTheRegistry) {
  const std::string doc = tcxtest::Fixture("folders.tcx");
  // Without a registry nothing is loaded or bound.
  const xml::WildcardPtr_t unbound = tcxtest::Read(doc, {});
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(unbound.Get()), nullptr);
  EXPECT_THROW(unbound.Make<tc2::DovezideZeroreDozodazu_t>(), std::bad_cast);
  tcxtest::ExpectFailureAt([] { xml::WildcardPtr_t().Make<tc2::DovezideZeroreDozodazu_t>(); },
                           {"../XML/XML_WildcardPtr", 64});
  // Through the registry the root becomes its class.
  xml::Document_t document;
  document.Read(xml::IStringStream_t(doc, tcxtest::Registry()));
  const auto& root = document.Root().Make<tc2::DovezideZeroreDozodazu_t>();
  EXPECT_EQ(root.Folders.Value().History.Value().Running.Folder.size(), 2u);
  // A failed read keeps the document read before.
  EXPECT_THROW(document.Read(xml::IStringStream_t("<broken", tcxtest::Registry())), xml::ParseException_t);
  EXPECT_EQ(&document.Root().Make<tc2::DovezideZeroreDozodazu_t>(), &root);
}

TEST(TcxBinding, AnEmptyRootReadsWithEveryMemberUnknownAndWritesBackEmpty) {
  const xml::WildcardPtr_t read =
      tcxtest::Read("<DovezideZeroreDozodazu xmlns=\"" + kTc2 + "\"/>", tcxtest::Registry());
  const auto& root = read.Make<tc2::DovezideZeroreDozodazu_t>();
  EXPECT_FALSE(root.Folders.IsValid() || root.Activities.IsValid() || root.Workouts.IsValid() ||
               root.Courses.IsValid() || root.Author.IsValid() || root.Extensions.IsValid());
  const std::string written = tcxtest::Write(root);
  EXPECT_NE(written.find("<DovezideZeroreDozodazu xmlns=\"" + kTc2 + "\"/>"), std::string::npos) << written;
}

TEST(TcxBinding, AWeekReadWithABareDateIsWrittenWithItsFullTime) {
  const tcxtest::Dom dom("<Week xmlns=\"" + kTc2 + "\" StartDay=\"2008-06-30\"/>");
  const tc2::Week_t week(dom.Root(), dom.Stream());
  const std::string written = tcxtest::WriteElement(week, L"Week", tc2::gXmlNamespace);
  EXPECT_NE(written.find("<Week StartDay=\"2008-06-30T12:00:00Z\"/>"), std::string::npos) << written;
}

TEST(TcxBinding, APowerStepBuiltByTheProgramTypesOnlyItsFamilyMembers) {
  const wx1::PowerAsPercentOfFTP_t low(wx1::PowerPercentOfMax_t(UShort(95)));
  const wx1::PowerInWatts_t high(UShort(320));
  const wx1::CustomPowerZone_t zone{wx1::PowerValuePtr_t(&low), wx1::PowerValuePtr_t(&high)};
  const wx1::HeartRateAsPercentOfMax_t percent(wx1::PercentOfMax_t(UByte(85)));
  const wx1::HeartRateAbove_t above{wx1::HeartRateValuePtr_t(&percent)};
  const wx1::Step_t step(wx1::StepId_t(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(3)), {},
                         wx1::DurationPtr_t(&above), wx1::Intensity_t(wx1::Token_t(L"Active")),
                         wx1::Power_t(wx1::ZonePtr_t(&zone)));
  const wx1::Steps_t steps(xml::Vector_t<wx1::Step_t>{step}, {}, xml::OptXercesString_t(), xml::OptXercesString_t());
  const std::string written = tcxtest::Write(steps);
  EXPECT_NE(written.find("<Step>"), std::string::npos) << written;
  EXPECT_NE(written.find("<Target>"), std::string::npos) << written;
  for (const char* typed :
       {"<Duration xsi:type=\"HeartRateAbove_t\">", "<HeartRate xsi:type=\"HeartRateAsPercentOfMax_t\">",
        "<PowerZone xsi:type=\"CustomPowerZone_t\">", "<Low xsi:type=\"PowerAsPercentOfFTP_t\">",
        "<High xsi:type=\"PowerInWatts_t\">"})
    EXPECT_NE(written.find(typed), std::string::npos) << typed << "\n" << written;
  // A document of the power steps alone is valid.
  EXPECT_EQ(tcxtest::Read(written, tcxtest::Registry()).Make<wx1::Steps_t>().Step[0].StepId.Value(), 3u);
}

TEST(TcxBinding, PowerZonesKnowOnlyTheirOwnTypes) {
  const tcxtest::Dom dom("<PowerZone xmlns=\"http://www.dodoze.com/xmlschemas/WorkoutExtension/v1\" xmlns:xsi=\"" +
                         kXsi + "\" xsi:type=\"PredefinedSpeedZone_t\"><Number>2</Number></PowerZone>");
  tcxtest::ExpectFailureAt([&] { wx1::ZonePtr_t(dom.Root(), dom.Stream()); },
                           {"external/legacy-io/libs/TCX/WX1/WX1_ZonePtr_t", 41});
  EXPECT_NO_THROW(tc2::ZonePtr_t(dom.Root(), dom.Stream()));
}

TEST(TcxBinding, AVersionOneLapExtensionIgnoresWhatOnlyVersionTwoHas) {
  const tcxtest::Dom dom(
      "<ActivityLapExtension xmlns=\"http://www.dodoze.com/xmlschemas/ActivityExtension/v1\">"
      "<AvgSpeed>2.5</AvgSpeed><AvgWatts>200</AvgWatts></ActivityLapExtension>");
  const ax1::ActivityLapExtension_t lap(dom.Root(), dom.Stream());
  const std::string written = tcxtest::Write(lap);
  EXPECT_EQ(written.find("AvgWatts"), std::string::npos) << written;
  EXPECT_NE(written.find("<AvgSpeed>2.5000000</AvgSpeed>"), std::string::npos) << written;
}

}  // namespace
