#include "service/pellamService/updates/map/Pavlin500TopoMap.h"

#include "service/pellamService/devices/DeviceFileLookups.h"

#include <QJsonArray>

AdditionalContentExPtr Pavlin500TopoMap::content() {
  const QString part = DeviceFileLookups::pavlin500TopoMapPartNumber();
  return AdditionalContentEx::fromJson(QJsonObject{
      {QStringLiteral("PartNumber"), part},
      {QStringLiteral("PartNumberToReplace"), part},
      {QStringLiteral("ContentType"), kPromDataTypeName},
      {QStringLiteral("Urls"), QJsonArray{QJsonObject{{QStringLiteral("Type"), 1},
                                                      {QStringLiteral("Url"), QStringLiteral("rmu/dem/qmapprom1.img")},
                                                      {QStringLiteral("Size"), double(kFileSize)},
                                                      {QStringLiteral("Md5"), QLatin1String(kMd5)}}}}});
}
