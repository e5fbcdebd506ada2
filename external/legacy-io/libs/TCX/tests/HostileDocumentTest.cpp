// Documents meant to hurt: a DOCTYPE (entity expansion, an external entity), a document over
// the size cap, and folders or repeats nested deeper than the bindings go. Each is refused with
// an exception and the next document reads as before.

#include "LegacyTestEnv.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "TcxTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

// A running history whose first folder holds `levels` folders, one in another.
std::string nestedFolders(int levels) {
  std::string folders;
  for (int i = 0; i < levels; ++i) folders += "<Folder Name=\"" + std::to_string(i) + "\">";
  for (int i = 0; i < levels; ++i) folders += "</Folder>";
  return kHeader + "<Folders><History><Running Name=\"Running\">" + folders +
         "</Running><Biking Name=\"b\"/><Other Name=\"o\"/><MultiSport Name=\"m\"/></History></Folders>"
         "</DovezideZeroreDozodazu>";
}

// A workout whose steps nest `levels` deep: repeats, the innermost holding a plain step.
std::string nestedSteps(int levels) {
  std::string open, close;
  for (int i = 0; i < levels - 1; ++i) {
    const std::string tag = i == 0 ? "Step" : "Child";
    open += "<" + tag + " xsi:type=\"Repeat_t\"><StepId>1</StepId><Repetitions>2</Repetitions>";
    close = "</" + tag + ">" + close;
  }
  const std::string tag = levels == 1 ? "Step" : "Child";
  const std::string step = "<" + tag +
                           " xsi:type=\"Step_t\"><StepId>2</StepId><Duration xsi:type=\"UserInitiated_t\"/>"
                           "<Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></" +
                           tag + ">";
  return kHeader + "<Workouts><Workout Sport=\"Running\"><Name>Deep</Name>" + open + step + close +
         "</Workout></Workouts></DovezideZeroreDozodazu>";
}

void read(const std::string& document) {
  xml::Document_t read;
  read.Read(tcx::IStringStream_t(document, tcxtest::Registry()));
  // Written back as well: the writers go down the same levels.
  tcxtest::Write(read.Root().Make<tc2::DovezideZeroreDozodazu_t>());
}

TEST(TcxHostile, ADoctypeIsRefusedBeforeAnyEntityIsExpanded) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE DovezideZeroreDozodazu [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<DovezideZeroreDozodazu xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\">"
      "<Extensions>&c;</Extensions></DovezideZeroreDozodazu>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE DovezideZeroreDozodazu [<!ENTITY secret SYSTEM "
      "\"file:///etc/passwd\">]><DovezideZeroreDozodazu "
      "xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\">&secret;"
      "</DovezideZeroreDozodazu>";
  for (const auto& document : {laughs, external}) {
    EXPECT_THROW(read(document), xml::ParseException_t);
    // Without a registry too: the refusal is the stream's, not the schema's.
    try {
      (void)xml::Reader_t(tcx::IStringStream_t(document, {}));
      ADD_FAILURE() << "a DOCTYPE was read";
    } catch (const xml::ParseException_t& e) {
      // A fatal error where the DOCTYPE begins: the parser stops there.
      EXPECT_NE(e.Message().find(L"Fatal Error"), std::wstring::npos) << legacytest::Narrow(e.Message());
      EXPECT_NE(e.Message().find(L"char: 31"), std::wstring::npos) << legacytest::Narrow(e.Message());
    }
  }
}

TEST(TcxHostile, ADocumentOverTheCapIsRefusedBeforeItIsParsed) {
  const std::string path = legacytest::MakeFolder("cap") + "/huge.tcx";
  {
    legacytest::WriteText(path, kHeader);
    std::filesystem::resize_file(path, tcx::gcMaxDocumentBytes + 1);
  }
  EXPECT_THROW(tcx::IFileStream_t(legacytest::Wide(path), tcxtest::Registry()), xml::Exception_t);
  std::filesystem::resize_file(path, tcx::gcMaxDocumentBytes);
  EXPECT_NO_THROW(tcx::IFileStream_t(legacytest::Wide(path), tcxtest::Registry()));
  // The size of a track of a million one-second points with every sensor.
  std::filesystem::resize_file(path, 450'000'000);
  EXPECT_NO_THROW(tcx::IFileStream_t(legacytest::Wide(path), tcxtest::Registry()));
  std::filesystem::remove(path);
  EXPECT_THROW(tcx::IStringStream_t(std::string(tcx::gcMaxDocumentBytes + 1, ' '), {}), xml::Exception_t);
}

TEST(TcxHostile, FoldersDeeperThanTheLimitAreRefused) {
  EXPECT_NO_THROW(read(nestedFolders(64)));
  try {
    read(nestedFolders(65));
    ADD_FAILURE() << "65 levels of folders were read";
  } catch (const xml::ParseException_t&) {
    ADD_FAILURE() << "refused by the parser";
  } catch (const xml::Exception_t&) {}
  EXPECT_THROW(read(nestedFolders(500)), xml::Exception_t);
  // The levels counted for the refused documents are given back.
  EXPECT_NO_THROW(read(nestedFolders(64)));
}

TEST(TcxHostile, StepsDeeperThanTheLimitAreRefused) {
  EXPECT_NO_THROW(read(nestedSteps(64)));
  EXPECT_THROW(read(nestedSteps(65)), xml::Exception_t);
  EXPECT_NO_THROW(read(nestedSteps(64)));
}

TEST(TcxHostile, BuiltFoldersDeeperThanTheLimitAreNeitherCopiedNorWritten) {
  const xml::SchemaBuiltIn_t<xml::stringConverter_t> name(L"f");
  tc2::WorkoutFolder_t folder({}, {}, {}, name);
  for (int levels = 1; levels <= 65; ++levels) {
    tc2::WorkoutFolder_t outer({}, {}, {}, name);
    outer.AddFolder(folder);
    folder = std::move(outer);
  }
  // `folder` holds 65 levels of sub-folders.
  EXPECT_THROW(tc2::WorkoutFolder_t{folder}, xml::Exception_t);
  EXPECT_THROW(tcxtest::WriteElement(folder, L"Running", tc2::gXmlNamespace), xml::Exception_t);
  tc2::WorkoutFolder_t outer({}, {}, {}, name);
  EXPECT_THROW(outer.AddFolder(folder), xml::Exception_t);
  const tc2::WorkoutFolder_t inner(folder.Folder[0]);
  EXPECT_NO_THROW(tcxtest::WriteElement(inner, L"Running", tc2::gXmlNamespace));
}

}  // namespace
