#include "client/UI/Dashboard/QueuePodState.h"

void QueuePodState::setLastUpdateCheckLabel(const QString& value) {
  update(&m_lastUpdateCheckLabel, value, &QueuePodState::lastUpdateCheckLabelChanged);
}

void QueuePodState::setUpdatesAvailableTitle(const QString& value) {
  update(&m_updatesAvailableTitle, value, &QueuePodState::updatesAvailableTitleChanged);
}

void QueuePodState::setInstallButtonText(const QString& value) {
  update(&m_installButtonText, value, &QueuePodState::installButtonTextChanged);
}

void QueuePodState::setManageMapsButtonText(const QString& value) {
  update(&m_manageMapsButtonText, value, &QueuePodState::manageMapsButtonTextChanged);
}

void QueuePodState::setMapOptionsButtonText(const QString& value) {
  update(&m_mapOptionsButtonText, value, &QueuePodState::mapOptionsButtonTextChanged);
}

void QueuePodState::setDetailsButtonText(const QString& value) {
  update(&m_detailsButtonText, value, &QueuePodState::detailsButtonTextChanged);
}

void QueuePodState::setMapDetailsButtonText(const QString& value) {
  update(&m_mapDetailsButtonText, value, &QueuePodState::mapDetailsButtonTextChanged);
}

void QueuePodState::setMapVersionLabelText(const QString& value) {
  update(&m_mapVersionLabelText, value, &QueuePodState::mapVersionLabelTextChanged);
}

void QueuePodState::setInstallTimeText(const QString& value) {
  update(&m_installTimeText, value, &QueuePodState::installTimeTextChanged);
}

void QueuePodState::setAvailableMapsText(const QString& value) {
  update(&m_availableMapsText, value, &QueuePodState::availableMapsTextChanged);
}

void QueuePodState::setDlcToolTipText(const QString& value) {
  update(&m_dlcToolTipText, value, &QueuePodState::dlcToolTipTextChanged);
}

void QueuePodState::setRefreshOnFailureText(const QString& value) {
  update(&m_refreshOnFailureText, value, &QueuePodState::refreshOnFailureTextChanged);
}

void QueuePodState::setInstallTimeHidden(bool value) {
  update(&m_installTimeHidden, value, &QueuePodState::installTimeHiddenChanged);
}

void QueuePodState::setSyncButtonHidden(bool value) {
  update(&m_syncButtonHidden, value, &QueuePodState::syncButtonHiddenChanged);
}

void QueuePodState::setManageMapsButtonHidden(bool value) {
  update(&m_manageMapsButtonHidden, value, &QueuePodState::manageMapsButtonHiddenChanged);
}

void QueuePodState::setBatteryStatusHidden(bool value) {
  update(&m_batteryStatusHidden, value, &QueuePodState::batteryStatusHiddenChanged);
}

void QueuePodState::setWorldWideChangeRegionHidden(bool value) {
  update(&m_worldWideChangeRegionHidden, value, &QueuePodState::worldWideChangeRegionHiddenChanged);
}

void QueuePodState::setMapDetailsHidden(bool value) {
  update(&m_mapDetailsHidden, value, &QueuePodState::mapDetailsHiddenChanged);
}

void QueuePodState::setVersionLableHidden(bool value) {
  update(&m_versionLableHidden, value, &QueuePodState::versionLableHiddenChanged);
}

void QueuePodState::setIsCheckingForUpdates(bool value) {
  update(&m_isCheckingForUpdates, value, &QueuePodState::isCheckingForUpdatesChanged);
}

void QueuePodState::setAreSyncsRunning(bool value) {
  update(&m_areSyncsRunning, value, &QueuePodState::areSyncsRunningChanged);
}

void QueuePodState::setDownloadRunning(bool value) {
  update(&m_downloadRunning, value, &QueuePodState::downloadRunningChanged);
}

void QueuePodState::setConsentStateGranted(bool value) {
  update(&m_consentStateGranted, value, &QueuePodState::consentStateGrantedChanged);
}

void QueuePodState::setDeviceHasKinexaAccount(bool value) {
  update(&m_deviceHasKinexaAccount, value, &QueuePodState::deviceHasKinexaAccountChanged);
}

void QueuePodState::setUpdateIsGolfSoftwareOnly(bool value) {
  update(&m_updateIsGolfSoftwareOnly, value, &QueuePodState::updateIsGolfSoftwareOnlyChanged);
}

void QueuePodState::setConnecting(bool value) { update(&m_connecting, value, &QueuePodState::connectingChanged); }

void QueuePodState::setConnectAnimating(bool value) {
  update(&m_connectAnimating, value, &QueuePodState::connectAnimatingChanged);
}
