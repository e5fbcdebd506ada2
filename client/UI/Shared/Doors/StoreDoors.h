#pragma once
// The doors of the store's pages for a device's apps and vehicles (Door.h), and of an app's
// settings sheet.

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageFactory.h"
#include "core/Zantrio/ZantrioRecords.h"

#include <QPixmap>
#include <QString>

namespace doors {

// The apps of the active device.
struct ManageAppsPage : PageDoor {
  static constexpr char kName[] = "ManageAppsViewController";
  using Args = NoArgs;
};

// The vehicles and voices of the active device; the unit goes with it for the stand-ins of the
// tests.
struct GaragePage : PageDoor {
  static constexpr char kName[] = "GarageViewController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The settings sheet of a store app on the active device, titled with the app's name and image;
// what it saves is told on the banners.
struct AppSettingsWindow : WindowDoor {
  static constexpr char kName[] = "AppSettingsWindowController";
  struct Args {
    StoreApp app{};
    QString title{};
    QPixmap image{};
    BannerBar* notificationCenter = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("app", &Args::app), field("title", &Args::title), field("image", &Args::image),
                        field("notificationCenter", &Args::notificationCenter)};
    }
  };
};

}  // namespace doors
