#include "core/IPC/IPCFrame.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr qsizetype kKeptCapacity = 64 * 1024;
constexpr qsizetype kMinFrameBody = IPCFrame::kHeaderSize - 4 + IPCAuthDelegate::kDigestSize;

// The bytes a selector may hold: letters, digits, ':' and '_'.
constexpr auto kSelectorBytes = [] {
  std::array<bool, 256> allowed{};
  for (int c = 0; c < 256; ++c)
    allowed[size_t(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '_';
  return allowed;
}();

bool validSelector(QByteArrayView selector) {
  if (selector.isEmpty() || selector.size() > IPCFrame::kMaxSelectorLength) return false;
  for (const char c : selector)
    if (!kSelectorBytes[quint8(c)]) return false;
  return true;
}

}  // namespace

QByteArray IPCFrame::encode(const IPCAuthDelegate& auth) const {
  QByteArray out;
  encodeInto(out, auth);
  return out;
}

void IPCFrame::encodeInto(QByteArray& out, const IPCAuthDelegate& auth) const {
  const qsizetype bodySize = kHeaderSize - 4 + selector.size() + payload.size() + IPCAuthDelegate::kDigestSize;
  out.resize(4 + bodySize);
  char* header = out.data();
  qToLittleEndian(quint32(bodySize), header);
  header[4] = char(kind);
  qToLittleEndian(sequence, header + 5);
  qToLittleEndian(quint16(selector.size()), header + 9);
  char* at = header + kHeaderSize;
  if (!selector.isEmpty()) std::memcpy(at, selector.constData(), size_t(selector.size()));
  at += selector.size();
  if (!payload.isEmpty()) std::memcpy(at, payload.constData(), size_t(payload.size()));
  at += payload.size();
  auth.writeDigest({QByteArrayView(header, kHeaderSize), selector, payload}, at);
}

IPCFrameReader::Status IPCFrameReader::fail(QString why) {
  mFailure = std::move(why);
  mBuffer.clear();
  mStart = 0;
  mSkipped.reset();
  return Status::Failed;
}

void IPCFrameReader::consumed() {
  mCheckedStart = -1;
  if (mStart == mBuffer.size()) {
    // A small buffer is kept for the next frames (no allocation per frame), a large one let go.
    if (mBuffer.capacity() > kKeptCapacity) mBuffer.clear();
    else mBuffer.resize(0);
    mStart = 0;
  } else if (mStart > 64 * 1024 && mStart * 2 > mBuffer.size()) {
    mBuffer.remove(0, mStart);
    mStart = 0;
  }
}

bool IPCFrameReader::overLimit(const char* base, qsizetype available, quint32 bodySize) {
  if (!mArgumentLimit || mCheckedStart == mStart || available < IPCFrame::kHeaderSize) return false;
  const auto kind = quint8(base[4]);
  if (kind != quint8(IPCFrameKind::Call) && kind != quint8(IPCFrameKind::OneWay)) {
    mCheckedStart = mStart;
    return false;
  }
  const quint16 selectorSize = qFromLittleEndian<quint16>(base + 9);
  if (available < IPCFrame::kHeaderSize + selectorSize) return false;
  mCheckedStart = mStart;
  const qsizetype contentSize = qsizetype(bodySize) - (IPCFrame::kHeaderSize - 4) - IPCAuthDelegate::kDigestSize;
  const QByteArrayView selector(base + IPCFrame::kHeaderSize, selectorSize);
  // A frame of the wrong shape fails as a whole frame, where it is checked.
  if (selectorSize > contentSize || !validSelector(selector)) return false;
  const qint64 arguments = contentSize - selectorSize;
  const qint64 limit = mArgumentLimit(selector);
  if (limit < 0 || arguments <= limit) return false;
  Skipped skipped{mAuth.startDigest(),
                  IPCFrameKind(kind),
                  qFromLittleEndian<quint32>(base + 5),
                  selector.toByteArray(),
                  arguments,
                  arguments,
                  {}};
  skipped.digest.add(QByteArrayView(base, IPCFrame::kHeaderSize));
  skipped.digest.add(selector);
  mSkipped.emplace(std::move(skipped));
  mStart += IPCFrame::kHeaderSize + selectorSize;
  return true;
}

IPCFrameReader::Status IPCFrameReader::skip(IPCFrame* frame) {
  Skipped& skipped = *mSkipped;
  const qsizetype available = mBuffer.size() - mStart;
  const qsizetype take = qsizetype(std::min<qint64>(available, skipped.left));
  skipped.digest.add(QByteArrayView(mBuffer.constData() + mStart, take));
  skipped.left -= take;
  mStart += take;
  const qsizetype tail =
      std::min<qsizetype>(mBuffer.size() - mStart, IPCAuthDelegate::kDigestSize - skipped.tail.size());
  skipped.tail.append(mBuffer.constData() + mStart, tail);
  mStart += tail;
  consumed();
  if (skipped.tail.size() < IPCAuthDelegate::kDigestSize) return Status::NeedMore;
  if (!skipped.digest.matches(skipped.tail))
    return fail(QStringLiteral("frame %1 has a digest that differs").arg(skipped.sequence));
  frame->kind = skipped.kind;
  frame->sequence = skipped.sequence;
  frame->selector = skipped.selector;
  frame->payload = QByteArray();
  frame->oversizeArguments = skipped.arguments;
  mSkipped.reset();
  return Status::Frame;
}

IPCFrameReader::Status IPCFrameReader::next(IPCFrame* frame) {
  if (!mFailure.isEmpty()) return Status::Failed;
  if (mSkipped) return skip(frame);
  const qsizetype available = mBuffer.size() - mStart;
  if (available < 4) return Status::NeedMore;
  const char* base = mBuffer.constData() + mStart;
  const quint32 bodySize = qFromLittleEndian<quint32>(base);
  if (qint64(bodySize) + 4 > mMaxFrameSize)
    return fail(
        QStringLiteral("frame of %1 bytes is over the limit of %2").arg(qint64(bodySize) + 4).arg(mMaxFrameSize));
  if (bodySize < kMinFrameBody)
    return fail(QStringLiteral("frame of %1 bytes is shorter than its header").arg(bodySize + 4));
  if (overLimit(base, available, bodySize)) return skip(frame);
  if (available < qsizetype(bodySize) + 4) return Status::NeedMore;

  const auto kind = quint8(base[4]);
  const quint32 sequence = qFromLittleEndian<quint32>(base + 5);
  const quint16 selectorSize = qFromLittleEndian<quint16>(base + 9);
  const qsizetype contentSize = qsizetype(bodySize) - (IPCFrame::kHeaderSize - 4) - IPCAuthDelegate::kDigestSize;
  if (selectorSize > contentSize)
    return fail(QStringLiteral("selector of %1 bytes runs past the frame").arg(selectorSize));
  const QByteArrayView header(base, IPCFrame::kHeaderSize);
  const QByteArrayView selector(base + IPCFrame::kHeaderSize, selectorSize);
  const QByteArrayView payload(selector.end(), contentSize - selectorSize);
  const QByteArrayView digest(payload.end(), IPCAuthDelegate::kDigestSize);
  if (!mAuth.authenticateComponents({header, selector, payload}, digest))
    return fail(QStringLiteral("frame %1 has a digest that differs").arg(sequence));
  if (kind < quint8(IPCFrameKind::Call) || kind > quint8(IPCFrameKind::Reply))
    return fail(QStringLiteral("frame %1 has the unknown kind %2").arg(sequence).arg(kind));
  if (!validSelector(selector)) return fail(QStringLiteral("frame %1 has no valid selector").arg(sequence));

  frame->kind = IPCFrameKind(kind);
  frame->sequence = sequence;
  // Frames mostly name the selector of the one before: its bytes are shared, not copied anew.
  if (QByteArrayView(mSelector) != selector) mSelector = selector.toByteArray();
  frame->selector = mSelector;
  frame->payload = payload.toByteArray();
  frame->oversizeArguments = 0;
  mStart += qsizetype(bodySize) + 4;
  consumed();
  return Status::Frame;
}
