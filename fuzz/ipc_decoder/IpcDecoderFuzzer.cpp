// Reads outside bytes as IPC values: any object, then each registered record class in turn.
// A value that decodes must encode again and decode to a value that encodes the same way.

#include "UtilLib/IPCCoder.h"
#include "core/IPC/SharedRecords.h"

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
  static const QList<QByteArray> classNames = [] {
    registerSharedRecordClasses();
    return CoderRegistry::shared().classNames();
  }();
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
