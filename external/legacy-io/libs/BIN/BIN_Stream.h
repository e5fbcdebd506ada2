#pragma once
// Typed values as raw little-endian bytes on files and memory. Streams never throw for ordinary
// failures: operations that cannot be done set flags in the state word, which callers test
// after a group of operations.
//
// Byte format: numbers as their little-endian bytes; bool one byte (read: any non-zero is true);
// `long` and `unsigned long` take 8 bytes of which only the low 32 bits travel (note that
// int64_t and uint64_t are `long` here: use `long long` for 64-bit values); narrow strings are
// their bytes and a 0 byte; wide strings are converted to the stream's string encoding first;
// a record is its unsigned 32-bit length, its tag byte and its bytes.

#include "FIL/FIL_File.h"
#include "GLO/GLO_Base.h"
#include "WIN/WIN_Encoding.h"

#include <cstdint>
#include <cstring>
#include <ios>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace bin {

class ios {
 public:
  using iostate = uint32_t;
  static constexpr iostate goodbit = 0;
  static constexpr iostate badbit = 1;
  static constexpr iostate failbit = 2;
  static constexpr iostate eofbit = 4;

  virtual ~ios() = default;
  iostate rdstate() const { return mState; }
  void setstate(iostate flags) { mState |= flags; }
  void clear(iostate state = goodbit) { mState = state; }
  // Neither badbit nor failbit.
  bool good() const { return (mState & (badbit | failbit)) == 0; }
  bool bad() const { return mState & badbit; }
  bool fail() const { return mState & failbit; }
  bool eof() const { return mState & eofbit; }

 protected:
  iostate mState = goodbit;
};

class istream : public virtual ios {
 public:
  static constexpr uint64_t npos = ~uint64_t(0);

  virtual void ignore(uint64_t count);
  virtual void ignore_string();
  virtual int peek();
  virtual void seekg(uint64_t position);
  virtual uint64_t tellg();
  virtual void BinInput(void* buffer, uint64_t count);
  virtual uint64_t RemainingSize();
  virtual void StringInput(std::string& text);

  istream& read(void* buffer, uint64_t count);
  char get();
  uint64_t gcount() const { return mGcount; }
  void encodingg(std::optional<win::Encoding_t> encoding) { mEncoding = encoding; }
  std::optional<win::Encoding_t> encodingg() const { return mEncoding; }

  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, long> &&
           !std::is_same_v<T, unsigned long>) istream&
  operator>>(T& value) {
    BinInput(&value, sizeof(T));
    return *this;
  }
  istream& operator>>(bool& value);
  istream& operator>>(long& value);
  istream& operator>>(unsigned long& value);
  istream& operator>>(std::string& text);
  istream& operator>>(std::wstring& text);

 protected:
  enum class Kind { FileIn, FileInOut, Memory };
  explicit istream(Kind kind) : mKind(kind) {}

  // The carrier: whether it is there, its size, and reading at a position (false: it failed).
  virtual bool inOpen() const = 0;
  virtual uint64_t inSize() = 0;
  virtual bool readAt(uint64_t position, void* buffer, uint64_t count) = 0;
  // Moves the carrier's own position where it has one (false: refused).
  virtual bool moveGet(uint64_t) { return true; }

  // Finds the next 0 byte from the get position; its offset from there, or npos.
  uint64_t findTerminator(std::string* collected);

  Kind mKind;
  uint64_t mGet = 0;
  uint64_t mGcount = 0;
  std::optional<win::Encoding_t> mEncoding;
};

class ostream : public virtual ios {
 public:
  virtual void seekp(uint64_t position) = 0;
  virtual uint64_t tellp() = 0;
  virtual void BinOutput(const void* data, uint64_t count) = 0;

  ostream& put(char c) {
    BinOutput(&c, 1);
    return *this;
  }
  ostream& write(const void* data, uint64_t count) {
    BinOutput(data, count);
    return *this;
  }
  ostream& fill(char c, uint64_t count);
  void encodingp(std::optional<win::Encoding_t> encoding) { mEncoding = encoding; }
  std::optional<win::Encoding_t> encodingp() const { return mEncoding; }

  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, long> &&
           !std::is_same_v<T, unsigned long>) ostream&
  operator<<(const T& value) {
    BinOutput(&value, sizeof(T));
    return *this;
  }
  ostream& operator<<(bool value);
  ostream& operator<<(long value);
  ostream& operator<<(unsigned long value);
  ostream& operator<<(const std::string& text);
  ostream& operator<<(const char* text) { return *this << std::string(text); }
  ostream& operator<<(const std::wstring& text);

 protected:
  std::optional<win::Encoding_t> mEncoding;
};

class iostream : public istream, public ostream {
 protected:
  explicit iostream(Kind kind) : istream(kind) {}
};

class ifstream : public glo::NonCopyable_t, public istream {
 public:
  ifstream() : istream(Kind::FileIn) {}
  explicit ifstream(const std::wstring& path, fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  void open(const std::wstring& path, fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  void close();
  bool isopen() const { return mFile.IsOpen(); }
  uint64_t size() const { return mFile.Size(); }

  void seekg(uint64_t position) override;
  uint64_t tellg() override;
  void BinInput(void* buffer, uint64_t count) override;
  void StringInput(std::string& text) override;

 protected:
  bool inOpen() const override { return mFile.IsOpen(); }
  uint64_t inSize() override { return mFile.Size(); }
  bool readAt(uint64_t position, void* buffer, uint64_t count) override;
  bool moveGet(uint64_t position) override;

 private:
  fil::File_t mFile;
};

class ofstream : public glo::NonCopyable_t, public ostream {
 public:
  ofstream() = default;
  explicit ofstream(const std::wstring& path, fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  void open(const std::wstring& path, fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  virtual void close();
  bool isopen() const { return mFile.IsOpen(); }

  void seekp(uint64_t position) override;
  virtual void seekp(int64_t offset, std::ios_base::seekdir direction);
  uint64_t tellp() override;
  void BinOutput(const void* data, uint64_t count) override;
  // Writes count fill bytes at the end of the file and returns to the put position.
  virtual void expand(uint64_t count, char fill = 0);

 private:
  fil::File_t mFile;
};

class fstream : public iostream {
 public:
  fstream() : iostream(Kind::FileInOut) {}
  fstream(const std::wstring& path, std::ios_base::openmode mode,
          fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  void open(const std::wstring& path, std::ios_base::openmode mode,
            fil::FileIntf_t::ShareMode_t share = fil::FileIntf_t::eShareAll);
  void close();
  bool isopen() const { return mFile.IsOpen(); }
  uint64_t size() const { return mFile.Size(); }

  void seekg(uint64_t position) override;
  void seekg(int64_t offset, std::ios_base::seekdir direction);
  uint64_t tellg() override;
  int peek() override;
  void BinInput(void* buffer, uint64_t count) override;
  void seekp(uint64_t position) override;
  void seekp(int64_t offset, std::ios_base::seekdir direction);
  uint64_t tellp() override;
  void BinOutput(const void* data, uint64_t count) override;
  void expand(uint64_t count, char fill = 0);

 protected:
  bool inOpen() const override { return mFile.IsOpen(); }
  uint64_t inSize() override { return mFile.Size(); }
  bool readAt(uint64_t position, void* buffer, uint64_t count) override;

 private:
  static constexpr uint64_t mcCacheSize = 1024;
  void dropCache() { mCachedOffset = ~uint64_t(0); }

  fil::File_t mFile;
  uint64_t mPut = 0;
  uint64_t mCachedLength = 0;
  uint64_t mCachedOffset = ~uint64_t(0);
  uint8_t mCache[mcCacheSize];
};

class stringstream : public glo::NonCopyable_t, public iostream {
 public:
  stringstream() : iostream(Kind::Memory) {}
  explicit stringstream(const std::vector<uint8_t>& bytes) : iostream(Kind::Memory), mBuffer(bytes) {}
  stringstream(const void* data, size_t size);
  const std::vector<uint8_t>& Buffer() const { return mBuffer; }

  void seekg(uint64_t position) override;
  uint64_t tellg() override;
  void seekp(uint64_t position) override;
  uint64_t tellp() override { return mPut; }
  void BinOutput(const void* data, uint64_t count) override;

 protected:
  bool inOpen() const override { return true; }
  uint64_t inSize() override { return mBuffer.size(); }
  bool readAt(uint64_t position, void* buffer, uint64_t count) override;

  std::vector<uint8_t> mBuffer;
  uint64_t mPut = 0;

  friend ostream& operator<<(ostream& stream, class record_t& record);
  friend istream& operator>>(istream& stream, class record_t& record);
};

// A memory stream with a one-byte tag that travels as a length-prefixed record.
class record_t : public stringstream {
 public:
  explicit record_t(uint8_t tag = 0) : mTag(tag) {}
  uint8_t Tag() const { return mTag; }

 private:
  uint8_t mTag;
  friend ostream& operator<<(ostream& stream, record_t& record);
  friend istream& operator>>(istream& stream, record_t& record);
};

// Writes the record and rewinds it: its state is cleared, get position at its length, put at 0.
ostream& operator<<(ostream& stream, record_t& record);
// Reads a record, taking at most the bytes the stream still holds.
istream& operator>>(istream& stream, record_t& record);

}  // namespace bin
