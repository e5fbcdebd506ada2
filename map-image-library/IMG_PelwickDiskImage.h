#pragma once
// The map image container: opens, creates, fills, edits and saves one map image file. The header
// and directory are kept in memory (IMG_ImageDescriptor) and every edit changes only them; a
// commit or write saves the image in place when the new files fit its layout, or lays the whole
// image out anew into "<image>.tmp", which then replaces the image by one rename; a new image
// (create) is written into "<image>.tmp" too, and replaces what the name held once it is whole.

#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_ImageDescriptor.h"
#include "map-image-library/IMG_ImageFile.h"
#include "map-image-library/IMG_ProgressListener.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct IMG_ExtendedFileInfoType {
  std::string m_fileName;
  bool m_isDirectory = false;
  bool m_isReadOnly = false;
  std::uint32_t m_fileSize = 0;
  std::vector<std::uint32_t> m_blockList;
};

class IMG_PelwickDiskImage {
 public:
  // The blocks read through `read`, newest first; at most m_maxNumBlocks, trimmed m_numTrim at a
  // time.
  class FileCache {
   public:
    static constexpr std::uint32_t m_maxNumBlocks = 1000;
    static constexpr std::uint32_t m_numTrim = 20;

    bool read(std::uint32_t block, std::uint32_t offset, std::uint8_t* destination, std::uint32_t length);
    void addBlock(std::uint32_t block, std::shared_ptr<IMG_FileBuffer> buffer);
    void clear();
    std::size_t size() const;
    bool contains(std::uint32_t block) const;

   private:
    std::map<std::uint32_t, std::shared_ptr<IMG_FileBuffer>> m_blocks;
    std::list<std::uint32_t> m_order;
    mutable std::mutex m_mutex;
  };

  IMG_PelwickDiskImage();
  // Opens and loads the image at `path` (none: the same as the default constructor).
  explicit IMG_PelwickDiskImage(const char* path);
  IMG_PelwickDiskImage(const char* path, bool ignored);
  virtual ~IMG_PelwickDiskImage();
  IMG_PelwickDiskImage(const IMG_PelwickDiskImage&) = delete;
  IMG_PelwickDiskImage& operator=(const IMG_PelwickDiskImage&) = delete;

  virtual void addFile(const char* path);
  virtual void addFileList(const std::vector<std::string>& paths);
  virtual void addImageFile(const char* path);
  virtual void addImageFileList(const std::vector<std::string>& paths);
  virtual void commit(bool encrypt, IMG_ProgressListener* listener);
  virtual void create(const char* path, bool shortImage);
  virtual void deleteFile(const char* name);
  virtual void deleteFileList(const std::vector<std::string>& names);
  virtual void extractFile(const char* name, const char* destPath);
  virtual std::uint32_t getBlockSize();
  virtual void getCreationDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day, std::uint16_t& hour,
                               std::uint16_t& minute, std::uint16_t& second);
  virtual std::uint32_t getDirectory(std::vector<std::string>& names);
  virtual void getExpDate(std::uint16_t* month, std::uint16_t* day, std::uint16_t* year);
  virtual std::uint32_t getDiskImageSize();
  virtual std::uint32_t getExtendedDirectory(std::vector<IMG_ExtendedFileInfoType>& entries, bool withBlocks);
  virtual std::unique_ptr<IMG_ImageFile> getFile(const char* name, bool loadData);
  virtual std::string getImageFileName();
  virtual std::uint32_t getImageID();
  virtual double getLibraryVersion();
  virtual std::uint32_t getMpsDirIndex();
  virtual std::uint32_t getMaxImageSize();
  virtual std::string getPartNumber();
  virtual void getPubDate(std::uint16_t* month, std::uint16_t* day, std::uint16_t* year);
  virtual float getVersionNumber();
  virtual std::string getVolumeLabel();
  virtual void getVolumeStats(std::uint32_t& total, std::uint32_t& used, std::uint32_t& free);
  virtual bool hasFileType(const char* extension);
  virtual bool isDemo();
  virtual bool isEncrypted();
  virtual bool isSizeMinimized();
  virtual bool isUserCreated();
  virtual void maximizeBlockSize(std::uint8_t ignored);
  virtual void optimizeParams(bool optimize);
  virtual void renameFiles(const char* oldName, const char* newName);
  virtual void setCreationDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                               std::uint16_t minute, std::uint16_t second);
  virtual void setDemo(bool demo);
  virtual void setExpDate(std::uint16_t month, std::uint16_t day, std::uint16_t year);
  virtual void setFileReadOnly(const char* name, bool readOnly);
  virtual void setImageFileName(const char* path, IMG_ProgressListener* ignored, bool ignoredFlag);
  virtual void setImageFileName(const char* path);
  virtual void setMaxImageSize(std::int32_t sizeIndex);
  virtual void setPartNumber(const char* partNumber);
  virtual void setPubDate(std::uint16_t month, std::uint16_t day, std::uint16_t year);
  virtual void setShortImage(bool shortImage);
  virtual void setUserCreated(bool userCreated);
  virtual void setVersionNumber(float version);
  virtual void setVolumeLabel(const char* label);
  virtual void setReadFromDisk(bool ignored);
  virtual void updateChecksum();
  virtual void write(bool shortImage, bool encrypt, const char* path, IMG_ProgressListener* listener);
  // Reads `length` bytes at `offset` of one block through the cache; the piece must lie inside
  // the block (code 7 otherwise).
  virtual void read(std::uint32_t block, std::uint32_t offset, std::uint8_t* destination, std::uint32_t length);

  // Whether the new files fit the current layout without a new one.
  bool testCurrentImage(const std::vector<IMG_FileDescriptorPtr>& newFiles);
  static double getLibBuildVersion() { return 3.1; }

  const IMG_ImageDescriptor& descriptor() const { return *m_imageDescriptor; }
  // Whether the next save lays the image out anew (into the temporary file).
  bool needsRelayout() const { return m_relayout; }
  // For a new image (create) with no files yet: lays it out as a commit would and takes the
  // state that saving it and loading it back would give, without writing it, so that the files
  // added next are placed as in the saved empty image. Its next save still writes it new.
  void layOutAsSaved();

 private:
  void saveImage(IMG_ProgressListener* listener);
  // Writes the image's data, directory and header into `target`.
  void writeImage(const std::string& target, IMG_ProgressListener* listener);
  void relayout(const std::vector<IMG_FileDescriptorPtr>& files, IMG_OptimizeLevel level, int sizeIndex);
  // The directory entry (not the header file) with the 8.3 name that `name` gives; none when
  // nothing matches.
  IMG_FileDescriptorPtr findSubFile(const char* name) const;
  // Places new files in the current layout when they fit and nothing was replaced, else lays the
  // remaining and new files out anew.
  void placeFiles(const std::vector<IMG_FileDescriptorPtr>& existing, const std::vector<IMG_FileDescriptorPtr>& added,
                  bool replaced);
  bool holdsDataOf(const IMG_FileDescriptor& file) const;

  FileCache m_fileCache;
  bool m_newImage = false;
  bool m_creationDateSet = false;
  bool m_encrypt = false;
  bool m_relayout = false;
  bool m_shortImage = false;
  std::shared_ptr<IMG_ImageDescriptor> m_imageDescriptor;
  IMG_OptimizeLevel m_optimizeLevel = IMG_OPTIMIZE_SMALLEST;
  std::shared_ptr<IMG_FileIO> m_fileIO;
};
