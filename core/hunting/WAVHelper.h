#pragma once
// The check a WAV file of the user's passes before it becomes a device sound: a RIFF WAVE file
// whose first chunk is the format chunk, 32,000 samples a second of 16 bits, and not larger than
// the device takes.

#include <QString>

enum WAVValidationResult : int {
  kWAVCannotOpen = 0,
  kWAVValid = 1,
  kWAVTooLarge = 2,
  kWAVInvalidFormat = 3,  // format chunk not first, another sample rate or sample size
  kWAVNotWAV = 4,         // not a RIFF WAVE file
};

class WAVHelper {
 public:
  static constexpr quint32 kSampleRate = 32000;
  static constexpr quint16 kBitsPerSample = 16;

  // `maxFileSize` is the largest size in bytes, 0 for no limit.
  static WAVValidationResult validateWAVFile(const QString& path, quint64 maxFileSize);
};
