#pragma once
// What the map update operation asks its planning rules about: the map update, the region the
// user chose and the user's answers so far (card and internal installs allowed, a backup first,
// the languages to keep). Transform rules hand back a changed copy (MutableEvaluateMapRequest);
// capacity rules only read it. Requests are values: a copy never changes with the request it was
// made from; the update's contents are shared, as a copy of the update shares them.

#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QString>
#include <QStringList>
#include <optional>

class MutableEvaluateMapRequest;

class EvaluateMapRequest {
 public:
  EvaluateMapRequest(MapUpdateEx update, QString partNumber, bool sdInstall, bool internalInstall, bool performBackup,
                     const std::optional<QStringList>& locales);
  // No card install, an internal install, no backup, no locales (an empty list).
  EvaluateMapRequest(MapUpdateEx update, QString partNumber);

  const MapUpdateEx& updateEx() const { return mUpdateEx; }
  // The chosen region; null or empty when the user chose none.
  const QString& partNumber() const { return mPartNumber; }
  bool allowSDInstall() const { return mAllowSDInstall; }
  bool allowInternalInstall() const { return mAllowInternalInstall; }
  bool performBackup() const { return mPerformBackup; }
  const QStringList& locales() const { return mLocales; }

  // An unchangeable copy (also of a mutable request), and a changeable one.
  EvaluateMapRequest copy() const { return *this; }
  MutableEvaluateMapRequest mutableCopy() const;

 protected:
  MapUpdateEx mUpdateEx;
  QString mPartNumber;
  bool mAllowSDInstall = false;
  bool mAllowInternalInstall = true;
  bool mPerformBackup = false;
  QStringList mLocales;
};

class MutableEvaluateMapRequest : public EvaluateMapRequest {
 public:
  explicit MutableEvaluateMapRequest(const EvaluateMapRequest& request) : EvaluateMapRequest(request) {}

  void setUpdateEx(const MapUpdateEx& v) { mUpdateEx = v; }
  void setPartNumber(const QString& v) { mPartNumber = v; }
  void setAllowSDInstall(bool v) { mAllowSDInstall = v; }
  void setAllowInternalInstall(bool v) { mAllowInternalInstall = v; }
  void setPerformBackup(bool v) { mPerformBackup = v; }
  void setLocales(const QStringList& v) { mLocales = v; }
};
