#pragma once
// One message of the IPC connection on the wire (all numbers little-endian):
//
//   uint32  length of everything that follows (kind to digest)
//   uint8   kind: 1 call, 2 one-way call, 3 reply
//   uint32  sequence number (a reply carries the number of its call)
//   uint16  length of the selector, then the selector (ASCII, the call's name)
//   ...     the coded arguments (or the coded result of a reply)
//   16      HMAC-MD5 over the length, header, selector and arguments, in that order
//
// The reader takes bytes as they come and hands out whole frames. A frame longer than the
// limit, shorter than its header, of an unknown kind, with a bad selector or a digest that
// differs fails the reader for good: the connection cannot find the next frame after it.

#include "core/IPC/IPCAuthDelegate.h"

#include <QByteArray>
#include <QString>

enum class IPCFrameKind : quint8 { Call = 1, OneWay = 2, Reply = 3 };

struct IPCFrame {
  static constexpr int kHeaderSize = 4 + 1 + 4 + 2;
  static constexpr int kMaxSelectorLength = 512;

  IPCFrameKind kind = IPCFrameKind::Call;
  quint32 sequence = 0;
  QByteArray selector;
  QByteArray payload;

  QByteArray encode(const IPCAuthDelegate& auth) const;
  // The same bytes into `out`, which keeps its room when it is not shared.
  void encodeInto(QByteArray& out, const IPCAuthDelegate& auth) const;
};

class IPCFrameReader {
 public:
  enum class Status { NeedMore, Frame, Failed };

  IPCFrameReader(const IPCAuthDelegate& auth, qint64 maxFrameSize) : mAuth(auth), mMaxFrameSize(maxFrameSize) {}

  void append(QByteArrayView bytes) { mBuffer.append(bytes); }
  // The next whole frame, if the buffer holds one.
  Status next(IPCFrame* frame);
  const QString& failure() const { return mFailure; }
  qsizetype buffered() const { return mBuffer.size() - mStart; }
  // Lets go of everything read and not yet handed out.
  void discard() {
    mBuffer = QByteArray();
    mStart = 0;
  }

 private:
  Status fail(QString why);

  const IPCAuthDelegate& mAuth;
  qint64 mMaxFrameSize;
  QByteArray mBuffer;
  qsizetype mStart = 0;
  QByteArray mSelector;  // of the last frame handed out
  QString mFailure;
};
