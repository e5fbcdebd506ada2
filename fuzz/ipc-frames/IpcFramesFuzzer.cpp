// Feeds arbitrary bytes to the server's frame reader, as a peer would send them, and every
// frame it accepts to the server's call dispatcher (with every area but the session left empty).
// The first byte picks whether the input is signed with the right key, so the fuzzer also
// reaches the decoding of the calls behind a valid digest.

#include "core/IPC/IPCFrame.h"
#include "core/IPC/SharedRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "service/pellamService/ipc/IPCServer.h"

#include <QCoreApplication>

namespace {

IPCServer& server() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  IPCServer::Options options;
  options.settings = IPCSettings{};
  options.socketPath = QStringLiteral("/nonexistent/fuzz");
  static IPCServer instance(ipc::ServiceAreas{}, std::make_shared<ClientProxy>(), options);
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const IPCAuthDelegate auth(IPCSettings::builtInKey());
  IPCServer& target = server();
  if (size == 0) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  if (data[0] & 1) {
    // Treat the rest as selector NUL payload and sign it.
    const qsizetype split = bytes.indexOf('\0');
    IPCFrame frame{IPCFrameKind::Call, 1, split < 0 ? bytes : bytes.left(split),
                   split < 0 ? QByteArray() : bytes.mid(split + 1)};
    bytes = frame.encode(auth);
  }
  IPCFrameReader reader(auth, 1 << 20);
  reader.append(bytes);
  IPCFrame frame;
  while (reader.next(&frame) == IPCFrameReader::Status::Frame) {
    if (!ipc::findServiceSelector(frame.selector)) continue;
    // Calls that reach a neighbour's work only in the background are left out.
    if (frame.selector.startsWith("startGetDeviceStorageInfo") ||
        frame.selector.startsWith("getDeviceInfoFromServer") || frame.selector == "shutdownService")
      continue;
    Decoder arguments(frame.payload);
    Coder reply;
    ipc::dispatchServiceCall(target.areas(), frame.selector, arguments, reply);
  }
  return 0;
}
