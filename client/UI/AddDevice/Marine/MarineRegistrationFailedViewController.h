#pragma once
// The list of marine devices that could not be registered (model, unit id and picture, one row
// of 66 points each), with a contact-us link to the maker's support page (setting
// "ProductSupportPageURL"). It reports only and changes nothing.
//
// MarineRegistrationFailedAlert shows it below an alert's message and informative text, with one
// OK button; it opens through DialogRunner::open.

#include "core/updates/marine/VesselRecords.h"

#include <QDialog>
#include <QList>
#include <QWidget>

class LinkButton;

class MarineRegistrationFailedViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 66;

  explicit MarineRegistrationFailedViewController(QList<MarineDeviceAccessoryItem> unregisteredDevices,
                                                  QWidget* parent = nullptr);

  const QList<MarineDeviceAccessoryItem>& unregisteredMarineDevices() const { return mUnregisteredMarineDevices; }
  int numberOfRows() const { return int(mUnregisteredMarineDevices.size()); }
  // The row's view; null outside the list.
  QWidget* viewForRow(int row) const;
  LinkButton* contactUsButton() const { return mContactUsButton; }

  void contactUsButtonPressed();

 private:
  QList<MarineDeviceAccessoryItem> mUnregisteredMarineDevices;
  QList<QWidget*> mRows;
  LinkButton* mContactUsButton = nullptr;
};

class MarineRegistrationFailedAlert : public QDialog {
  Q_OBJECT

 public:
  MarineRegistrationFailedAlert(const QString& messageKey, const QString& informativeKey,
                                QList<MarineDeviceAccessoryItem> unregisteredDevices, QWidget* parent = nullptr);

  const QString& messageKey() const { return mMessageKey; }
  const QString& informativeKey() const { return mInformativeKey; }
  MarineRegistrationFailedViewController* accessory() const { return mAccessory; }

 private:
  QString mMessageKey;
  QString mInformativeKey;
  MarineRegistrationFailedViewController* mAccessory = nullptr;
};
