#pragma once
// The directory of an image: the 512-byte directory record, the descriptor that groups the
// records of one sub-file (or describes a file about to be added) with the rules that turn a path
// into an 8.3 name, and the allocation table of used blocks.

#include "map-image-library/IMG_Wire.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One directory record, held as its 512 bytes; the fields are read and written through the
// declared layout (IMG_DirLayout).
class FIL_dir_rec_type {
 public:
  // A record of zero bytes.
  FIL_dir_rec_type() = default;
  // The first 512 bytes of `bytes`; fewer is code 4 (the directory lies in the image header).
  static std::shared_ptr<FIL_dir_rec_type> fromBytes(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t, IMG_DirLayout::kSize> bytes() const { return m_bytes; }

  std::uint8_t inUse() const { return reader().get(IMG_DirLayout::kInUse); }
  std::string name() const { return reader().text(IMG_DirLayout::kName); }
  std::string extension() const { return reader().text(IMG_DirLayout::kExtension); }
  std::uint32_t size() const { return reader().get(IMG_DirLayout::kSize32); }
  std::uint8_t flags() const { return reader().get(IMG_DirLayout::kFlags); }
  std::uint8_t sequence() const { return reader().get(IMG_DirLayout::kSequence); }
  std::uint16_t block(std::size_t slot) const { return reader().get(IMG_DirLayout::blockSlot(slot)); }

  void setInUse(std::uint8_t value) { writer().put(IMG_DirLayout::kInUse, value); }
  // Fills the field with spaces, then copies at most its width of `text`.
  void setName(std::string_view text);
  void setExtension(std::string_view text);
  void setSize(std::uint32_t value) { writer().put(IMG_DirLayout::kSize32, value); }
  void setFlags(std::uint8_t value) { writer().put(IMG_DirLayout::kFlags, value); }
  void setSequence(std::uint8_t value) { writer().put(IMG_DirLayout::kSequence, value); }
  void setBlock(std::size_t slot, std::uint16_t value) { writer().put(IMG_DirLayout::blockSlot(slot), value); }
  void clearBlocks();

 private:
  IMG_ByteReader reader() const { return IMG_ByteReader(m_bytes, IMG_ERR_INVALID_HEADER, "directory record"); }
  IMG_ByteWriter writer() { return IMG_ByteWriter(m_bytes, "directory record"); }

  std::array<std::uint8_t, IMG_DirLayout::kSize> m_bytes{};
};

using IMG_DirRecordPtr = std::shared_ptr<FIL_dir_rec_type>;

class IMG_FileDescriptor;
using IMG_FileDescriptorPtr = std::shared_ptr<IMG_FileDescriptor>;

enum IMG_FileType : std::int32_t {
  IMG_FILE_IN_IMAGE = 0,
  IMG_FILE_ON_DISK = 1,
  IMG_FILE_EMPTY = 2,
};

// A sub-file of at most this many blocks keeps its 8-bit record sequence numbers distinct.
inline constexpr std::uint32_t IMG_kMaxBlocksPerFile = 256 * IMG_DirLayout::kBlockSlots;

class IMG_FileDescriptor {
 public:
  // A sub-file held in an image, from its records (loading, the header file). Code 32 for a null
  // path, block size 0 or no records.
  IMG_FileDescriptor(const char* path, std::uint32_t blockSize, bool encrypted, std::vector<IMG_DirRecordPtr> records);
  // A sub-file of an image that receives `source`'s data in `blocks`. Code 32 for a null path,
  // block size 0 or no blocks; code 16 for more blocks than the records can number.
  IMG_FileDescriptor(const char* path, std::uint32_t blockSize, IMG_FileDescriptorPtr source,
                     const std::vector<std::uint32_t>& blocks);
  // A file on the computer; code 6 when it is empty or 2 GiB or longer.
  explicit IMG_FileDescriptor(const char* path);
  // An empty file of `size` bytes; code 6 when the size is below 1.
  IMG_FileDescriptor(const char* path, std::int32_t size);
  virtual ~IMG_FileDescriptor() = default;

  // Builds the single record of a file to add.
  void initialize(const char* path, std::int32_t size);

  const std::string& getName() const { return m_name; }
  const std::string& getExtension() const { return m_extension; }
  const std::string& getFullName() const { return m_fullName; }
  const std::string& getFullPath() const { return m_path; }
  IMG_FileType getFileType() const { return m_fileType; }
  std::uint32_t getBlockSize() const { return m_blockSize; }
  bool isEncrypted() const { return m_encrypted; }

  std::uint32_t getFileSize() const;
  bool isDirectory() const;
  bool isReadOnly() const;
  bool isEmpty() const;
  void setReadOnly(bool readOnly);
  std::uint32_t getDirRecordCnt() const { return static_cast<std::uint32_t>(m_records.size()); }
  void getDirRecords(std::vector<IMG_DirRecordPtr>& records) const;
  const std::vector<IMG_DirRecordPtr>& records() const { return m_records; }
  // The block list in file order, up to the first empty slot.
  void getBlocks(std::vector<std::uint32_t>& blocks) const;
  std::vector<std::uint32_t> blocks() const;

  const IMG_FileDescriptorPtr& getSourceFile() const { return m_source; }
  void setSourceFile(IMG_FileDescriptorPtr source);
  // Replaces the 8-character name in every record; code 24 for a null text.
  void setName(const char* name);

  // The padded 8.3 full name that `path` would get.
  static std::string constructFileName(const char* path);
  // Every character other than a letter, digit, space, full stop or underscore becomes "_".
  static void validateFileName(std::string& name);
  // The number of blocks the descriptors with a source will write.
  static std::uint32_t getTotalBlocksToWrite(const std::vector<IMG_FileDescriptorPtr>& files);

 private:
  void formatNames(const std::string& name, const std::string& extension);
  const FIL_dir_rec_type& firstRecord() const;

  std::string m_name;
  std::string m_extension;
  std::string m_fullName;
  std::string m_path;
  IMG_FileType m_fileType = IMG_FILE_IN_IMAGE;
  std::uint32_t m_blockSize = 0;
  bool m_encrypted = false;
  std::vector<IMG_DirRecordPtr> m_records;
  IMG_FileDescriptorPtr m_source;
};

// The in-memory bitmap of used blocks, most significant bit first.
class IMG_AllocationTable {
 public:
  IMG_AllocationTable() = default;
  virtual ~IMG_AllocationTable() = default;

  void init(std::uint32_t blockCount, std::uint32_t firstDataBlock);
  void clear();
  bool isBlockFree(std::uint32_t block) const;
  void markBlockUsed(std::uint32_t block);
  void markBlockFree(std::uint32_t block);
  // Takes `count` free blocks, appending them in the order taken; code 23 (nothing marked) when
  // too few are free.
  void reserve(std::uint32_t count, std::vector<std::uint32_t>& blocks);
  void findUnusedBlocks(std::vector<std::uint32_t>& blocks) const;
  std::uint32_t getNumBlocks() const { return m_numBlocks; }
  std::uint32_t getNumUsedBlocks() const { return m_numUsed; }
  std::uint32_t getNumFreeBlocks() const { return m_numBlocks - m_numUsed; }
  std::uint32_t getFirstDataBlock() const { return m_firstDataBlock; }
  const std::vector<std::uint8_t>& bitmap() const { return m_bitmap; }

 private:
  void checkBlock(std::uint32_t block) const;
  bool bit(std::uint32_t block) const { return (m_bitmap[block / 8] >> (7 - block % 8)) & 1; }

  std::uint32_t m_numBlocks = 0;
  std::uint32_t m_firstDataBlock = 0;
  std::uint32_t m_numUsed = 0;
  std::vector<std::uint8_t> m_bitmap;
};
