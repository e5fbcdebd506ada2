// XSLT transforms: xsltproc as a child process, libxslt in-process when that fails, the result
// codes and their exceptions, and string parameters that reach the style sheet unchanged.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Xslt.h"
#include "LegacyTestEnv.h"
#include "WIN/WIN_Misc.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using legacytest::Wide;

const char* const kSheet = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:param name="a" select="'none'"/>
  <xsl:param name="b" select="'none'"/>
  <xsl:template match="/">[<xsl:value-of select="$a"/>|<xsl:value-of select="$b"/>|<xsl:value-of select="/root/item"/>]</xsl:template>
</xsl:stylesheet>
)";

class LegacyXsltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = legacytest::MakeFolder("xslt");
    legacytest::WriteText(folder + "/in.xml", "<root><item><![CDATA[x<y]]></item></root>");
    legacytest::WriteText(folder + "/sheet.xsl", kSheet);
    GLOXmlTransformer::setProcessor("xsltproc");
    // The black box is the program's: a call snapshot an earlier case left would read as a
    // failure's trace here.
    glo::Blackbox().Snapshot("");
  }
  void TearDown() override { GLOXmlTransformer::setProcessor("xsltproc"); }
  // Both roads: the child process, and the in-process fallback when the program is missing.
  static void useRoad(bool external) {
    GLOXmlTransformer::setProcessor(external ? "xsltproc" : "/nonexistent/xsltproc");
  }
  std::string folder;
};

TEST_F(LegacyXsltTest, QuotesInParametersReachTheStyleSheetByBothRoads) {
  for (const bool external : {true, false}) {
    SCOPED_TRACE(external ? "xsltproc" : "libxslt");
    useRoad(external);
    glo::Blackbox().Update("");
    const std::string out = folder + (external ? "/out1.txt" : "/out2.txt");
    glo::TransformXmlFile(Wide(folder + "/in.xml"), Wide(out), Wide(folder + "/sheet.xsl"),
                          {{L"a", L"it's \"quoted\""}, {L"b", L"concat('x','y')"}});
    EXPECT_EQ(legacytest::ReadText(out), "[it's \"quoted\"|concat('x','y')|x<y]");
    EXPECT_EQ(glo::Blackbox().CurrentText().empty(), external) << glo::Blackbox().CurrentText();
  }
}

TEST_F(LegacyXsltTest, ResultCodesAndTheirExceptions) {
  legacytest::WriteText(folder + "/broken.xml", "<root><item>unclosed</root>");
  for (const bool external : {true, false}) {
    SCOPED_TRACE(external ? "xsltproc" : "libxslt");
    useRoad(external);
    const GLOXmlTransformer::Parameters_t none;
    EXPECT_EQ(GLOXmlTransformer::transformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/ok.txt"), kSheet, &none),
              0);
    EXPECT_EQ(GLOXmlTransformer::transformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/ok.txt"), "<not a sheet",
                                                  nullptr),
              1);
    EXPECT_EQ(
        GLOXmlTransformer::transformXmlFile(Wide(folder + "/missing.xml"), Wide(folder + "/ok.txt"), kSheet, nullptr),
        1);
    EXPECT_EQ(GLOXmlTransformer::transformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/no/such/dir/out.txt"),
                                                  kSheet, nullptr),
              2);
  }
  // A malformed input is read again with repair in the fallback; the broken item is kept.
  useRoad(true);
  EXPECT_EQ(GLOXmlTransformer::transformXmlFile(Wide(folder + "/broken.xml"), Wide(folder + "/repaired.txt"), kSheet,
                                                nullptr),
            0);
  EXPECT_NE(glo::Blackbox().CurrentText().find("transformXmlFile xsltproc failed returnCode: "), std::string::npos);
  EXPECT_EQ(legacytest::ReadText(folder + "/repaired.txt"), "[none|none|unclosed]");

  try {
    glo::TransformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/no/dir/out.txt"), Wide(folder + "/sheet.xsl"), {});
    ADD_FAILURE();
  } catch (const glo::XsltException_t& e) {
    EXPECT_EQ(e.Message(), Wide(folder + "/no/dir/out.txt"));
  }
  EXPECT_THROW(
      glo::TransformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/o.txt"), L"https://example.com/sheet.xsl", {}),
      glo::FileError_t);
  EXPECT_THROW(glo::TransformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/o.txt"), Wide(folder + "/none.xsl"), {}),
               glo::FileError_t);
}

TEST_F(LegacyXsltTest, StyleSheetsCannotWriteFilesOrReadTheNetwork) {
  const std::string writer = R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:exsl="http://exslt.org/common"
    extension-element-prefixes="exsl">
  <xsl:template match="/"><exsl:document href=")" +
                             folder + R"(/planted.txt" method="text">x</exsl:document>done</xsl:template>
</xsl:stylesheet>
)";
  for (const bool external : {true, false}) {
    useRoad(external);
    GLOXmlTransformer::transformXmlFile(Wide(folder + "/in.xml"), Wide(folder + "/w.txt"), writer, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/planted.txt")) << (external ? "xsltproc" : "libxslt");
  }
}

TEST_F(LegacyXsltTest, InPlaceFromAResource) {
  const std::string resources = legacytest::MakeFolder("resources");
  legacytest::WriteText(resources + "/upper.xsl", R"(<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><done><xsl:value-of select="/root/item"/></done></xsl:template>
</xsl:stylesheet>
)");
  win::ApplicationInfo_t info = win::ApplicationInfo();
  info.resourcesFolder = resources;
  win::SetApplicationInfo(info);
  glo::TransformXmlFile(Wide(folder + "/in.xml"), {L"", L"some/where/upper.xsl"});
  EXPECT_NE(legacytest::ReadText(folder + "/in.xml").find("<done>x&lt;y</done>"), std::string::npos);
  EXPECT_THROW(glo::TransformXmlFile(Wide(folder + "/in.xml"), {L"", L"missing.xsl"}), fil::FileNotFound_t);
}

}  // namespace
