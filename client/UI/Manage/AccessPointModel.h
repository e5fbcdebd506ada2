#pragma once
// One row of the Wi-Fi lists (the Wi-Fi pod, the set-up sheet): a device's Wi-Fi network
// (AccessPoint) with the row's display state and the texts its cells show. The row is a copy:
// editing it leaves the record it was made from alone, and accessPoint() gives the plain record
// that a write sends (none of the row state leaves the user interface).
//
// The properties notify their changes; a change of the security type also notifies `isSecured`
// and `password`, whose entry fields depend on it. AccessPointLinkModel is the row at the end of
// the pod's list that adds a network: its name is the text "WifiAddANewNetwork".

#include "core/operation/wifi/WifiSettings.h"

#include <QObject>
#include <QString>

class AccessPointModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ssid READ ssid WRITE setSsid NOTIFY ssidChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(qint32 securityType READ securityType WRITE setSecurityType NOTIFY securityTypeChanged)
  Q_PROPERTY(bool favorite READ favorite WRITE setFavorite NOTIFY favoriteChanged)
  Q_PROPERTY(bool isSecured READ isSecured NOTIFY isSecuredChanged)
  Q_PROPERTY(bool isStored READ isStored WRITE setIsStored NOTIFY isStoredChanged)
  Q_PROPERTY(bool isNewlySaved READ isNewlySaved WRITE setIsNewlySaved NOTIFY isNewlySavedChanged)
  Q_PROPERTY(bool isUndoPoint READ isUndoPoint WRITE setIsUndoPoint NOTIFY isUndoPointChanged)
  Q_PROPERTY(bool isLinkEntryModel READ isLinkEntryModel CONSTANT)

 public:
  // An empty network (no name, open), not stored.
  explicit AccessPointModel(QObject* parent = nullptr);
  AccessPointModel(const AccessPoint& accessPoint, bool isStored, QObject* parent = nullptr);

  // The plain network record of the row.
  const AccessPoint& accessPoint() const { return mAccessPoint; }

  virtual QString ssid() const { return mAccessPoint.ssid(); }
  QString password() const { return mAccessPoint.password(); }
  qint32 securityType() const { return mAccessPoint.securityType(); }
  bool favorite() const { return mAccessPoint.favorite(); }
  bool isSecured() const { return mAccessPoint.securityType() != kWifiSecurityOpen; }
  bool isStored() const { return mIsStored; }
  bool isNewlySaved() const { return mIsNewlySaved; }
  bool isUndoPoint() const { return mIsUndoPoint; }
  virtual bool isLinkEntryModel() const { return false; }

  void setSsid(const QString& ssid);
  void setPassword(const QString& password);
  void setSecurityType(qint32 securityType);
  void setFavorite(bool favorite);
  void setIsStored(bool isStored);
  void setIsNewlySaved(bool isNewlySaved);
  void setIsUndoPoint(bool isUndoPoint);

  // The cells' texts, read from the strings table when the row was made.
  const QString& statusField() const { return mStatusField; }
  const QString& deletedText() const { return mDeletedText; }
  const QString& undoText() const { return mUndoText; }
  const QString& editToolTip() const { return mEditToolTip; }
  const QString& deleteToolTip() const { return mDeleteToolTip; }
  const QString& addToolTip() const { return mAddToolTip; }

 signals:
  void ssidChanged();
  void passwordChanged();
  void securityTypeChanged();
  void favoriteChanged();
  void isSecuredChanged();
  void isStoredChanged();
  void isNewlySavedChanged();
  void isUndoPointChanged();

 private:
  void setInitialValues();

  AccessPoint mAccessPoint;
  bool mIsStored = false;
  bool mIsNewlySaved = false;
  bool mIsUndoPoint = false;
  QString mStatusField;
  QString mDeletedText;
  QString mUndoText;
  QString mEditToolTip;
  QString mDeleteToolTip;
  QString mAddToolTip;
};

class AccessPointLinkModel : public AccessPointModel {
  Q_OBJECT

 public:
  explicit AccessPointLinkModel(QObject* parent = nullptr) : AccessPointModel(parent) {}
  QString ssid() const override;
  bool isLinkEntryModel() const override { return true; }
};
