#pragma once
// The doors of the windows about a device's apps (Door.h).

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageFactory.h"
#include "core/Zantrio/ZantrioRecords.h"

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace doors {

// What an app asks leave for before it is installed; it ends with 1 when the user allows it.
struct AppPermissionsWindow : WindowDoor {
  static constexpr char kName[] = "AppPermissionsWindowController";
  struct Args {
    QString appId{};
    QString appName{};
    QStringList permissions{};

    static constexpr auto fields() {
      return std::tuple{field("appId", &Args::appId), field("appName", &Args::appName),
                        field("permissions", &Args::permissions)};
    }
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
