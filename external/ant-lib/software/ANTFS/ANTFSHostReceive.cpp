// The host channel's received messages: channel events, beacons and burst data.
#include "common/AntBytes.h"
#include "software/ANTFS/ANTFSHostChannel.h"

#include <algorithm>
#include <cstring>

using namespace antmsg;
using ant::le16;
using ant::le32;
using ant::putLe32;

// ---- receiving ----------------------------------------------------------------------------

void ANTFSHostChannel::ProcessMessage(const ANT_MESSAGE& message, uint16_t size) {
  if (size >= kAntNoMessage || !GetEnabled()) return;
  const uint8_t id = message.ucMessageID;
  const uint8_t* data = message.aucData;
  const uint8_t channel = data[0] & kChannelMask;
  if (id == kStartup) return;
  if (id == kChannelResponse && data[1] != 0x01) {
    if (channel == mChannel && data[1] == kAcknowledgedData && data[2] == 0x1F) {
      std::lock_guard lock(mMain);
      mAckDataError = true;
    }
    return;
  }
  if (channel != mChannel) return;
  switch (id) {
    case kBroadcastData:
    case kAcknowledgedData:
      if (size >= 9) HandleBeacon(data + 1);
      return;
    case kBurstData:
      if (size >= 9) HandleBurstPacket(data[0], data + 1);
      return;
    case kChannelResponse: ChannelEvent(data[2]); return;
    default: return;
  }
}

void ANTFSHostChannel::ChannelEvent(uint8_t event) {
  const AntfsState state = mState.load();
  switch (event) {
    case kEventRxSearchTimeout:
      if (state == AntfsState::Searching) {
        mFramer->OpenChannel(mChannel, 0);
      } else if (state == AntfsState::Downloading || state == AntfsState::Uploading ||
                 state == AntfsState::SendingPipe || state == AntfsState::ReceivingPipe) {
        mFramer->OpenChannel(mChannel, 0);
        std::lock_guard lock(mMain);
        mStop = true;
        SignalEvent();
      } else if (state >= AntfsState::Connected) {
        std::lock_guard lock(mMain);
        if (mRequest < Request::ConnectionLost) {
          mRequest = Request::ConnectionLost;
          mRequestCond.notify_all();
        }
        SignalEvent();
      }
      return;
    case kEventTransferTxCompleted:
    case kEventTransferTxFailed:
      // The request's burst has gone out: the beacons after this event in the stream are the
      // device's answer to it, the ones before (perhaps still being handled) are not.
      if (state == AntfsState::SendingPipe || state == AntfsState::ReceivingPipe) {
        std::lock_guard lock(mMain);
        if (!mCountTransportBeacons) {
          mTransportBeacons = 0;
          mCountTransportBeacons = true;
        }
      }
      return;
    case kEventTransferRxFailed: {
      std::lock_guard lock(mMain);
      mStop = true;
      mBurstInProgress = false;
      mLastPacket = false;
      SignalEvent();
      return;
    }
    case kEventChannelClosed: {
      std::lock_guard lock(mMain);
      ++mClosedEvents;
      mEventCond.notify_all();
      return;
    }
    case kEventRxFailGoToSearch:
      if (state == AntfsState::Searching) {
        std::lock_guard lock(mMain);
        mBeaconSeen = true;
        mBeaconValid = false;
        SignalEvent();
      }
      return;
    default: return;
  }
}

void ANTFSHostChannel::HandleBeacon(const uint8_t* p) {
  bool closeChannel = false;
  {
    std::lock_guard lock(mMain);
    bool valid = true;
    if (p[0] != antfs::kBeaconByte) {
      mBeaconSeen = true;
      mBeaconValid = false;
      mBurstInProgress = false;
      SignalEvent();
      return;
    }
    if (!mBeaconSeen) {
      switch (p[1] & 0x07) {
        case 5:
        case 6: valid = false; break;
        default: break;
      }
      mFound.ucAuthenticationType = p[3];
      if (p[2] < 4 && (p[2] & 0x0F) != antfs::kBeaconAuth) {
        mBeaconDeviceType = le16(p + 4);
        mBeaconManufacturer = le16(p + 6);
        mFound.usDeviceType = mBeaconDeviceType;
        mFound.usManufacturerID = mBeaconManufacturer;
      }
      mFound.ucStatusByte1 = p[1];
      mFound.ucStatusByte2 = p[2];
    }
    const uint8_t beaconState = p[2] & 0x0F;
    if (beaconState >= 4) valid = false;
    const bool ours =
        le32(p + 4) == mHostSerial.load() || (le16(p + 4) == mBeaconDeviceType && le16(p + 6) == mBeaconManufacturer);
    if (!ours) valid = false;
    const AntfsState state = mState.load();
    const bool fits =
        !(beaconState == antfs::kBeaconLink && state >= AntfsState::Connected) &&
        !((beaconState == antfs::kBeaconLink || beaconState == antfs::kBeaconAuth) && state >= AntfsState::Transport);
    if (valid && fits) {
      mMissedBeacons = 2;
      mDeviceState = beaconState;
      if (beaconState == antfs::kBeaconTransport) {
        if (mCountTransportBeacons) ++mTransportBeacons;
        mFound.ucStatusByte1 = p[1];
      }
      if (beaconState == antfs::kBeaconAuth) mHostSerialSeen = le32(p + 4);
    } else if (valid && !fits) {
      if (mMissedBeacons > 0) --mMissedBeacons;
      if (mMissedBeacons == 0) {
        valid = false;
        closeChannel = true;
        mMissedBeacons = 2;
        if (mRequest < Request::ConnectionLost) {
          mRequest = Request::ConnectionLost;
          mRequestCond.notify_all();
        }
      }
    }
    mBeaconSeen = true;
    mBeaconValid = valid;
    mBurstInProgress = false;
    SignalEvent();
  }
  if (closeChannel) mFramer->CloseChannel(mChannel, 0);
}
