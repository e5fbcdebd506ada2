// The generated schema files: each names the namespace the classes use, the fixtures validate
// against them under xmllint (libxml2, a second validator), and the negative fixtures are
// refused, by xmllint and by our parser.

#include "LegacyTestEnv.h"
#include "TCX/TCX_Schemas.h"
#include "TCX/TCX_Streams.h"
#include "TcxTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xercesc/dom/DOM.hpp>

extern char** environ;

namespace {

struct SchemaFile {
  const wchar_t* resource;
  xml::XercesString_t ns;
};

std::vector<SchemaFile> schemaFiles() {
  std::vector<SchemaFile> files;
  for (const auto& prefix : tcx::SchemaPrefixes())
    for (const auto& [ns, classes] : tcx::Namespaces(prefix)) files.push_back({classes.schemaLocation.second, ns});
  return files;
}

std::string fileName(const wchar_t* resource) {
  const std::string path = legacytest::Narrow(resource);
  return path.substr(path.rfind('/') + 1);
}

// A schema that imports every schema file, so that xmllint checks extension content too.
std::string driverSchema() {
  std::string text =
      "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:dodoze:test:all\">\n";
  for (const auto& schema : schemaFiles())
    text += "  <xsd:import namespace=\"" + legacytest::Narrow(xml::XercesToWide(schema.ns)) + "\" schemaLocation=\"" +
            std::string(TCX_SCHEMAS) + fileName(schema.resource) + "\"/>\n";
  text += "</xsd:schema>\n";
  const std::string path = legacytest::MakeFolder("schemas") + "/all.xsd";
  legacytest::WriteText(path, text);
  return path;
}

// xmllint's exit code for the document against the schema.
int xmllint(const std::string& schema, const std::string& document) {
  std::vector<std::string> args = {TCX_XMLLINT, "--noout", "--nonet", "--schema", schema, document};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TcxSchemaFiles, EachFileDeclaresTheNamespaceOfItsClasses) {
  for (const auto& schema : schemaFiles()) {
    const xml::IStringStream_t in(legacytest::ReadText(std::string(TCX_SCHEMAS) + fileName(schema.resource)), {});
    const xml::Reader_t reader(in);
    EXPECT_EQ(reader.Node().GetAttributeWithName(L"targetNamespace"), xml::XercesToWide(schema.ns));
  }
}

TEST(TcxSchemaFiles, TheFixturesValidateUnderXmllint) {
  ASSERT_EQ(schemaFiles().size(), 17u);
  const std::string schema = driverSchema();
  for (const auto& name : tcxtest::GoodFixtures())
    EXPECT_EQ(xmllint(schema, tcxtest::FixturesFolder() + name), 0) << name;
  // Valid, but nested deeper than the bindings go.
  for (const char* name : {"bad/nested-repeats.tcx", "bad/history-database-deep-folders.xml"})
    EXPECT_EQ(xmllint(schema, tcxtest::FixturesFolder() + name), 0) << name;
  for (const char* name : {"bad/sport-outside-enumeration.tcx", "bad/cadence-out-of-range.tcx", "bad/name-too-long.tcx",
                           "bad/profile-gender.xml", "bad/goal-days.xml"})
    EXPECT_EQ(xmllint(schema, tcxtest::FixturesFolder() + name), 3) << name;
}

TEST(TcxSchemaFiles, OurParserRefusesTheNegativeFixtures) {
  for (const char* name : {"bad/sport-outside-enumeration.tcx", "bad/cadence-out-of-range.tcx", "bad/name-too-long.tcx",
                           "bad/profile-gender.xml", "bad/goal-days.xml", "bad/doctype.tcx"}) {
    SCOPED_TRACE(name);
    xml::Document_t document;
    EXPECT_THROW(
        document.Read(tcx::IFileStream_t(legacytest::Wide(tcxtest::FixturesFolder() + name), tcxtest::Registry())),
        xml::ParseException_t);
    EXPECT_FALSE(document.Root());
  }
  // Valid, but nested deeper than the bindings go.
  xml::Document_t document;
  try {
    document.Read(tcx::IFileStream_t(legacytest::Wide(tcxtest::FixturesFolder() + "bad/nested-repeats.tcx"),
                                     tcxtest::Registry()));
    ADD_FAILURE() << "65 nested repeats were bound";
  } catch (const xml::ParseException_t&) {
    ADD_FAILURE() << "refused by validation";
  } catch (const xml::Exception_t& e) {
    EXPECT_NE(e.Message().find(L"64"), std::wstring::npos);
  }
}

}  // namespace
