#include "common/AntfsDirectory.h"

#include "common/AntBytes.h"

namespace {

bool validHeader(const uint8_t* dir, size_t length) {
  return dir && length >= 2 && dir[0] == 1 && dir[1] == kAntfsDirEntrySize;
}

size_t entryCount(size_t length) {
  return length < kAntfsDirHeaderSize + kAntfsDirEntrySize ? 0 : (length - kAntfsDirHeaderSize) / kAntfsDirEntrySize;
}

void parseEntry(const uint8_t* p, ANTFS_DIR_ENTRY* entry) {
  entry->usFileIndex = ant::le16(p);
  entry->ucFileDataType = p[2];
  entry->ucFileSubType = p[3];
  entry->usFileNumber = ant::le16(p + 4);
  entry->ucSpecificFlags = p[6];
  entry->ucGeneralFlags = p[7];
  entry->ulFileSize = ant::le32(p + 8);
  entry->ulDate = ant::le32(p + 12);
}

}  // namespace

bool ANTFSDir_GetNumberOfFileEntries(const uint8_t* dir, size_t length, uint32_t* count) {
  if (!validHeader(dir, length)) return false;
  if (count) *count = static_cast<uint32_t>(entryCount(length));
  return true;
}

bool ANTFSDir_LookupFileEntry(const uint8_t* dir, size_t length, uint32_t entryNumber, ANTFS_DIR_ENTRY* entry) {
  if (!validHeader(dir, length) || !entry) return false;
  // Only entries that lie wholly within the bytes received are read.
  if (entryNumber >= entryCount(length)) return false;
  parseEntry(dir + kAntfsDirHeaderSize + size_t{entryNumber} * kAntfsDirEntrySize, entry);
  return true;
}

bool ANTFSDir_LookupFileIndex(const uint8_t* dir, size_t length, uint16_t fileIndex, ANTFS_DIR_ENTRY* entry) {
  if (!validHeader(dir, length) || !entry) return false;
  const size_t n = entryCount(length);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = dir + kAntfsDirHeaderSize + i * kAntfsDirEntrySize;
    if (ant::le16(p) == fileIndex) {
      parseEntry(p, entry);
      return true;
    }
  }
  return false;
}

bool ANTFSDir_GetNewFileList(const uint8_t* dir, size_t length, uint16_t* indexes, uint16_t* count) {
  if (!validHeader(dir, length)) return false;
  const size_t n = entryCount(length);
  uint16_t found = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = dir + kAntfsDirHeaderSize + i * kAntfsDirEntrySize;
    if (p[2] == 0x80 && p[3] == 4 && (p[7] & 0x90) == 0x80) {
      if (indexes) indexes[found] = ant::le16(p);
      ++found;
    }
  }
  if (count) *count = found;
  return true;
}
