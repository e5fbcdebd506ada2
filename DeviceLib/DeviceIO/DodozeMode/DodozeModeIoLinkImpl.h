#pragma once
// The parts of a packet-protocol link object that its sources share: the session of one call (a
// link and the fitness channel over it) and the conversions between the legacy stack's texts and
// the program's.

#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"
#include "FTX/FTX_Channel.h"
#include "IOL/IOL_Link.h"

#include <QString>
#include <string>

struct DodozeModeIoLink::Session {
  std::unique_ptr<iol::Link_t> link;
  // Made over the link and gone before it.
  std::unique_ptr<ftx::Channel_t> channel;
  ~Session() { channel.reset(); }
};

namespace dodoze_mode {
inline QString qstring(const std::wstring& text) { return QString::fromStdWString(text); }
inline std::wstring wstring(const QString& text) { return text.toStdWString(); }
}  // namespace dodoze_mode
