#pragma once
// Free functions the model and the TCX document layer share: the data version of the binary
// documents, the product id inside a part number, the clean-up of TCX note texts, and an
// optional time in the binary form.

#include "FDB/FDB_DocStreams.h"
#include "GLO/GLO_Time.h"
#include "XML/XML_SchemaBuiltIn.h"

#include <cstdint>
#include <string>

namespace fdb {

// 114, the data version of the binary documents this model writes.
uint16_t DataVersion();

// The decimal number after the first "A" (useA) or "B" of a part number, up to the next "-"
// (from the start when the letter is missing). glo::OutOfRange_t when no number stands there or
// it exceeds 65535: part numbers come from documents.
uint16_t GetProductId(const std::wstring& partNumber, bool useA);

// The text with every line feed that follows no carriage return made a carriage return and a
// line feed; a line feed among the first two characters stays as it is.
std::wstring ConvertXmlLineFeeds(const xml::SchemaBuiltIn_t<xml::stringConverter_t>& text);

// bool presence, then the i32 seconds; an absent time in format 101 has the current time as its
// placeholder. glo::OutOfRange_t for a time beyond the i32 range.
doc::Output_t& operator<<(doc::Output_t& out, const glo::Optional_t<glo::Time_t>& time);

}  // namespace fdb
