#pragma once
// One sub-file handed to a caller: its bytes held in memory, or read on demand, block by block,
// from the image that holds it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMG_PelwickDiskImage;

class IMG_ImageFile {
 public:
  // A sub-file held in memory; the name is stored upper-cased.
  IMG_ImageFile(std::uint32_t size, std::unique_ptr<std::uint8_t[]> bytes, const char* name, bool readOnly);
  // A plain file read whole into memory; the name is the path.
  explicit IMG_ImageFile(const char* path);
  // A sub-file that stays in `image`, which must outlive this object.
  IMG_ImageFile(IMG_PelwickDiskImage* image, std::vector<std::uint32_t> blocks, const char* name, std::uint32_t size,
                bool readOnly);
  virtual ~IMG_ImageFile() = default;
  IMG_ImageFile(const IMG_ImageFile&) = delete;
  IMG_ImageFile& operator=(const IMG_ImageFile&) = delete;

  std::uint8_t* getFileBytes() { return m_bytes.get(); }
  const std::uint8_t* getFileBytes() const { return m_bytes.get(); }
  const char* getFileName() const { return m_name.c_str(); }
  std::uint32_t getFileSize() const { return m_size; }
  bool isReadOnly() const { return m_readOnly; }
  const std::string& getImageFileName() const { return m_imageFileName; }
  std::uint32_t getImageBlockSize() const { return m_imageBlockSize; }
  bool isImageEncrypted() const { return m_imageEncrypted; }
  const std::vector<std::uint32_t>& getBlocks() const { return m_blocks; }

  // Copies `length` bytes from `offset` into `destination`. In memory the copy ends at the end
  // of the file; in an image whole blocks are read as they lie (code 7 when the offset lies
  // beyond the block list), so the destination must hold `length` bytes.
  void read(std::uint8_t* destination, std::uint32_t offset, std::uint32_t length);

 private:
  std::uint32_t m_size = 0;
  std::unique_ptr<std::uint8_t[]> m_bytes;
  std::string m_name;
  bool m_readOnly = false;
  std::string m_imageFileName;
  std::uint32_t m_imageBlockSize = 0;
  bool m_imageEncrypted = false;
  std::vector<std::uint32_t> m_blocks;
  IMG_PelwickDiskImage* m_image = nullptr;
};
