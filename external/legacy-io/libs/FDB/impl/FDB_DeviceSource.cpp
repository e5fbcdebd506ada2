#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Source.h"
#include "IOA/IOA_Records.h"

namespace fdb {

tc2::Version_t AbstractSource_t::xmlVersion(const win::Version_t& version) {
  using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;
  return tc2::Version_t(UShort(version.parts[0]), UShort(version.parts[1]), UShort(version.parts[2]),
                        UShort(version.parts[3]));
}

win::Version_t AbstractSource_t::versionOf(const tc2::Version_t& element) {
  return win::Version_t(element.VersionMajor.Value(), element.VersionMinor.Value(),
                        element.BuildMajor ? element.BuildMajor->Value() : 0,
                        element.BuildMinor ? element.BuildMinor->Value() : 0);
}

void AbstractSource_t::writeVersionNameMarker(doc::Output_t& out, const win::Version_t& version) const {
  for (const uint16_t part : version.parts) out.U16(part);
  out.WString(mName);
  out.U16(mManufacturer);
}

void AbstractSource_t::readVersionNameMarker(doc::Input_t& in, win::Version_t& version) {
  for (uint16_t& part : version.parts) in.U16(part);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (in.DataVersion() >= 112) in.WString(mName);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (in.DataVersion() >= 114) in.U16(mManufacturer);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
}

DeviceSource_t::DeviceSource_t(const std::wstring& name, uint32_t unitId, uint16_t productId,
                               const win::Version_t& version)
    : mUnitId(unitId), mProductId(productId), mVersion(version) {
  mName = name;
}

DeviceSource_t::DeviceSource_t(const tc2::Device_t& element)
    : mUnitId(element.UnitId.Value()), mProductId(element.ProductID.Value()) {
  mName = element.Name.Value();
  mVersion = versionOf(element.Version);
}

DeviceSource_t::DeviceSource_t(const DeviceSource_t& other)
    : AbstractSource_t(), mUnitId(other.mUnitId), mProductId(other.mProductId), mVersion(other.mVersion) {
  copyBase(other);
}

DeviceSource_t& DeviceSource_t::operator=(const DeviceSource_t& other) {
  if (this == &other) return *this;
  copyBase(other);
  mUnitId = other.mUnitId;
  mProductId = other.mProductId;
  mVersion = other.mVersion;
  return *this;
}

std::wstring DeviceSource_t::PartNumber() const { return ioa::DodozePartNumberString(mProductId); }

tc2::AbstractSourcePtr_t DeviceSource_t::Xml() const {
  const tc2::Device_t element(tc2::Token_t(mName), xml::SchemaBuiltIn_t<xml::unsignedIntConverter_t>(mUnitId),
                              xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>(mProductId), xmlVersion(mVersion));
  return tc2::AbstractSourcePtr_t(&element);
}

void DeviceSource_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U32(mUnitId);
  out.U16(mProductId);
  writeVersionNameMarker(out, mVersion);
}

void DeviceSource_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  DeviceSource_t read;
  in.U32(read.mUnitId);
  in.U16(read.mProductId);
  read.readVersionNameMarker(in, read.mVersion);
  *this = read;
}

bool DeviceSource_t::Equal(const AbstractSource_t& other) const {
  return other.Type() == eDevice && static_cast<const DeviceSource_t&>(other).mUnitId == mUnitId;
}

std::unique_ptr<AbstractSource_t> DeviceSource_t::Clone() const { return std::make_unique<DeviceSource_t>(*this); }

}  // namespace fdb
