#pragma once
// Records whose fields are declared once. A record derives from Declared_t<Record> and names its
// fields in wire order in one static template, Fields(record, io); reading and writing both walk
// that list, so the two directions cannot drift:
//
//   class TimeData_t : public iol::Declared_t<TimeData_t> {
//     template <typename Self, typename Io>
//     static void Fields(Self& r, Io& io) { io(r.mMonth); io(r.mDay); io(r.mYear); ... }
//   };
//
// `io(value)` moves a number in its own width (little-endian; a `long` field takes 8 bytes),
// `io.Text(string, encoding)` a zero-terminated text, `io.Rest(bytes)` every byte that is left.
// After reading, the record's Accepted(frame) may check values (a value out of range is refused
// with iol::BadFrame_t, like a short frame).

#include "IOL/IOL_Link.h"

#include <string>
#include <vector>

namespace iol {

class FieldReader_t {
 public:
  explicit FieldReader_t(bin::istream& stream) : mStream(stream) {}
  template <typename T>
  void operator()(T& value) {
    mStream >> value;
  }
  void Text(std::wstring& text, win::Encoding_t encoding) {
    mStream.encodingg(encoding);
    mStream >> text;
  }
  void Rest(std::vector<uint8_t>& bytes) {
    const uint64_t left = mStream.good() ? mStream.RemainingSize() : 0;
    bytes.resize(size_t(left));
    if (left) mStream.read(bytes.data(), left);
  }

 private:
  bin::istream& mStream;
};

class FieldWriter_t {
 public:
  explicit FieldWriter_t(bin::ostream& stream) : mStream(stream) {}
  template <typename T>
  void operator()(const T& value) {
    mStream << value;
  }
  void Text(const std::wstring& text, win::Encoding_t encoding) {
    mStream.encodingp(encoding);
    mStream << text;
  }
  void Rest(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) mStream.write(bytes.data(), bytes.size());
  }

 private:
  bin::ostream& mStream;
};

template <typename Derived, typename Base = Packet_t>
class Declared_t : public Base {
 public:
  using Base::Base;

  void AcceptFrame(const Frame_t& frame) override {
    FrameStream_t stream = this->Open(frame);
    FieldReader_t io(stream);
    Derived::Fields(static_cast<Derived&>(*this), io);
    this->Check(stream, frame, __FILE__, __LINE__);
    static_cast<Derived&>(*this).Accepted(frame);
  }

  Frame_t ProduceFrame() const override {
    FrameStream_t stream;
    FieldWriter_t io(stream);
    Derived::Fields(static_cast<const Derived&>(*this), io);
    return this->Close(stream);
  }

  // Checks of the values read; a record that has some declares its own.
  void Accepted(const Frame_t&) {}
};

}  // namespace iol
