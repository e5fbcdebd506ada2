#include "client/tests/harness/WesselHarness.h"

#include "client/UI/Wessel/EditNameWindowController.h"
#include "client/UI/Wessel/SelectSoundWindowController.h"
#include "client/UI/Wessel/SoundLibraryViewController.h"
#include "client/UI/Wessel/SoundViewController.h"
#include "client/tests/support/SoundSamples.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace wessel_harness {

namespace {

const QStringList kScenes = {QStringLiteral("SoundViewController"), QStringLiteral("SoundLibraryViewController"),
                             QStringLiteral("SelectSoundWindowController"), QStringLiteral("EditNameWindowController")};
const QString kComeHere = QStringLiteral("7C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5");
const OperationToken kListing(QStringLiteral("EnumerateHuntingAudio-1"), kOperationTypeEnumerateHuntingAudio);

// The user's custom sounds, in a folder of this run.
CustomSoundList customSounds() {
  static QTemporaryDir folder;
  CustomSoundList list(folder.filePath(QStringLiteral("CustomSounds.plist")),
                       folder.filePath(QStringLiteral("CustomSounds")));
  if (QFile::exists(list.listPath())) return list;
  QDir().mkpath(list.soundsDirectory());
  SoundItems items;
  const QList<QPair<QString, QString>> sounds = {
      {QStringLiteral("Rex Come Here"), kComeHere},
      {QStringLiteral("Kennel Up"), QStringLiteral("0B9E1A2C-3D4E-4F50-9162-738495A6B7C8")},
      {QStringLiteral("Whoa - Long"), QStringLiteral("5D6E7F80-9A1B-4C2D-8E3F-405162738495")}};
  for (const auto& [name, id] : sounds) {
    QFile copy(list.pathForIdentifier(id));
    if (copy.open(QIODevice::WriteOnly)) copy.write(ostrel::test::WavBuilder().build());
    items << std::make_shared<SoundItem>(name, copy.fileName(), id, true);
  }
  list.write(items);
  return list;
}

std::shared_ptr<const ClientDevice> dogDevice() {
  return std::make_shared<const ClientDevice>(sound_samples::device());
}

}  // namespace

bool isWesselScene(const QString& pageClass) { return kScenes.contains(pageClass); }

std::unique_ptr<QDialog> makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation,
                                   BannerBar* banners, QSize* windowSize) {
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(sound_samples::device()));
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(sound_samples::updateGroup()));
  fake.replyOptional("startEnumerateHuntingAudio:", std::optional(kListing));
  if (pageClass == QLatin1String("EditNameWindowController"))
    return std::make_unique<EditNameWindowController>(QStringLiteral("Rex Come Here"));
  if (pageClass == QLatin1String("SelectSoundWindowController"))
    return std::make_unique<SelectSoundWindowController>(sound_samples::slotFiles(kComeHere).at(1), fake,
                                                         customSounds(), dogDevice());
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("SoundViewController"))
    page = new SoundViewController(fake, &navigation, banners, dogDevice(), customSounds());
  else
    page = new SoundLibraryViewController(fake, &navigation, banners, nullptr, customSounds(), dogDevice(),
                                          sound_samples::slotFiles(kComeHere));
  navigation.setViewControllers({page}, false);
  *windowSize = QSize(800, 600);
  return nullptr;
}

void afterShown(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation, QDialog* dialog) {
  if (pageClass == QLatin1String("SoundViewController")) {
    MutableDeviceOpProgress listed(kListing);
    listed.setPhase(kPhaseSucceeded);
    listed.setInfo(ProgressInfo{
        .response = EnumerateHuntingAudioResponse::responseWithAudioFiles(sound_samples::slotFiles(kComeHere))});
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(listed, sound_samples::kUnit); });
  } else if (auto* library = qobject_cast<SoundLibraryViewController*>(navigation.visibleViewController())) {
    for (SoundLibraryItemViewController* row : library->soundLibraryViews())
      if (row->soundItem()->friendlyName() == QLatin1String("Whoa - Long")) row->deleteButtonClicked();
  } else if (auto* select = qobject_cast<SelectSoundWindowController*>(dialog)) {
    for (int i = 0; i < select->numberOfRowsInTableView(); ++i)
      if (select->soundLibraryItems().at(i)->soundItem()->friendlyName() == QLatin1String("Hawk Screech"))
        select->selectRow(i);
  }
}

}  // namespace wessel_harness
