// The generated files of the FIT decode corpus, each stressing one part of the decoder: every
// base type (single values and arrays, invalid values among them), many developer fields, long
// definitions that come again and again, compressed timestamps, and a large recording. Each is a
// whole FIT file with a right header and file CRC.
#pragma once

#include "ActivityFile.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fit_bench {

inline void putBytes(std::string& out, const void* data, std::size_t size) {
  out.append(static_cast<const char*>(data), size);
}

// Records of a message the profile does not know (generic fields only) holding one field of
// every base type, then the same types as arrays; every 7th record holds the invalid values.
inline std::string everyBaseType(std::size_t targetBytes) {
  std::string body;
  fileId(body);
  // {field, size, base type}: enum, sint8, uint8, sint16, uint16, sint32, uint32, string,
  // float32, float64, uint8z, uint16z, uint32z, byte, sint64, uint64, uint64z.
  const std::vector<std::array<std::uint8_t, 3>> types = {
      {0, 1, 0x00},  {1, 1, 0x01},  {2, 1, 0x02},  {3, 2, 0x83},  {4, 2, 0x84},  {5, 4, 0x85},
      {6, 4, 0x86},  {7, 12, 0x07}, {8, 4, 0x88},  {9, 8, 0x89},  {10, 1, 0x0A}, {11, 2, 0x8B},
      {12, 4, 0x8C}, {13, 6, 0x0D}, {14, 8, 0x8E}, {15, 8, 0x8F}, {16, 8, 0x90}};
  std::string single;
  single.push_back(0x40 | 1);
  single.append({0, 0});
  put16(single, 0xFF01);
  single.push_back(static_cast<char>(types.size()));
  for (const auto& t : types) single.append({char(t[0]), char(t[1]), char(t[2])});
  body += single;
  // The same types as arrays of four (strings and bytes as they are).
  std::string arrays;
  arrays.push_back(0x40 | 2);
  arrays.append({0, 0});
  put16(arrays, 0xFF02);
  arrays.push_back(static_cast<char>(types.size()));
  for (const auto& t : types) {
    const bool whole = t[2] == 0x07 || t[2] == 0x0D;
    arrays.append({char(t[0]), char(whole ? t[1] : t[1] * 4), char(t[2])});
  }
  body += arrays;
  const auto value = [](std::string& out, const std::array<std::uint8_t, 3>& t, std::uint64_t n, bool invalid) {
    const std::uint8_t size = t[1];
    if (t[2] == 0x07) {
      std::string text = invalid ? std::string() : "lap " + std::to_string(n % 1000);
      text.resize(size, '\0');
      out += text;
      return;
    }
    if (t[2] == 0x0D) {
      for (std::uint8_t i = 0; i < size; ++i) out.push_back(char(invalid ? 0xFF : (n + i) & 0xFF));
      return;
    }
    if (t[2] == 0x88) {
      const float f = invalid ? 0 : float(n) * 0.25f;
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      put32(out, invalid ? 0xFFFFFFFFu : bits);
      return;
    }
    if (t[2] == 0x89) {
      const double d = double(n) * 0.125;
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      if (invalid) bits = ~0ull;
      for (int i = 0; i < 8; ++i) out.push_back(char((bits >> (8 * i)) & 0xFF));
      return;
    }
    const bool zeroInvalid = t[2] == 0x0A || t[2] == 0x8B || t[2] == 0x8C || t[2] == 0x90;
    const bool signedType = t[2] == 0x01 || t[2] == 0x83 || t[2] == 0x85 || t[2] == 0x8E;
    std::uint64_t v = n * 2654435761u;
    if (invalid) v = zeroInvalid ? 0 : signedType ? (1ull << (size * 8 - 1)) : ~0ull;
    for (std::uint8_t i = 0; i < size; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
  };
  for (std::uint64_t n = 0; body.size() < targetBytes; ++n) {
    const bool invalid = n % 7 == 0;
    body.push_back(1);
    for (const auto& t : types) value(body, t, n, invalid);
    body.push_back(2);
    for (const auto& t : types) {
      if (t[2] == 0x07 || t[2] == 0x0D) {
        value(body, t, n, invalid);
        continue;
      }
      for (int i = 0; i < 4; ++i) value(body, t, n + i, invalid);
    }
  }
  return wrapFile(body);
}

// Records with twelve developer fields of three developers (uint8, uint16, uint32, float32 and
// a string), each described by its field description message.
inline std::string developerFields(std::size_t targetBytes) {
  std::string body;
  fileId(body);
  definition(body, 14, 207, {{3, 1, 0x02}, {1, 16, 0x0D}});
  for (std::uint8_t developer = 0; developer < 3; ++developer) {
    body.push_back(14);
    body.push_back(char(developer));
    for (int i = 0; i < 16; ++i) body.push_back(char(developer * 16 + i));
  }
  definition(body, 15, 206, {{0, 1, 0x02}, {1, 1, 0x02}, {2, 1, 0x02}, {3, 8, 0x07}});
  const std::uint8_t fieldTypes[4] = {0x02, 0x84, 0x86, 0x88};
  std::vector<std::array<std::uint8_t, 3>> devFields;
  for (std::uint8_t developer = 0; developer < 3; ++developer) {
    for (std::uint8_t field = 0; field < 4; ++field) {
      body.push_back(15);
      body.push_back(char(developer));
      body.push_back(char(field));
      body.push_back(char(fieldTypes[field]));
      std::string name = "dev" + std::to_string(developer) + "f" + std::to_string(field);
      name.resize(8, '\0');
      body += name;
      const std::uint8_t size = fieldTypes[field] == 0x02 ? 1 : fieldTypes[field] == 0x84 ? 2 : 4;
      devFields.push_back({field, size, developer});
    }
  }
  // A record definition with a timestamp, heart rate and the twelve developer fields.
  body.push_back(char(0x40 | 0x20 | 1));
  body.append({0, 0});
  put16(body, 20);
  body.push_back(2);
  body.append({char(253), 4, char(0x86), 3, 1, 0x02});
  body.push_back(char(devFields.size()));
  for (const auto& f : devFields) body.append({char(f[0]), char(f[1]), char(f[2])});
  for (std::uint32_t n = 0; body.size() < targetBytes; ++n) {
    body.push_back(1);
    put32(body, 1000000000 + n);
    body.push_back(char(100 + n % 80));
    for (const auto& f : devFields) {
      const std::uint32_t v = n * (f[0] + 3) + f[2];
      if (f[1] == 1) body.push_back(char(v & 0xFF));
      else if (f[1] == 2) put16(body, std::uint16_t(v));
      else if (f[0] == 3) {
        const float x = float(v) / 8;
        putBytes(body, &x, 4);
      } else put32(body, v);
    }
  }
  return wrapFile(body);
}

// Record messages whose definitions hold 200 fields (the profile's record fields and unknown
// ones), two layouts defined again before every eighth record.
inline std::string longDefinitions(std::size_t targetBytes) {
  std::string body;
  fileId(body);
  const auto longDefinition = [](std::string& out, std::uint8_t local, std::uint8_t shift) {
    out.push_back(char(0x40 | local));
    out.append({0, 0});
    put16(out, 20);
    out.push_back(char(200));
    out.append({char(253), 4, char(0x86)});
    for (int f = 0; f < 199; ++f) {
      const std::uint8_t number = std::uint8_t(f < 20 ? f : 60 + (f + shift) % 190);
      out.append({char(number), 1, 0x02});
    }
  };
  std::uint32_t n = 0;
  while (body.size() < targetBytes) {
    if (n % 8 == 0) {
      longDefinition(body, 1, 0);
      longDefinition(body, 2, 7);
    }
    body.push_back(char(1 + n % 2));
    put32(body, 1000000000 + n);
    for (int f = 0; f < 199; ++f) body.push_back(char((n + f) % 251));
    ++n;
  }
  return wrapFile(body);
}

// The corpus's generated files: name and contents.
inline std::vector<std::pair<std::string, std::string>> generatedCorpus() {
  std::size_t records = 0;
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("every-base-type.fit", everyBaseType(4u << 20));
  files.emplace_back("developer-fields.fit", developerFields(4u << 20));
  files.emplace_back("long-definitions.fit", longDefinitions(4u << 20));
  files.emplace_back("compressed-timestamps.fit", activity(4u << 20, records));
  files.emplace_back("recording-50mb.fit", activity(50u << 20, records));
  return files;
}

}  // namespace fit_bench
