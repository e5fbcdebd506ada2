#include "service/pellamService/operations/MutablePhaseProgress.h"

double MutablePhaseProgress::percentComplete() const {
  switch (mUnits) {
    case kUnitsFraction: return mComplete;
    case kUnitsCount: return mTotal > 0 ? mComplete / mTotal : 0.0;
    default: return 0.0;
  }
}
