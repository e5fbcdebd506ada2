#include "client/UI/Dashboard/QueuePodViewController.h"

// The queue pod's bound texts and flags: each setter stores a changed value and announces it to
// the controls bound to it.

void QueuePodViewController::setLastUpdateCheckLabel(const QString& value) {
  if (value == m_lastUpdateCheckLabel) return;
  m_lastUpdateCheckLabel = value;
  emit lastUpdateCheckLabelChanged(value);
}

void QueuePodViewController::setUpdatesAvailableTitle(const QString& value) {
  if (value == m_updatesAvailableTitle) return;
  m_updatesAvailableTitle = value;
  emit updatesAvailableTitleChanged(value);
}

void QueuePodViewController::setInstallButtonText(const QString& value) {
  if (value == m_installButtonText) return;
  m_installButtonText = value;
  emit installButtonTextChanged(value);
}

void QueuePodViewController::setManageMapsButtonText(const QString& value) {
  if (value == m_manageMapsButtonText) return;
  m_manageMapsButtonText = value;
  emit manageMapsButtonTextChanged(value);
}

void QueuePodViewController::setMapOptionsButtonText(const QString& value) {
  if (value == m_mapOptionsButtonText) return;
  m_mapOptionsButtonText = value;
  emit mapOptionsButtonTextChanged(value);
}

void QueuePodViewController::setDetailsButtonText(const QString& value) {
  if (value == m_detailsButtonText) return;
  m_detailsButtonText = value;
  emit detailsButtonTextChanged(value);
}

void QueuePodViewController::setMapDetailsButtonText(const QString& value) {
  if (value == m_mapDetailsButtonText) return;
  m_mapDetailsButtonText = value;
  emit mapDetailsButtonTextChanged(value);
}

void QueuePodViewController::setMapVersionLabelText(const QString& value) {
  if (value == m_mapVersionLabelText) return;
  m_mapVersionLabelText = value;
  emit mapVersionLabelTextChanged(value);
}

void QueuePodViewController::setInstallTimeText(const QString& value) {
  if (value == m_installTimeText) return;
  m_installTimeText = value;
  emit installTimeTextChanged(value);
}

void QueuePodViewController::setAvailableMapsText(const QString& value) {
  if (value == m_availableMapsText) return;
  m_availableMapsText = value;
  emit availableMapsTextChanged(value);
}

void QueuePodViewController::setDlcToolTipText(const QString& value) {
  if (value == m_dlcToolTipText) return;
  m_dlcToolTipText = value;
  emit dlcToolTipTextChanged(value);
}

void QueuePodViewController::setRefreshOnFailureText(const QString& value) {
  if (value == m_refreshOnFailureText) return;
  m_refreshOnFailureText = value;
  emit refreshOnFailureTextChanged(value);
}

void QueuePodViewController::setInstallTimeHidden(bool value) {
  if (value == m_installTimeHidden) return;
  m_installTimeHidden = value;
  emit installTimeHiddenChanged(value);
}

void QueuePodViewController::setSyncButtonHidden(bool value) {
  if (value == m_syncButtonHidden) return;
  m_syncButtonHidden = value;
  emit syncButtonHiddenChanged(value);
}

void QueuePodViewController::setManageMapsButtonHidden(bool value) {
  if (value == m_manageMapsButtonHidden) return;
  m_manageMapsButtonHidden = value;
  emit manageMapsButtonHiddenChanged(value);
}

void QueuePodViewController::setBatteryStatusHidden(bool value) {
  if (value == m_batteryStatusHidden) return;
  m_batteryStatusHidden = value;
  emit batteryStatusHiddenChanged(value);
}

void QueuePodViewController::setWorldWideChangeRegionHidden(bool value) {
  if (value == m_worldWideChangeRegionHidden) return;
  m_worldWideChangeRegionHidden = value;
  emit worldWideChangeRegionHiddenChanged(value);
}

void QueuePodViewController::setMapDetailsHidden(bool value) {
  if (value == m_mapDetailsHidden) return;
  m_mapDetailsHidden = value;
  emit mapDetailsHiddenChanged(value);
}

void QueuePodViewController::setVersionLableHidden(bool value) {
  if (value == m_versionLableHidden) return;
  m_versionLableHidden = value;
  emit versionLableHiddenChanged(value);
}

void QueuePodViewController::setIsCheckingForUpdates(bool value) {
  if (value == m_isCheckingForUpdates) return;
  m_isCheckingForUpdates = value;
  emit isCheckingForUpdatesChanged(value);
}

void QueuePodViewController::setAreSyncsRunning(bool value) {
  if (value == m_areSyncsRunning) return;
  m_areSyncsRunning = value;
  emit areSyncsRunningChanged(value);
}

void QueuePodViewController::setDownloadRunning(bool value) {
  if (value == m_downloadRunning) return;
  m_downloadRunning = value;
  emit downloadRunningChanged(value);
}

void QueuePodViewController::setConsentStateGranted(bool value) {
  if (value == m_consentStateGranted) return;
  m_consentStateGranted = value;
  emit consentStateGrantedChanged(value);
}

void QueuePodViewController::setDeviceHasKinexaAccount(bool value) {
  if (value == m_deviceHasKinexaAccount) return;
  m_deviceHasKinexaAccount = value;
  emit deviceHasKinexaAccountChanged(value);
}

void QueuePodViewController::setUpdateIsGolfSoftwareOnly(bool value) {
  if (value == m_updateIsGolfSoftwareOnly) return;
  m_updateIsGolfSoftwareOnly = value;
  emit updateIsGolfSoftwareOnlyChanged(value);
}

void QueuePodViewController::setConnecting(bool value) {
  if (value == m_connecting) return;
  m_connecting = value;
  emit connectingChanged(value);
}

void QueuePodViewController::setConnectAnimating(bool value) {
  if (value == m_connectAnimating) return;
  m_connectAnimating = value;
  emit connectAnimatingChanged(value);
}
