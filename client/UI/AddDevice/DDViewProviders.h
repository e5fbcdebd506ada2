#pragma once
// The providers of the device search for the devices this folder's rows show:
//   - standard: connected devices no other provider claims (DDStandardViewController), limited to
//     a set of market segments when the provider has one;
//   - ANT: devices reached over ANT (DDAntViewController);
//   - automotive OEM: in-dash systems of car makers (DDStandardViewController on the full record);
//   - unsupported: old devices, devices of an unknown segment and devices the system does not
//     support (DDUnsupportedDeviceViewController).
// The predicates are independent: a device that is both automotive OEM and old gets two rows.

#include "client/UI/AddDevice/DDViewProvider.h"

class DDStandardViewProvider : public DDViewProvider {
 public:
  explicit DDStandardViewProvider(const DDViewProviderContext& context,
                                  const QList<DetectedItemId>& itemIdBlacklist = {},
                                  const QList<qint32>& marketSegmentWhitelist = {});

  void whitelistMarketSegment(qint32 segment);
  QSet<qint32> marketSegmentWhitelist() const;

 protected:
  bool shouldIgnoreItem(const DetectedItem& item) override;
  DetectedItemViewController* createViewController(const DetectedItem& item) override;

 private:
  QSet<qint32> mMarketSegmentWhitelist;
};

class DDAntViewProvider : public DDViewProvider {
 public:
  using DDViewProvider::DDViewProvider;

 protected:
  bool shouldIgnoreItem(const DetectedItem& item) override;
  DetectedItemViewController* createViewController(const DetectedItem& item) override;
};

class DDAOEMViewProvider : public DDViewProvider {
 public:
  using DDViewProvider::DDViewProvider;

 protected:
  bool shouldIgnoreItem(const DetectedItem& item) override;
  // Asks the service for the full record (a synchronous call, under the provider's lock).
  DetectedItemViewController* createViewController(const DetectedItem& item) override;
};

class DDUnsupportedViewProvider : public DDViewProvider {
 public:
  using DDViewProvider::DDViewProvider;

 protected:
  bool shouldIgnoreItem(const DetectedItem& item) override;
  DetectedItemViewController* createViewController(const DetectedItem& item) override;
};

// Registers the four with the search page's provider registry (once).
void registerStandardViewProviders();
