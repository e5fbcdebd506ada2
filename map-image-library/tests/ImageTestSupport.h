#pragma once
// Fixtures the map image tests write themselves: a private folder, files of known bytes, raw
// images put together byte by byte, and checks of the library's error codes.

#include "map-image-library/IMG_Exception.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace imgtest {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return mPath; }
  std::string file(const std::string& name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

// `size` bytes that differ from file to file (by `seed`) and from place to place.
Bytes patternBytes(std::size_t size, std::uint32_t seed);
Bytes writePattern(const std::string& path, std::size_t size, std::uint32_t seed);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes readBytes(const std::string& path);
std::uint8_t byteSumMod256(const Bytes& bytes);
void putLE(Bytes& bytes, std::size_t offset, std::uint64_t value, int width);
std::uint64_t getLE(const Bytes& bytes, std::size_t offset, int width);

// The code of the IMG_Exception `action` throws; -1 when it throws none.
int codeOf(const std::function<void()>& action);

// A small raw image: template-4 boot record (2048 blocks of 2048 bytes), the header file of 16
// blocks at 0x1000, and the sub-files given as (name, extension, size, blocks) records after it.
struct RawFile {
  std::string name;
  std::string extension;
  std::uint32_t size;
  std::vector<std::uint16_t> blocks;
  std::uint8_t sequence = 0;
};
Bytes rawImage(const std::vector<RawFile>& files, std::size_t length = 16 * 2048);

}  // namespace imgtest
