#pragma once
// The stream layer of the map image library: one source and one target file through which every
// byte of an image is read and written, file deletion and renaming, and the image-level
// operations on them (data copy, header writing, checksums, filling unused blocks, reading and
// extracting a sub-file).

#include "map-image-library/IMG_Exception.h"
#include "map-image-library/IMG_FileDescriptor.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IMG_BootRecord;
class IMG_FileBuffer;
class IMG_ProgressListener;

class IMG_FileIO {
 public:
  IMG_FileIO() = default;
  ~IMG_FileIO();
  IMG_FileIO(const IMG_FileIO&) = delete;
  IMG_FileIO& operator=(const IMG_FileIO&) = delete;

  // Opens a regular file for reading (code 9 when it cannot be, code 24 for no path).
  void openSource(const char* path, std::uint32_t blockSize, bool scrambled);
  // Opens a file for update without truncating it, or creates it (code 9 when neither works).
  void openTarget(const char* path, std::uint32_t blockSize, bool scrambled);
  // Creates or truncates a plain file to extract into.
  void createTarget(const char* path);
  void closeSource();
  void closeTarget();
  bool isSourceOpen() const { return m_sourceFd >= 0; }
  bool isTargetOpen() const { return m_targetFd >= 0; }
  void setAutoDecryptSource(bool scrambled) { m_sourceScrambled = scrambled; }
  const std::string& getSourcePath() const { return m_sourcePath; }

  // The source's length, which must stay below 4 GiB (code 33); the source is then positioned
  // at its end.
  std::uint32_t getSourceLength();
  // Fills the buffer from the source at `offset`, unscrambled when the source is; bytes past the
  // end of the file stay zero. Returns the number of bytes the file held there.
  std::uint32_t read(IMG_FileBuffer& buffer, std::uint64_t offset);
  // Fills the buffer from the start of the source.
  void readFile(IMG_FileBuffer& buffer);

  // Removes a file; one that does not exist counts as removed (code 34 otherwise).
  static void deleteFile(const char* path);
  // Renames a file over whatever the new path names (code 35 when that fails).
  static void moveFile(const char* oldPath, const char* newPath);

  // Reads all `length` bytes at `offset`: bytes past the end of the source are an error (code 7).
  void sourceStreamReadAtOffset(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset,
                                IMG_Place where = {__builtin_FILE(), __builtin_LINE()});
  // Reads at the current position; a short read at the end of the file is accepted (the rest
  // keeps its bytes). Returns the number of bytes read.
  std::uint32_t sourceStreamReadAtCurrent(std::uint8_t* bytes, std::uint32_t length,
                                          IMG_Place where = {__builtin_FILE(), __builtin_LINE()});
  void targetStreamWriteAtOffset(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset,
                                 IMG_Place where = {__builtin_FILE(), __builtin_LINE()});
  void targetStreamWriteAtCurrent(const std::uint8_t* bytes, std::uint32_t length,
                                  IMG_Place where = {__builtin_FILE(), __builtin_LINE()});

  // Image operations.
  // Reads a sub-file of the source image whole into the buffer.
  void readFile(const IMG_FileDescriptor& file, IMG_FileBuffer& buffer);
  // Copies the source's data into the target's blocks; returns the byte sum of the blocks
  // written.
  std::uint32_t copyData(const IMG_FileDescriptorPtr& source, const IMG_FileDescriptorPtr& target,
                         IMG_ProgressListener* listener);
  void writeImageHeader(const IMG_BootRecord& bootRecord, std::uint32_t dirRecords,
                        const std::vector<IMG_FileDescriptorPtr>& files);
  // The byte sum of the source file, without the header's checksum bytes.
  std::uint32_t calculateCheckSum(std::uint32_t blockSize, IMG_ProgressListener* listener);
  void fillUnusedBlocks(const std::vector<std::uint32_t>& blocks);
  // Raises code 7 unless every byte of the sub-file's data lies in the source image.
  void checkDataInSource(const IMG_FileDescriptor& file);
  // Writes a sub-file of the source image into the target opened by createTarget.
  void writeFile(const IMG_FileDescriptor& file);
  void writeEmptyFile(const IMG_FileDescriptor& file, IMG_ProgressListener* listener);

  std::uint32_t getSourceBlocksPerChunk() const { return m_sourceBlocksPerChunk; }
  std::uint32_t getTargetBlocksPerChunk() const { return m_targetBlocksPerChunk; }

 private:
  void findLeastCommonMultiple();
  std::uint32_t readAt(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, IMG_Place where);
  // Reads up to `length` bytes at `offset`; fewer than `needed` is an error (code 7).
  void readAtLeast(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, std::uint32_t needed,
                   IMG_Place where);
  void writeAt(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, IMG_Place where);
  std::uint32_t copyImageToImage(const IMG_FileDescriptor& source, const IMG_FileDescriptor& target,
                                 IMG_ProgressListener* listener);
  std::uint32_t copyDiskFileToImage(const IMG_FileDescriptor& target, IMG_ProgressListener* listener);
  // A piece of a file copied into an image: where it goes, its length, and at the last piece of a
  // run of blocks the number of blocks in the run (0 otherwise).
  struct DiskPiece {
    std::uint64_t targetOffset;
    std::uint32_t length;
    std::uint32_t endsRun;
  };
  // Reads the next piece of the source into `into` (zeros past its end), scrambled when the
  // target is, and adds its bytes to `sum`.
  void readPiece(const DiskPiece& piece, std::uint8_t* into, std::uint32_t& sum);
  std::uint32_t copyPieces(const std::vector<DiskPiece>& pieces, IMG_ProgressListener* listener);
  // The pieces summed from a mapping of the whole source (`length` bytes at `bytes`) and written
  // into the target from it.
  std::uint32_t copyMappedPieces(const std::vector<DiskPiece>& pieces, const std::uint8_t* bytes, std::uint64_t length,
                                 IMG_ProgressListener* listener);
  // Writes mapped source bytes at `offset` of the target; bytes the source lost meanwhile are a
  // read error (code 10).
  void writeMapped(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset);
  void writeZeros(std::uint32_t length, std::uint64_t offset);
  std::uint32_t copyPiecesOnTwoThreads(const std::vector<DiskPiece>& pieces, IMG_ProgressListener* listener);

  std::uint32_t m_sourceBlocksPerChunk = 0;
  std::uint32_t m_targetBlocksPerChunk = 0;
  std::uint32_t m_sourceBlockSize = 0;
  std::uint32_t m_targetBlockSize = 0;
  bool m_targetScrambled = false;
  bool m_sourceScrambled = false;
  int m_sourceFd = -1;
  int m_targetFd = -1;
  std::uint64_t m_sourcePosition = 0;
  std::uint64_t m_targetPosition = 0;
  std::string m_sourcePath;
  std::mutex m_readLock;
};
