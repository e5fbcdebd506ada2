#pragma once
// The app-info list of a watch: the app records (ZantrioApp for preloaded apps, StoreApp for
// apps from the store) the computer last read from or wrote to the watch's app configuration,
// keyed by the upper-case app id. One JSON file per device, in the device's folder on the
// computer ("ZantrioAppInfo.json"): an object from app id to the record's keyed form. The watch-app
// configuration operations write it; they and the watch-app update check read it.

#include "core/Zantrio/ZantrioRecords.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

namespace zantrio_app_info {

inline constexpr char kFileName[] = "ZantrioAppInfo.json";
// App ids that begin with it name apps that came with the watch.
inline constexpr char kPreloadAppIdPrefix[] = "C0FFEE15-600D";

bool isPreloadedAppId(const QString& appId);
// The file of a device.
QString pathForDevice(quint32 unitId);
// App id to record (a ZantrioApp or a StoreApp, by the id's prefix); entries that do not decode
// are left out. Nothing when the file is missing or is no JSON object.
std::optional<QMap<QString, QVariant>> load(const QString& path);
// Replaces the file with the records (ZantrioApp or StoreApp values; others are passed by), keyed
// by their upper-case app ids.
bool save(const QString& path, const QVariantList& apps);

}  // namespace zantrio_app_info
