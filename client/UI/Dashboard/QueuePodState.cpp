#include "client/UI/Dashboard/QueuePodState.h"

void QueuePodState::setLastUpdateCheckLabel(const QString& value) {
  if (value == m_lastUpdateCheckLabel) return;
  m_lastUpdateCheckLabel = value;
  emit lastUpdateCheckLabelChanged(value);
}

void QueuePodState::setUpdatesAvailableTitle(const QString& value) {
  if (value == m_updatesAvailableTitle) return;
  m_updatesAvailableTitle = value;
  emit updatesAvailableTitleChanged(value);
}

void QueuePodState::setInstallButtonText(const QString& value) {
  if (value == m_installButtonText) return;
  m_installButtonText = value;
  emit installButtonTextChanged(value);
}

void QueuePodState::setManageMapsButtonText(const QString& value) {
  if (value == m_manageMapsButtonText) return;
  m_manageMapsButtonText = value;
  emit manageMapsButtonTextChanged(value);
}

void QueuePodState::setMapOptionsButtonText(const QString& value) {
  if (value == m_mapOptionsButtonText) return;
  m_mapOptionsButtonText = value;
  emit mapOptionsButtonTextChanged(value);
}

void QueuePodState::setDetailsButtonText(const QString& value) {
  if (value == m_detailsButtonText) return;
  m_detailsButtonText = value;
  emit detailsButtonTextChanged(value);
}

void QueuePodState::setMapDetailsButtonText(const QString& value) {
  if (value == m_mapDetailsButtonText) return;
  m_mapDetailsButtonText = value;
  emit mapDetailsButtonTextChanged(value);
}

void QueuePodState::setMapVersionLabelText(const QString& value) {
  if (value == m_mapVersionLabelText) return;
  m_mapVersionLabelText = value;
  emit mapVersionLabelTextChanged(value);
}

void QueuePodState::setInstallTimeText(const QString& value) {
  if (value == m_installTimeText) return;
  m_installTimeText = value;
  emit installTimeTextChanged(value);
}

void QueuePodState::setAvailableMapsText(const QString& value) {
  if (value == m_availableMapsText) return;
  m_availableMapsText = value;
  emit availableMapsTextChanged(value);
}

void QueuePodState::setDlcToolTipText(const QString& value) {
  if (value == m_dlcToolTipText) return;
  m_dlcToolTipText = value;
  emit dlcToolTipTextChanged(value);
}

void QueuePodState::setRefreshOnFailureText(const QString& value) {
  if (value == m_refreshOnFailureText) return;
  m_refreshOnFailureText = value;
  emit refreshOnFailureTextChanged(value);
}

void QueuePodState::setInstallTimeHidden(bool value) {
  if (value == m_installTimeHidden) return;
  m_installTimeHidden = value;
  emit installTimeHiddenChanged(value);
}

void QueuePodState::setSyncButtonHidden(bool value) {
  if (value == m_syncButtonHidden) return;
  m_syncButtonHidden = value;
  emit syncButtonHiddenChanged(value);
}

void QueuePodState::setManageMapsButtonHidden(bool value) {
  if (value == m_manageMapsButtonHidden) return;
  m_manageMapsButtonHidden = value;
  emit manageMapsButtonHiddenChanged(value);
}

void QueuePodState::setBatteryStatusHidden(bool value) {
  if (value == m_batteryStatusHidden) return;
  m_batteryStatusHidden = value;
  emit batteryStatusHiddenChanged(value);
}

void QueuePodState::setWorldWideChangeRegionHidden(bool value) {
  if (value == m_worldWideChangeRegionHidden) return;
  m_worldWideChangeRegionHidden = value;
  emit worldWideChangeRegionHiddenChanged(value);
}

void QueuePodState::setMapDetailsHidden(bool value) {
  if (value == m_mapDetailsHidden) return;
  m_mapDetailsHidden = value;
  emit mapDetailsHiddenChanged(value);
}

void QueuePodState::setVersionLableHidden(bool value) {
  if (value == m_versionLableHidden) return;
  m_versionLableHidden = value;
  emit versionLableHiddenChanged(value);
}

void QueuePodState::setIsCheckingForUpdates(bool value) {
  if (value == m_isCheckingForUpdates) return;
  m_isCheckingForUpdates = value;
  emit isCheckingForUpdatesChanged(value);
}

void QueuePodState::setAreSyncsRunning(bool value) {
  if (value == m_areSyncsRunning) return;
  m_areSyncsRunning = value;
  emit areSyncsRunningChanged(value);
}

void QueuePodState::setDownloadRunning(bool value) {
  if (value == m_downloadRunning) return;
  m_downloadRunning = value;
  emit downloadRunningChanged(value);
}

void QueuePodState::setConsentStateGranted(bool value) {
  if (value == m_consentStateGranted) return;
  m_consentStateGranted = value;
  emit consentStateGrantedChanged(value);
}

void QueuePodState::setDeviceHasKinexaAccount(bool value) {
  if (value == m_deviceHasKinexaAccount) return;
  m_deviceHasKinexaAccount = value;
  emit deviceHasKinexaAccountChanged(value);
}

void QueuePodState::setUpdateIsGolfSoftwareOnly(bool value) {
  if (value == m_updateIsGolfSoftwareOnly) return;
  m_updateIsGolfSoftwareOnly = value;
  emit updateIsGolfSoftwareOnlyChanged(value);
}

void QueuePodState::setConnecting(bool value) {
  if (value == m_connecting) return;
  m_connecting = value;
  emit connectingChanged(value);
}

void QueuePodState::setConnectAnimating(bool value) {
  if (value == m_connectAnimating) return;
  m_connectAnimating = value;
  emit connectAnimatingChanged(value);
}
