#pragma once
// WAV files for the tests of device sounds: a RIFF header with the format chunk first, then
// `dataBytes` bytes of samples, each field open to a test that wants it wrong.

#include <QByteArray>
#include <QtGlobal>

namespace ostrel::test {

struct WavBuilder {
  QByteArray riff = "RIFF";
  QByteArray wave = "WAVE";
  QByteArray firstChunk = "fmt ";
  quint16 audioFormat = 1;
  quint16 channels = 1;
  quint32 sampleRate = 32000;
  quint16 bitsPerSample = 16;
  qsizetype dataBytes = 64;

  QByteArray build() const {
    QByteArray out;
    auto u32 = [&](quint32 v) {
      for (int i = 0; i < 4; ++i) out.append(char(v >> (8 * i)));
    };
    auto u16 = [&](quint16 v) {
      for (int i = 0; i < 2; ++i) out.append(char(v >> (8 * i)));
    };
    out += riff;
    u32(quint32(36 + dataBytes));
    out += wave;
    out += firstChunk;
    u32(16);
    u16(audioFormat);
    u16(channels);
    u32(sampleRate);
    u32(sampleRate * channels * bitsPerSample / 8);
    u16(quint16(channels * bitsPerSample / 8));
    u16(bitsPerSample);
    out += "data";
    u32(quint32(dataBytes));
    out += QByteArray(dataBytes, '\x01');
    return out;
  }
};

}  // namespace ostrel::test
