#include "core/Shared/Query/GetGarageItemsDelegate.h"

#include "UtilLib/SafeXML.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"

std::optional<URLRequest> GetGarageItemsDelegate::createRequest(Error*) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(
      query::resolve(QStringLiteral("Lorvan/Garage/AllContent"), ServerUtil::serverURL()));
  request.setValue(QStringLiteral("text/xml"), QStringLiteral("Accept"));
  return request;
}

std::optional<GarageItem::ItemsByKey> GetGarageItemsDelegate::itemsFromDocument(const QByteArray& data, Error* error) {
  Error failure;
  const XmlDocument document = parseSafeXML(data, kMaximumDocumentSize, &failure);
  if (!document) {
    DLOG_ERROR("Error reading garage data: {}", failure.localizedDescription());
    failure.assignTo(error);
    return std::nullopt;
  }
  GarageItem::ItemsByKey items;
  QList<QPair<GarageUpdateKey, QList<GarageUpdateKey>>> collections;
  // Every item at any depth below the document node, in document order.
  for (const xmlNode* element : selectNodes(document.get(), "//GarageContentItem")) {
    const auto item = GarageItem::fromXMLElement(element);
    if (!item) continue;
    items.insert(item->updateKey(), *item);
    if (!item->isCollection()) continue;
    QList<GarageUpdateKey> members;
    for (const xmlNode* child : childElements(firstChildElement(element, "CollectionItemIds")))
      members.append(GarageUpdateKey(xmlStringValue(child)));
    // A later list under the same key replaces the earlier one.
    collections.removeIf([&](const auto& entry) { return entry.first == item->updateKey(); });
    collections.append({item->updateKey(), members});
  }
  // Members are resolved once every element is read, so a collection may name later items.
  for (const auto& [key, members] : collections) {
    GarageItem::ItemsByKey byKey;
    for (const GarageUpdateKey& member : members) {
      const auto it = items.constFind(member);
      if (it != items.constEnd()) byKey.insert(member, *it);
    }
    items[key].setCollectionItems(byKey);
  }
  return items;
}

std::optional<GarageItem::ItemsByKey> GetGarageItemsDelegate::translateBody(const QByteArray& data, Error* error) {
  auto items = itemsFromDocument(data, error);
  if (!items) return {};
  return *items;
}
