#include "FIL/FIL_File.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"

#include <cerrno>

namespace fil {

class FileImpl_t {
 public:
  ~FileImpl_t() {
    try {
      Close();
    } catch (...) {}
  }

  void Open(const std::wstring& path, FileIntf_t::OpenFor_t mode) {
    Close();
    mName = path;
    static const char* const kModes[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b"};
    glo::Assert(uint32_t(mode) <= 5, __FILE__, __LINE__);
    mStream = std::fopen(glo::string(path, win::Utf8Encoding()).c_str(), kModes[mode]);
    if (!mStream) {
      if (errno == EROFS) throw FileWriteProtectError_t(__FILE__, __LINE__, mName);
      if (errno == EACCES) throw FilePermissionError_t(__FILE__, __LINE__, mName);
      throw FileNotFound_t(__FILE__, __LINE__, mName);
    }
    if (std::fseek(mStream, 0, SEEK_END) != 0) failOpen();
    const long end = std::ftell(mStream);
    if (end < 0) failOpen();
    mSize = mPosition = uint64_t(end);
    if (mode != FileIntf_t::eAppend && mode != FileIntf_t::eReadAppend) {
      if (std::fseek(mStream, 0, SEEK_SET) != 0) failOpen();
      mPosition = 0;
    }
  }

  void Close() {
    if (mStream) std::fclose(mStream);
    mStream = nullptr;
    mWriting = false;
    mSize = mPosition = 0;
    mName.clear();
    mBlockStart.reset();
  }

  bool IsOpen() const { return mStream != nullptr; }
  const std::wstring& Name() const { return mName; }

  void requireOpen() const {
    if (!mStream) throw glo::FileError_t(__FILE__, __LINE__, mName);
  }

  uint64_t Size() const {
    requireOpen();
    return mSize;
  }

  uint64_t Read(void* buffer, uint64_t count) {
    requireOpen();
    if (mWriting) {
      if (std::fseek(mStream, long(mPosition), SEEK_SET) != 0) throw glo::FileError_t(__FILE__, __LINE__, mName);
      mWriting = false;
    }
    const size_t n = std::fread(buffer, 1, size_t(count), mStream);
    mPosition += n;
    if (n < count && !std::feof(mStream)) throw glo::FileError_t(__FILE__, __LINE__, mName);
    std::clearerr(mStream);
    return n;
  }

  uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) {
    requireOpen();
    if (offset != mPosition) seekTo(offset);
    return Read(buffer, count);
  }

  uint64_t Write(const void* data, uint64_t count) {
    requireOpen();
    // A stream switching between reading and writing needs a positioning call in between.
    if (!mWriting) {
      if (std::fseek(mStream, long(mPosition), SEEK_SET) != 0) throw glo::FileError_t(__FILE__, __LINE__, mName);
      mWriting = true;
    }
    const size_t n = std::fwrite(data, 1, size_t(count), mStream);
    if (n < count) throw glo::FileError_t(__FILE__, __LINE__, mName);
    mPosition += count;
    if (mPosition > mSize) mSize = mPosition;
    if (mBlockStart) mBlockStart.reset();
    return mPosition;
  }

  uint64_t CurrentPosition() const {
    requireOpen();
    return mPosition;
  }

  uint64_t RelativeSeek(int64_t offset) {
    requireOpen();
    const int64_t target = int64_t(mPosition) + offset;
    mWriting = false;
    if (target < 0 || std::fseek(mStream, long(target), SEEK_SET) != 0)
      throw glo::FileError_t(__FILE__, __LINE__, mName);
    mPosition = uint64_t(target);
    return mPosition;
  }

  uint64_t AbsoluteSeek(uint64_t position) {
    requireOpen();
    if (position != mPosition) seekTo(position);
    return mPosition;
  }

  uint32_t GetBuffer(const uint8_t** data, uint32_t* countUpToCurrent) {
    if (data) *data = nullptr;
    if (mBlock.empty()) mBlock.assign(512, 0);
    try {
      const uint64_t p = CurrentPosition();
      const uint64_t s = Size();
      const uint64_t b = p / 512 * 512;
      const uint64_t n = s > b ? std::min<uint64_t>(s - b, 512) : 0;
      if (!mBlockStart || *mBlockStart != b) {
        mBlockStart = b;
        seekTo(b);
        const size_t got = std::fread(mBlock.data(), 1, size_t(n), mStream);
        std::clearerr(mStream);
        mPosition = b + got;
        seekTo(p);
      }
      if (data) *data = mBlock.data() + (p - b);
      if (countUpToCurrent) *countUpToCurrent = uint32_t(p - b + 1);
      return n > p - b ? uint32_t(n - (p - b)) : 0;
    } catch (const glo::Exception_t&) {
      return 0;
    }
  }

 private:
  [[noreturn]] void failOpen() {
    std::fclose(mStream);
    mStream = nullptr;
    throw glo::FileError_t(__FILE__, __LINE__, mName);
  }
  void seekTo(uint64_t position) {
    mWriting = false;
    if (std::fseek(mStream, long(position), SEEK_SET) != 0)
      throw BadFilePosition_t(__FILE__, __LINE__, mName, position);
    mPosition = position;
  }

  FILE* mStream = nullptr;
  bool mWriting = false;
  uint64_t mSize = 0;
  uint64_t mPosition = 0;
  std::wstring mName;
  std::vector<uint8_t> mBlock;
  std::optional<uint64_t> mBlockStart;
};

File_t::File_t() : mImpl(std::make_unique<FileImpl_t>()) {}

File_t::File_t(const std::wstring& path, OpenFor_t mode, ShareMode_t share) : File_t() { Open(path, mode, share); }

File_t::File_t(const std::wstring& directory, const std::wstring& name, OpenFor_t mode, ShareMode_t share) : File_t() {
  const bool bare = directory.empty() || directory.back() == L'/' || directory.back() == L'\\';
  Open(bare ? directory + name : directory + L"/" + name, mode, share);
}

File_t::~File_t() = default;

void File_t::Open(const std::wstring& path, OpenFor_t mode, ShareMode_t) { mImpl->Open(path, mode); }
void File_t::Close() { mImpl->Close(); }
bool File_t::IsOpen() const { return mImpl->IsOpen(); }
const std::wstring& File_t::Name() const { return mImpl->Name(); }
uint64_t File_t::Size() const { return mImpl->Size(); }
uint64_t File_t::Read(void* buffer, uint64_t count) { return mImpl->Read(buffer, count); }
uint64_t File_t::ReadAt(uint64_t offset, void* buffer, uint64_t count) { return mImpl->ReadAt(offset, buffer, count); }
uint64_t File_t::Write(const void* data, uint64_t count) { return mImpl->Write(data, count); }
uint64_t File_t::CurrentPosition() const { return mImpl->CurrentPosition(); }
uint64_t File_t::RelativeSeek(int64_t offset) { return mImpl->RelativeSeek(offset); }
uint64_t File_t::AbsoluteSeek(uint64_t position) { return mImpl->AbsoluteSeek(position); }
uint32_t File_t::GetBuffer(const uint8_t** data, uint32_t* countUpToCurrent) {
  return mImpl->GetBuffer(data, countUpToCurrent);
}

std::unique_ptr<FileIntf_t> File_t::CloneForRead() const { return std::make_unique<File_t>(mImpl->Name(), eRead); }

}  // namespace fil
