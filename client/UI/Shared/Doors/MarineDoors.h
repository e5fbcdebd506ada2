#pragma once
// The doors of the marine pages (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace doors {

// The charts of the active account: the part numbers just bought are marked new; an order still
// pending shows its product's name; a chart bought in a region may take its free update.
struct ChartsPage : PageDoor {
  static constexpr char kName[] = "ChartsViewController";
  struct Args {
    QStringList newPartNumbers{};
    std::optional<QString> pendingProductName{};
    QString sellableChartRegionId{};

    static constexpr auto fields() {
      return std::tuple{field("newPartNumbers", &Args::newPartNumbers),
                        field("pendingProductName", &Args::pendingProductName),
                        field("sellableChartRegionId", &Args::sellableChartRegionId)};
    }
  };
};

}  // namespace doors
