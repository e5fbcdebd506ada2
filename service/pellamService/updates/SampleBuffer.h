#pragma once
// A moving average over the newest samples (download speeds and the like).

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

// The progress of one stage counted in its own units.
class MutablePhaseProgress {
 public:
  // Units 2: `complete` is already the fraction. Units 1: complete ÷ total. Others: no fraction.
  static constexpr qint32 kUnitsCount = 1;
  static constexpr qint32 kUnitsFraction = 2;

  explicit MutablePhaseProgress(qint32 units) : mUnits(units) {}

  qint32 units() const { return mUnits; }
  double complete() const { return mComplete; }
  void setComplete(double complete) { mComplete = complete; }
  double total() const { return mTotal; }
  void setTotal(double total) { mTotal = total; }
  double percentComplete() const;

 private:
  const qint32 mUnits;
  double mComplete = 0.0;
  double mTotal = 0.0;
};
