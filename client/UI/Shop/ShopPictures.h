#pragma once
// Pictures of the shop's products whose addresses came from the web services, and the shop's
// own drawn images.
//
// fetch() loads the pictures off the main thread through the capped picture download (https, or
// plain http only to a loopback host; PNG or JPEG; at most 4 MiB each), one after another, and
// hands them to `done` on the main thread while `context` lives: one image per address, in
// order, a null image for an address that gave none.

#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

namespace shop_pictures {

void fetch(const QStringList& addresses, QObject* context, std::function<void(QList<QImage>)> done);

// True for an address a reply may make the program open or load: https, or http to a loopback
// host.
bool isAcceptableAddress(const QString& address);

// The category tiles' images and the default product picture ("Ostrel_Default_Map_Art"),
// added to the program's named images. More calls do nothing.
void registerShopImages();

}  // namespace shop_pictures
