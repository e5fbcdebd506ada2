#include "core/operation/DeviceOpProgress.h"

QString DeviceOpProgress::description() const {
  return QStringLiteral("[%1] Phase:%2 Barriers:%3 Progress %4%")
      .arg(mDisplayName.isNull() ? QStringLiteral("(null)") : mDisplayName)
      .arg(mPhase)
      .arg(mBarriers)
      .arg(mPercentComplete, 0, 'f', 6);
}

void DeviceOpProgress::encodeWithCoder(Coder& coder) const {
  coder.encodeRecord(mToken);
  coder.encodeString(mDisplayName);
  coder.encodeInt(mPhase);
  coder.encodeUint64(mBarriers);
  coder.encodeDictionary(mUserInfo);
  coder.encodeDouble(mPercentComplete);
  coder.encodeDouble(mTimeRemaining);
  coder.encodeDouble(mCurrentTransferRate);
}

DeviceOpProgress DeviceOpProgress::initWithCoder(Decoder& decoder) {
  DeviceOpProgress progress;
  progress.mToken = decoder.decodeRecord<OperationToken>();
  progress.mDisplayName = decoder.decodeString();
  progress.mPhase = decoder.decodeInt();
  progress.mBarriers = decoder.decodeUint64();
  progress.mUserInfo = decoder.decodeDictionary();
  progress.mPercentComplete = decoder.decodeDouble();
  progress.mTimeRemaining = decoder.decodeDouble();
  progress.mCurrentTransferRate = decoder.decodeDouble();
  return progress;
}
