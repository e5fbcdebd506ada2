#include "FDB/FDB_Creator.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"

namespace fdb {

Creator_t::Creator_t(const Creator_t& other) : mSource(other.mSource ? other.mSource->Clone() : nullptr) {}

Creator_t& Creator_t::operator=(const Creator_t& other) {
  if (this != &other) mSource = other.mSource ? other.mSource->Clone() : nullptr;
  return *this;
}

std::unique_ptr<AbstractSource_t> Creator_t::InitCreator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element) {
  if (!element) return nullptr;
  if (element->IsDevice_t()) return std::make_unique<DeviceSource_t>(element->Device_t());
  glo::Assert(element->IsApplication_t(), __FILE__, __LINE__);
  return std::make_unique<ApplicationSource_t>(element->Application_t());
}

glo::Optional_t<tc2::AbstractSourcePtr_t> Creator_t::Xml() const {
  if (!mSource) return {};
  return mSource->Xml();
}

bool Creator_t::Equal(const Creator_t& other) const {
  if (!mSource || !other.mSource) return !mSource && !other.mSource;
  return mSource->Equal(*other.mSource);
}

doc::Output_t& operator<<(doc::Output_t& out, const Creator_t& creator) {
  const doc::Output_t::Record_t record(out);
  out.Bool(creator.Source() != nullptr);
  if (creator.Source()) {
    out.U8(creator.Source()->Type());
    creator.Source()->Write(out);
  }
  return out;
}

doc::Input_t& operator>>(doc::Input_t& in, Creator_t& creator) {
  if (in.Failed()) return in;
  bool hasSource = false;
  in.Bool(hasSource);
  if (in.Failed()) return in;
  if (!hasSource) {
    creator.Source(nullptr);
    return in;
  }
  uint8_t kind = 0xFF;
  in.U8(kind);
  std::unique_ptr<AbstractSource_t> source;
  if (kind == AbstractSource_t::eApplication) source = std::make_unique<ApplicationSource_t>();
  else if (kind == AbstractSource_t::eDevice) source = std::make_unique<DeviceSource_t>();
  else throw BadStream_t(__FILE__, __LINE__);
  source->Read(in);
  creator.Source(std::move(source));
  return in;
}

const ApplicationSource_t& CurrentApplicationSource() {
  static const ApplicationSource_t source;
  return source;
}

const Creator_t& CurrentApplicationCreator() {
  static const Creator_t creator(CurrentApplicationSource());
  return creator;
}

const Creator_t& UnknownCreator() {
  static const Creator_t creator;
  return creator;
}

}  // namespace fdb
