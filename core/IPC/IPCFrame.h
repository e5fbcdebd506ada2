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
// A call (or one-way call) whose arguments are over the limit of its selector is read as it comes
// without keeping its arguments, its digest checked all the same, and handed out without them.

#include "core/IPC/IPCAuthDelegate.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

enum class IPCFrameKind : quint8 { Call = 1, OneWay = 2, Reply = 3 };

struct IPCFrame {
  static constexpr int kHeaderSize = 4 + 1 + 4 + 2;
  static constexpr int kMaxSelectorLength = 512;

  IPCFrameKind kind = IPCFrameKind::Call;
  quint32 sequence = 0;
  QByteArray selector;
  QByteArray payload;
  // A call over the limit of its arguments: their size (the payload is empty); 0 otherwise.
  qint64 oversizeArguments = 0;

  QByteArray encode(const IPCAuthDelegate& auth) const;
  // The same bytes into `out`, which keeps its room when it is not shared.
  void encodeInto(QByteArray& out, const IPCAuthDelegate& auth) const;
};

class IPCFrameReader {
 public:
  enum class Status { NeedMore, Frame, Failed };
  // The most bytes of arguments a call of the selector may carry; negative: no limit of its own.
  using ArgumentLimit = std::function<qint64(QByteArrayView selector)>;

  IPCFrameReader(const IPCAuthDelegate& auth, qint64 maxFrameSize) : mAuth(auth), mMaxFrameSize(maxFrameSize) {}
  void setArgumentLimit(ArgumentLimit limit) { mArgumentLimit = std::move(limit); }

  void append(QByteArrayView bytes) { mBuffer.append(bytes); }
  // The next whole frame, if the buffer holds one.
  Status next(IPCFrame* frame);
  const QString& failure() const { return mFailure; }
  qsizetype buffered() const { return mBuffer.size() - mStart; }
  // Whether a frame has been started and not finished (also one read without keeping it).
  bool inFrame() const { return buffered() > 0 || mSkipped.has_value(); }
  // Lets go of everything read and not yet handed out.
  void discard() {
    mBuffer = QByteArray();
    mStart = 0;
    mSkipped.reset();
    mCheckedStart = -1;
  }

 private:
  // A call over its limit, being read.
  struct Skipped {
    IPCAuthDelegate::Running digest;
    IPCFrameKind kind;
    quint32 sequence;
    QByteArray selector;
    qint64 arguments;  // their size
    qint64 left;       // argument bytes still to come
    QByteArray tail;   // of the digest at the end
  };
  Status fail(QString why);
  // Whether the frame at the start of the buffer is a call over its limit (its header and
  // selector are in); it is then read without keeping its arguments.
  bool overLimit(const char* base, qsizetype available, quint32 bodySize);
  Status skip(IPCFrame* frame);
  // Lets go of what was handed out.
  void consumed();

  const IPCAuthDelegate& mAuth;
  qint64 mMaxFrameSize;
  QByteArray mBuffer;
  qsizetype mStart = 0;
  QByteArray mSelector;  // of the last frame handed out
  QString mFailure;
  ArgumentLimit mArgumentLimit;
  std::optional<Skipped> mSkipped;
  qsizetype mCheckedStart = -1;  // the frame at this offset was found within its limit
};
