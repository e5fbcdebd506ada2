#pragma once
// The numbers of PTP (ISO 15740) and of its MTP extension that the initiator and the simulated
// responder use: container types, operation, response, event and device-property codes, object
// formats, object properties and their data types, storage types, and the class requests of the
// still-image USB class. The maker's vendor operations are the three 0x9000 codes at the end.

#include <cstdint>
#include <string>

namespace ptp {

enum class ContainerType : uint16_t { Command = 1, Data = 2, Response = 3, Event = 4 };

namespace op {
inline constexpr uint16_t GetDeviceInfo = 0x1001;
inline constexpr uint16_t OpenSession = 0x1002;
inline constexpr uint16_t CloseSession = 0x1003;
inline constexpr uint16_t GetStorageIDs = 0x1004;
inline constexpr uint16_t GetStorageInfo = 0x1005;
inline constexpr uint16_t GetNumObjects = 0x1006;
inline constexpr uint16_t GetObjectHandles = 0x1007;
inline constexpr uint16_t GetObjectInfo = 0x1008;
inline constexpr uint16_t GetObject = 0x1009;
inline constexpr uint16_t GetThumb = 0x100A;
inline constexpr uint16_t DeleteObject = 0x100B;
inline constexpr uint16_t SendObjectInfo = 0x100C;
inline constexpr uint16_t SendObject = 0x100D;
inline constexpr uint16_t GetDevicePropDesc = 0x1014;
inline constexpr uint16_t GetDevicePropValue = 0x1015;
inline constexpr uint16_t SetDevicePropValue = 0x1016;
inline constexpr uint16_t GetPartialObject = 0x101B;
// MTP
inline constexpr uint16_t GetObjectPropsSupported = 0x9801;
inline constexpr uint16_t GetObjectPropDesc = 0x9802;
inline constexpr uint16_t GetObjectPropValue = 0x9803;
inline constexpr uint16_t SetObjectPropValue = 0x9804;
inline constexpr uint16_t GetObjectPropList = 0x9805;
inline constexpr uint16_t GetObjectReferences = 0x9810;
inline constexpr uint16_t SetObjectReferences = 0x9811;
// The maker's vendor operations.
inline constexpr uint16_t DodozeGetVersion = 0x9000;       // no parameters; data in: the version as an MTP string
inline constexpr uint16_t DodozeGetAllHandles = 0x9002;    // storage, parent; data in: u32 handles without a count
inline constexpr uint16_t DodozeProtectedDelete = 0x9008;  // handle; no data
}  // namespace op

namespace rc {
inline constexpr uint16_t Undefined = 0x2000;
inline constexpr uint16_t OK = 0x2001;
inline constexpr uint16_t GeneralError = 0x2002;
inline constexpr uint16_t SessionNotOpen = 0x2003;
inline constexpr uint16_t InvalidTransactionID = 0x2004;
inline constexpr uint16_t OperationNotSupported = 0x2005;
inline constexpr uint16_t ParameterNotSupported = 0x2006;
inline constexpr uint16_t IncompleteTransfer = 0x2007;
inline constexpr uint16_t InvalidStorageID = 0x2008;
inline constexpr uint16_t InvalidObjectHandle = 0x2009;
inline constexpr uint16_t DevicePropNotSupported = 0x200A;
inline constexpr uint16_t InvalidObjectFormatCode = 0x200B;
inline constexpr uint16_t StoreFull = 0x200C;
inline constexpr uint16_t ObjectWriteProtected = 0x200D;
inline constexpr uint16_t StoreReadOnly = 0x200E;
inline constexpr uint16_t AccessDenied = 0x200F;
inline constexpr uint16_t NoThumbnailPresent = 0x2010;
inline constexpr uint16_t StoreNotAvailable = 0x2013;
inline constexpr uint16_t SpecificationByFormatUnsupported = 0x2014;
inline constexpr uint16_t NoValidObjectInfo = 0x2015;
inline constexpr uint16_t DeviceBusy = 0x2019;
inline constexpr uint16_t InvalidParentObject = 0x201A;
inline constexpr uint16_t InvalidDevicePropFormat = 0x201B;
inline constexpr uint16_t InvalidDevicePropValue = 0x201C;
inline constexpr uint16_t InvalidParameter = 0x201D;
inline constexpr uint16_t SessionAlreadyOpen = 0x201E;
inline constexpr uint16_t TransactionCancelled = 0x201F;
inline constexpr uint16_t InvalidObjectPropCode = 0xA801;
inline constexpr uint16_t InvalidObjectPropFormat = 0xA802;
inline constexpr uint16_t InvalidObjectPropValue = 0xA803;
inline constexpr uint16_t InvalidObjectReference = 0xA804;
inline constexpr uint16_t ObjectTooLarge = 0xA809;
}  // namespace rc

// A response code as a log and error text: "InvalidObjectHandle (0x2009)", "0xA820" without a name.
std::string ResponseText(uint16_t code);

namespace prop {
inline constexpr uint16_t DateTime = 0x5011;  // device property: "YYYYMMDDThhmmss[.s][±hhmm]"
inline constexpr uint16_t SyncPartner = 0xD401;
inline constexpr uint16_t DeviceFriendlyName = 0xD402;
// Object properties.
inline constexpr uint16_t StorageID = 0xDC01;
inline constexpr uint16_t ObjectFormat = 0xDC02;
inline constexpr uint16_t ProtectionStatus = 0xDC03;
inline constexpr uint16_t ObjectSize = 0xDC04;
inline constexpr uint16_t ObjectFileName = 0xDC07;
inline constexpr uint16_t DateCreated = 0xDC08;
inline constexpr uint16_t DateModified = 0xDC09;
inline constexpr uint16_t ParentObject = 0xDC0B;
inline constexpr uint16_t PersistentUniqueObjectIdentifier = 0xDC41;
inline constexpr uint16_t Name = 0xDC44;
inline constexpr uint16_t Artist = 0xDC46;
inline constexpr uint16_t Duration = 0xDC89;  // u32, milliseconds
inline constexpr uint16_t Track = 0xDC8B;     // u16
inline constexpr uint16_t Genre = 0xDC8C;
inline constexpr uint16_t AlbumName = 0xDC9A;
}  // namespace prop

// Data types of property values.
namespace type {
inline constexpr uint16_t Uint8 = 0x0002;
inline constexpr uint16_t Uint16 = 0x0004;
inline constexpr uint16_t Uint32 = 0x0006;
inline constexpr uint16_t Uint64 = 0x0008;
inline constexpr uint16_t Uint128 = 0x000A;
inline constexpr uint16_t String = 0xFFFF;
}  // namespace type

namespace format {
inline constexpr uint16_t Undefined = 0x3000;
inline constexpr uint16_t Association = 0x3001;  // a folder
inline constexpr uint16_t Text = 0x3004;
inline constexpr uint16_t Wav = 0x3008;
inline constexpr uint16_t Mp3 = 0x3009;
inline constexpr uint16_t Avi = 0x300A;
inline constexpr uint16_t Mpeg = 0x300B;
inline constexpr uint16_t Asf = 0x300C;
inline constexpr uint16_t Jpeg = 0x3801;
inline constexpr uint16_t Wma = 0xB901;
inline constexpr uint16_t Ogg = 0xB902;
inline constexpr uint16_t Aac = 0xB903;
inline constexpr uint16_t Audible = 0xB904;
inline constexpr uint16_t Flac = 0xB906;
inline constexpr uint16_t Wmv = 0xB981;
inline constexpr uint16_t Mp4 = 0xB982;
inline constexpr uint16_t Mp2 = 0xB983;
inline constexpr uint16_t ThreeGp = 0xB984;
inline constexpr uint16_t AbstractAudioVideoPlaylist = 0xBA05;
inline constexpr uint16_t WplPlaylist = 0xBA10;
inline constexpr uint16_t M3uPlaylist = 0xBA11;
inline constexpr uint16_t PlsPlaylist = 0xBA14;
}  // namespace format

// Storage types of a StorageInfo.
namespace storage {
inline constexpr uint16_t FixedRom = 1;
inline constexpr uint16_t RemovableRom = 2;
inline constexpr uint16_t FixedRam = 3;
inline constexpr uint16_t RemovableRam = 4;
inline constexpr uint32_t All = 0xFFFFFFFF;
}  // namespace storage

// The parent handle of the objects at a storage's root in GetObjectHandles.
inline constexpr uint32_t kRootParent = 0xFFFFFFFF;
// MTP's vendor extension id (Microsoft) in the DeviceInfo.
inline constexpr uint32_t kMicrosoftVendorExtension = 6;

// Class requests of the still-image class (interface recipient).
namespace request {
inline constexpr uint8_t Cancel = 0x64;
inline constexpr uint8_t GetExtendedEventData = 0x65;
inline constexpr uint8_t DeviceReset = 0x66;
inline constexpr uint8_t GetDeviceStatus = 0x67;
}  // namespace request

// The still-image interface: class 6, subclass 1, protocol 1.
inline constexpr uint8_t kStillImageClass = 6;

}  // namespace ptp
