#include "map-image-library/IMG_ImageDescriptor.h"

#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_FileIO.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMaxVolumeBlocks = 0xFFFF;
// Directory records are read from the image this many at a time.
constexpr std::uint32_t kRecordsPerRead = 128;

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) { return (value + divisor - 1) / divisor; }

void markListedBlocks(IMG_AllocationTable& table, const FIL_dir_rec_type& record) {
  for (std::size_t slot = 0; slot < IMG_DirLayout::kBlockSlots; ++slot) {
    const std::uint16_t block = record.block(slot);
    if (block == IMG_DirLayout::kNoBlock) return;
    table.markBlockUsed(block);
  }
}

}  // namespace

IMG_ImageDescriptor::IMG_ImageDescriptor() : m_bootRecord(std::make_shared<IMG_BootRecord>()) {}

IMG_ImageDescriptor::IMG_ImageDescriptor(const std::shared_ptr<IMG_ImageDescriptor>& other)
    : m_imageName(other->m_imageName),
      m_shortImage(other->m_shortImage),
      m_encrypted(other->m_encrypted),
      m_needsCheckSum(other->m_needsCheckSum),
      m_bootRecord(std::make_shared<IMG_BootRecord>(other->getImageSize())) {
  const IMG_BootRecord& from = *other->m_bootRecord;
  m_bootRecord->setDemo(from.isDemo());
  m_bootRecord->setPartNumber(from.getPartNumber().c_str());
  m_bootRecord->setUserCreated(from.isUserCreated());
  m_bootRecord->setVersionNumber(from.getVersionNumber());
  m_bootRecord->setVolumeLabel(from.getVolumeLabel().c_str());
  std::uint16_t month = 0, day = 0, year = 0;
  from.getExpirationDate(month, day, year);
  m_bootRecord->setExpirationDate(month, day, year);
  from.getPublicationDate(month, day, year);
  m_bootRecord->setPublicationDate(month, day, year);
}

void IMG_ImageDescriptor::setImageName(const char* name) {
  if (name == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "an image needs a name");
  m_imageName = name;
}

void IMG_ImageDescriptor::reset() {
  m_maxDirRecords = 0;
  m_dirRecordsUsed = 0;
  m_shortImage = false;
  m_encrypted = false;
  m_needsCheckSum = false;
  m_bootRecord->clear();
  m_allocation.clear();
  m_files.clear();
}

void IMG_ImageDescriptor::load(IMG_FileIO& io) {
  if (m_imageName.empty()) IMG_raise(IMG_ERR_NO_IMAGE_NAME);
  reset();

  const std::uint32_t length = io.getSourceLength();
  if (length < kSectorSize)
    IMG_raise(IMG_ERR_INVALID_HEADER, m_imageName + ": expected a boot record of 512 bytes, found a file of " +
                                          std::to_string(length) + " bytes");
  IMG_FileBuffer sector(kSectorSize);
  io.read(sector, 0);
  const auto signature = [&sector] {
    const std::string text(sector.getBuffer() + 0x010, sector.getBuffer() + 0x016);
    return text == "DSKIMG" || text == "DSDIMG";
  };
  if (!signature()) {
    sector.decrypt();
    if (!signature()) IMG_raise(IMG_ERR_INVALID_HEADER, m_imageName + ": no image signature at offset 16");
    m_encrypted = true;
    io.setAutoDecryptSource(true);
  }
  m_bootRecord->init(sector);

  const std::uint32_t bootSectors = m_bootRecord->getNumBootRecords();
  const std::uint32_t blockSize = m_bootRecord->getBlockSize();
  const std::uint32_t sectorsPerBlock = blockSize / kSectorSize;
  std::uint64_t offset = std::uint64_t(bootSectors) * kSectorSize;
  if (bootSectors == 0 || offset + kSectorSize > length)
    IMG_raise(IMG_ERR_INVALID_HEADER, m_imageName + ": expected the directory at offset " + std::to_string(offset) +
                                          " after " + std::to_string(bootSectors) + " boot sectors, found a file of " +
                                          std::to_string(length) + " bytes");
  io.read(sector, std::uint32_t(offset));
  IMG_DirRecordPtr first = FIL_dir_rec_type::fromBytes(sector.bytes());
  const std::uint64_t headerBlocks = ceilDiv(first->size(), blockSize);
  const std::uint32_t blockCount = m_bootRecord->getNumVolumeBlocks();
  if (headerBlocks == 0 || headerBlocks > blockCount || headerBlocks * sectorsPerBlock <= bootSectors)
    IMG_raise(IMG_ERR_INVALID_HEADER, m_imageName + ": a header file of " + std::to_string(first->size()) +
                                          " bytes does not hold the boot sectors and its directory in " +
                                          std::to_string(blockCount) + " blocks of " + std::to_string(blockSize));
  m_maxDirRecords = std::uint32_t(headerBlocks * sectorsPerBlock - bootSectors);
  m_allocation.init(blockCount, std::uint32_t(headerBlocks));
  markListedBlocks(m_allocation, *first);
  m_dirRecordsUsed = 1;
  std::vector<IMG_DirRecordPtr> group{first};

  const auto closeGroup = [&] {
    m_files.push_back(
        std::make_shared<IMG_FileDescriptor>(m_imageName.c_str(), blockSize, m_encrypted, std::move(group)));
    group.clear();
  };
  std::uint32_t recordCount = 1;
  IMG_FileBuffer chunk(kRecordsPerRead * kSectorSize);
  while (recordCount < m_maxDirRecords) {
    const std::uint64_t after = length - offset - kSectorSize;
    const std::uint32_t wanted =
        std::uint32_t(std::min<std::uint64_t>({kRecordsPerRead, m_maxDirRecords - recordCount, after / kSectorSize}));
    if (wanted == 0) {
      if (after != 0)
        IMG_raise(IMG_ERR_INVALID_HEADER, m_imageName + ": expected a directory record of 512 bytes at offset " +
                                              std::to_string(offset + kSectorSize) + ", found " +
                                              std::to_string(after));
      break;
    }
    io.read(chunk, std::uint32_t(offset + kSectorSize));
    for (std::uint32_t i = 0; i < wanted; ++i) {
      offset += kSectorSize;
      ++recordCount;
      IMG_DirRecordPtr record = FIL_dir_rec_type::fromBytes(chunk.bytes().subspan(i * kSectorSize, kSectorSize));
      if (record->inUse() != 1) continue;
      if (record->sequence() == 0 && !group.empty()) closeGroup();
      markListedBlocks(m_allocation, *record);
      ++m_dirRecordsUsed;
      group.push_back(std::move(record));
    }
  }
  if (!group.empty()) closeGroup();

  if (!m_files.empty() && m_bootRecord->getRequireNewChecksum()) m_needsCheckSum = true;
  else m_dataCheckSum = m_bootRecord->getCheckSum32() - calculateHeaderCheckSum();
  if (length < std::uint64_t(blockSize) * blockCount) m_shortImage = true;
}

IMG_BlockRequirements IMG_ImageDescriptor::calculateBlockRequirements(
    std::uint32_t blockSize, const std::vector<IMG_FileDescriptorPtr>& files) const {
  IMG_BlockRequirements req;
  std::uint64_t dataBlocks = 0;
  std::uint64_t dirRecords = 0;
  for (const IMG_FileDescriptorPtr& file : files) {
    const std::uint64_t n = ceilDiv(file->getFileSize(), blockSize);
    dataBlocks += n;
    dirRecords += ceilDiv(n, IMG_DirLayout::kBlockSlots);
    req.largestFileBlocks = std::max(req.largestFileBlocks, n);
  }
  const std::uint64_t sectors = getNumBootRecords() + dirRecords;
  const std::uint64_t headerSectorsBlocks = ceilDiv(sectors, blockSize / kSectorSize);
  const std::uint64_t headerRecords =
      headerSectorsBlocks < IMG_DirLayout::kBlockSlots ? 1 : headerSectorsBlocks / IMG_DirLayout::kBlockSlots + 2;
  const std::uint64_t headerBlocks = ceilDiv((headerRecords + sectors) * kSectorSize, blockSize);
  req.headerBlocks = std::uint32_t(std::min<std::uint64_t>(headerBlocks, 0xFFFFFFFFu));
  req.totalBlocks = dataBlocks + headerBlocks;
  return req;
}

std::uint32_t IMG_ImageDescriptor::calculateOptimumParams(const std::vector<IMG_FileDescriptorPtr>& files,
                                                          IMG_OptimizeLevel level, int sizeIndex) {
  if (sizeIndex == IMG_kCurrentSizeTemplate) sizeIndex = getImageSize();
  int first = 0, last = IMG_kSizeTemplateCount - 1;
  if (level == IMG_OPTIMIZE_KEEP_SIZE) {
    if (sizeIndex < 0 || sizeIndex >= IMG_kSizeTemplateCount)
      IMG_raise(IMG_ERR_INVALID_IMAGE_SIZE, "size template " + std::to_string(sizeIndex) + ", expected 0 to 14");
    first = last = sizeIndex;
  }
  // A block size fits when all blocks fit the volume and no file needs more blocks than its
  // records can number.
  const auto fits = [](const IMG_BlockRequirements& req, std::uint64_t available) {
    return req.totalBlocks <= available && req.largestFileBlocks <= IMG_kMaxBlocksPerFile;
  };
  for (int t = first; t <= last; ++t) {
    const IMG_SizeTemplate& tmpl = IMG_kSizeTemplates[std::size_t(t)];
    int bestPower = -1;
    std::uint64_t bestBytes = 0, bestAvailable = 0;
    std::uint32_t bestHeader = 0;
    for (int p = 0; p <= 15; ++p) {
      const std::uint32_t blockSize = kSectorSize << p;
      const IMG_BlockRequirements req = calculateBlockRequirements(blockSize, files);
      std::uint64_t available = tmpl.sectors >> p;
      if (t == IMG_kSizeTemplateCount - 1 && available > 0) --available;
      available = std::min<std::uint64_t>(available, kMaxVolumeBlocks);
      if (!fits(req, available)) continue;
      const std::uint64_t bytes = req.totalBlocks * blockSize;
      if (bestPower < 0 || bytes < bestBytes) {
        bestPower = p;
        bestBytes = bytes;
        bestAvailable = available;
        bestHeader = req.headerBlocks;
      }
    }
    if (bestPower < 0) continue;
    m_bootRecord->setImageSize(t);
    m_bootRecord->setBlockSizePower(std::uint8_t(bestPower));
    m_bootRecord->setNumVolumeBlocks(std::uint16_t(bestAvailable));
    std::uint32_t headerBlocks = bestHeader;
    if (level == IMG_OPTIMIZE_LARGEST_BLOCKS) {
      for (int q = 10; q > bestPower; --q) {
        const std::uint32_t blockSize = kSectorSize << q;
        const std::uint64_t available = std::min<std::uint64_t>((bestAvailable << bestPower) >> q, kMaxVolumeBlocks);
        const IMG_BlockRequirements req = calculateBlockRequirements(blockSize, files);
        if (!fits(req, available)) continue;
        m_bootRecord->setBlockSizePower(std::uint8_t(q));
        m_bootRecord->setNumVolumeBlocks(std::uint16_t(available));
        headerBlocks = req.headerBlocks;
        break;
      }
    }
    return headerBlocks;
  }
  IMG_raise(IMG_ERR_NO_FREE_BLOCKS, "no size template holds " + std::to_string(files.size()) + " files");
}

void IMG_ImageDescriptor::initDirectory(IMG_OptimizeLevel level, int sizeIndex) {
  initDirectory(subFiles(), level, sizeIndex);
}

void IMG_ImageDescriptor::initDirectory(const std::vector<IMG_FileDescriptorPtr>& files, IMG_OptimizeLevel level,
                                        int sizeIndex) {
  if (sizeIndex == IMG_kCurrentSizeTemplate) sizeIndex = getImageSize();
  std::uint32_t headerBlocks = 0;
  if (files.empty()) {
    headerBlocks = m_bootRecord->getNumSectors() >> (m_bootRecord->getBlockSizePower() + 7);
    // Without a layout of its own a template keeps its block count and size; the last one would
    // reach 2^32 bytes, which no byte count here can hold.
    if (sizeIndex != getImageSize() && sizeIndex >= 0 && sizeIndex < IMG_kSizeTemplateCount) {
      const IMG_SizeTemplate& t = IMG_kSizeTemplates[std::size_t(sizeIndex)];
      const std::uint64_t imageBytes = std::uint64_t(t.blockCount) << (IMG_kSectorSizePower + t.blockSizePower);
      if (imageBytes >= (std::uint64_t(1) << 32))
        IMG_raise(IMG_ERR_INVALID_IMAGE_SIZE, "size template " + std::to_string(sizeIndex) +
                                                  " without a layout reaches " + std::to_string(imageBytes) + " bytes");
    }
    m_bootRecord->setImageSize(sizeIndex);
    // A template whose blocks are larger than a header of 128 sectors per block still needs one
    // block for its boot sectors and directory.
    const std::uint32_t sectorsPerBlock = getBlockSize() / kSectorSize;
    while (std::uint64_t(headerBlocks) * sectorsPerBlock <= getNumBootRecords()) ++headerBlocks;
  } else {
    headerBlocks = calculateOptimumParams(files, level, sizeIndex);
  }
  // The given files may be this descriptor's own: keep them alive while the list is rebuilt.
  const std::vector<IMG_FileDescriptorPtr> keep = files;
  m_files.clear();
  m_maxDirRecords = 0;
  m_dirRecordsUsed = 0;
  m_dataCheckSum = 0;
  addHeaderFile(headerBlocks);
  for (const IMG_FileDescriptorPtr& file : keep) addFile(file->getSourceFile() ? file->getSourceFile() : file);
}

void IMG_ImageDescriptor::addHeaderFile(std::uint32_t headerBlocks) {
  const std::uint32_t blockSize = getBlockSize();
  const std::uint64_t headerBytes = std::uint64_t(headerBlocks) * blockSize;
  if (headerBlocks > getNumVolumeBlocks() || headerBytes > 0xFFFFFFFFu)
    IMG_raise(IMG_ERR_NO_FREE_BLOCKS, "a header of " + std::to_string(headerBlocks) + " blocks in a volume of " +
                                          std::to_string(getNumVolumeBlocks()));
  std::vector<IMG_DirRecordPtr> records;
  const std::size_t slots = IMG_DirLayout::kBlockSlots;
  const std::size_t recordCount = std::max<std::size_t>(1, (headerBlocks + slots - 1) / slots);
  for (std::size_t k = 0; k < recordCount; ++k) {
    auto record = std::make_shared<FIL_dir_rec_type>();
    record->setInUse(1);
    record->setName("");
    record->setExtension("");
    record->setSequence(std::uint8_t(k));
    if (k == 0) {
      record->setSize(std::uint32_t(headerBytes));
      record->setFlags(IMG_DirLayout::kFlagDirectory | IMG_DirLayout::kFlagReadOnly);
    }
    for (std::size_t i = 0; i < slots; ++i) {
      const std::size_t block = k * slots + i;
      record->setBlock(i, block < headerBlocks ? std::uint16_t(block) : IMG_DirLayout::kNoBlock);
    }
    records.push_back(std::move(record));
  }
  m_dirRecordsUsed = std::uint32_t(records.size());
  m_files.push_back(std::make_shared<IMG_FileDescriptor>(m_imageName.c_str(), blockSize, m_encrypted, records));
  m_maxDirRecords = std::uint32_t(std::uint64_t(headerBlocks) * (blockSize / kSectorSize) - getNumBootRecords());
  m_allocation.init(getNumVolumeBlocks(), headerBlocks);
  for (std::uint32_t b = 0; b < headerBlocks; ++b) m_allocation.markBlockUsed(b);
}

IMG_FileDescriptorPtr IMG_ImageDescriptor::addFile(const IMG_FileDescriptorPtr& source) {
  const std::uint32_t blockSize = getBlockSize();
  const std::uint64_t n = ceilDiv(source->getFileSize(), blockSize);
  m_dirRecordsUsed += std::uint32_t(ceilDiv(n, IMG_DirLayout::kBlockSlots));
  if (n > IMG_kMaxBlocksPerFile)
    IMG_raise(IMG_ERR_MAX_FILE_SIZE, source->getFullName() + ": needs " + std::to_string(n) + " blocks, at most " +
                                         std::to_string(IMG_kMaxBlocksPerFile) + " fit");
  std::vector<std::uint32_t> blocks;
  m_allocation.reserve(std::uint32_t(n), blocks);
  auto file = std::make_shared<IMG_FileDescriptor>(m_imageName.c_str(), blockSize, source, blocks);
  m_files.push_back(file);
  return file;
}

void IMG_ImageDescriptor::getFileDescriptors(std::vector<IMG_FileDescriptorPtr>& files, bool includeDirectory) const {
  for (const IMG_FileDescriptorPtr& file : m_files)
    if (includeDirectory || !file->isDirectory()) files.push_back(file);
}

std::vector<IMG_FileDescriptorPtr> IMG_ImageDescriptor::subFiles() const {
  std::vector<IMG_FileDescriptorPtr> files;
  getFileDescriptors(files, false);
  return files;
}

std::uint32_t IMG_ImageDescriptor::calculateHeaderCheckSum() const {
  std::uint32_t sum = m_bootRecord->calculateCheckSum();
  for (const IMG_FileDescriptorPtr& file : m_files)
    for (const IMG_DirRecordPtr& record : file->records()) sum += IMG_byteSum(record->bytes());
  return sum;
}

void IMG_ImageDescriptor::updateCheckSum(std::uint32_t dataSum) {
  m_bootRecord->setLibraryVersion();
  m_bootRecord->setCheckSum(calculateHeaderCheckSum() + dataSum);
  m_dataCheckSum = dataSum;
  m_needsCheckSum = false;
}

std::uint32_t IMG_ImageDescriptor::getDiskImageSize() const {
  return std::uint32_t(std::uint64_t(m_allocation.getNumUsedBlocks()) * getBlockSize());
}

std::uint32_t IMG_ImageDescriptor::getNumFileBytes() const {
  return std::uint32_t(std::uint64_t(m_allocation.getNumBlocks()) * getBlockSize());
}

std::uint32_t IMG_ImageDescriptor::getNumFreeBytes() const {
  return std::uint32_t(std::uint64_t(m_allocation.getNumFreeBlocks()) * getBlockSize());
}
