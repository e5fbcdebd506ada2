// The generated activity file the FIT decode benchmark and the digest tool read: file_id, a
// developer field description, then records of two layouts (a full timestamp every 30th record,
// compressed timestamps otherwise) with a developer field and a packed component field; and the
// pieces the corpus's other generated files share (CorpusFiles.h).
#pragma once

#include "fit/Fit.h"
#include "fit/Listeners.h"
#include "fit/Mesg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace fit_bench {

inline void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

inline void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void definition(std::string& out, std::uint8_t local, std::uint16_t num,
                       std::initializer_list<std::array<std::uint8_t, 3>> fields,
                       std::initializer_list<std::array<std::uint8_t, 3>> devFields = {}) {
  out.push_back(static_cast<char>(0x40 | (devFields.size() ? 0x20 : 0) | local));
  out.push_back(0);
  out.push_back(0);
  put16(out, num);
  out.push_back(static_cast<char>(fields.size()));
  for (const auto& f : fields) out.append({static_cast<char>(f[0]), static_cast<char>(f[1]), static_cast<char>(f[2])});
  if (devFields.size()) {
    out.push_back(static_cast<char>(devFields.size()));
    for (const auto& f : devFields)
      out.append({static_cast<char>(f[0]), static_cast<char>(f[1]), static_cast<char>(f[2])});
  }
}

// Header and file CRC around a body of records.
inline std::string wrapFile(const std::string& body) {
  std::string file;
  file.push_back(14);
  file.push_back(0x20);
  put16(file, 2100);
  put32(file, static_cast<std::uint32_t>(body.size()));
  file += ".FIT";
  put16(file, fit::CRC::Calc16(file.data(), 12));
  file += body;
  put16(file, fit::CRC::Calc16(file.data(), static_cast<std::uint32_t>(file.size())));
  return file;
}

// A file_id message of an activity file.
inline void fileId(std::string& body) {
  definition(body, 0, 0, {{0, 1, 0x00}, {1, 2, 0x84}, {2, 2, 0x84}, {4, 4, 0x86}});
  body.push_back(0);
  body.push_back(4);
  put16(body, 1);
  put16(body, 2700);
  put32(body, 1000000000);
}

// Counts the messages of a raw decode and reads a few values, as a caller of the generic
// listener would.
class RawCounter : public fit::MesgListener {
 public:
  void OnMesg(fit::Mesg& mesg) override {
    ++messages;
    sum += static_cast<std::uint64_t>(mesg.GetNumFields() + mesg.GetNumDevFields());
  }
  std::uint64_t sum = 0;
  std::size_t messages = 0;
};

// One activity: file_id, the developer's description of a power-balance field, then records:
// every 30th with a full timestamp, the others with compressed timestamps.
inline std::string activity(std::size_t targetBytes, std::size_t& records) {
  std::string body;
  fileId(body);
  definition(body, 14, 207, {{3, 1, 0x02}, {1, 16, 0x0D}});
  body.push_back(14);
  body.push_back(0);
  for (int i = 0; i < 16; ++i) body.push_back(static_cast<char>(i));
  definition(body, 15, 206, {{0, 1, 0x02}, {1, 1, 0x02}, {2, 1, 0x02}, {3, 8, 0x07}});
  body.push_back(15);
  body.append({0, 0, static_cast<char>(0x84)});
  body.append("balance\0", 8);

  const auto recordFields = {std::array<std::uint8_t, 3>{0, 4, 0x85},
                             {1, 4, 0x85},
                             {2, 2, 0x84},
                             {3, 1, 0x02},
                             {4, 1, 0x02},
                             {8, 3, 0x0D},
                             {7, 2, 0x84}};
  definition(body, 0, 20,
             {{253, 4, 0x86},
              {0, 4, 0x85},
              {1, 4, 0x85},
              {2, 2, 0x84},
              {3, 1, 0x02},
              {4, 1, 0x02},
              {8, 3, 0x0D},
              {7, 2, 0x84}},
             {{0, 2, 0}});
  definition(body, 1, 20, recordFields, {{0, 2, 0}});
  std::uint32_t time = 1000000000;
  std::uint32_t distance = 0;
  records = 0;
  while (body.size() < targetBytes) {
    ++time;
    distance += 53;  // 3.3 m per second in 1/16 m
    const bool full = records % 30 == 0;
    if (full) {
      body.push_back(0);
      put32(body, time);
    } else {
      body.push_back(static_cast<char>(0x80 | (1 << 5) | (time & 0x1F)));
    }
    put32(body, 500000000 + records);
    put32(body, static_cast<std::uint32_t>(-100000000) + static_cast<std::uint32_t>(records));
    put16(body, static_cast<std::uint16_t>(2500 + records % 200));
    body.push_back(static_cast<char>(120 + records % 50));
    body.push_back(static_cast<char>(85 + records % 10));
    const std::uint32_t speed = 330, packed = speed | ((distance & 0xFFF) << 12);
    body.append({static_cast<char>(packed & 0xFF), static_cast<char>((packed >> 8) & 0xFF),
                 static_cast<char>((packed >> 16) & 0xFF)});
    put16(body, static_cast<std::uint16_t>(200 + records % 100));
    put16(body, static_cast<std::uint16_t>(50 + records % 7));
    ++records;
  }
  return wrapFile(body);
}

}  // namespace fit_bench
