#pragma once
// The queue pod's state: the texts and flags its labels, buttons and views show. Each setter
// stores a changed value and announces it, so the controls bound to it follow at once.

#include <QObject>
#include <QString>

class QueuePodState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString lastUpdateCheckLabel READ lastUpdateCheckLabel WRITE setLastUpdateCheckLabel NOTIFY
                 lastUpdateCheckLabelChanged)
  Q_PROPERTY(QString updatesAvailableTitle READ updatesAvailableTitle WRITE setUpdatesAvailableTitle NOTIFY
                 updatesAvailableTitleChanged)
  Q_PROPERTY(
      QString installButtonText READ installButtonText WRITE setInstallButtonText NOTIFY installButtonTextChanged)
  Q_PROPERTY(QString manageMapsButtonText READ manageMapsButtonText WRITE setManageMapsButtonText NOTIFY
                 manageMapsButtonTextChanged)
  Q_PROPERTY(QString mapOptionsButtonText READ mapOptionsButtonText WRITE setMapOptionsButtonText NOTIFY
                 mapOptionsButtonTextChanged)
  Q_PROPERTY(
      QString detailsButtonText READ detailsButtonText WRITE setDetailsButtonText NOTIFY detailsButtonTextChanged)
  Q_PROPERTY(QString mapDetailsButtonText READ mapDetailsButtonText WRITE setMapDetailsButtonText NOTIFY
                 mapDetailsButtonTextChanged)
  Q_PROPERTY(QString mapVersionLabelText READ mapVersionLabelText WRITE setMapVersionLabelText NOTIFY
                 mapVersionLabelTextChanged)
  Q_PROPERTY(QString installTimeText READ installTimeText WRITE setInstallTimeText NOTIFY installTimeTextChanged)
  Q_PROPERTY(
      QString availableMapsText READ availableMapsText WRITE setAvailableMapsText NOTIFY availableMapsTextChanged)
  Q_PROPERTY(QString dlcToolTipText READ dlcToolTipText WRITE setDlcToolTipText NOTIFY dlcToolTipTextChanged)
  Q_PROPERTY(QString refreshOnFailureText READ refreshOnFailureText WRITE setRefreshOnFailureText NOTIFY
                 refreshOnFailureTextChanged)
  Q_PROPERTY(bool installTimeHidden READ installTimeHidden WRITE setInstallTimeHidden NOTIFY installTimeHiddenChanged)
  Q_PROPERTY(bool syncButtonHidden READ syncButtonHidden WRITE setSyncButtonHidden NOTIFY syncButtonHiddenChanged)
  Q_PROPERTY(bool manageMapsButtonHidden READ manageMapsButtonHidden WRITE setManageMapsButtonHidden NOTIFY
                 manageMapsButtonHiddenChanged)
  Q_PROPERTY(
      bool batteryStatusHidden READ batteryStatusHidden WRITE setBatteryStatusHidden NOTIFY batteryStatusHiddenChanged)
  Q_PROPERTY(bool worldWideChangeRegionHidden READ worldWideChangeRegionHidden WRITE setWorldWideChangeRegionHidden
                 NOTIFY worldWideChangeRegionHiddenChanged)
  Q_PROPERTY(bool mapDetailsHidden READ mapDetailsHidden WRITE setMapDetailsHidden NOTIFY mapDetailsHiddenChanged)
  Q_PROPERTY(
      bool versionLableHidden READ versionLableHidden WRITE setVersionLableHidden NOTIFY versionLableHiddenChanged)
  Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates WRITE setIsCheckingForUpdates NOTIFY
                 isCheckingForUpdatesChanged)
  Q_PROPERTY(bool areSyncsRunning READ areSyncsRunning WRITE setAreSyncsRunning NOTIFY areSyncsRunningChanged)
  Q_PROPERTY(bool downloadRunning READ downloadRunning WRITE setDownloadRunning NOTIFY downloadRunningChanged)
  Q_PROPERTY(
      bool consentStateGranted READ consentStateGranted WRITE setConsentStateGranted NOTIFY consentStateGrantedChanged)
  Q_PROPERTY(bool deviceHasKinexaAccount READ deviceHasKinexaAccount WRITE setDeviceHasKinexaAccount NOTIFY
                 deviceHasKinexaAccountChanged)
  Q_PROPERTY(bool updateIsGolfSoftwareOnly READ updateIsGolfSoftwareOnly WRITE setUpdateIsGolfSoftwareOnly NOTIFY
                 updateIsGolfSoftwareOnlyChanged)
  Q_PROPERTY(bool connecting READ connecting WRITE setConnecting NOTIFY connectingChanged)
  Q_PROPERTY(bool connectAnimating READ connectAnimating WRITE setConnectAnimating NOTIFY connectAnimatingChanged)
 public:
  explicit QueuePodState(QObject* parent = nullptr) : QObject(parent) {}

  const QString& lastUpdateCheckLabel() const { return m_lastUpdateCheckLabel; }
  const QString& updatesAvailableTitle() const { return m_updatesAvailableTitle; }
  const QString& installButtonText() const { return m_installButtonText; }
  const QString& manageMapsButtonText() const { return m_manageMapsButtonText; }
  const QString& mapOptionsButtonText() const { return m_mapOptionsButtonText; }
  const QString& detailsButtonText() const { return m_detailsButtonText; }
  const QString& mapDetailsButtonText() const { return m_mapDetailsButtonText; }
  const QString& mapVersionLabelText() const { return m_mapVersionLabelText; }
  const QString& installTimeText() const { return m_installTimeText; }
  const QString& availableMapsText() const { return m_availableMapsText; }
  const QString& dlcToolTipText() const { return m_dlcToolTipText; }
  const QString& refreshOnFailureText() const { return m_refreshOnFailureText; }
  bool installTimeHidden() const { return m_installTimeHidden; }
  bool syncButtonHidden() const { return m_syncButtonHidden; }
  bool manageMapsButtonHidden() const { return m_manageMapsButtonHidden; }
  bool batteryStatusHidden() const { return m_batteryStatusHidden; }
  bool worldWideChangeRegionHidden() const { return m_worldWideChangeRegionHidden; }
  bool mapDetailsHidden() const { return m_mapDetailsHidden; }
  bool versionLableHidden() const { return m_versionLableHidden; }
  bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
  bool areSyncsRunning() const { return m_areSyncsRunning; }
  bool downloadRunning() const { return m_downloadRunning; }
  bool consentStateGranted() const { return m_consentStateGranted; }
  bool deviceHasKinexaAccount() const { return m_deviceHasKinexaAccount; }
  bool updateIsGolfSoftwareOnly() const { return m_updateIsGolfSoftwareOnly; }
  bool connecting() const { return m_connecting; }
  bool connectAnimating() const { return m_connectAnimating; }
  void setLastUpdateCheckLabel(const QString& value);
  void setUpdatesAvailableTitle(const QString& value);
  void setInstallButtonText(const QString& value);
  void setManageMapsButtonText(const QString& value);
  void setMapOptionsButtonText(const QString& value);
  void setDetailsButtonText(const QString& value);
  void setMapDetailsButtonText(const QString& value);
  void setMapVersionLabelText(const QString& value);
  void setInstallTimeText(const QString& value);
  void setAvailableMapsText(const QString& value);
  void setDlcToolTipText(const QString& value);
  void setRefreshOnFailureText(const QString& value);
  void setInstallTimeHidden(bool value);
  void setSyncButtonHidden(bool value);
  void setManageMapsButtonHidden(bool value);
  void setBatteryStatusHidden(bool value);
  void setWorldWideChangeRegionHidden(bool value);
  void setMapDetailsHidden(bool value);
  void setVersionLableHidden(bool value);
  void setIsCheckingForUpdates(bool value);
  void setAreSyncsRunning(bool value);
  void setDownloadRunning(bool value);
  void setConsentStateGranted(bool value);
  void setDeviceHasKinexaAccount(bool value);
  void setUpdateIsGolfSoftwareOnly(bool value);
  void setConnecting(bool value);
  void setConnectAnimating(bool value);

 signals:
  void lastUpdateCheckLabelChanged(const QString& value);
  void updatesAvailableTitleChanged(const QString& value);
  void installButtonTextChanged(const QString& value);
  void manageMapsButtonTextChanged(const QString& value);
  void mapOptionsButtonTextChanged(const QString& value);
  void detailsButtonTextChanged(const QString& value);
  void mapDetailsButtonTextChanged(const QString& value);
  void mapVersionLabelTextChanged(const QString& value);
  void installTimeTextChanged(const QString& value);
  void availableMapsTextChanged(const QString& value);
  void dlcToolTipTextChanged(const QString& value);
  void refreshOnFailureTextChanged(const QString& value);
  void installTimeHiddenChanged(bool value);
  void syncButtonHiddenChanged(bool value);
  void manageMapsButtonHiddenChanged(bool value);
  void batteryStatusHiddenChanged(bool value);
  void worldWideChangeRegionHiddenChanged(bool value);
  void mapDetailsHiddenChanged(bool value);
  void versionLableHiddenChanged(bool value);
  void isCheckingForUpdatesChanged(bool value);
  void areSyncsRunningChanged(bool value);
  void downloadRunningChanged(bool value);
  void consentStateGrantedChanged(bool value);
  void deviceHasKinexaAccountChanged(bool value);
  void updateIsGolfSoftwareOnlyChanged(bool value);
  void connectingChanged(bool value);
  void connectAnimatingChanged(bool value);

 private:
  // Stores a changed value and announces it.
  template <typename T, typename Argument>
  void update(T* field, const T& value, void (QueuePodState::*changed)(Argument)) {
    if (*field == value) return;
    *field = value;
    emit(this->*changed)(value);
  }

  QString m_lastUpdateCheckLabel;
  QString m_updatesAvailableTitle;
  QString m_installButtonText;
  QString m_manageMapsButtonText;
  QString m_mapOptionsButtonText;
  QString m_detailsButtonText;
  QString m_mapDetailsButtonText;
  QString m_mapVersionLabelText;
  QString m_installTimeText;
  QString m_availableMapsText;
  QString m_dlcToolTipText;
  QString m_refreshOnFailureText;
  bool m_installTimeHidden = true;
  bool m_syncButtonHidden = true;
  bool m_manageMapsButtonHidden = true;
  bool m_batteryStatusHidden = true;
  bool m_worldWideChangeRegionHidden = true;
  bool m_mapDetailsHidden = false;
  bool m_versionLableHidden = false;
  bool m_isCheckingForUpdates = false;
  bool m_areSyncsRunning = false;
  bool m_downloadRunning = false;
  bool m_consentStateGranted = false;
  bool m_deviceHasKinexaAccount = false;
  bool m_updateIsGolfSoftwareOnly = false;
  bool m_connecting = false;
  bool m_connectAnimating = false;
};
