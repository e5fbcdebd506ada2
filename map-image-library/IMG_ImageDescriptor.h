#pragma once
// The image descriptor: the boot record, the allocation table and the ordered sub-file
// descriptors of one image (the header file first). It loads and validates an image, chooses the
// size template and block size for a set of files, lays the directory out, adds files and keeps
// the checksum.

#include "map-image-library/IMG_BootRecord.h"
#include "map-image-library/IMG_FileDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMG_FileIO;

enum IMG_OptimizeLevel : std::int32_t {
  // Keep the given size template; choose only the block size.
  IMG_OPTIMIZE_KEEP_SIZE = 0,
  // The smallest template that holds the files, with the block size that needs the fewest bytes.
  IMG_OPTIMIZE_SMALLEST = 1,
  // As IMG_OPTIMIZE_SMALLEST, then the largest block size that still fits.
  IMG_OPTIMIZE_LARGEST_BLOCKS = 2,
};

struct IMG_BlockRequirements {
  std::uint64_t totalBlocks = 0;
  std::uint32_t headerBlocks = 0;
  // The most blocks one file needs.
  std::uint64_t largestFileBlocks = 0;
};

class IMG_ImageDescriptor {
 public:
  IMG_ImageDescriptor();
  // Copies the other's settings, not its contents.
  explicit IMG_ImageDescriptor(const std::shared_ptr<IMG_ImageDescriptor>& other);
  virtual ~IMG_ImageDescriptor() = default;

  void setImageName(const char* name);
  const std::string& getImageName() const { return m_imageName; }

  // Reads and validates the image open as `io`'s source.
  void load(IMG_FileIO& io);

  void initDirectory(IMG_OptimizeLevel level, int sizeIndex);
  void initDirectory(const std::vector<IMG_FileDescriptorPtr>& files, IMG_OptimizeLevel level, int sizeIndex);
  std::uint32_t calculateOptimumParams(const std::vector<IMG_FileDescriptorPtr>& files, IMG_OptimizeLevel level,
                                       int sizeIndex);
  IMG_BlockRequirements calculateBlockRequirements(std::uint32_t blockSize,
                                                   const std::vector<IMG_FileDescriptorPtr>& files) const;
  IMG_FileDescriptorPtr addFile(const IMG_FileDescriptorPtr& source);

  void getFileDescriptors(std::vector<IMG_FileDescriptorPtr>& files, bool includeDirectory) const;
  std::vector<IMG_FileDescriptorPtr> subFiles() const;
  void findUnusedBlocks(std::vector<std::uint32_t>& blocks) const { m_allocation.findUnusedBlocks(blocks); }
  const IMG_AllocationTable& allocationTable() const { return m_allocation; }

  std::uint32_t calculateHeaderCheckSum() const;
  void updateCheckSum(std::uint32_t dataSum);

  bool isShortImage() const { return m_shortImage; }
  // What loading a saved image finds out about its file: whether it is shorter than its volume.
  void setShortImage(bool shortImage) { m_shortImage = shortImage; }
  bool isEncrypted() const { return m_encrypted; }
  bool needsCheckSum() const { return m_needsCheckSum; }
  std::uint32_t getDataCheckSum() const { return m_dataCheckSum; }
  std::uint32_t getMaxDirRecords() const { return m_maxDirRecords; }
  std::uint32_t getDirRecordsUsed() const { return m_dirRecordsUsed; }

  std::uint32_t getBlockSize() const { return m_bootRecord->getBlockSize(); }
  std::uint16_t getNumVolumeBlocks() const { return m_bootRecord->getNumVolumeBlocks(); }
  std::uint8_t getNumBootRecords() const { return m_bootRecord->getNumBootRecords(); }
  int getImageSize() const { return m_bootRecord->getImageSize(); }
  std::uint32_t getImageID() const { return m_bootRecord->getImageID(); }
  std::uint32_t getMpsDirIndex() const { return m_bootRecord->getMpsDirIndex(); }
  const std::shared_ptr<IMG_BootRecord>& getBootRecord() const { return m_bootRecord; }

  std::uint32_t getDiskImageSize() const;
  std::uint32_t getNumFileBytes() const;
  std::uint32_t getNumFreeBytes() const;

 private:
  void reset();
  void addHeaderFile(std::uint32_t headerBlocks);

  std::string m_imageName;
  std::uint32_t m_maxDirRecords = 0;
  std::uint32_t m_dirRecordsUsed = 0;
  std::uint32_t m_dataCheckSum = 0;
  bool m_shortImage = false;
  bool m_encrypted = false;
  bool m_needsCheckSum = false;
  std::shared_ptr<IMG_BootRecord> m_bootRecord;
  IMG_AllocationTable m_allocation;
  std::vector<IMG_FileDescriptorPtr> m_files;
};
