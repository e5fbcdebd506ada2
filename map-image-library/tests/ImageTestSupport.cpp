#include "map-image-library/tests/ImageTestSupport.h"

#include "map-image-library/IMG_BootRecord.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace imgtest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "map-image-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  mPath = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

Bytes patternBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = std::uint8_t(state >> 16);
  }
  return bytes;
}

Bytes writePattern(const std::string& path, std::size_t size, std::uint32_t seed) {
  Bytes bytes = patternBytes(size, seed);
  writeBytes(path, bytes);
  return bytes;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint8_t byteSumMod256(const Bytes& bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return std::uint8_t(sum & 0xFF);
}

void putLE(Bytes& bytes, std::size_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.at(offset + std::size_t(i)) = std::uint8_t(value >> (8 * i));
}

std::uint64_t getLE(const Bytes& bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes.at(offset + std::size_t(i));
  return value;
}

int codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const IMG_Exception& e) {
    return e.getErrorCode();
  }
  return -1;
}

Bytes rawImage(const std::vector<RawFile>& files, std::size_t length) {
  Bytes image(length, 0);
  const IMG_BootRecord boot(4);
  std::copy(boot.bytes().begin(), boot.bytes().end(), image.begin());
  const auto record = [&image](std::size_t at, const std::string& name, const std::string& extension,
                               std::uint32_t size, std::uint8_t flags, std::uint8_t sequence,
                               const std::vector<std::uint16_t>& blocks) {
    image.at(at) = 1;
    for (std::size_t i = 0; i < 8; ++i) image.at(at + 1 + i) = i < name.size() ? std::uint8_t(name[i]) : ' ';
    for (std::size_t i = 0; i < 3; ++i) image.at(at + 9 + i) = i < extension.size() ? std::uint8_t(extension[i]) : ' ';
    putLE(image, at + 0x0C, size, 4);
    image.at(at + 0x10) = flags;
    image.at(at + 0x11) = sequence;
    for (std::size_t i = 0; i < 240; ++i) putLE(image, at + 0x20 + 2 * i, i < blocks.size() ? blocks[i] : 0xFFFF, 2);
  };
  std::vector<std::uint16_t> header;
  for (std::uint16_t b = 0; b < 16; ++b) header.push_back(b);
  record(0x1000, "", "", 16 * 2048, 0x03, 0, header);
  std::size_t at = 0x1200;
  for (const RawFile& file : files) {
    record(at, file.name, file.extension, file.size, 0, file.sequence, file.blocks);
    at += 512;
  }
  return image;
}

}  // namespace imgtest
