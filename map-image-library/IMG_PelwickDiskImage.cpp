#include "map-image-library/IMG_PelwickDiskImage.h"

#include "map-image-library/IMG_FileBuffer.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cstring>
#include <locale>
#include <set>

namespace {

constexpr std::uint32_t kSectorSize = 512;
constexpr const char* kTemporarySuffix = ".tmp";

bool sameName(const std::string& a, const std::string& b) { return boost::algorithm::iequals(a, b, std::locale()); }

std::uint64_t ceilDiv(std::uint64_t value, std::uint64_t divisor) { return (value + divisor - 1) / divisor; }

// Removes the first entry whose full name is `name`; whether one was there.
bool removeFirstNamed(std::vector<IMG_FileDescriptorPtr>& files, const std::string& name) {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&name](const IMG_FileDescriptorPtr& f) { return sameName(f->getFullName(), name); });
  if (it == files.end()) return false;
  files.erase(it);
  return true;
}

void requireName(const void* pointer, const char* what) {
  if (pointer == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, what);
}

}  // namespace

// The block cache.

bool IMG_PelwickDiskImage::FileCache::read(std::uint32_t block, std::uint32_t offset, std::uint8_t* destination,
                                           std::uint32_t length) {
  const std::lock_guard lock(m_mutex);
  const auto it = m_blocks.find(block);
  if (it == m_blocks.end()) return false;
  const IMG_FileBuffer& buffer = *it->second;
  if (offset > buffer.getSize() || length > buffer.getSize() - offset)
    IMG_raise(IMG_ERR_READ_PAST_END, std::to_string(length) + " bytes at " + std::to_string(offset) +
                                         " of a block of " + std::to_string(buffer.getSize()));
  std::memcpy(destination, buffer.getBuffer() + offset, length);
  return true;
}

void IMG_PelwickDiskImage::FileCache::addBlock(std::uint32_t block, std::shared_ptr<IMG_FileBuffer> buffer) {
  const std::lock_guard lock(m_mutex);
  m_blocks.emplace(block, std::move(buffer));
  m_order.push_front(block);
  if (m_maxNumBlocks != 0 && m_order.size() > m_maxNumBlocks) {
    for (std::uint32_t n = 0; n < m_numTrim && !m_order.empty(); ++n) {
      m_blocks.erase(m_order.back());
      m_order.pop_back();
    }
  }
}

void IMG_PelwickDiskImage::FileCache::clear() {
  const std::lock_guard lock(m_mutex);
  m_blocks.clear();
  m_order.clear();
}

std::size_t IMG_PelwickDiskImage::FileCache::size() const {
  const std::lock_guard lock(m_mutex);
  return m_blocks.size();
}

bool IMG_PelwickDiskImage::FileCache::contains(std::uint32_t block) const {
  const std::lock_guard lock(m_mutex);
  return m_blocks.count(block) != 0;
}

// Opening and creating.

IMG_PelwickDiskImage::IMG_PelwickDiskImage()
    : m_imageDescriptor(std::make_shared<IMG_ImageDescriptor>()), m_fileIO(std::make_shared<IMG_FileIO>()) {}

IMG_PelwickDiskImage::IMG_PelwickDiskImage(const char* path) : IMG_PelwickDiskImage() {
  if (path == nullptr) return;
  m_fileIO->openSource(path, 0, false);
  m_imageDescriptor->setImageName(path);
  m_imageDescriptor->load(*m_fileIO);
  m_encrypt = m_imageDescriptor->isEncrypted();
  m_shortImage = m_imageDescriptor->isShortImage();
}

IMG_PelwickDiskImage::IMG_PelwickDiskImage(const char* path, bool) : IMG_PelwickDiskImage(path) {}

IMG_PelwickDiskImage::~IMG_PelwickDiskImage() { m_fileIO->closeSource(); }

void IMG_PelwickDiskImage::create(const char* path, bool shortImage) {
  m_imageDescriptor->setImageName(path);
  m_imageDescriptor->initDirectory(m_optimizeLevel, IMG_kCurrentSizeTemplate);
  m_shortImage = shortImage;
  m_newImage = true;
}

void IMG_PelwickDiskImage::relayout(const std::vector<IMG_FileDescriptorPtr>& files, IMG_OptimizeLevel level,
                                    int sizeIndex) {
  m_imageDescriptor->initDirectory(files, level, sizeIndex);
  m_relayout = true;
}

// Adding and the fit test.

void IMG_PelwickDiskImage::addFile(const char* path) {
  requireName(path, "no file to add");
  addFileList({path});
}

void IMG_PelwickDiskImage::addFileList(const std::vector<std::string>& paths) {
  std::vector<IMG_FileDescriptorPtr> existing = m_imageDescriptor->subFiles();
  std::vector<IMG_FileDescriptorPtr> added;
  bool replaced = false;
  for (const std::string& path : paths) {
    auto file = std::make_shared<IMG_FileDescriptor>(path.c_str());
    added.push_back(file);
    if (removeFirstNamed(existing, file->getFullName())) replaced = true;
  }
  placeFiles(existing, added, replaced);
}

void IMG_PelwickDiskImage::placeFiles(const std::vector<IMG_FileDescriptorPtr>& existing,
                                      const std::vector<IMG_FileDescriptorPtr>& added, bool replaced) {
  if (!m_relayout && !replaced && testCurrentImage(added)) {
    for (const IMG_FileDescriptorPtr& file : added) m_imageDescriptor->addFile(file);
    return;
  }
  std::vector<IMG_FileDescriptorPtr> all = existing;
  all.insert(all.end(), added.begin(), added.end());
  relayout(all, m_optimizeLevel, IMG_kCurrentSizeTemplate);
}

bool IMG_PelwickDiskImage::testCurrentImage(const std::vector<IMG_FileDescriptorPtr>& newFiles) {
  const IMG_ImageDescriptor& d = *m_imageDescriptor;
  const std::uint64_t blockSize = d.getBlockSize();
  const std::uint64_t bootSectors = d.getNumBootRecords();
  std::uint64_t dataBlocks = 0;
  std::uint64_t records = 0;
  for (const IMG_FileDescriptorPtr& file : d.subFiles()) {
    dataBlocks += ceilDiv(file->getFileSize(), blockSize);
    records += file->getDirRecordCnt();
  }
  for (const IMG_FileDescriptorPtr& file : newFiles) {
    const std::uint64_t n = ceilDiv(file->getFileSize(), blockSize);
    // More blocks than its records can number: a new layout chooses larger blocks.
    if (n > IMG_kMaxBlocksPerFile) return false;
    dataBlocks += n;
    records += ceilDiv(n, IMG_DirLayout::kBlockSlots);
  }
  if (dataBlocks * blockSize > d.getNumFreeBytes()) return false;
  const std::uint64_t h1 = ceilDiv(records + bootSectors, blockSize / kSectorSize);
  const std::uint64_t headerRecords = h1 / IMG_DirLayout::kBlockSlots + 1 + (h1 / IMG_DirLayout::kBlockSlots ? 1 : 0);
  const std::uint64_t allRecords = records + headerRecords;
  const std::uint64_t headerBlocks = ceilDiv((allRecords + bootSectors) * kSectorSize, blockSize);
  return dataBlocks + headerBlocks <= d.getNumVolumeBlocks() && allRecords <= d.getMaxDirRecords();
}

// Merging, deleting and looking up sub-files.

void IMG_PelwickDiskImage::addImageFile(const char* path) {
  requireName(path, "no image to merge");
  addImageFileList({path});
}

void IMG_PelwickDiskImage::addImageFileList(const std::vector<std::string>& paths) {
  std::vector<IMG_FileDescriptorPtr> existing = m_imageDescriptor->subFiles();
  std::vector<IMG_FileDescriptorPtr> added;
  bool replaced = false;
  for (const std::string& path : paths) {
    IMG_FileIO io;
    IMG_ImageDescriptor other;
    io.openSource(path.c_str(), 0, false);
    other.setImageName(path.c_str());
    other.load(io);
    io.closeSource();
    for (const IMG_FileDescriptorPtr& file : other.subFiles()) {
      removeFirstNamed(added, file->getFullName());
      added.push_back(file);
      if (removeFirstNamed(existing, file->getFullName())) replaced = true;
    }
  }
  placeFiles(existing, added, replaced);
}

void IMG_PelwickDiskImage::deleteFile(const char* name) {
  requireName(name, "no sub-file to delete");
  deleteFileList({name});
}

void IMG_PelwickDiskImage::deleteFileList(const std::vector<std::string>& names) {
  std::vector<IMG_FileDescriptorPtr> remaining = m_imageDescriptor->subFiles();
  bool deleted = false;
  for (const std::string& name : names)
    if (removeFirstNamed(remaining, IMG_FileDescriptor::constructFileName(name.c_str()))) deleted = true;
  if (deleted) relayout(remaining, m_optimizeLevel, IMG_kCurrentSizeTemplate);
}

IMG_FileDescriptorPtr IMG_PelwickDiskImage::findSubFile(const char* name) const {
  const std::string fullName = IMG_FileDescriptor::constructFileName(name);
  for (const IMG_FileDescriptorPtr& file : m_imageDescriptor->subFiles())
    if (sameName(file->getFullName(), fullName)) return file;
  return nullptr;
}

bool IMG_PelwickDiskImage::holdsDataOf(const IMG_FileDescriptor& file) const {
  return file.getFileType() == IMG_FILE_IN_IMAGE && m_fileIO->isSourceOpen() &&
         file.getFullPath() == m_fileIO->getSourcePath();
}

void IMG_PelwickDiskImage::extractFile(const char* name, const char* destPath) {
  requireName(name, "no sub-file to extract");
  requireName(destPath, "no path to extract to");
  const IMG_FileDescriptorPtr file = findSubFile(name);
  if (!file) return;
  const IMG_FileDescriptor& data = file->getSourceFile() ? *file->getSourceFile() : *file;
  if (holdsDataOf(data)) {
    m_fileIO->checkDataInSource(data);
    m_fileIO->createTarget(destPath);
    try {
      m_fileIO->writeFile(data);
    } catch (const IMG_Exception&) {
      // No part of the file stays behind to pass for the whole.
      m_fileIO->closeTarget();
      IMG_FileIO::deleteFile(destPath);
      throw;
    }
    m_fileIO->closeTarget();
    return;
  }
  // Data not saved into this image yet lies in another image or in a file on disk.
  IMG_FileIO io;
  if (data.getFileType() == IMG_FILE_IN_IMAGE) {
    io.openSource(data.getFullPath().c_str(), data.getBlockSize(), data.isEncrypted());
    io.createTarget(destPath);
    io.writeFile(data);
  } else if (data.getFileType() == IMG_FILE_ON_DISK) {
    io.openSource(data.getFullPath().c_str(), 0, false);
    io.createTarget(destPath);
    IMG_FileBuffer buffer(1 << 20);
    while (const std::uint32_t n = io.sourceStreamReadAtCurrent(buffer.getBuffer(), buffer.getSize()))
      io.targetStreamWriteAtCurrent(buffer.getBuffer(), n);
  }
}

std::unique_ptr<IMG_ImageFile> IMG_PelwickDiskImage::getFile(const char* name, bool loadData) {
  requireName(name, "no sub-file to get");
  const IMG_FileDescriptorPtr file = findSubFile(name);
  if (!file) return nullptr;
  const IMG_FileDescriptor& data = file->getSourceFile() ? *file->getSourceFile() : *file;
  // Only data that lies in this image file is handed out: a file added from disk or merged from
  // another image comes after the save.
  if (!holdsDataOf(data)) return nullptr;
  if (loadData) {
    IMG_FileBuffer buffer(data.getFileSize());
    m_fileIO->readFile(data, buffer);
    return std::make_unique<IMG_ImageFile>(data.getFileSize(), buffer.release(), file->getFullName().c_str(),
                                           file->isReadOnly());
  }
  // Read on demand through the block cache, which works in this layout's blocks.
  if (file->getSourceFile()) return nullptr;
  return std::make_unique<IMG_ImageFile>(this, file->blocks(), file->getFullName().c_str(), file->getFileSize(),
                                         file->isReadOnly());
}

void IMG_PelwickDiskImage::renameFiles(const char* oldName, const char* newName) {
  requireName(oldName, "no name to rename");
  requireName(newName, "no new name");
  for (const IMG_FileDescriptorPtr& file : m_imageDescriptor->subFiles()) {
    const std::string base = boost::algorithm::trim_copy(file->getName(), std::locale::classic());
    if (sameName(base, oldName)) file->setName(newName);
  }
}

void IMG_PelwickDiskImage::setFileReadOnly(const char* name, bool readOnly) {
  requireName(name, "no sub-file to protect");
  if (const IMG_FileDescriptorPtr file = findSubFile(name)) file->setReadOnly(readOnly);
}

std::uint32_t IMG_PelwickDiskImage::getDirectory(std::vector<std::string>& names) {
  for (const IMG_FileDescriptorPtr& file : m_imageDescriptor->subFiles()) names.push_back(file->getFullName());
  return std::uint32_t(names.size());
}

std::uint32_t IMG_PelwickDiskImage::getExtendedDirectory(std::vector<IMG_ExtendedFileInfoType>& entries,
                                                         bool withBlocks) {
  std::vector<IMG_FileDescriptorPtr> files;
  m_imageDescriptor->getFileDescriptors(files, true);
  for (const IMG_FileDescriptorPtr& file : files) {
    IMG_ExtendedFileInfoType entry;
    entry.m_fileName = file->getFullName();
    entry.m_isDirectory = file->isDirectory();
    entry.m_isReadOnly = file->isReadOnly();
    entry.m_fileSize = file->getFileSize();
    if (withBlocks) file->getBlocks(entry.m_blockList);
    entries.push_back(std::move(entry));
  }
  return std::uint32_t(entries.size());
}

bool IMG_PelwickDiskImage::hasFileType(const char* extension) {
  requireName(extension, "no extension");
  std::string wanted(extension);
  wanted.erase(std::remove(wanted.begin(), wanted.end(), '.'), wanted.end());
  for (const IMG_FileDescriptorPtr& file : m_imageDescriptor->subFiles()) {
    // The extension field is padded with spaces: "TX " is the extension "TX".
    const std::string own = boost::algorithm::trim_right_copy(file->getExtension(), std::locale::classic());
    if (sameName(own, wanted)) return true;
  }
  return false;
}

void IMG_PelwickDiskImage::setImageFileName(const char* path, IMG_ProgressListener*, bool) { setImageFileName(path); }

void IMG_PelwickDiskImage::setImageFileName(const char* path) {
  requireName(path, "no image path");
  if (m_fileIO->isSourceOpen()) m_fileIO->closeSource();
  m_fileIO->openSource(path, 0, false);
  m_imageDescriptor->setImageName(path);
  m_imageDescriptor->load(*m_fileIO);
  m_fileCache.clear();
  m_encrypt = m_imageDescriptor->isEncrypted();
  m_shortImage = m_imageDescriptor->isShortImage();
}

// Committing and saving.

void IMG_PelwickDiskImage::commit(bool encrypt, IMG_ProgressListener* listener) {
  m_encrypt = encrypt;
  if (m_encrypt != m_imageDescriptor->isEncrypted() || m_shortImage != m_imageDescriptor->isShortImage())
    relayout(m_imageDescriptor->subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
  saveImage(listener);
}

void IMG_PelwickDiskImage::layOutAsSaved() {
  IMG_ImageDescriptor& d = *m_imageDescriptor;
  m_encrypt = false;
  if (m_encrypt != d.isEncrypted() || m_shortImage != d.isShortImage())
    relayout(d.subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
  // A short image is saved up to its last used block, which loading it tells from its volume.
  d.setShortImage(m_shortImage &&
                  std::uint64_t(d.getDiskImageSize()) < std::uint64_t(d.getBlockSize()) * d.getNumVolumeBlocks());
  m_relayout = false;
}

void IMG_PelwickDiskImage::write(bool shortImage, bool encrypt, const char* path, IMG_ProgressListener* listener) {
  m_imageDescriptor->setImageName(path);
  m_shortImage = shortImage;
  m_encrypt = encrypt;
  if (!m_relayout) relayout(m_imageDescriptor->subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
  saveImage(listener);
}

void IMG_PelwickDiskImage::saveImage(IMG_ProgressListener* listener) {
  IMG_ImageDescriptor& d = *m_imageDescriptor;
  // The data kept from this image must all be in it: a save into an image cut short would
  // otherwise write a directory over data that is gone.
  for (const IMG_FileDescriptorPtr& file : d.subFiles()) {
    const IMG_FileDescriptor& data = file->getSourceFile() ? *file->getSourceFile() : *file;
    if (holdsDataOf(data)) m_fileIO->checkDataInSource(data);
  }
  m_fileIO->closeSource();
  const std::string imagePath = d.getImageName();
  if (!m_relayout && d.needsCheckSum()) relayout(d.subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
  if (!m_creationDateSet) d.getBootRecord()->setCurrentDate();
  // A new layout, or a new image, is written into the temporary name and replaces whatever the
  // image's name held only once it is whole.
  const bool replaces = m_relayout || m_newImage;
  const std::string target = replaces ? imagePath + kTemporarySuffix : imagePath;
  // A temporary file left by an earlier failed save must not lend its tail to this one.
  if (replaces) IMG_FileIO::deleteFile(target.c_str());
  // A failure leaves the image's name as it was (the temporary file stays).
  writeImage(target, listener);
  // One rename replaces the image, so a crash leaves either the old image or the new one.
  if (replaces) IMG_FileIO::moveFile(target.c_str(), imagePath.c_str());
  m_newImage = false;
  m_encrypt = false;
  m_relayout = false;
  m_fileIO->openSource(imagePath.c_str(), 0, false);
  d.load(*m_fileIO);
  m_fileCache.clear();
}

void IMG_PelwickDiskImage::writeImage(const std::string& target, IMG_ProgressListener* listener) {
  IMG_ImageDescriptor& d = *m_imageDescriptor;
  m_fileIO->openTarget(target.c_str(), d.getBlockSize(), m_encrypt);

  std::vector<IMG_FileDescriptorPtr> files;
  d.getFileDescriptors(files, true);
  if (listener) {
    const std::uint32_t total = IMG_FileDescriptor::getTotalBlocksToWrite(files);
    if (total != 0) listener->setProgressRange(0, std::int32_t(total));
    listener->setProgress(0);
  }
  std::set<std::string> names;
  std::string currentSource;
  std::uint32_t mpsIndex = 0;
  std::uint32_t recordsBefore = 0;
  std::uint32_t dataSum = 0;
  for (const IMG_FileDescriptorPtr& entry : files) {
    if (mpsIndex == 0) {
      if (sameName(boost::algorithm::trim_right_copy(entry->getExtension(), std::locale::classic()), "MPS"))
        mpsIndex = recordsBefore + d.getBootRecord()->getNumBootRecords();
      else recordsBefore += entry->getDirRecordCnt();
    }
    const IMG_FileDescriptorPtr& source = entry->getSourceFile();
    if (!source) continue;
    // Paths are compared exactly: two images whose paths differ only in letter case are two
    // files here, and reading one's blocks from the other would copy the wrong data.
    if (currentSource != source->getFullPath()) {
      currentSource = source->getFullPath();
      m_fileIO->closeSource();
      m_fileIO->openSource(currentSource.c_str(), source->getBlockSize(), source->isEncrypted());
    }
    if (!names.insert(source->getFullName()).second)
      IMG_raise(IMG_ERR_DUPLICATE_FILE, "two sub-files named " + source->getFullName());
    dataSum += m_fileIO->copyData(source, entry, listener);
  }
  m_fileIO->closeSource();
  d.getBootRecord()->setMPSDirIdx(mpsIndex);
  dataSum += d.getDataCheckSum();
  d.updateCheckSum(dataSum);
  m_fileIO->writeImageHeader(*d.getBootRecord(), d.getMaxDirRecords(), files);
  if (!m_shortImage) {
    std::vector<std::uint32_t> unused;
    d.findUnusedBlocks(unused);
    m_fileIO->fillUnusedBlocks(unused);
  }
  m_fileIO->closeTarget();
}

// Layout settings and header properties.

void IMG_PelwickDiskImage::maximizeBlockSize(std::uint8_t) {
  m_optimizeLevel = IMG_OPTIMIZE_LARGEST_BLOCKS;
  relayout(m_imageDescriptor->subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
}

void IMG_PelwickDiskImage::optimizeParams(bool optimize) {
  m_optimizeLevel = optimize ? IMG_OPTIMIZE_SMALLEST : IMG_OPTIMIZE_KEEP_SIZE;
  relayout(m_imageDescriptor->subFiles(), m_optimizeLevel, IMG_kCurrentSizeTemplate);
}

void IMG_PelwickDiskImage::setMaxImageSize(std::int32_t sizeIndex) {
  relayout(m_imageDescriptor->subFiles(), IMG_OPTIMIZE_KEEP_SIZE, sizeIndex);
}

void IMG_PelwickDiskImage::updateChecksum() {
  const std::uint32_t sum = m_fileIO->calculateCheckSum(getBlockSize(), nullptr);
  m_imageDescriptor->updateCheckSum(sum - m_imageDescriptor->calculateHeaderCheckSum());
}

void IMG_PelwickDiskImage::read(std::uint32_t block, std::uint32_t offset, std::uint8_t* destination,
                                std::uint32_t length) {
  if (m_fileCache.read(block, offset, destination, length)) return;
  const std::uint32_t blockSize = getBlockSize();
  if (offset > blockSize || length > blockSize - offset)
    IMG_raise(IMG_ERR_READ_PAST_END, std::to_string(length) + " bytes at " + std::to_string(offset) +
                                         " of a block of " + std::to_string(blockSize));
  auto buffer = std::make_shared<IMG_FileBuffer>(blockSize);
  const std::uint32_t held = m_fileIO->read(*buffer, std::uint64_t(block) * blockSize);
  if (held < offset + length)
    IMG_raise(IMG_ERR_READ_PAST_END, m_fileIO->getSourcePath() + ": block " + std::to_string(block) + " holds " +
                                         std::to_string(held) + " bytes, " + std::to_string(offset + length) +
                                         " are read");
  std::memcpy(destination, buffer->getBuffer() + offset, length);
  m_fileCache.addBlock(block, std::move(buffer));
}

std::uint32_t IMG_PelwickDiskImage::getBlockSize() { return m_imageDescriptor->getBlockSize(); }
std::uint32_t IMG_PelwickDiskImage::getDiskImageSize() { return m_imageDescriptor->getDiskImageSize(); }
std::string IMG_PelwickDiskImage::getImageFileName() { return m_imageDescriptor->getImageName(); }
std::uint32_t IMG_PelwickDiskImage::getImageID() { return m_imageDescriptor->getImageID(); }
double IMG_PelwickDiskImage::getLibraryVersion() { return m_imageDescriptor->getBootRecord()->getLibraryVersion(); }
std::uint32_t IMG_PelwickDiskImage::getMpsDirIndex() { return m_imageDescriptor->getMpsDirIndex(); }
std::uint32_t IMG_PelwickDiskImage::getMaxImageSize() { return std::uint32_t(m_imageDescriptor->getImageSize()); }
std::string IMG_PelwickDiskImage::getPartNumber() { return m_imageDescriptor->getBootRecord()->getPartNumber(); }
float IMG_PelwickDiskImage::getVersionNumber() { return m_imageDescriptor->getBootRecord()->getVersionNumber(); }
std::string IMG_PelwickDiskImage::getVolumeLabel() { return m_imageDescriptor->getBootRecord()->getVolumeLabel(); }
bool IMG_PelwickDiskImage::isDemo() { return m_imageDescriptor->getBootRecord()->isDemo(); }
bool IMG_PelwickDiskImage::isEncrypted() { return m_imageDescriptor->isEncrypted(); }
bool IMG_PelwickDiskImage::isSizeMinimized() { return m_shortImage; }
bool IMG_PelwickDiskImage::isUserCreated() { return m_imageDescriptor->getBootRecord()->isUserCreated(); }
void IMG_PelwickDiskImage::setDemo(bool demo) { m_imageDescriptor->getBootRecord()->setDemo(demo); }
void IMG_PelwickDiskImage::setShortImage(bool shortImage) { m_shortImage = shortImage; }
void IMG_PelwickDiskImage::setReadFromDisk(bool) {}

void IMG_PelwickDiskImage::setUserCreated(bool userCreated) {
  m_imageDescriptor->getBootRecord()->setUserCreated(userCreated);
}

void IMG_PelwickDiskImage::setVersionNumber(float version) {
  m_imageDescriptor->getBootRecord()->setVersionNumber(version);
}

void IMG_PelwickDiskImage::setVolumeLabel(const char* label) {
  m_imageDescriptor->getBootRecord()->setVolumeLabel(label);
}

void IMG_PelwickDiskImage::setPartNumber(const char* partNumber) {
  m_imageDescriptor->getBootRecord()->setPartNumber(partNumber);
}

void IMG_PelwickDiskImage::setCreationDate(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                                           std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
  m_imageDescriptor->getBootRecord()->setCreationDate(year, month, day, hour, minute, second);
  m_creationDateSet = true;
}

void IMG_PelwickDiskImage::getCreationDate(std::uint16_t& year, std::uint16_t& month, std::uint16_t& day,
                                           std::uint16_t& hour, std::uint16_t& minute, std::uint16_t& second) {
  std::uint32_t v = getImageID();
  second = std::uint16_t(v % 60);
  v /= 60;
  minute = std::uint16_t(v % 60);
  v /= 60;
  hour = std::uint16_t(v % 24);
  v /= 24;
  day = std::uint16_t(v % 31 + 1);
  v /= 31;
  month = std::uint16_t(v % 12 + 1);
  v /= 12;
  year = std::uint16_t(v + 1990);
}

void IMG_PelwickDiskImage::getExpDate(std::uint16_t* month, std::uint16_t* day, std::uint16_t* year) {
  if (month == nullptr || day == nullptr || year == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no date to fill");
  m_imageDescriptor->getBootRecord()->getExpirationDate(*month, *day, *year);
}

void IMG_PelwickDiskImage::getPubDate(std::uint16_t* month, std::uint16_t* day, std::uint16_t* year) {
  if (month == nullptr || day == nullptr || year == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no date to fill");
  m_imageDescriptor->getBootRecord()->getPublicationDate(*month, *day, *year);
}

void IMG_PelwickDiskImage::setExpDate(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  m_imageDescriptor->getBootRecord()->setExpirationDate(month, day, year);
}

void IMG_PelwickDiskImage::setPubDate(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  m_imageDescriptor->getBootRecord()->setPublicationDate(month, day, year);
}

void IMG_PelwickDiskImage::getVolumeStats(std::uint32_t& total, std::uint32_t& used, std::uint32_t& free) {
  total = m_imageDescriptor->getNumFileBytes();
  free = m_imageDescriptor->getNumFreeBytes();
  used = total - free;
}
