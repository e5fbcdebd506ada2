// The object properties of the simulated MTP device: which it offers, their descriptions, values
// and the ones a host may set.
#include "SimMtpDeviceRecords.h"
#include "mtp-io/PtpData.h"

#include <system_error>

namespace usbsim {

namespace fs = std::filesystem;

namespace {
struct PropertyInfo {
  uint16_t code;
  uint16_t type;
  bool settable;
};
constexpr PropertyInfo kProperties[] = {
    {ptp::prop::StorageID, ptp::type::Uint32, false},
    {ptp::prop::ObjectFormat, ptp::type::Uint16, false},
    {ptp::prop::ProtectionStatus, ptp::type::Uint16, false},
    {ptp::prop::ObjectSize, ptp::type::Uint64, false},
    {ptp::prop::ObjectFileName, ptp::type::String, true},
    {ptp::prop::DateCreated, ptp::type::String, false},
    {ptp::prop::DateModified, ptp::type::String, false},
    {ptp::prop::ParentObject, ptp::type::Uint32, false},
    {ptp::prop::Name, ptp::type::String, true},
    {ptp::prop::Artist, ptp::type::String, true},
    {ptp::prop::Duration, ptp::type::Uint32, true},
    {ptp::prop::Track, ptp::type::Uint16, true},
    {ptp::prop::Genre, ptp::type::String, true},
    {ptp::prop::AlbumName, ptp::type::String, true},
};
const PropertyInfo* propertyInfo(uint16_t code) {
  for (const PropertyInfo& p : kProperties)
    if (p.code == code) return &p;
  return nullptr;
}
void writeValue(ptp::Writer& w, uint16_t type, uint64_t number, const std::string& text) {
  switch (type) {
    case ptp::type::String: w.str(text); break;
    case ptp::type::Uint16: w.u16(uint16_t(number)); break;
    case ptp::type::Uint32: w.u32(uint32_t(number)); break;
    default: w.u64(number); break;
  }
}
}  // namespace

void SimMtpDevice::GetObjectPropsSupported(uint16_t format) {
  std::vector<uint16_t> codes;
  const bool media = ptp::IsAudioVideoFormat(format);
  for (const PropertyInfo& p : kProperties) {
    const bool trackOnly = p.code == ptp::prop::Artist || p.code == ptp::prop::Duration || p.code == ptp::prop::Track ||
                           p.code == ptp::prop::Genre || p.code == ptp::prop::AlbumName;
    if (!trackOnly || media) codes.push_back(p.code);
  }
  ptp::Writer w;
  w.u16Array(codes);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::GetObjectPropDesc(uint16_t property) {
  const PropertyInfo* p = propertyInfo(property);
  if (!p) {
    Respond(ptp::rc::InvalidObjectPropCode);
    return;
  }
  ptp::Writer w;
  w.u16(p->code).u16(p->type).u8(p->settable ? 1 : 0);
  writeValue(w, p->type, 0, "");
  w.u32(0).u8(0);  // group code, no form
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::GetObjectPropValue(uint32_t handle, uint16_t property) {
  const Object* object = Find(handle);
  if (!object || !object->complete) {
    Respond(ptp::rc::InvalidObjectHandle);
    return;
  }
  const PropertyInfo* p = propertyInfo(property);
  if (!p) {
    Respond(ptp::rc::InvalidObjectPropCode);
    return;
  }
  uint64_t number = 0;
  std::string text;
  switch (property) {
    case ptp::prop::StorageID: number = object->storage; break;
    case ptp::prop::ObjectFormat: number = object->format; break;
    case ptp::prop::ObjectSize: number = object->size; break;
    case ptp::prop::ObjectFileName: text = object->name; break;
    case ptp::prop::DateCreated:
    case ptp::prop::DateModified: text = ptp::FormatDateTime(object->modified); break;
    case ptp::prop::ParentObject: number = object->parent; break;
    case ptp::prop::Name: text = object->tags.title; break;
    case ptp::prop::Artist: text = object->tags.artist; break;
    case ptp::prop::AlbumName: text = object->tags.album; break;
    case ptp::prop::Genre: text = object->tags.genre; break;
    case ptp::prop::Track: number = object->tags.track; break;
    case ptp::prop::Duration: number = object->tags.duration; break;
    default: break;
  }
  ptp::Writer w;
  writeValue(w, p->type, number, text);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::SetObjectPropValue(uint32_t handle, uint16_t property, const std::vector<uint8_t>& data) {
  Object* object = Find(handle);
  if (!object || !object->complete) {
    Respond(ptp::rc::InvalidObjectHandle);
    return;
  }
  const PropertyInfo* p = propertyInfo(property);
  if (!p || !p->settable) {
    Respond(p ? ptp::rc::AccessDenied : ptp::rc::InvalidObjectPropCode);
    return;
  }
  ptp::Reader r(data);
  std::string text;
  uint64_t number = 0;
  if (p->type == ptp::type::String) text = r.str();
  else if (p->type == ptp::type::Uint16) number = r.u16();
  else number = r.u32();
  if (!r.ok()) {
    Respond(ptp::rc::InvalidObjectPropFormat);
    return;
  }
  switch (property) {
    case ptp::prop::ObjectFileName: {
      if (text.empty() || text.find('/') != std::string::npos || text == "." || text == "..") {
        Respond(ptp::rc::InvalidObjectPropValue);
        return;
      }
      for (const auto& [h, other] : mObjects) {
        if (h != handle && other->storage == object->storage && other->parent == object->parent &&
            other->name == text) {
          Respond(ptp::rc::InvalidObjectPropValue);
          return;
        }
      }
      const fs::path from = DiskPath(*object);
      std::error_code ec;
      fs::rename(from, from.parent_path() / text, ec);
      if (ec) {
        Respond(ptp::rc::GeneralError);
        return;
      }
      object->name = text;
      if (!object->folder)
        object->format =
            ptp::FormatForFileName(text) == ptp::format::Undefined ? object->format : ptp::FormatForFileName(text);
      break;
    }
    case ptp::prop::Name: object->tags.title = text; break;
    case ptp::prop::Artist: object->tags.artist = text; break;
    case ptp::prop::AlbumName: object->tags.album = text; break;
    case ptp::prop::Genre: object->tags.genre = text; break;
    case ptp::prop::Track: object->tags.track = uint16_t(number); break;
    case ptp::prop::Duration: object->tags.duration = uint32_t(number); break;
    default: break;
  }
  Respond(ptp::rc::OK);
}

}  // namespace usbsim
