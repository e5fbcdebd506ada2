#pragma once
// The garage content list: GET "Lorvan/Garage/AllContent" relative to ServerUtil::serverURL(),
// an XML document whose "GarageContentItem" elements (at any depth) are the items. The result
// is GarageItem::ItemsByKey; each collection carries its members, which stay entries of the
// result in their own right. The document is read without DTD loading, validation or entity
// expansion; a document that declares entities, or is larger than the cap, is refused.

#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/Garage.h"

class GetGarageItemsDelegate : public TypedServerRequestDelegate<GarageItem::ItemsByKey> {
 public:
  // The largest garage document accepted.
  static constexpr qsizetype kMaximumDocumentSize = 16 * 1024 * 1024;

  std::optional<URLRequest> createRequest(Error* error) override;
  std::optional<GarageItem::ItemsByKey> translateBody(const QByteArray& data, Error* error) override;

  // The items of a garage document; nothing with `error` set when it cannot be read.
  static std::optional<GarageItem::ItemsByKey> itemsFromDocument(const QByteArray& data, Error* error);
};
