#pragma once
// The progress of one stage counted in its own units.

#include <QtGlobal>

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
