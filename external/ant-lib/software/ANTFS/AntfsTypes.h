#pragma once
// Records, states, requests and numbered responses of the ANT-FS host.

#include <cstdint>

struct ANTFS_DEVICE_PARAMETERS {
  uint32_t ulDeviceID = 0;
  uint16_t usManufacturerID = 0;
  uint16_t usDeviceType = 0;
  uint8_t ucAuthenticationType = 0;
  uint8_t ucStatusByte1 = 0;
  uint8_t ucStatusByte2 = 0;
};

struct ANTFS_CONFIG_PARAMETERS {
  uint32_t ulAuthTimeout = 5'000;
  uint32_t ulEraseTimeout = 60'000;
  uint32_t ulUploadRequestTimeout = 3'000;
  uint32_t ulUploadResponseTimeout = 60'000;
  uint32_t ulTransferIdleTimeout = 10'000;
};

// States of the host channel.
enum class AntfsState : uint32_t {
  Closed = 0,
  Open = 1,
  Disconnecting = 2,
  RequestingSession = 3,
  Searching = 4,
  Connected = 5,
  Authenticating = 6,
  Transport = 7,
  Downloading = 8,
  Uploading = 9,
  Erasing = 10,
  SendingPipe = 11,
  ReceivingPipe = 12,
};

// Numbered responses of the host channel and the facade (ANTFS_RESPONSE).
namespace antfs {
inline constexpr uint32_t kOpenPass = 1;
inline constexpr uint32_t kSerialFailure = 2;
inline constexpr uint32_t kRequestSessionFail = 3;
inline constexpr uint32_t kConnectPass = 4;
inline constexpr uint32_t kDisconnectPass = 5;
inline constexpr uint32_t kConnectionLost = 6;
inline constexpr uint32_t kAuthenticateNA = 7;
inline constexpr uint32_t kAuthenticatePass = 8;
inline constexpr uint32_t kAuthenticateReject = 9;
inline constexpr uint32_t kAuthenticateFail = 10;
inline constexpr uint32_t kDownloadPass = 11;
inline constexpr uint32_t kDownloadReject = 12;
inline constexpr uint32_t kDownloadInvalidIndex = 13;
inline constexpr uint32_t kDownloadFileNotReadable = 14;
inline constexpr uint32_t kDownloadNotReady = 15;
inline constexpr uint32_t kDownloadCrcRejected = 16;
inline constexpr uint32_t kDownloadFail = 17;
inline constexpr uint32_t kUploadPass = 18;
inline constexpr uint32_t kUploadReject = 19;
inline constexpr uint32_t kUploadInvalidIndex = 20;
inline constexpr uint32_t kUploadFileNotWritable = 21;
inline constexpr uint32_t kUploadInsufficientSpace = 22;
inline constexpr uint32_t kUploadFail = 23;
inline constexpr uint32_t kErasePass = 24;
inline constexpr uint32_t kEraseFail = 25;
inline constexpr uint32_t kManualTransferPass = 26;
inline constexpr uint32_t kManualTransferReject = 27;
inline constexpr uint32_t kManualTransferFail = 28;
inline constexpr uint32_t kCancelDone = 29;

// Results of the request operations.
inline constexpr uint8_t kRequestRefused = 0;
inline constexpr uint8_t kRequestAccepted = 1;
inline constexpr uint8_t kRequestPending = 2;

// Beacon states of an ANT-FS device.
inline constexpr uint8_t kBeaconLink = 0;
inline constexpr uint8_t kBeaconAuth = 1;
inline constexpr uint8_t kBeaconTransport = 2;
inline constexpr uint8_t kBeaconBusy = 3;
inline constexpr uint8_t kBeaconUnknown = 0x80;

// Authentication types.
inline constexpr uint8_t kAuthPassThrough = 0;
inline constexpr uint8_t kAuthSerialNumber = 1;
inline constexpr uint8_t kAuthPairing = 2;
inline constexpr uint8_t kAuthPasskey = 3;

// ANT-FS commands and responses: the byte after 0x44.
inline constexpr uint8_t kCommandByte = 0x44;
inline constexpr uint8_t kBeaconByte = 0x43;
inline constexpr uint8_t kLink = 0x02;
inline constexpr uint8_t kDisconnect = 0x03;
inline constexpr uint8_t kAuthenticate = 0x04;
inline constexpr uint8_t kPing = 0x05;
inline constexpr uint8_t kDownloadRequest = 0x09;
inline constexpr uint8_t kUploadRequest = 0x0A;
inline constexpr uint8_t kEraseRequest = 0x0B;
inline constexpr uint8_t kUploadData = 0x0C;
inline constexpr uint8_t kCommandPipe = 0x0D;
inline constexpr uint8_t kShortDownloadRequest = 0x06;
inline constexpr uint8_t kAuthenticateResponse = 0x84;
inline constexpr uint8_t kShortDownloadResponse = 0x86;
inline constexpr uint8_t kDownloadResponse = 0x89;
inline constexpr uint8_t kUploadResponse = 0x8A;
inline constexpr uint8_t kEraseResponse = 0x8B;
inline constexpr uint8_t kUploadDataResponse = 0x8C;
inline constexpr uint8_t kCommandPipeResponse = 0x8D;

// The largest file a download accepts; a device announcing more is refused.
inline constexpr uint64_t kMaxTransferBytes = 256ull * 1024 * 1024;
inline constexpr uint32_t kMaxPipeBytes = 524'288;
}  // namespace antfs
