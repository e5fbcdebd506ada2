#pragma once
// Plays a sound of the dog-device pages: a custom sound from its copy, a built-in sound from its
// preview copy, downloaded first when it is not there yet (web addresses only, into the private
// folder of the program's previews under a name made from the address). A failed download is
// logged and nothing plays.

#include "client/UI/Wessel/SoundItem.h"

#include <QObject>
#include <memory>

class URLDownload;

class SoundPreview : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SoundPreview() override;

  void play(const SoundItem& item);
  // The preview copy of a built-in sound's address; empty for an address that is not http(s).
  static QString previewPathForAddress(const QString& address);

 private:
  static void playSoundWithPath(const QString& path);

  std::shared_ptr<URLDownload> mDownload;
};
