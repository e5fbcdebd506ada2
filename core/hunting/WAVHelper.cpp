#include "core/hunting/WAVHelper.h"

#include "platform/Log.h"

#include <QFile>
#include <optional>

namespace {

// The header fields, read in order from the start of the file. Each read is checked against
// the bytes the file has; a short read answers none.
class LittleEndianReader {
 public:
  explicit LittleEndianReader(QFile& file) : mFile(file) {}

  std::optional<quint32> u32() { return read<quint32>(); }
  std::optional<quint16> u16() { return read<quint16>(); }
  bool skip(qint64 count) { return mFile.read(count).size() == count; }

 private:
  template <typename T>
  std::optional<T> read() {
    const QByteArray bytes = mFile.read(qint64(sizeof(T)));
    if (bytes.size() != qsizetype(sizeof(T))) return std::nullopt;
    T value = 0;
    for (qsizetype i = qsizetype(sizeof(T)) - 1; i >= 0; --i) value = T(value << 8 | quint8(bytes[i]));
    return value;
  }

  QFile& mFile;
};

constexpr quint32 fourCC(const char (&tag)[5]) {
  return quint32(quint8(tag[0])) | quint32(quint8(tag[1])) << 8 | quint32(quint8(tag[2])) << 16 |
         quint32(quint8(tag[3])) << 24;
}

// The value as logged: the 32-bit value read, -1 when the file ended first.
int logged(std::optional<quint32> value) { return value ? int(*value) : -1; }

}  // namespace

WAVValidationResult WAVHelper::validateWAVFile(const QString& path, quint64 maxFileSize) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    DLOG_WARN("Failed to open WAV file at {}", path);
    DLOG_WARN("{}", file.errorString());
    return kWAVCannotOpen;
  }
  LittleEndianReader reader(file);

  const std::optional<quint32> riff = reader.u32();
  if (riff != fourCC("RIFF")) {
    DLOG_WARN("Not a RIFF file, value = {}", logged(riff));
    return kWAVNotWAV;
  }
  if (!reader.skip(4)) {  // the RIFF size
    DLOG_WARN("Not a WAV file, value = {}", -1);
    return kWAVNotWAV;
  }
  const std::optional<quint32> wave = reader.u32();
  if (wave != fourCC("WAVE")) {
    DLOG_WARN("Not a WAV file, value = {}", logged(wave));
    return kWAVNotWAV;
  }
  const std::optional<quint32> fmt = reader.u32();
  if (fmt != fourCC("fmt ")) {
    DLOG_WARN("Invalid fmt chunk, value = {}", logged(fmt));
    return kWAVInvalidFormat;
  }
  // The chunk size, the audio format and the channel count.
  const std::optional<quint32> sampleRate = reader.skip(4 + 2 + 2) ? reader.u32() : std::nullopt;
  if (sampleRate != kSampleRate) {
    DLOG_WARN("Invalid sample rate, value = {}", logged(sampleRate));
    return kWAVInvalidFormat;
  }
  // The byte rate and the block alignment.
  const std::optional<quint16> bits = reader.skip(4 + 2) ? reader.u16() : std::nullopt;
  if (bits != kBitsPerSample) {
    DLOG_WARN("Invalid bits per sample, value = {}", bits ? int(*bits) : -1);
    return kWAVInvalidFormat;
  }
  const quint64 size = quint64(file.size());
  if (maxFileSize > 0 && size > maxFileSize) {
    DLOG_WARN("File is too large, value = {}", size);
    return kWAVTooLarge;
  }
  DLOG_INFO("Valid Wessel WAV file");
  return kWAVValid;
}
