#include "map-image-library/IMG_ImageFile.h"

#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_PelwickDiskImage.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <cstring>
#include <locale>

IMG_ImageFile::IMG_ImageFile(std::uint32_t size, std::unique_ptr<std::uint8_t[]> bytes, const char* name, bool readOnly)
    : m_size(size), m_bytes(std::move(bytes)), m_readOnly(readOnly) {
  if (name) m_name = boost::algorithm::to_upper_copy(std::string(name), std::locale::classic());
}

IMG_ImageFile::IMG_ImageFile(const char* path) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no file to read");
  IMG_FileIO io;
  io.openSource(path, 0, false);
  m_size = io.getSourceLength();
  IMG_FileBuffer buffer(m_size);
  io.readFile(buffer);
  io.closeSource();
  m_bytes = buffer.release();
  m_name = path;
}

IMG_ImageFile::IMG_ImageFile(IMG_PelwickDiskImage* image, std::vector<std::uint32_t> blocks, const char* name,
                             std::uint32_t size, bool readOnly)
    : m_size(size), m_readOnly(readOnly), m_blocks(std::move(blocks)), m_image(image) {
  if (name) m_name = name;
  if (image) {
    m_imageFileName = image->getImageFileName();
    m_imageBlockSize = image->getBlockSize();
    m_imageEncrypted = image->isEncrypted();
  }
}

void IMG_ImageFile::read(std::uint8_t* destination, std::uint32_t offset, std::uint32_t length) {
  if (m_bytes) {
    if (offset >= m_size) return;
    std::memcpy(destination, m_bytes.get() + offset, std::min(length, m_size - offset));
    return;
  }
  if (!m_image) return;
  const std::uint32_t blockSize = m_imageBlockSize;
  const std::uint64_t first = offset / blockSize;
  if (first >= m_blocks.size())
    IMG_raise(IMG_ERR_READ_PAST_END,
              "offset " + std::to_string(offset) + " beyond " + std::to_string(m_blocks.size()) + " blocks");
  if (length == 0) return;
  const std::uint64_t last =
      std::min<std::uint64_t>((std::uint64_t(offset) + length - 1) / blockSize, m_blocks.size() - 1);
  std::uint32_t done = 0;
  for (std::uint64_t index = first; index <= last && done < length; ++index) {
    const std::uint32_t start = index == first ? offset % blockSize : 0;
    const std::uint32_t piece = std::min(blockSize - start, length - done);
    m_image->read(m_blocks[index], start, destination + done, piece);
    done += piece;
  }
}
