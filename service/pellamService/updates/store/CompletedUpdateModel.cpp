#include "service/pellamService/updates/store/CompletedUpdateModel.h"

#include "ipc-coder/IPCCoder.h"

void CompletedUpdateModel::encodeWithCoder(Coder& coder) const {
  coder.encodeObject(QVariant::fromValue(kModelVersion));
  mUpdateKey.encodeWithCoder(coder);
  coder.encodeString(mInstalledPartNumber);
}

CompletedUpdateModel CompletedUpdateModel::initWithCoder(Decoder& decoder) {
  decoder.decodeObject();  // the model version; every version reads alike
  CompletedUpdateModel model;
  model.mUpdateKey = AnyUpdateKey::decode(decoder);
  model.mInstalledPartNumber = decoder.decodeString();
  return model;
}
