#include "TCX/TCX_Streams.h"

#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"

#include <sys/stat.h>

namespace tcx {

namespace {

[[noreturn]] void tooLarge(const std::wstring& what) {
  throw xml::Exception_t(__FILE__, __LINE__,
                         L"TCX document larger than " + std::to_wstring(gcMaxDocumentBytes) + L" bytes: " + what);
}

const std::wstring& checkedPath(const std::wstring& path) {
  struct stat st {};
  const std::string narrow = glo::string(path, win::Utf8Encoding());
  if (::stat(narrow.c_str(), &st) == 0 && uint64_t(st.st_size) > gcMaxDocumentBytes) tooLarge(path);
  return path;
}

const std::string& checkedBytes(const std::string& bytes) {
  if (bytes.size() > gcMaxDocumentBytes) tooLarge(L"String Stream");
  return bytes;
}

}  // namespace

IFileStream_t::IFileStream_t(const std::wstring& path, const xml::NamespaceTable_t& table)
    : xml::IFileStream_t(checkedPath(path), table) {
  RefuseDoctype(true);
}

IStringStream_t::IStringStream_t(const std::string& bytes, const xml::NamespaceTable_t& table)
    : xml::IStringStream_t(checkedBytes(bytes), table) {
  RefuseDoctype(true);
}

}  // namespace tcx
