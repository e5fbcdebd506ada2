#include "client/UI/AddDevice/AddDeviceData.h"

#include "client/UI/Shared/SignInSheets.h"

void AddDeviceData::takeSignIn(const KinexaSignInResults& results) {
  mWellnessData = results.wellnessData;
  mReceivedKinexaSettings = results.wellnessData.has_value();
  mRegistrationEmail = results.dodozeAccount ? results.dodozeAccount->email() : QString();
  mFriendlyName = results.kinexaName;
  mWifiResponse = results.wifiResponse;
  mWifiOAuth = results.oauthInfoWifi;
  mShortName = results.shortName;
}

AddDeviceData* AddDeviceData::of(QObject* given) { return qobject_cast<AddDeviceData*>(given); }
