#pragma once
// A sound file for the sound player's tests: a mono 16-bit WAV file of a quiet tone.

#include <QDataStream>
#include <QFile>
#include <QString>

namespace tone_file {

// Writes `milliseconds` of the tone to `path`; false when the file cannot be written.
inline bool write(const QString& path, int milliseconds) {
  constexpr quint32 kRate = 8000;
  const quint32 samples = kRate * quint32(milliseconds) / 1000;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << kRate << quint32(kRate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (quint32 i = 0; i < samples; ++i) out << qint16((i / 8) % 2 ? 600 : -600);
  return out.status() == QDataStream::Ok;
}

}  // namespace tone_file
