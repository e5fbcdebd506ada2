// The safe XML reader refuses documents too large in shape before libxml2 reads them: each case
// is made here, and each would take libxml2 seconds to minutes (or gigabytes) to read.

#include "UtilLib/SafeXML.h"
#include "platform/FileErrors.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>
#include <mutex>
#include <set>
#include <string>

namespace {

QByteArray element(int attributes) {
  QByteArray text = "<e";
  for (int i = 0; i < attributes; ++i) text += " a" + QByteArray::number(i) + "=\"1\"";
  return text + "/>";
}

TEST(SafeXML, RefusesDocumentsTooLargeInShape) {
  struct Case {
    const char* name;
    QByteArray document;
    const char* reason;
  };
  const Case cases[] = {
      {"100,000 attributes on one element", "<Device>" + element(100000) + "</Device>", "more than 64 attributes"},
      {"a million elements", "<Device>" + QByteArray("<e/>").repeated(1000000) + "</Device>",
       "more than 250000 elements"},
      {"a million attributes", "<Device>" + element(40).repeated(25000) + "</Device>", "more than 250000 attributes"},
      {"a million deep", QByteArray("<d>").repeated(1000000) + QByteArray("</d>").repeated(1000000),
       "nested more than 256 deep"},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(parseSafeXML(c.document, &error)) << c.name;
    EXPECT_TRUE(error.is(QLatin1String(kCocoaErrorDomain), kFileReadCorruptFileError)) << c.name;
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.reason)))
        << c.name << ": " << error.localizedDescription().toStdString();
  }
  // Right at the limits the document reads.
  EXPECT_TRUE(parseSafeXML("<Device>" + element(64).repeated(100) + "</Device>"));
  EXPECT_TRUE(parseSafeXML(QByteArray("<d>").repeated(256) + QByteArray("</d>").repeated(256)));
}

// What a streaming reading told, as text: "<name a=v>", the texts, "</depth>".
class Recorder : public SafeXMLHandler {
 public:
  void startElement(std::string_view name, const Attribute* attributes, int count, int depth) override {
    told += "<" + std::string(name);
    for (int i = 0; i < count; ++i)
      told += " " + std::string(attributes[i].name) + "=" + std::string(attributes[i].value);
    told += ">" + std::to_string(depth);
  }
  void characters(std::string_view text) override { told += text; }
  void endElement(int depth) override { told += "</" + std::to_string(depth) + ">"; }
  std::string told;
};

TEST(SafeXML, AStreamingReadingTellsTheElementsInOrderAndRefusesWhatTheParseRefuses) {
  Recorder recorder;
  ASSERT_TRUE(
      readLargeSafeXML("<?xml version=\"1.0\"?><db v=\"2\"><e t=\"a&amp;b\"><x>1 &lt; 2</x><![CDATA[c]]></e></db>",
                       1 << 20, 10, recorder));
  EXPECT_EQ(recorder.told, "<db v=2>0<e t=a&b>1<x>21 < 2</2>c</1></0>");
  struct Case {
    const char* name;
    QByteArray document;
    quint64 elements;
    const char* reason;
  };
  const Case cases[] = {
      {"an entity", "<!DOCTYPE db [<!ENTITY big \"x\">]><db>&big;</db>", 10, "declare entities"},
      {"an external entity", "<!DOCTYPE db [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><db>&f;</db>", 10,
       "declare entities"},
      {"an unclosed element", "<db><e></db>", 10, "Unreadable XML document"},
      {"no element", "just text", 10, "Unreadable XML document"},
      {"more elements than allowed", "<db>" + QByteArray("<e/>").repeated(20) + "</db>", 10, "more than 10 elements"},
      {"too deep", QByteArray("<d>").repeated(300) + QByteArray("</d>").repeated(300), 1000, "nested more than 256"},
  };
  for (const Case& c : cases) {
    Recorder heard;
    Error error;
    EXPECT_FALSE(readLargeSafeXML(c.document, 1 << 20, c.elements, heard, &error)) << c.name;
    EXPECT_TRUE(error.is(QLatin1String(kCocoaErrorDomain), kFileReadCorruptFileError)) << c.name;
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.reason)))
        << c.name << ": " << error.localizedDescription().toStdString();
    EXPECT_EQ(heard.told.find("x"), std::string::npos) << c.name << ": no entity's text reaches the handler";
  }
  Error error;
  EXPECT_FALSE(readLargeSafeXML(QByteArray("<db/>").leftJustified(100, ' '), 50, 10, recorder, &error));
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("exceeds the limit")))
      << error.localizedDescription().toStdString();
}

// What libxml2 allocates while a test watches it, and has not freed.
namespace xmlmemory {
std::mutex gMutex;
std::set<void*> gLive;
void* allocate(size_t size) {
  void* p = std::malloc(size);
  std::lock_guard lock(gMutex);
  if (p) gLive.insert(p);
  return p;
}
void release(void* p) {
  {
    std::lock_guard lock(gMutex);
    gLive.erase(p);
  }
  std::free(p);
}
void* reallocate(void* p, size_t size) {
  void* moved = std::realloc(p, size);
  std::lock_guard lock(gMutex);
  if (moved) {
    gLive.erase(p);
    gLive.insert(moved);
  }
  return moved;
}
char* duplicate(const char* text) {
  char* copy = strdup(text);
  std::lock_guard lock(gMutex);
  if (copy) gLive.insert(copy);
  return copy;
}
size_t live() {
  std::lock_guard lock(gMutex);
  return gLive.size();
}
}  // namespace xmlmemory

// Refusing a document leaves nothing of libxml2's behind: reading the same refused documents ten
// times more leaves no more blocks allocated than reading them once did (what libxml2 keeps of
// its own, the last error, stays the same).
TEST(SafeXML, ARefusedDocumentLeavesNothingAllocated) {
  Recorder warmUp;
  ASSERT_TRUE(readLargeSafeXML("<db/>", 1 << 10, 10, warmUp));
  ASSERT_EQ(xmlMemSetup(xmlmemory::release, xmlmemory::allocate, xmlmemory::reallocate, xmlmemory::duplicate), 0);
  const QByteArray refused[] = {"<!DOCTYPE db [<!ENTITY big \"x\">]><db>&big;</db>", "<db><e></db>"};
  const auto readAll = [&] {
    for (const QByteArray& document : refused) {
      Recorder heard;
      Error error;
      EXPECT_FALSE(readLargeSafeXML(document, 1 << 20, 10, heard, &error));
      EXPECT_FALSE(parseSafeXML(document, &error));
    }
  };
  readAll();
  const size_t once = xmlmemory::live();
  for (int i = 0; i < 10; ++i) readAll();
  const size_t after = xmlmemory::live();
  xmlMemSetup(std::free, std::malloc, std::realloc, strdup);
  EXPECT_EQ(after, once);
}

}  // namespace
