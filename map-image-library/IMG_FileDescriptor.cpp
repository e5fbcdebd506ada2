#include "map-image-library/IMG_FileDescriptor.h"

#include "map-image-library/IMG_FileIO.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <filesystem>
#include <locale>

namespace {

// The text of a fixed-width character field as "%-W.Ws" prints it: up to the first NUL, at most
// `width` characters, padded with spaces.
std::string formatField(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(width, text.size())));
  if (const auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  out.resize(width, ' ');
  return out;
}

struct SplitName {
  std::string stem;
  std::string extension;
};

// The last component of the path, split at its last full stop as path libraries do; leading
// full stops of the extension removed, both upper-cased and validated.
SplitName splitPath(const char* path) {
  const std::filesystem::path file = std::filesystem::path(path).filename();
  SplitName split{file.stem().string(), file.extension().string()};
  split.extension.erase(0, split.extension.find_first_not_of('.') == std::string::npos
                               ? split.extension.size()
                               : split.extension.find_first_not_of('.'));
  boost::algorithm::to_upper(split.stem, std::locale::classic());
  boost::algorithm::to_upper(split.extension, std::locale::classic());
  IMG_FileDescriptor::validateFileName(split.stem);
  IMG_FileDescriptor::validateFileName(split.extension);
  return split;
}

}  // namespace

std::shared_ptr<FIL_dir_rec_type> FIL_dir_rec_type::fromBytes(std::span<const std::uint8_t> bytes) {
  const IMG_ByteReader reader(bytes, IMG_ERR_INVALID_HEADER, "directory record");
  const auto piece = reader.bytes(IMG_Field{0, IMG_DirLayout::kSize});
  auto record = std::make_shared<FIL_dir_rec_type>();
  std::copy(piece.begin(), piece.end(), record->m_bytes.begin());
  return record;
}

void FIL_dir_rec_type::setName(std::string_view text) {
  writer().fill(IMG_DirLayout::kName, ' ');
  writer().putText(IMG_DirLayout::kName, text);
}

void FIL_dir_rec_type::setExtension(std::string_view text) {
  writer().fill(IMG_DirLayout::kExtension, ' ');
  writer().putText(IMG_DirLayout::kExtension, text);
}

void FIL_dir_rec_type::clearBlocks() { writer().fill(IMG_DirLayout::kBlockList, 0xFF); }

IMG_FileDescriptor::IMG_FileDescriptor(const char* path, std::uint32_t blockSize, bool encrypted,
                                       std::vector<IMG_DirRecordPtr> records) {
  if (path == nullptr || blockSize == 0 || records.empty())
    IMG_raise(IMG_ERR_INVALID_FILE_OBJECT, "a sub-file needs a path, a block size and records");
  m_path = path;
  m_blockSize = blockSize;
  m_encrypted = encrypted;
  m_records = std::move(records);
  formatNames(m_records.front()->name(), m_records.front()->extension());
}

IMG_FileDescriptor::IMG_FileDescriptor(const char* path, std::uint32_t blockSize, IMG_FileDescriptorPtr source,
                                       const std::vector<std::uint32_t>& blocks) {
  if (path == nullptr || blockSize == 0 || blocks.empty() || !source)
    IMG_raise(IMG_ERR_INVALID_FILE_OBJECT, "a sub-file needs a path, a block size, a source and blocks");
  if (blocks.size() > IMG_kMaxBlocksPerFile)
    IMG_raise(IMG_ERR_MAX_FILE_SIZE, source->getFullName() + ": needs " + std::to_string(blocks.size()) +
                                         " blocks, at most " + std::to_string(IMG_kMaxBlocksPerFile) + " fit");
  m_name = source->getName();
  m_extension = source->getExtension();
  m_fullName = source->getFullName();
  m_path = path;
  m_fileType = IMG_FILE_IN_IMAGE;
  m_blockSize = blockSize;
  m_encrypted = source->isEncrypted();
  m_source = source;
  const std::size_t slots = IMG_DirLayout::kBlockSlots;
  const std::size_t recordCount = (blocks.size() + slots - 1) / slots;
  for (std::size_t k = 0; k < recordCount; ++k) {
    auto record = std::make_shared<FIL_dir_rec_type>();
    record->setInUse(1);
    record->setName(m_name);
    record->setExtension(m_extension);
    if (k == 0) {
      record->setSize(source->getFileSize());
      record->setFlags(source->isEmpty() ? IMG_DirLayout::kFlagEmpty : 0);
    }
    record->setSequence(static_cast<std::uint8_t>(k));
    for (std::size_t i = 0; i < slots; ++i) {
      const std::size_t at = k * slots + i;
      record->setBlock(i, at < blocks.size() ? static_cast<std::uint16_t>(blocks[at]) : IMG_DirLayout::kNoBlock);
    }
    m_records.push_back(std::move(record));
  }
}

IMG_FileDescriptor::IMG_FileDescriptor(const char* path) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "a file to add needs a path");
  IMG_FileIO io;
  io.openSource(path, 0, false);
  const std::uint32_t length = io.getSourceLength();
  io.closeSource();
  m_fileType = IMG_FILE_ON_DISK;
  initialize(path, static_cast<std::int32_t>(length));
}

IMG_FileDescriptor::IMG_FileDescriptor(const char* path, std::int32_t size) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "an empty file needs a path");
  m_fileType = IMG_FILE_EMPTY;
  initialize(path, size);
}

void IMG_FileDescriptor::initialize(const char* path, std::int32_t size) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "a file to add needs a path");
  if (size < 1) IMG_raise(IMG_ERR_ZERO_SIZE_FILE, std::string(path) + ": " + std::to_string(size) + " bytes");
  const SplitName split = splitPath(path);
  auto record = std::make_shared<FIL_dir_rec_type>();
  record->setName(split.stem);
  record->setExtension(split.extension);
  record->setInUse(1);
  record->setSize(static_cast<std::uint32_t>(size));
  record->setFlags(m_fileType == IMG_FILE_EMPTY ? IMG_DirLayout::kFlagEmpty : 0);
  record->clearBlocks();
  m_path = path;
  m_records = {record};
  formatNames(split.stem, split.extension);
}

void IMG_FileDescriptor::formatNames(const std::string& name, const std::string& extension) {
  m_name = formatField(name, 8);
  m_extension = formatField(extension, 3);
  m_fullName = m_name + "." + m_extension;
}

const FIL_dir_rec_type& IMG_FileDescriptor::firstRecord() const {
  if (m_records.empty()) IMG_raise(IMG_ERR_INVALID_FILE_OBJECT, m_fullName + ": no directory record");
  return *m_records.front();
}

std::uint32_t IMG_FileDescriptor::getFileSize() const { return firstRecord().size(); }
bool IMG_FileDescriptor::isDirectory() const { return firstRecord().flags() & IMG_DirLayout::kFlagDirectory; }
bool IMG_FileDescriptor::isReadOnly() const { return firstRecord().flags() & IMG_DirLayout::kFlagReadOnly; }
bool IMG_FileDescriptor::isEmpty() const { return firstRecord().flags() & IMG_DirLayout::kFlagEmpty; }

void IMG_FileDescriptor::setReadOnly(bool readOnly) {
  const std::uint8_t flags = firstRecord().flags();
  m_records.front()->setFlags(readOnly ? flags | IMG_DirLayout::kFlagReadOnly : flags & ~IMG_DirLayout::kFlagReadOnly);
}

void IMG_FileDescriptor::getDirRecords(std::vector<IMG_DirRecordPtr>& records) const {
  records.insert(records.end(), m_records.begin(), m_records.end());
}

void IMG_FileDescriptor::getBlocks(std::vector<std::uint32_t>& blocks) const {
  for (const IMG_DirRecordPtr& record : m_records) {
    for (std::size_t slot = 0; slot < IMG_DirLayout::kBlockSlots; ++slot) {
      const std::uint16_t block = record->block(slot);
      if (block == IMG_DirLayout::kNoBlock) return;
      blocks.push_back(block);
    }
  }
}

std::vector<std::uint32_t> IMG_FileDescriptor::blocks() const {
  std::vector<std::uint32_t> list;
  getBlocks(list);
  return list;
}

void IMG_FileDescriptor::setSourceFile(IMG_FileDescriptorPtr source) {
  const FIL_dir_rec_type& first = firstRecord();
  if (!source || source->getFileSize() != first.size())
    IMG_raise(IMG_ERR_FILE_SIZE_MISMATCH, m_fullName + ": expected " + std::to_string(first.size()) + " bytes, found " +
                                              std::to_string(source ? source->getFileSize() : 0));
  const std::uint8_t flags = first.flags();
  m_records.front()->setFlags(source->isEmpty() ? flags | IMG_DirLayout::kFlagEmpty
                                                : flags & ~IMG_DirLayout::kFlagEmpty);
  m_source = std::move(source);
}

void IMG_FileDescriptor::setName(const char* name) {
  if (name == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "rename to no name");
  for (const IMG_DirRecordPtr& record : m_records) record->setName(name);
  if (!m_records.empty()) formatNames(m_records.front()->name(), m_extension);
}

std::string IMG_FileDescriptor::constructFileName(const char* path) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no name to look up");
  const SplitName split = splitPath(path);
  return formatField(split.stem, 8) + "." + formatField(split.extension, 3);
}

void IMG_FileDescriptor::validateFileName(std::string& name) {
  for (char& c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != ' ' && c != '.' && c != '_') c = '_';
  }
}

std::uint32_t IMG_FileDescriptor::getTotalBlocksToWrite(const std::vector<IMG_FileDescriptorPtr>& files) {
  std::uint32_t total = 0;
  for (const IMG_FileDescriptorPtr& file : files)
    if (file->getSourceFile()) total += static_cast<std::uint32_t>(file->blocks().size());
  return total;
}

void IMG_AllocationTable::init(std::uint32_t blockCount, std::uint32_t firstDataBlock) {
  clear();
  m_bitmap.assign((static_cast<std::size_t>(blockCount) + 7) / 8, 0);
  m_numBlocks = blockCount;
  m_firstDataBlock = firstDataBlock;
}

void IMG_AllocationTable::clear() {
  m_bitmap.clear();
  m_numBlocks = 0;
  m_firstDataBlock = 0;
  m_numUsed = 0;
}

void IMG_AllocationTable::checkBlock(std::uint32_t block) const {
  if (m_bitmap.empty() || block >= m_numBlocks)
    IMG_raise(IMG_ERR_BLOCK_NOT_IN_TABLE,
              "block " + std::to_string(block) + " of a table of " + std::to_string(m_numBlocks) + " blocks");
}

bool IMG_AllocationTable::isBlockFree(std::uint32_t block) const {
  checkBlock(block);
  return !bit(block);
}

void IMG_AllocationTable::markBlockUsed(std::uint32_t block) {
  checkBlock(block);
  if (bit(block)) IMG_raise(IMG_ERR_BLOCK_IN_USE, "block " + std::to_string(block) + " is listed twice");
  m_bitmap[block / 8] |= static_cast<std::uint8_t>(0x80 >> (block % 8));
  ++m_numUsed;
}

void IMG_AllocationTable::markBlockFree(std::uint32_t block) {
  checkBlock(block);
  if (!bit(block)) IMG_raise(IMG_ERR_BLOCK_NOT_IN_USE, "block " + std::to_string(block) + " is not in use");
  m_bitmap[block / 8] &= static_cast<std::uint8_t>(~(0x80 >> (block % 8)));
  --m_numUsed;
}

void IMG_AllocationTable::reserve(std::uint32_t count, std::vector<std::uint32_t>& blocks) {
  if (static_cast<std::uint64_t>(m_numUsed) + count > m_numBlocks)
    IMG_raise(IMG_ERR_NO_FREE_BLOCKS,
              "need " + std::to_string(count) + " blocks, " + std::to_string(getNumFreeBlocks()) + " are free");
  const std::size_t start = blocks.size();
  std::uint32_t taken = 0;
  for (std::uint32_t b = m_numUsed; b < m_numBlocks && taken < count; ++b) {
    if (!bit(b)) {
      markBlockUsed(b);
      blocks.push_back(b);
      ++taken;
    }
  }
  if (taken < count && m_numUsed > 0) {
    for (std::int64_t b = std::int64_t(m_numUsed) - 1; b >= std::int64_t(m_firstDataBlock) && taken < count; --b) {
      if (!bit(std::uint32_t(b))) {
        markBlockUsed(std::uint32_t(b));
        blocks.push_back(std::uint32_t(b));
        ++taken;
      }
    }
  }
  if (taken < count) {
    // The free blocks lie below the first data block (a header that lists fewer blocks than it
    // covers): give back what was taken rather than hand out a short list.
    for (std::size_t i = start; i < blocks.size(); ++i) markBlockFree(blocks[i]);
    blocks.resize(start);
    IMG_raise(IMG_ERR_NO_FREE_BLOCKS,
              "need " + std::to_string(count) + " blocks above the header, " + std::to_string(taken) + " are free");
  }
}

void IMG_AllocationTable::findUnusedBlocks(std::vector<std::uint32_t>& blocks) const {
  for (std::uint32_t b = m_firstDataBlock; b < m_numBlocks; ++b)
    if (!bit(b)) blocks.push_back(b);
}
