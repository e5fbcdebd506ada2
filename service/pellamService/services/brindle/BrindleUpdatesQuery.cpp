#include "service/pellamService/services/brindle/BrindleUpdatesQuery.h"

#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

template <typename T>
std::optional<T> fault(Error* error, const char* message) {
  vastelError(kVastelInvalidJSONResponseError, QString::fromLatin1(message)).assignTo(error);
  return std::nullopt;
}

// Each element of the answer's array under `key` read by `read`; the first that fails ends it.
template <typename T, typename Read>
std::optional<QList<T>> parseArray(const QJsonObject& answer, const char* key, const char* missing, Read read,
                                   Error* error) {
  const QJsonValue value = answer.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return fault<QList<T>>(error, missing);
  QList<T> out;
  for (const QJsonValue& element : value.toArray()) {
    auto item = read(element.isObject() ? std::optional(element.toObject()) : std::nullopt, error);
    if (!item) return std::nullopt;
    out.append(*item);
  }
  return out;
}

}  // namespace

std::optional<URLRequest> BrindleUpdatesDelegate::createRequest(Error*) {
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(query::resolve(QString::fromLatin1(kPath), ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  const QJsonObject body{{QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                         {QStringLiteral("UnitInfo"), ServerUtil::fullUnitInfo(mDevice)}};
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  return request;
}

std::optional<QList<BrindleMapSection>> BrindleUpdatesDelegate::parseMapSections(const QJsonObject& answer,
                                                                                 Error* error) {
  return parseArray<BrindleMapSection>(
      answer, "MapImages", "Missing MapImages",
      [](const std::optional<QJsonObject>& json, Error* e) { return BrindleMapSection::mapSectionFromJSON(json, e); },
      error);
}

std::optional<QList<BrindleFileToRemove>> BrindleUpdatesDelegate::parseFilesToRemove(const QJsonObject& answer,
                                                                                     Error* error) {
  return parseArray<BrindleFileToRemove>(
      answer, "FilesToRemove", "Missing FilesToRemove",
      [](const std::optional<QJsonObject>& json, Error* e) {
        return BrindleFileToRemove::fileToRemoveFromJSON(json, e);
      },
      error);
}

std::optional<QList<BrindlePurchasableUpdate>> BrindleUpdatesDelegate::parsePurchasableUpdates(
    const QJsonObject& answer, Error* error) {
  return parseArray<BrindlePurchasableUpdate>(
      answer, "PurchasableUpdates", "Missing PurchasbleUpdate",
      [](const std::optional<QJsonObject>& json, Error* e) {
        return BrindlePurchasableUpdate::purchaseableUpdateFromJSON(json, e);
      },
      error);
}

QStringList BrindleUpdatesDelegate::getPartNumbersToRemove(const QList<BrindleFileToRemove>& files) {
  QStringList parts;
  for (const BrindleFileToRemove& file : files)
    if (!file.partNumber().isEmpty() && !parts.contains(file.partNumber())) parts.append(file.partNumber());
  return parts;
}

QStringList BrindleUpdatesDelegate::getFilesToRemove(const QList<BrindleFileToRemove>& files,
                                                     const QStringList& partNumbersToRemove) {
  QStringList names;
  for (const BrindleFileToRemove& file : files) {
    if (partNumbersToRemove.contains(file.partNumber()) || names.contains(file.fileName())) continue;
    names.append(file.fileName());
  }
  return names;
}

QList<BrindleMapUpdate> BrindleUpdatesDelegate::parseUpdatesFromMapSections(
    const QList<BrindleMapSection>& sections, const DownloadHosts& hosts,
    const QList<BrindleFileToRemove>& filesToRemove) {
  QStringList codes;
  QHash<QString, QList<BrindleMapSection>> groups;
  for (const BrindleMapSection& section : sections) {
    const QString code = section.mapRelease().productGroupCode();
    if (!groups.contains(code)) codes.append(code);
    groups[code].append(section);
  }
  const QStringList partNumbers = getPartNumbersToRemove(filesToRemove);
  const QStringList fileNames = getFilesToRemove(filesToRemove, partNumbers);
  QList<BrindleMapUpdate> updates;
  for (const QString& code : codes) {
    const QList<BrindleMapSection>& group = groups.value(code);
    const BrindleMapSection& first = group.first();
    const BrindleRelease& release = first.mapRelease();
    const bool reinstall =
        std::all_of(group.cbegin(), group.cend(), [](const BrindleMapSection& s) { return s.isReinstall(); });
    updates.append(BrindleMapUpdate(
        release, QStringLiteral("%1.%2").arg(release.majorVersion()).arg(release.minorVersion()),
        release.productGroupName(), std::nullopt, group, partNumbers, fileNames,
        GenericUpdateKey(QStringLiteral("BrindleMapUpdate_%1").arg(code), kUpdateTypeBrindleMapUpdate), hosts,
        first.eulaUrls().isEmpty() ? std::nullopt : std::optional(first.eulaUrls().first()), reinstall));
  }
  return updates;
}

std::optional<BrindleUpdatesResponse> BrindleUpdatesDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) return std::nullopt;
  QJsonParseError parse;
  const QJsonDocument document = answer::jsonDocument(data, &parse);
  if (parse.error != QJsonParseError::NoError || !document.isObject())
    return fault<BrindleUpdatesResponse>(error, "BrindleUpdatesResponse JSON is nil");
  const QJsonObject answer = document.object();
  const auto sections = parseMapSections(answer, error);
  if (!sections) return std::nullopt;
  const QJsonValue hostsValue = answer.value(QLatin1String("DownloadHosts"));
  if (hostsValue.isUndefined() || hostsValue.isNull())
    return fault<BrindleUpdatesResponse>(error, "Missing DownloadHosts");
  const auto hosts = DownloadHosts::downloadHostsFromJSON(
      hostsValue.isObject() ? std::optional(hostsValue.toObject()) : std::nullopt, error);
  if (!hosts) return std::nullopt;
  const auto files = parseFilesToRemove(answer, error);
  if (!files) return std::nullopt;
  const auto purchasable = parsePurchasableUpdates(answer, error);
  if (!purchasable) return std::nullopt;
  QList<BrindleMapUpdate> updates;
  QList<BrindleMapUpdate> reinstalls;
  for (const BrindleMapUpdate& update : parseUpdatesFromMapSections(*sections, *hosts, *files))
    (update.isReinstall() ? reinstalls : updates).append(update);
  return BrindleUpdatesResponse(updates, reinstalls, *purchasable);
}
