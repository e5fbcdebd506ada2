// Feeds outside bytes to the FIT decoder (check, header test, full decode through the message
// broadcaster) and re-encodes what it decodes. Only the codec's own exception may come out.
#include "fit/Decode.h"
#include "fit/Encode.h"
#include "fit/MesgBroadcaster.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

class Touch : public fit::MesgListener, public fit::MesgDefinitionListener {
 public:
  void OnMesg(fit::Mesg& mesg) override {
    for (int i = 0; i < mesg.GetNumFields(); ++i) {
      const fit::Field* field = mesg.GetFieldByIndex(static_cast<std::uint16_t>(i));
      for (std::uint8_t v = 0; v < field->GetNumValues() && v < 4; ++v) {
        sink_ += field->GetSTRINGValue(v, fit::SUBFIELD_INDEX_MAIN_FIELD).size();
        sink_ += static_cast<std::size_t>(field->IsValueValid(v, 0));
      }
      sink_ += field->GetBitsValue(3, 17);
    }
    for (const fit::DeveloperField& field : mesg.GetDeveloperFields())
      sink_ += field.GetName().size() + (field.GetRawValue(0) > 0 ? 1 : 0);
    try {
      encoder_.Write(mesg);
    } catch (const fit::RuntimeException&) {}
  }
  void OnMesgDefinition(fit::MesgDefinition& definition) override { sink_ += definition.GetNumFields(); }
  std::string finish() { return encoder_.Close(); }

 private:
  fit::BufferEncode encoder_;
  std::size_t sink_ = 0;
};

void decode(const std::string& bytes, std::uint8_t options) {
  std::istringstream in(bytes);
  fit::Decode decoder;
  if (options & 1) decoder.SkipHeader();
  if (options & 2) decoder.IncompleteStream();
  if (options & 4) decoder.setInvalidDataSize(1);
  Touch touch;
  try {
    decoder.Read(&in, &touch, &touch, nullptr);
  } catch (const fit::RuntimeException&) {}
  const std::string again = touch.finish();
  std::istringstream reencoded(again);
  fit::Decode check;
  (void)check.CheckIntegrity(reencoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(data, data + size);
  {
    std::istringstream in(bytes);
    fit::Decode decoder;
    (void)decoder.IsFIT(in);
    (void)decoder.CheckIntegrity(in);
  }
  {
    std::istringstream in(bytes);
    fit::MesgBroadcaster broadcaster;
    try {
      broadcaster.Run(in);
    } catch (const fit::RuntimeException&) {}
  }
  decode(bytes, size > 0 ? data[size - 1] : 0);
  return 0;
}
