#pragma once
// The error domain of the map image library: every failure is an IMG_Exception carrying one
// IMG_ERROR code, whose English message comes from g_strErrors, and the source place that
// detected it. Only the image-build front end catches them; IMG_ExceptionHandler hands it the
// message of a caught exception.

#include <cstdint>
#include <exception>
#include <string>

enum IMG_ERROR : std::int32_t {
  IMG_ERR_APPEND_BYTES = 0,
  IMG_ERR_ASSERTION = 1,
  IMG_ERR_BLOCK_SIZE_POWER = 2,
  IMG_ERR_MISSING_EXTENSION_RECORDS = 3,
  IMG_ERR_INVALID_HEADER = 4,
  IMG_ERR_DIRECTORY_BLOCK_RANGE = 5,
  IMG_ERR_ZERO_SIZE_FILE = 6,
  IMG_ERR_READ_PAST_END = 7,
  IMG_ERR_CLOSE_FILE = 8,
  IMG_ERR_OPEN_FILE = 9,
  IMG_ERR_READ_FILE = 10,
  IMG_ERR_SEEK_FILE = 11,
  IMG_ERR_FILE_POSITION = 12,
  IMG_ERR_WRITE_FILE = 13,
  IMG_ERR_INVALID_BLOCK = 14,
  IMG_ERR_MAX_SIZE_RANGE = 15,
  IMG_ERR_MAX_FILE_SIZE = 16,
  IMG_ERR_MAKE_IMG = 17,
  IMG_ERR_NO_ERROR = 18,
  IMG_ERR_NO_DIRECTORY_ENTRIES = 19,
  IMG_ERR_NO_IMAGE_LOADED = 20,
  IMG_ERR_NO_IMAGES_TO_COMBINE = 21,
  IMG_ERR_NO_MATCHING_FILES = 22,
  IMG_ERR_NO_FREE_BLOCKS = 23,
  IMG_ERR_NULL_POINTER = 24,
  IMG_ERR_MORE_DIRECTORY_BLOCKS = 25,
  IMG_ERR_READ_FROM_DISK_MODE = 26,
  IMG_ERR_OUT_OF_MEMORY = 27,
  IMG_ERR_UPDATE_CHECKSUM = 28,
  IMG_ERR_BLOCK_NOT_IN_TABLE = 29,
  IMG_ERR_BLOCK_IN_USE = 30,
  IMG_ERR_BLOCK_NOT_IN_USE = 31,
  IMG_ERR_INVALID_FILE_OBJECT = 32,
  IMG_ERR_FILE_SIZE_UNKNOWN = 33,
  IMG_ERR_DELETE_FILE = 34,
  IMG_ERR_RENAME_FILE = 35,
  IMG_ERR_NO_IMAGE_NAME = 36,
  IMG_ERR_INVALID_IMAGE_SIZE = 37,
  IMG_ERR_DUPLICATE_FILE = 38,
  IMG_ERR_EMPTY_FILES = 39,
  IMG_ERR_FILE_SIZE_MISMATCH = 40,
};

inline constexpr std::int32_t IMG_ERROR_COUNT = 41;

// The message of each code, indexed by the code.
extern const char* const g_strErrors[IMG_ERROR_COUNT];

// The message of a code; a value outside the enumeration gets the text of "Assertion failed".
const char* IMG_errorMessage(IMG_ERROR code);

class IMG_Exception : public std::exception {
 public:
  // `file` is a constant (a source file name), not owned. `detail` says what was expected and
  // what was found; it goes to logs and never replaces the code's message.
  IMG_Exception(const char* file, std::int32_t line, IMG_ERROR code, std::uint32_t platformError = 0,
                std::string detail = {});
  ~IMG_Exception() override = default;

  const char* what() const noexcept override;

  IMG_ERROR getErrorCode() const { return m_code; }
  std::uint32_t getWinError() const { return m_platformError; }
  std::int32_t getLine() const { return m_line; }
  const char* getFile() const { return m_file; }
  const std::string& getDetail() const { return m_detail; }

 private:
  IMG_ERROR m_code;
  std::int32_t m_line;
  const char* m_file;
  std::uint32_t m_platformError;
  std::string m_detail;
};

// A place in the sources. As a default argument, {__builtin_FILE(), __builtin_LINE()} names the
// caller's place.
struct IMG_Place {
  const char* file;
  std::int32_t line;
};

// Throws code `code`, naming the caller's place (or the one handed down by a stream primitive).
[[noreturn]] void IMG_raise(IMG_ERROR code, std::string detail = {},
                            IMG_Place where = {__builtin_FILE(), __builtin_LINE()});

class IMG_ExceptionHandler {
 public:
  explicit IMG_ExceptionHandler(const IMG_Exception& exception);
  // Valid while the handler lives.
  const char* getErrorMessage() const { return m_message.c_str(); }

 private:
  std::string m_message;
};
