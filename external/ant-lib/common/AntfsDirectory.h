#pragma once
// The ANT-FS directory (file index 0 of an ANT-FS device): a 16-byte header (version 1, entry
// length 16) followed by 16-byte entries, and the lookups the ANT manager needs.

#include <cstddef>
#include <cstdint>

struct ANTFS_DIR_ENTRY {
  uint16_t usFileIndex = 0;
  uint8_t ucFileDataType = 0;
  uint8_t ucFileSubType = 0;
  uint16_t usFileNumber = 0;
  uint8_t ucSpecificFlags = 0;
  uint8_t ucGeneralFlags = 0;
  uint32_t ulFileSize = 0;
  uint32_t ulDate = 0;
};

inline constexpr size_t kAntfsDirHeaderSize = 16;
inline constexpr size_t kAntfsDirEntrySize = 16;

// Number of whole entries; false for a missing directory or a header other than version 1 / 16.
bool ANTFSDir_GetNumberOfFileEntries(const uint8_t* dir, size_t length, uint32_t* count);
bool ANTFSDir_LookupFileEntry(const uint8_t* dir, size_t length, uint32_t entryNumber, ANTFS_DIR_ENTRY* entry);
bool ANTFSDir_LookupFileIndex(const uint8_t* dir, size_t length, uint16_t fileIndex, ANTFS_DIR_ENTRY* entry);
// Indexes of new activity files (data type 0x80, sub type 4, flags & 0x90 == 0x80), in order.
// `indexes` may be null to learn the count; it must hold as many entries as the directory has.
bool ANTFSDir_GetNewFileList(const uint8_t* dir, size_t length, uint16_t* indexes, uint16_t* count);
