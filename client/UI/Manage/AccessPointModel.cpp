#include "client/UI/Manage/AccessPointModel.h"

#include "client/Util/WidgetHelpers.h"

AccessPointModel::AccessPointModel(QObject* parent) : QObject(parent) { setInitialValues(); }

AccessPointModel::AccessPointModel(const AccessPoint& accessPoint, bool isStored, QObject* parent)
    : QObject(parent), mAccessPoint(accessPoint), mIsStored(isStored) {
  setInitialValues();
}

void AccessPointModel::setInitialValues() {
  mIsNewlySaved = false;
  mStatusField = localizedString(QStringLiteral("Saved"));
  mDeletedText = localizedString(QStringLiteral("Deleted"));
  mUndoText = localizedString(QStringLiteral("Undo"));
  mEditToolTip = localizedString(QStringLiteral("Edit"));
  mDeleteToolTip = localizedString(QStringLiteral("Delete"));
  mAddToolTip = localizedString(QStringLiteral("Add"));
}

void AccessPointModel::setSsid(const QString& ssid) {
  if (mAccessPoint.ssid() == ssid) return;
  mAccessPoint.setSsid(ssid);
  emit ssidChanged();
}

void AccessPointModel::setPassword(const QString& password) {
  if (mAccessPoint.password() == password) return;
  mAccessPoint.setPassword(password);
  emit passwordChanged();
}

void AccessPointModel::setSecurityType(qint32 securityType) {
  if (mAccessPoint.securityType() == securityType) return;
  mAccessPoint.setSecurityType(securityType);
  emit securityTypeChanged();
  // The password field and the secured state follow the security type.
  emit isSecuredChanged();
  emit passwordChanged();
}

void AccessPointModel::setFavorite(bool favorite) {
  if (mAccessPoint.favorite() == favorite) return;
  mAccessPoint.setFavorite(favorite);
  emit favoriteChanged();
}

void AccessPointModel::setIsStored(bool isStored) {
  if (mIsStored == isStored) return;
  mIsStored = isStored;
  emit isStoredChanged();
}

void AccessPointModel::setIsNewlySaved(bool isNewlySaved) {
  if (mIsNewlySaved == isNewlySaved) return;
  mIsNewlySaved = isNewlySaved;
  emit isNewlySavedChanged();
}

void AccessPointModel::setIsUndoPoint(bool isUndoPoint) {
  if (mIsUndoPoint == isUndoPoint) return;
  mIsUndoPoint = isUndoPoint;
  emit isUndoPointChanged();
}

QString AccessPointLinkModel::ssid() const { return localizedString(QStringLiteral("WifiAddANewNetwork")); }
