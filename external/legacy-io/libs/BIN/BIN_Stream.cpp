#include "BIN/BIN_Stream.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_File.h"

#include <algorithm>

namespace bin {

// ---- istream: the reading rules shared by every input stream.

uint64_t istream::RemainingSize() {
  const uint64_t size = inSize();
  return size > mGet ? size - mGet : 0;
}

void istream::BinInput(void* buffer, uint64_t count) {
  if (!inOpen() || !good()) return;
  if (count == 0 && mKind == Kind::Memory) return;
  if (eof()) {
    setstate(failbit);
    return;
  }
  try {
    const uint64_t size = inSize();
    if (count > size || mGet > size - count) {
      setstate(failbit);
      return;
    }
    if (!readAt(mGet, buffer, count)) {
      setstate(badbit);
      return;
    }
    mGet += count;
    if (mGet == size) setstate(eofbit);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

uint64_t istream::findTerminator(std::string* collected) {
  const uint64_t size = inSize();
  uint8_t chunk[256];
  for (uint64_t at = mGet; at < size;) {
    const uint64_t n = std::min<uint64_t>(sizeof(chunk), size - at);
    if (!readAt(at, chunk, n)) {
      setstate(badbit);
      return npos;
    }
    const auto* zero = static_cast<const uint8_t*>(std::memchr(chunk, 0, size_t(n)));
    if (zero) {
      if (collected) collected->append(reinterpret_cast<const char*>(chunk), size_t(zero - chunk));
      return at - mGet + uint64_t(zero - chunk);
    }
    if (collected) collected->append(reinterpret_cast<const char*>(chunk), size_t(n));
    at += n;
  }
  setstate(failbit);
  return npos;
}

void istream::StringInput(std::string& text) {
  if (!inOpen() || !good()) return;
  if (eof()) {
    setstate(failbit);
    return;
  }
  try {
    std::string collected;
    const uint64_t offset = findTerminator(&collected);
    if (offset == npos) return;
    mGet += offset + 1;
    if (!moveGet(mGet)) {
      setstate(badbit);
      return;
    }
    if (mGet == inSize()) setstate(eofbit);
    text += collected;
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void istream::ignore(uint64_t count) {
  if (!inOpen() || !good() || count == 0) return;
  if (eof()) {
    setstate(failbit);
    return;
  }
  try {
    const uint64_t size = inSize();
    mGet = count > size - std::min(mGet, size) ? size : mGet + count;
    if (!moveGet(mGet)) setstate(badbit);
    if (mGet == size) setstate(eofbit);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void istream::ignore_string() {
  if (!inOpen() || !good()) return;
  if (eof()) {
    setstate(failbit);
    return;
  }
  try {
    const uint64_t offset = findTerminator(nullptr);
    if (offset == npos) return;
    mGet += offset + 1;
    if (!moveGet(mGet)) setstate(badbit);
    if (mGet == inSize()) setstate(eofbit);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

int istream::peek() {
  if (!inOpen() || mState != goodbit) return -1;
  try {
    if (mGet >= inSize()) return -1;
    uint8_t byte = 0;
    if (!readAt(mGet, &byte, 1)) {
      setstate(badbit);
      return -1;
    }
    if (!moveGet(mGet)) setstate(badbit);
    return byte;
  } catch (const glo::Exception_t&) {
    setstate(badbit);
    return -1;
  }
}

void istream::seekg(uint64_t position) {
  if (!inOpen() || !good()) return;
  if (position > inSize()) {
    setstate(failbit);
    return;
  }
  mGet = position;
}

uint64_t istream::tellg() {
  if (!inOpen() || !good()) return npos;
  return mGet;
}

istream& istream::read(void* buffer, uint64_t count) {
  const uint64_t n = std::min(count, RemainingSize());
  BinInput(buffer, n);
  mGcount = good() ? n : 0;
  return *this;
}

char istream::get() {
  char c = 0;
  BinInput(&c, 1);
  return c;
}

istream& istream::operator>>(bool& value) {
  uint8_t byte = 0;
  BinInput(&byte, 1);
  if (good()) value = byte != 0;
  return *this;
}

istream& istream::operator>>(long& value) {
  BinInput(&value, 8);
  value = long(uint32_t(uint64_t(value)));
  return *this;
}

istream& istream::operator>>(unsigned long& value) {
  BinInput(&value, 8);
  value &= 0xFFFFFFFFul;
  return *this;
}

istream& istream::operator>>(std::string& text) {
  std::string fresh;
  StringInput(fresh);
  if (good()) text = std::move(fresh);
  return *this;
}

istream& istream::operator>>(std::wstring& text) {
  glo::Assert(mEncoding.has_value(), __FILE__, __LINE__);
  std::string fresh;
  StringInput(fresh);
  if (good()) text = glo::wstring(fresh, *mEncoding);
  return *this;
}

// ---- ostream

ostream& ostream::fill(char c, uint64_t count) {
  if (count == 0) return *this;
  const std::vector<char> bytes(size_t(count), c);
  BinOutput(bytes.data(), count);
  return *this;
}

ostream& ostream::operator<<(bool value) {
  const uint8_t byte = value ? 1 : 0;
  BinOutput(&byte, 1);
  return *this;
}

ostream& ostream::operator<<(long value) {
  const uint64_t low = uint32_t(uint64_t(value));
  BinOutput(&low, 8);
  return *this;
}

ostream& ostream::operator<<(unsigned long value) {
  const uint64_t low = uint32_t(value);
  BinOutput(&low, 8);
  return *this;
}

ostream& ostream::operator<<(const std::string& text) {
  BinOutput(text.c_str(), text.size() + 1);
  return *this;
}

ostream& ostream::operator<<(const std::wstring& text) {
  glo::Assert(mEncoding.has_value(), __FILE__, __LINE__);
  return *this << glo::string(text, *mEncoding);
}

// ---- ifstream

ifstream::ifstream(const std::wstring& path, fil::FileIntf_t::ShareMode_t share) : istream(Kind::FileIn) {
  open(path, share);
}

void ifstream::open(const std::wstring& path, fil::FileIntf_t::ShareMode_t share) {
  close();
  if (!win::FileExists(path) || win::IsDirectory(path)) {
    setstate(badbit);
    return;
  }
  try {
    mFile.Open(path, fil::FileIntf_t::eRead, share);
    mGet = 0;
    if (mFile.Size() == 0) setstate(eofbit);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void ifstream::close() {
  if (!mFile.IsOpen()) return;
  mFile.Close();
  mGet = 0;
  clear();
}

void ifstream::BinInput(void* buffer, uint64_t count) {
  if (!mFile.IsOpen() || !good() || count == 0) {
    setstate(failbit);
    return;
  }
  istream::BinInput(buffer, count);
}

void ifstream::StringInput(std::string& text) {
  if (!mFile.IsOpen() || !good()) {
    setstate(failbit);
    return;
  }
  istream::StringInput(text);
}

bool ifstream::readAt(uint64_t position, void* buffer, uint64_t count) {
  return mFile.ReadAt(position, buffer, count) == count;
}

bool ifstream::moveGet(uint64_t position) {
  try {
    mFile.AbsoluteSeek(position);
    return true;
  } catch (const glo::Exception_t&) {
    return false;
  }
}

void ifstream::seekg(uint64_t position) {
  if (!mFile.IsOpen() || !good()) return;
  if (position > mFile.Size()) {
    setstate(failbit);
    return;
  }
  if (!moveGet(position)) {
    setstate(badbit);
    return;
  }
  mGet = position;
  if (mGet == mFile.Size()) {
    setstate(eofbit);
  } else {
    mState &= ~eofbit;
  }
}

uint64_t ifstream::tellg() { return mFile.IsOpen() && good() ? mGet : npos; }

// ---- ofstream

ofstream::ofstream(const std::wstring& path, fil::FileIntf_t::ShareMode_t share) { open(path, share); }

void ofstream::open(const std::wstring& path, fil::FileIntf_t::ShareMode_t share) {
  close();
  try {
    mFile.Open(path, fil::FileIntf_t::eWrite, share);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void ofstream::close() {
  if (!mFile.IsOpen()) return;
  mFile.Close();
  clear();
}

void ofstream::seekp(uint64_t position) {
  if (!mFile.IsOpen() || !good()) return;
  if (position > mFile.Size()) {
    setstate(failbit);
    return;
  }
  try {
    mFile.AbsoluteSeek(position);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void ofstream::seekp(int64_t offset, std::ios_base::seekdir direction) {
  if (direction == std::ios_base::beg) seekp(uint64_t(offset));
  else if (direction == std::ios_base::cur) seekp(tellp() + uint64_t(offset));
  else if (direction == std::ios_base::end && mFile.IsOpen()) seekp(mFile.Size() + uint64_t(offset));
}

uint64_t ofstream::tellp() {
  if (!mFile.IsOpen() || !good()) return istream::npos;
  return mFile.CurrentPosition();
}

void ofstream::BinOutput(const void* data, uint64_t count) {
  if (!mFile.IsOpen() || !good()) return;
  try {
    mFile.Write(data, count);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void ofstream::expand(uint64_t count, char fill) {
  if (!mFile.IsOpen() || !good() || count == 0) return;
  try {
    const uint64_t put = mFile.CurrentPosition();
    mFile.AbsoluteSeek(mFile.Size());
    const std::vector<char> bytes(size_t(count), fill);
    mFile.Write(bytes.data(), count);
    mFile.AbsoluteSeek(put);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

// ---- fstream

fstream::fstream(const std::wstring& path, std::ios_base::openmode mode, fil::FileIntf_t::ShareMode_t share)
    : iostream(Kind::FileInOut) {
  open(path, mode, share);
}

void fstream::open(const std::wstring& path, std::ios_base::openmode mode, fil::FileIntf_t::ShareMode_t share) {
  close();
  using std::ios_base;
  const bool ate = (mode & ios_base::ate) != 0;
  const ios_base::openmode bits = mode & ~(ios_base::ate | ios_base::binary);
  std::optional<fil::FileIntf_t::OpenFor_t> openFor;
  if (bits == ios_base::in) openFor = fil::FileIntf_t::eRead;
  else if (bits == ios_base::out || bits == (ios_base::out | ios_base::trunc)) openFor = fil::FileIntf_t::eWrite;
  else if (bits == (ios_base::out | ios_base::app)) openFor = fil::FileIntf_t::eAppend;
  else if (bits == (ios_base::in | ios_base::out)) openFor = fil::FileIntf_t::eReadWrite;
  else if (bits == (ios_base::in | ios_base::out | ios_base::trunc)) openFor = fil::FileIntf_t::eReadWriteCreate;
  else if (bits == (ios_base::in | ios_base::out | ios_base::app)) openFor = fil::FileIntf_t::eReadAppend;
  if (!openFor) {
    setstate(badbit);
    return;
  }
  try {
    mFile.Open(path, *openFor, share);
  } catch (const glo::Exception_t&) {
    setstate(badbit);
    return;
  }
  try {
    const uint64_t size = mFile.Size();
    if (ate) {
      mFile.AbsoluteSeek(size);
      mGet = mPut = size;
    } else {
      mFile.AbsoluteSeek(0);
      mGet = mPut = 0;
      if (size == 0) setstate(eofbit);
    }
  } catch (const glo::Exception_t&) {
    mFile.Close();
    if (!ate) setstate(badbit);
  }
}

void fstream::close() {
  dropCache();
  if (!mFile.IsOpen()) return;
  mFile.Close();
  mGet = mPut = 0;
  clear();
}

bool fstream::readAt(uint64_t position, void* buffer, uint64_t count) {
  if (count >= mcCacheSize) {
    const bool ok = mFile.ReadAt(position, buffer, count) == count;
    return ok;
  }
  if (mCachedOffset == ~uint64_t(0) || position < mCachedOffset || position + count > mCachedOffset + mCachedLength) {
    const uint64_t size = mFile.Size();
    const uint64_t length = std::min<uint64_t>(size - position, mcCacheSize);
    try {
      if (mFile.ReadAt(position, mCache, length) != length) {
        dropCache();
        return false;
      }
    } catch (const glo::Exception_t&) {
      dropCache();
      throw;
    }
    mCachedOffset = position;
    mCachedLength = length;
  }
  std::memcpy(buffer, mCache + (position - mCachedOffset), size_t(count));
  return true;
}

void fstream::BinInput(void* buffer, uint64_t count) {
  // The common case first: a small read inside the cached block.
  if (mState == goodbit && count != 0 && mCachedOffset != ~uint64_t(0) && mGet >= mCachedOffset &&
      mGet + count <= mCachedOffset + mCachedLength && mGet + count < mFile.Size()) {
    std::memcpy(buffer, mCache + (mGet - mCachedOffset), size_t(count));
    mGet += count;
    return;
  }
  istream::BinInput(buffer, count);
}

int fstream::peek() { return istream::peek(); }

void fstream::seekg(uint64_t position) {
  if (!mFile.IsOpen() || !good()) return;
  if (position > mFile.Size()) {
    setstate(failbit);
    return;
  }
  mGet = position;
  if (mGet == mFile.Size()) {
    setstate(eofbit);
  } else {
    mState &= ~eofbit;
  }
}

void fstream::seekg(int64_t offset, std::ios_base::seekdir direction) {
  if (direction == std::ios_base::beg) seekg(uint64_t(offset));
  else if (direction == std::ios_base::cur) seekg(mGet + uint64_t(offset));
  else if (direction == std::ios_base::end && mFile.IsOpen()) seekg(mFile.Size() + uint64_t(offset));
}

uint64_t fstream::tellg() { return mFile.IsOpen() && good() ? mGet : npos; }

void fstream::seekp(uint64_t position) {
  if (!mFile.IsOpen() || !good()) return;
  if (position > mFile.Size()) {
    setstate(failbit);
    return;
  }
  mPut = position;
}

void fstream::seekp(int64_t offset, std::ios_base::seekdir direction) {
  if (direction == std::ios_base::beg) seekp(uint64_t(offset));
  else if (direction == std::ios_base::cur) seekp(mPut + uint64_t(offset));
  else if (direction == std::ios_base::end && mFile.IsOpen()) seekp(mFile.Size() + uint64_t(offset));
}

uint64_t fstream::tellp() { return mFile.IsOpen() && good() ? mPut : npos; }

void fstream::BinOutput(const void* data, uint64_t count) {
  if (!mFile.IsOpen() || !good()) return;
  dropCache();
  try {
    mFile.AbsoluteSeek(mPut);
    mPut = mFile.Write(data, count);
    if (eof() && mGet < mFile.Size()) mState &= ~eofbit;
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

void fstream::expand(uint64_t count, char fill) {
  if (!mFile.IsOpen() || !good() || count == 0) return;
  dropCache();
  try {
    const uint64_t put = mPut;
    mFile.AbsoluteSeek(mFile.Size());
    const std::vector<char> bytes(size_t(count), fill);
    mFile.Write(bytes.data(), count);
    mPut = put;
  } catch (const glo::Exception_t&) {
    setstate(badbit);
  }
}

// ---- stringstream

stringstream::stringstream(const void* data, size_t size)
    : iostream(Kind::Memory), mBuffer(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

bool stringstream::readAt(uint64_t position, void* buffer, uint64_t count) {
  std::memcpy(buffer, mBuffer.data() + position, size_t(count));
  return true;
}

void stringstream::seekg(uint64_t position) {
  if (!good()) return;
  if (position > mBuffer.size()) {
    setstate(failbit);
    return;
  }
  mGet = position;
}

uint64_t stringstream::tellg() { return bad() ? istream::npos : mGet; }

void stringstream::seekp(uint64_t position) {
  if (position > mBuffer.size()) mBuffer.resize(size_t(position), 0);
  mPut = position;
}

void stringstream::BinOutput(const void* data, uint64_t count) {
  if (!good()) return;
  if (mPut + count > mBuffer.size()) mBuffer.resize(size_t(mPut + count));
  if (count) std::memcpy(mBuffer.data() + mPut, data, size_t(count));
  mPut += count;
}

// ---- records

ostream& operator<<(ostream& stream, record_t& record) {
  const uint64_t length = record.mBuffer.size();
  if (length > 0xFFFFFFFFull) throw glo::OutOfRange_t(__FILE__, __LINE__);
  stream << uint32_t(length);
  stream << record.mTag;
  if (length) stream.write(record.mBuffer.data(), length);
  record.clear();
  record.mGet = length;
  record.mPut = 0;
  return stream;
}

istream& operator>>(istream& stream, record_t& record) {
  uint32_t length = 0;
  stream >> length;
  if (!stream.good()) return stream;
  uint8_t tag = 0;
  stream >> tag;
  if (!stream.good()) {
    stream.setstate(ios::badbit);
    return stream;
  }
  record.mTag = tag;
  record.mBuffer.clear();
  if (length != 0) {
    // Never more than the stream still holds: a length field cannot make us allocate.
    const uint64_t take = std::min<uint64_t>(length, stream.RemainingSize());
    record.mBuffer.resize(size_t(take), 0);
    stream.read(record.mBuffer.data(), take);
    if (!stream.good()) stream.setstate(ios::badbit);
  }
  record.clear();
  record.mPut = record.mBuffer.size();
  record.mGet = 0;
  record.encodingg(stream.encodingg());
  return stream;
}

}  // namespace bin
