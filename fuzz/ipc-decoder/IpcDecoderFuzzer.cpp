// Reads outside bytes as IPC values: as one object, and as a sequence of entries the way a frame
// holds its arguments. Every shared record class is registered, so record entries reach each
// class's decoder. A value that decodes must encode again, and decoding that gives a value that
// encodes to the same length.

#include "core/IPC/SharedRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkReencodes(const QVariant& value) {
  Coder coder;
  coder.encodeObject(value);
  if (coder.hasError()) std::abort();
  auto again = decodedObject(coder.data());
  if (!again.hasValue()) std::abort();
  Coder second;
  second.encodeObject(*again);
  if (second.data().size() != coder.data().size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialized = [] {
    dlog::setMask(dlog::Error);
    registerSharedRecordClasses();
    return true;
  }();
  (void)initialized;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  auto value = decodedObject(bytes);
  if (value.hasValue()) checkReencodes(*value);

  // The same bytes read as a sequence of entries, the way an IPC frame holds its arguments.
  Decoder decoder(bytes);
  while (!decoder.atEnd() && !decoder.hasError()) {
    const QVariant entry = decoder.decodeObject();
    if (!decoder.hasError()) checkReencodes(entry);
  }
  return 0;
}
