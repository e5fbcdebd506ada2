#pragma once
// The legacy layer's file: a path-addressed byte file with a tracked size and position, a
// 512-byte window around the position and a second handle for reading. Every failure throws a
// member of the glo::Exception_t family.

#include "GLO/GLO_Base.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fil {

class FileIntf_t : public glo::RefCounter_t, public glo::NonCopyable_t {
 public:
  enum OpenFor_t : uint32_t {
    eRead = 0,             // "rb"
    eWrite = 1,            // "wb": create or truncate
    eAppend = 2,           // "ab"
    eReadWrite = 3,        // "r+b": must exist
    eReadWriteCreate = 4,  // "w+b"
    eReadAppend = 5,       // "a+b"
  };
  enum ShareMode_t : uint32_t { eShareNone = 0, eShareRead = 1, eShareWrite = 2, eShareAll = 3 };

  ~FileIntf_t() override = default;
  virtual uint64_t Size() const = 0;
  virtual uint64_t Read(void* buffer, uint64_t count) = 0;
  virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) = 0;
  virtual uint64_t Write(const void* data, uint64_t count) = 0;
  virtual uint64_t CurrentPosition() const = 0;
  virtual uint64_t RelativeSeek(int64_t offset) = 0;
  virtual uint64_t AbsoluteSeek(uint64_t position) = 0;
  virtual uint32_t GetBuffer(const uint8_t** data, uint32_t* countUpToCurrent) = 0;
  virtual std::unique_ptr<FileIntf_t> CloneForRead() const = 0;
};

class FileImpl_t;

class File_t : public FileIntf_t {
 public:
  File_t();
  File_t(const std::wstring& path, OpenFor_t mode, ShareMode_t share = eShareAll);
  File_t(const std::wstring& directory, const std::wstring& name, OpenFor_t mode, ShareMode_t share = eShareAll);
  ~File_t() override;

  void Open(const std::wstring& path, OpenFor_t mode, ShareMode_t share = eShareAll);
  void Close();
  bool IsOpen() const;
  const std::wstring& Name() const;

  uint64_t Size() const override;
  uint64_t Read(void* buffer, uint64_t count) override;
  uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;
  // Returns the new position.
  uint64_t Write(const void* data, uint64_t count) override;
  uint64_t CurrentPosition() const override;
  uint64_t RelativeSeek(int64_t offset) override;
  uint64_t AbsoluteSeek(uint64_t position) override;
  // Points at the current byte inside its 512-byte block; returns the bytes from there to the
  // block's end (0 on any failure).
  uint32_t GetBuffer(const uint8_t** data, uint32_t* countUpToCurrent) override;
  std::unique_ptr<FileIntf_t> CloneForRead() const override;

 private:
  std::unique_ptr<FileImpl_t> mImpl;
};

}  // namespace fil
