// The safe XML reader refuses documents too large in shape before libxml2 reads them: each case
// is made here, and each would take libxml2 seconds to minutes (or gigabytes) to read.

#include "UtilLib/SafeXML.h"
#include "platform/CocoaErrors.h"

#include <gtest/gtest.h>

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

}  // namespace
