#include "map-image-library/IMG_Exception.h"

#include <utility>

const char* const g_strErrors[IMG_ERROR_COUNT] = {
    "append_bytes call failed",
    "Assertion failed",
    "Block size power was outside range 0-15",
    "Directory extensions records were missing",
    "The disk image being opened did not have a valid header",
    "Number of directory blocks wasn't in range 1-240",
    "File had size of zero",
    "Attempt to read past end of file",
    "Error closing file",
    "Error opening file",
    "Error reading from file",
    "Error seeking in file",
    "Error getting file position",
    "Error writing to file",
    "Invalid block referenced in directory",
    "The max size passed in was out of range",
    "Max file size is not large enough to accomodate the new file",
    "make_img call failed",
    "No Error",
    "Not enough free directory entries for the new file",
    "No disk image file loaded",
    "No disk images to combine",
    "No files found matching that name",
    "Not enough free data blocks for the new file",
    "Unexpected NULL pointer",
    "Image file requires more directory blocks",
    "Operation Not Available in Read From Disk Mode",
    "Out of Memory",
    "update_chksum call failed",
    "A block was referenced that does not exist in the allocation table",
    "Unable to use the specified block, already in use",
    "Unable to free the specified block, not currently in use",
    "Invalid file object referenced",
    "Unable to determine the file size",
    "Unable to delete file",
    "Unable to rename file",
    "Attempt to load an image but image name was not specified",
    "An invalid image size was specified",
    "Found a duplicate file while attempting to save the image",
    "Image has empty files",
    "Actual file size does not match expected size",
};

const char* IMG_errorMessage(IMG_ERROR code) {
  if (code < 0 || code >= IMG_ERROR_COUNT) return g_strErrors[IMG_ERR_ASSERTION];
  return g_strErrors[code];
}

IMG_Exception::IMG_Exception(const char* file, std::int32_t line, IMG_ERROR code, std::uint32_t platformError,
                             std::string detail)
    : m_code(code), m_line(line), m_file(file), m_platformError(platformError), m_detail(std::move(detail)) {}

const char* IMG_Exception::what() const noexcept { return IMG_errorMessage(m_code); }

void IMG_raise(IMG_ERROR code, std::string detail, IMG_Place where) {
  throw IMG_Exception(where.file, where.line, code, 0, std::move(detail));
}

IMG_ExceptionHandler::IMG_ExceptionHandler(const IMG_Exception& exception)
    : m_message(IMG_errorMessage(exception.getErrorCode())) {}
