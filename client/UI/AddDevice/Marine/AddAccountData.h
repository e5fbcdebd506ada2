#pragma once
// What the add-vessel wizard's pages collect for the marine account they set up: the signed-in
// store account (customer GUID and e-mail), the vessel's name and the user's country. One record
// is shared by the wizard and its pages; the wizard makes a new one each time it is shown.
//
// Also the chart product of a vessel's network as the wizard lists it, with its picture.

#include "core/account/AccountRecords.h"
#include "core/updates/marine/VesselRecords.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct AddAccountData {
  QString customerGuid;
  QString email;
  QString vesselName;
  std::optional<WlcCountry> selectedCountry;
};

class NetworkChartInfo {
 public:
  NetworkChartInfo() = default;
  NetworkChartInfo(QmvProduct qmvProduct, QByteArray imageData)
      : mQmvProduct(std::move(qmvProduct)), mImageData(std::move(imageData)) {}

  const QmvProduct& qmvProduct() const { return mQmvProduct; }
  const QByteArray& imageData() const { return mImageData; }

 private:
  QmvProduct mQmvProduct;
  QByteArray mImageData;
};
