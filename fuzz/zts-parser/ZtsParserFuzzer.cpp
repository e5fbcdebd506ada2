// Feeds settings files from devices to the reader and to the JSON conversion. Whatever reads
// must write again and read back. Writing may merge what reading kept apart once (a double
// that is written as a float can become equal to another key), so the check of stability
// starts from the second written form: read and written once more it gives the same bytes
// (bytes, not trees, since NaN equals nothing).

#include "ZantrioSerialization/ZTSSerialization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zts::ZTSSerialization;
  const std::span<const std::uint8_t> input(data, size);
  const auto tree = ZTSSerialization::zantrioObjectWithZantrioData(input);
  (void)ZTSSerialization::JSONDataWithZantrioData(input);
  if (!tree) return 0;
  const auto first = ZTSSerialization::zantrioDataWithZantrioObject(*tree);
  if (!first) std::abort();
  const auto second = ZTSSerialization::zantrioObjectWithZantrioData(*first);
  if (!second) std::abort();
  const auto stable = ZTSSerialization::zantrioDataWithZantrioObject(*second);
  if (!stable) std::abort();
  const auto again = ZTSSerialization::zantrioObjectWithZantrioData(*stable);
  if (!again) std::abort();
  const auto written = ZTSSerialization::zantrioDataWithZantrioObject(*again);
  if (!written || *written != *stable) std::abort();
  return 0;
}
