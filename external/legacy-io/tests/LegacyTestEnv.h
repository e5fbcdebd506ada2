#pragma once
// Shared pieces of the legacy layer's tests: a private folder per test process (HOME, TMPDIR,
// XDG folders) whose TMPDIR must be empty again when the process ends, and small file helpers.

#include <cstdint>
#include <string>
#include <vector>

namespace legacytest {

// The private folder of this test process.
const std::string& Root();
// A fresh folder inside it.
std::string MakeFolder(const std::string& name);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// The folder of the XML test fixtures (schemas and documents), with a trailing "/".
std::string XmlFixtures();

// Points the program's resources at the XML fixtures while it lives.
class XmlFixtureResources {
 public:
  XmlFixtureResources();
  ~XmlFixtureResources();
  XmlFixtureResources(const XmlFixtureResources&) = delete;
  XmlFixtureResources& operator=(const XmlFixtureResources&) = delete;

 private:
  std::string mSavedFolder;
};

}  // namespace legacytest
