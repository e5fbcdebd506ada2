#pragma once
// A moving average over the newest samples (download speeds and the like). It has no lock:
// each owner uses it from one thread at a time.

#include <QList>

class SampleBuffer {
 public:
  // Keeps at most `capacity` samples (at least 1).
  explicit SampleBuffer(qint32 capacity);

  // Drops the oldest samples to make room, puts the new one first and averages what is kept.
  void addSample(double sample);
  void clear();
  // The mean of the samples kept; 0 when empty.
  double average() const { return mAverage; }
  // Newest first.
  const QList<double>& samples() const { return mBuffer; }
  qint32 capacity() const { return mCapacity; }

 private:
  QList<double> mBuffer;
  qint32 mCapacity;
  double mAverage = 0.0;
};
