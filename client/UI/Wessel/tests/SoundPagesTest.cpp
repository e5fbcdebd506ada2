// The sound pages of a dog-training device over the fake service and a temporary custom-sound
// folder: the sound items and the list file's rules, unique names, the rename sheet, the library
// (import checks and banners, rename refused for a sound in a slot, deletes with undo), the
// select-sound sheet (slot colours, the write requests and the end codes from the service's
// errors) and the slots page (listing, the update check, a wrong answer).

#include "client/AppDelegate.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ImportView.h"
#include "client/UI/Wessel/EditNameWindowController.h"
#include "client/UI/Wessel/SelectSoundWindowController.h"
#include "client/UI/Wessel/SoundItem.h"
#include "client/UI/Wessel/SoundLibraryViewController.h"
#include "client/UI/Wessel/SoundPreview.h"
#include "client/UI/Wessel/SoundViewController.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeSoundPlayer.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/SoundSamples.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/PropertyList.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WavFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ostrel::test::waitUntil;
using ostrel::test::WavBuilder;
using sound_samples::kUnit;

namespace {

// The object arguments of every call of that selector so far.
QList<QVariant> sentObjects(const FakeIpcClient& fake, const QByteArray& selector) {
  QList<QVariant> out;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != selector) continue;
    Decoder decoder(call.arguments);
    out << decoder.decodeObject();
  }
  return out;
}

QStringList namesOf(const SoundItems& items) {
  QStringList out;
  for (const SoundItemPtr& item : items) out << item->friendlyName();
  return out;
}

class SoundPagesTest : public ::testing::Test {
 public:
  void SetUp() override {
    env.useStrings({});  // texts are their keys
    registerSharedRecordClasses();
    fake.setListening(true);
    fake.setupConnection();
    device = std::make_shared<const ClientDevice>(sound_samples::device());
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*device));
    fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(sound_samples::updateGroup()));
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      return connected ? ConnectDeviceWindowController::kConnected : ConnectDeviceWindowController::kCancelled;
    });
  }
  void TearDown() override { ConnectDeviceWindowController::setModalOverride(nullptr); }

  CustomSoundList list() const {
    return CustomSoundList(dir.filePath(QStringLiteral("CustomSounds.plist")),
                           dir.filePath(QStringLiteral("CustomSounds")));
  }
  // A custom sound with its copy in the folder.
  SoundItemPtr customSound(const QString& name, const QString& id) {
    const QString path = list().pathForIdentifier(id);
    QDir().mkpath(QFileInfo(path).path());
    ostrel::test::writeFile(path, WavBuilder().build());
    return std::make_shared<SoundItem>(name, path, id, true);
  }
  QString wav(const QString& name, const WavBuilder& builder = {}) {
    const QString path = dir.filePath(QStringLiteral("chosen/") + name);
    QDir().mkpath(QFileInfo(path).path());
    ostrel::test::writeFile(path, builder.build());
    return path;
  }
  std::unique_ptr<SoundLibraryViewController> library(const QList<HuntingAudioFile>& slotFiles = {}) {
    auto page = std::make_unique<SoundLibraryViewController>(
        fake, nullptr, &banners, [this](QWidget*, std::function<void(const QList<QUrl>&)> given) { given(chosen); },
        list(), device, slotFiles);
    page->resize(700, 500);
    page->show();
    page->viewWillAppear(false);
    return page;
  }
  QStringList rowNames(const SoundLibraryViewController& page) const {
    QStringList out;
    for (const SoundLibraryItemViewController* row : page.soundLibraryViews()) out << row->soundItem()->friendlyName();
    return out;
  }
  // Imports the chosen files and waits for the import's end.
  void importChosen(SoundLibraryViewController& page) {
    bool finished = false;
    QObject::connect(&page, &SoundLibraryViewController::importFinished, [&] { finished = true; });
    page.importSoundPressed();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10s));
  }
  QString bannerText() const {
    const PageNotificationPtr shown = banners.currentNotification();
    return shown ? shown->displayText() : QString();
  }

  ostrel::uitest::UiTestEnvironment env{0.01};
  FakeIpcClient fake;
  ScriptedDialogRunner dialogs;
  FakeSoundPlayer player;
  NotificationViewController banners;
  QTemporaryDir dir;
  std::shared_ptr<const ClientDevice> device;
  QList<QUrl> chosen;
  bool connected = true;
};

// ---- Sound items and the list file

// The sound chooser starts in the user's music folder (the desktop's own, else Music in the home
// folder), else in the home folder; never in the program's working folder.
TEST_F(SoundPagesTest, TheFileChooserStartsInTheMusicFolderElseTheHomeFolder) {
  const QDir home = QDir::home();
  const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
  QTemporaryDir working;
  const QString wasCurrent = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(working.path()));
  const struct {
    const char* name;
    const char* userDirsLine;  // the desktop's music folder, where it names one
    QStringList folders;       // made below the home folder
    const char* expected;      // below the home folder
  } cases[] = {
      {"Music in the home folder", nullptr, {"Music"}, "Music"},
      {"the desktop's music folder", "XDG_MUSIC_DIR=\"$HOME/Sound Files\"", {"Music", "Sound Files"}, "Sound Files"},
      {"the desktop's music folder is missing", "XDG_MUSIC_DIR=\"$HOME/Gone\"", {"Music"}, ""},
      {"no music folder", nullptr, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"Music", "Sound Files"})
      QDir(home.filePath(QString::fromLatin1(folder))).removeRecursively();
    QFile::remove(userDirs);
    for (const QString& folder : c.folders) ASSERT_TRUE(home.mkpath(folder));
    if (c.userDirsLine) ostrel::test::writeFile(userDirs, QByteArray(c.userDirsLine) + "\n");
    QString shown;
    QString title;
    dialogs.setOnModal([&](QDialog& window) {
      if (auto* chooser = qobject_cast<QFileDialog*>(&window)) {
        shown = chooser->directory().absolutePath();
        title = chooser->windowTitle();
        if (c.folders.size() == 2) ostrel::uitest::saveSnapshot(chooser, QStringLiteral("sound-file-chooser"));
      }
    });
    std::optional<QList<QUrl>> chosen;
    SoundLibraryViewController::runOpenPanel(nullptr, [&](const QList<QUrl>& files) { chosen = files; });
    ASSERT_TRUE(chosen.has_value()) << "the scripted runner answered the chooser";
    EXPECT_TRUE(chosen->isEmpty());
    EXPECT_EQ(QDir(shown), QDir(home.filePath(QString::fromLatin1(c.expected)))) << shown.toStdString();
    EXPECT_NE(QDir(shown), QDir(working.path())) << "the working folder";
    EXPECT_EQ(title, localizedString(QStringLiteral("ImportACustomSound")));
  }
  QFile::remove(userDirs);
  home.mkpath(QStringLiteral("Music"));
  dialogs.setOnModal(nullptr);
  QDir::setCurrent(wasCurrent);
}

TEST_F(SoundPagesTest, ItemsAreCodedWithoutTheirDeleteFlag) {
  SoundItem item(QStringLiteral("Rex Come Here"), QStringLiteral("/home/u/CustomSounds/A1.wav"), QStringLiteral("A1"),
                 true);
  item.setIsFlaggedForDelete(true);
  const SoundItemPtr back =
      SoundItem::decoded(platform::PropertyList::fromData(
                             platform::PropertyList::toData(QVariantMap{{QStringLiteral("x"), item.encoded()}}))
                             .toMap()
                             .value("x"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->friendlyName(), item.friendlyName());
  EXPECT_EQ(back->filePath(), item.filePath());
  EXPECT_EQ(back->identifier(), item.identifier());
  EXPECT_TRUE(back->isCustom());
  EXPECT_FALSE(back->isFlaggedForDelete());
  for (const QVariant& bad : {QVariant(QStringLiteral("name")), QVariant(QVariantList{"a", "b", "c"}),
                              QVariant(QVariantList{"a", "b", 3, true}), QVariant(QVariantList{"a", "b", "c", "yes"})})
    EXPECT_EQ(SoundItem::decoded(bad), nullptr) << bad.toString().toStdString();
}

TEST_F(SoundPagesTest, BuiltInSoundsComeFromTheGroupsNamedSoundFiles) {
  SoundItems items = SoundItem::builtIns(sound_samples::updateGroup().soundFiles().values());
  QStringList names = namesOf(items);
  names.sort();
  EXPECT_EQ(names, (QStringList{"Beeper Tone", "Hawk Screech", "Quail Call", "Whistle"}))
      << "the nameless one is left out";
  const auto whistle =
      std::find_if(items.cbegin(), items.cend(), [](const SoundItemPtr& i) { return i->friendlyName() == "Whistle"; });
  EXPECT_EQ((*whistle)->identifier(), "006-D3101-00");
  EXPECT_EQ((*whistle)->filePath(), "https://sounds.example.com/sounds/006-D3101-00.wav");
  EXPECT_FALSE((*whistle)->isCustom());
}

TEST_F(SoundPagesTest, TheListFileLoadsPrunesSavesAndDeletesFlaggedSounds) {
  const CustomSoundList file = list();
  EXPECT_FALSE(file.read().has_value()) << "no file";
  SoundItems items{customSound("Bark", "A1"), customSound("Recall", "B2"), customSound("Sit", "C3")};
  ASSERT_TRUE(file.write(items));
  EXPECT_EQ(namesOf(*file.read()), (QStringList{"Bark", "Recall", "Sit"}));

  // Two flagged sounds leave the file and lose their copies; an undo before the save keeps one.
  items[0]->setIsFlaggedForDelete(true);
  items[1]->setIsFlaggedForDelete(true);
  items[1]->setIsFlaggedForDelete(false);
  items[2]->setIsFlaggedForDelete(true);
  ASSERT_TRUE(file.save(items));
  EXPECT_EQ(namesOf(items), QStringList{"Recall"});
  EXPECT_EQ(namesOf(*file.read()), QStringList{"Recall"});
  EXPECT_FALSE(QFileInfo::exists(file.pathForIdentifier("A1")));
  EXPECT_TRUE(QFileInfo::exists(file.pathForIdentifier("B2")));
  EXPECT_FALSE(QFileInfo::exists(file.pathForIdentifier("C3")));

  // A copy removed outside the program: pruned, and the file rewritten without it.
  SoundItems more = *file.read();
  more << customSound("Whoa", "D4");
  ASSERT_TRUE(file.write(more));
  QFile::remove(file.pathForIdentifier("B2"));
  SoundItems loaded = *file.read();
  EXPECT_TRUE(file.prune(loaded));
  EXPECT_EQ(namesOf(loaded), QStringList{"Whoa"});
  EXPECT_EQ(namesOf(*file.read()), QStringList{"Whoa"});
  EXPECT_FALSE(file.prune(loaded)) << "nothing left to take out";

  // A file without the key, or one that is no list, reads as nothing.
  ASSERT_TRUE(platform::PropertyList::write(file.listPath(), QVariantMap{{"Other", QVariantList{}}}));
  EXPECT_FALSE(file.read().has_value());
  ostrel::test::writeFile(file.listPath(), "not a list");
  EXPECT_FALSE(file.read().has_value());
}

// The copy removed is the one made from the sound's GUID, never a path read back from the file.
TEST_F(SoundPagesTest, DeletingRemovesOnlyTheCopyNamedByTheIdentifier) {
  const CustomSoundList file = list();
  const QString outside = dir.filePath(QStringLiteral("keep.wav"));
  ostrel::test::writeFile(outside, "precious");
  SoundItems items{std::make_shared<SoundItem>("Forged", outside, "E5", true),
                   std::make_shared<SoundItem>("Escaping", outside, "../keep", true)};
  for (const SoundItemPtr& item : items) item->setIsFlaggedForDelete(true);
  ASSERT_TRUE(file.save(items));
  EXPECT_TRUE(items.isEmpty());
  EXPECT_EQ(ostrel::test::readFile(outside), "precious");
  EXPECT_EQ(file.pathForIdentifier("../keep"), QString());
  EXPECT_EQ(file.pathForIdentifier(""), QString());
}

TEST_F(SoundPagesTest, UniqueNamesTakeTheFirstFreeCounter) {
  const struct {
    const char* name;
    QStringList names;
    const char* unique;
  } cases[] = {
      {"Bark", {"Bark", "Bark - 1", "Bark - 3"}, "Bark - 2"},
      {"Bark", {"Bark"}, "Bark - 1"},
      {"Bark", {"Recall"}, "Bark"},
      {"Bark - 1", {"Bark - 1"}, "Bark - 2"},
      {"Bark", {"Bark", "Bark - 1", "Bark - 2"}, "Bark - 3"},
      {"bark", {"Bark"}, "bark"},
      {"Come (here)", {"Come (here)", "Come (here) - 1"}, "Come (here) - 2"},
      {"A.b", {"A.b", "Axb - 1"}, "A.b - 1"},
      {"Bark", {"Bark", "Bark - 99999999999999999999"}, "Bark - 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(uniqueString(QString::fromUtf8(c.name), c.names), QString::fromUtf8(c.unique)) << c.name;
}

// ---- The rename sheet

TEST_F(SoundPagesTest, TheRenameSheetTrimsAndLimitsTheName) {
  const struct {
    QString typed;
    int code;  // -1: stays open
    QString name;
  } cases[] = {
      {QStringLiteral("  Heel  "), 1, QStringLiteral("Heel")},
      {QString(), 1, QStringLiteral("Rex Come Here")},
      {QString(255, QLatin1Char('a')), 1, QString(255, QLatin1Char('a'))},
      {QString(256, QLatin1Char('a')), -1, QStringLiteral("Rex Come Here")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EditNameWindowController sheet(QStringLiteral("Rex Come Here"));
    int ended = -1;
    safeBeginSheet(&sheet, nullptr, [&](QDialog*, int code) { ended = code; });
    sheet.audioNameEntryWidget()->nameField()->setText(c.typed);
    sheet.saveClicked();
    if (c.code >= 0) ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
    else ostrel::test::runQueuedWork();
    EXPECT_EQ(ended, c.code);
    EXPECT_EQ(sheet.modifiedFileName(), c.name);
  }
  EditNameWindowController cancelled(QStringLiteral("Rex Come Here"));
  int ended = -1;
  safeBeginSheet(&cancelled, nullptr, [&](QDialog*, int code) { ended = code; });
  cancelled.audioNameEntryWidget()->nameField()->setText(QStringLiteral("Other"));
  cancelled.cancelClicked();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(cancelled.modifiedFileName(), "Rex Come Here");
}

// ---- The library

TEST_F(SoundPagesTest, TheLibraryListsBuiltInAndExistingCustomSoundsByName) {
  SoundItems items{customSound("bark", "A1"), customSound("Gone", "B2")};
  ASSERT_TRUE(list().write(items));
  QFile::remove(list().pathForIdentifier("B2"));
  auto page = library();
  EXPECT_EQ(rowNames(*page), (QStringList{"bark", "Beeper Tone", "Hawk Screech", "Quail Call", "Whistle"}));
  EXPECT_EQ(namesOf(*list().read()), QStringList{"bark"}) << "the sound without its copy left the file";
  EXPECT_EQ(page->viewForRow(5), nullptr);
  EXPECT_EQ(page->heightOfRow(5), 1.0);
  EXPECT_EQ(page->heightOfRow(0), 44.0);
  // Built-in rows have no context menu; custom rows do.
  EXPECT_EQ(page->soundLibraryViews().at(1)->contextMenu(), nullptr);
  EXPECT_NE(page->soundLibraryViews().at(0)->contextMenu(), nullptr);
}

TEST_F(SoundPagesTest, TheSizeLimitAndItsMessage) {
  const struct {
    const char* allotted;
    const char* count;
    qint64 limit;
    const char* size;
  } cases[] = {
      {"3000000", "3", 1000000, "977 Kilobyte"},
      {"500000", "", 500000, "489 Kilobyte"},
      {"3145728", "0", 3145728, "3.01 Megabyte"},
      {"200000", "0", 200000, "196 Kilobyte"},
      {"0", "3", 0, nullptr},
      {"", "", 0, nullptr},
  };
  env.useStrings({{"SoundFileMaxSizeError", "At most %@."}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allotted);
    ClientDevice::Fields f = device->fields();
    DataTypeContainer sounds{QString::fromLatin1(kHuntingAudioDataType)};
    ExtensionItems limits;
    if (*c.allotted) limits.insert("AllottedSpace", c.allotted);
    if (*c.count) limits.insert("MaxFileCount", c.count);
    sounds.setExtensions({{"DataTypeExtensions", limits}});
    f.nameToDataTypes = {{sounds.name(), sounds}};
    device = std::make_shared<const ClientDevice>(f);
    auto page = library();
    EXPECT_EQ(page->getSizeLimit(), c.limit);
    if (c.size) {
      EXPECT_EQ(page->tooLargeMessage(), QStringLiteral("At most %1.").arg(QLatin1String(c.size)));
    }
  }
}

TEST_F(SoundPagesTest, ImportingCopiesValidFilesAndMarksThem) {
  SoundItems items{customSound("Bark", "A1"), customSound("Bark - 1", "B2")};
  ASSERT_TRUE(list().write(items));
  auto page = library();
  // An earlier import of the page left its banner.
  const QString notes = dir.filePath(QStringLiteral("chosen/notes.txt"));
  ostrel::test::writeFile(notes, "walk at six");
  chosen = {QUrl::fromLocalFile(notes)};
  importChosen(*page);
  ASSERT_EQ(bannerText(), "SoundFileTypeError");
  const QString bark = wav("Bark.wav");
  const QString heel = wav("Heel.wave");
  chosen = {QUrl::fromLocalFile(bark), QUrl::fromLocalFile(heel), QUrl::fromLocalFile(wav("Heel.wav"))};
  bool sawImporting = false;
  QObject::connect(page.get(), &SoundLibraryViewController::importingChanged, [&](bool on) { sawImporting |= on; });
  // The "Imported" marks keep a second (half the program's two): at the fixture's scale they
  // lasted 20 ms, which a loaded machine passed before the look at them below.
  UIConstants::setTimeScale(0.5);
  importChosen(*page);
  EXPECT_TRUE(sawImporting);
  EXPECT_FALSE(page->importing());
  EXPECT_TRUE(page->importView()->dragEnabled());
  EXPECT_EQ(rowNames(*page), (QStringList{"Bark", "Bark - 1", "Bark - 2", "Beeper Tone", "Hawk Screech", "Heel",
                                          "Heel - 1", "Quail Call", "Whistle"}));
  const SoundItems saved = *list().read();
  EXPECT_EQ(namesOf(saved), (QStringList{"Bark", "Bark - 1", "Bark - 2", "Heel", "Heel - 1"}));
  for (const SoundItemPtr& item : saved) {
    EXPECT_TRUE(QFileInfo(item->filePath()).isFile()) << item->friendlyName().toStdString();
    EXPECT_EQ(item->filePath(), list().pathForIdentifier(item->identifier()));
  }
  EXPECT_TRUE(QFileInfo::exists(bark)) << "copied, never moved";
  EXPECT_EQ(ostrel::test::readFile(saved.at(2)->filePath()), ostrel::test::readFile(bark));
  int marked = 0;
  for (const SoundLibraryItemViewController* row : page->soundLibraryViews()) marked += row->newImport() ? 1 : 0;
  EXPECT_EQ(marked, 3);
  EXPECT_TRUE(bannerText().isEmpty()) << "the earlier banner is dismissed, no new one";
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const SoundLibraryItemViewController* row : page->soundLibraryViews())
          if (row->newImport()) return false;
        return true;
      },
      20s));
  UIConstants::setTimeScale(0.01);
}

TEST_F(SoundPagesTest, RefusedFilesAreNeverCopiedAndGiveTheirBanner) {
  env.useStrings({{"SoundFileMaxSizeError", "Too large: %@"}});
  WavBuilder fast;
  fast.sampleRate = 44100;
  WavBuilder eightBit;
  eightBit.bitsPerSample = 8;
  WavBuilder large;
  large.dataBytes = 1000001;
  WavBuilder notWave;
  notWave.wave = "AVI ";
  const QString text = dir.filePath(QStringLiteral("chosen/notes.txt"));
  ostrel::test::writeFile(text, "walk at six");
  const struct {
    QStringList files;
    QString banner;
    int added;
  } cases[] = {
      {{wav("fast.wav", fast)}, "SoundFileFormatError", 0},
      {{wav("eight.wav", eightBit)}, "SoundFileFormatError", 0},
      {{text}, "SoundFileTypeError", 0},
      {{wav("avi.wav", notWave), text}, "SoundFileTypeError", 0},
      {{wav("large.wav", large)}, "Too large: 977 Kilobyte", 0},
      {{wav("large.wav", large), wav("fast.wav", fast)}, "ImportError", 0},
      {{wav("ok.wav"), wav("fast.wav", fast)}, "SoundFileFormatError", 1},
      {{dir.filePath("chosen/missing.wav")}, "ImportError", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.join(' ').toStdString());
    const int before = int(QDir(list().soundsDirectory()).entryList(QDir::Files).size());
    auto page = library();
    chosen.clear();
    for (const QString& file : c.files) chosen << QUrl::fromLocalFile(file);
    importChosen(*page);
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(QDir(list().soundsDirectory()).entryList(QDir::Files).size(), before + c.added);
    EXPECT_TRUE(page->importView()->dragEnabled());
  }
}

TEST_F(SoundPagesTest, DroppedFilesAreImported) {
  auto page = library();
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile(wav("Whoa.wav"))});
  bool finished = false;
  QObject::connect(page.get(), &SoundLibraryViewController::importFinished, [&] { finished = true; });
  ASSERT_TRUE(page->importView()->performDrop(&drop));
  ASSERT_TRUE(waitUntil([&] { return finished; }, 10s));
  EXPECT_EQ(namesOf(*list().read()), QStringList{"Whoa"});
  // Another page's drop area is not this page's.
  ImportView elsewhere;
  finished = false;
  drop.setUrls({QUrl::fromLocalFile(wav("Sit.wav"))});
  ASSERT_TRUE(elsewhere.performDrop(&drop));
  ostrel::test::runQueuedWork();
  EXPECT_FALSE(finished);
}

TEST_F(SoundPagesTest, RenamingIsRefusedForASoundInASlot) {
  const QList<HuntingAudioFile> inSlots =
      sound_samples::slotFiles(QStringLiteral("7c1d2e3f-4a5b-4c6d-8e9f-a0b1c2d3e4f5"));
  SoundItems items{customSound("Rex Come Here", "7C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5"), customSound("Sit", "A1"),
                   customSound("Stay", "B2")};
  ASSERT_TRUE(list().write(items));
  auto page = library(inSlots);
  page->editNameClickedForSoundItem(page->customSoundItems().at(0));
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "UnableToEditName");
  EXPECT_EQ(dialogs.alerts().at(0).informativeKey, "CannotEditSound");
  EXPECT_EQ(dialogs.openSheet(), nullptr);

  // Another sound: the sheet; a name taken becomes unique; spaces only change nothing.
  dialogs.setOnSheet([](QDialog* sheet) {
    auto* editor = qobject_cast<EditNameWindowController*>(sheet);
    editor->audioNameEntryWidget()->nameField()->setText(QStringLiteral("Stay"));
    editor->saveClicked();
  });
  page->editNameClickedForSoundItem(page->customSoundItems().at(1));
  ASSERT_TRUE(waitUntil([&] { return namesOf(*list().read()).contains("Stay - 1"); }));
  EXPECT_EQ(namesOf(*list().read()), (QStringList{"Rex Come Here", "Stay - 1", "Stay"})) << "a rename keeps the place";
  EXPECT_TRUE(rowNames(*page).contains("Stay - 1"));
  dialogs.setOnSheet([](QDialog* sheet) { endDialog(sheet, 1); });
  page->editNameClickedForSoundItem(page->customSoundItems().at(2));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(namesOf(*list().read()), (QStringList{"Rex Come Here", "Stay - 1", "Stay"}));
}

TEST_F(SoundPagesTest, DeletedSoundsGoWhenThePageDoesUnlessUndone) {
  SoundItems items{customSound("Sit", "A1"), customSound("Stay", "B2")};
  ASSERT_TRUE(list().write(items));
  auto page = library();
  SoundLibraryItemViewController* sit = page->soundLibraryViews().at(3);
  SoundLibraryItemViewController* stay = page->soundLibraryViews().at(4);
  ASSERT_EQ(sit->soundItem()->friendlyName(), "Sit");
  sit->deleteButtonClicked();
  EXPECT_TRUE(sit->deletedTextField()->isVisible());
  EXPECT_TRUE(sit->undoButton()->isVisible());
  EXPECT_FALSE(sit->deleteButton()->isVisible());
  stay->deleteButtonClicked();
  stay->undoButtonClick();
  EXPECT_FALSE(stay->deletedTextField()->isVisible());
  EXPECT_TRUE(QFileInfo::exists(list().pathForIdentifier("A1"))) << "nothing happens before the save";
  page->viewWillDisappear(false);
  EXPECT_EQ(namesOf(*list().read()), QStringList{"Stay"});
  EXPECT_FALSE(QFileInfo::exists(list().pathForIdentifier("A1")));
  EXPECT_TRUE(QFileInfo::exists(list().pathForIdentifier("B2")));

  // The program's end saves the list too.
  auto next = library();
  next->soundLibraryViews().at(3)->deleteButtonClicked();
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kAppWillCloseNotification));
  EXPECT_TRUE(list().read()->isEmpty());
  EXPECT_FALSE(QFileInfo::exists(list().pathForIdentifier("B2")));
}

// ---- The select-sound sheet

TEST_F(SoundPagesTest, SlotColours) {
  const Colors& colors = Colors::sharedInstance();
  EXPECT_EQ(SelectSoundWindowController::colorForSlot(1), colors.buttonBlue);
  EXPECT_EQ(SelectSoundWindowController::colorForSlot(2), colors.almostBlack);
  EXPECT_EQ(SelectSoundWindowController::colorForSlot(3), colors.red);
  EXPECT_EQ(SelectSoundWindowController::colorForSlot(4), colors.background);
  EXPECT_EQ(SelectSoundWindowController::colorForSlot(0), colors.background);
}

TEST_F(SoundPagesTest, TheSlotsSoundCarriesTheSlotsColourAndNoOtherRow) {
  const QString id = QStringLiteral("7C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5");
  SoundItems items{customSound("Rex Come Here", id), customSound("Sit", "A1")};
  ASSERT_TRUE(list().write(items));
  const struct {
    QString identifier;
    int colouredRows;
  } cases[] = {{id, 1}, {id.toLower(), 0}};
  for (const auto& c : cases) {
    SelectSoundWindowController sheet(HuntingAudioFile(c.identifier, "/media/2.wav", "Rex Come Here", 2, false), fake,
                                      list(), device);
    int coloured = 0;
    for (const SoundLibraryItemViewController* row : sheet.soundLibraryItems()) {
      EXPECT_EQ(row->contextMenu(), nullptr) << "no rename in the sheet";
      if (!row->slotColor()) continue;
      ++coloured;
      EXPECT_EQ(*row->slotColor(), Colors::sharedInstance().almostBlack);
      EXPECT_EQ(row->soundItem()->identifier(), id);
    }
    EXPECT_EQ(coloured, c.colouredRows);
    EXPECT_EQ(sheet.soundLibraryItems().size(), 6);
  }
  EXPECT_EQ(namesOf(*list().read()), (QStringList{"Rex Come Here", "Sit"})) << "the sheet only reads the file";
}

struct SheetRun {
  int code = -1;
  std::unique_ptr<SelectSoundWindowController> sheet;
};

class SelectSoundTest : public SoundPagesTest {
 protected:
  std::unique_ptr<SelectSoundWindowController> sheet(qint32 slot = 2) {
    auto made = std::make_unique<SelectSoundWindowController>(
        HuntingAudioFile("006-D3101-00", "/media/2.wav", "Whistle", slot, false), fake, list(), device);
    QObject::connect(made.get(), &QDialog::finished, [this](int code) { ended = code; });
    made->show();
    return made;
  }
  int rowOf(const SelectSoundWindowController& s, const QString& name) {
    for (int i = 0; i < s.numberOfRowsInTableView(); ++i)
      if (s.soundLibraryItems().at(i)->soundItem()->friendlyName() == name) return i;
    return -1;
  }
  void complete(const OperationToken& token, qint32 phase, const QVariantMap& info) {
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(ostrel::uitest::operationProgress(token, phase, 100, info), kUnit);
    });
  }
  int ended = -1;
  const OperationToken token{QStringLiteral("WriteHuntingAudio-1"), kOperationTypeWriteHuntingAudio};
};

TEST_F(SelectSoundTest, ACustomSoundWritesItsCopyAndABuiltInOneItsDownload) {
  SoundItems items{customSound("Rex Come Here", "A1")};
  ASSERT_TRUE(list().write(items));
  fake.replyOptional("startWriteHuntingAudio:", std::optional(token));
  {
    auto s = sheet(2);
    s->selectRow(rowOf(*s, "Rex Come Here"));
    s->saveButtonPressed();
    s->saveButtonPressed();
    EXPECT_FALSE(s->cancelButton()->isEnabled()) << "a write under way can still succeed";
    EXPECT_TRUE(s->saving());
  }
  {
    auto s = sheet(3);
    s->selectRow(rowOf(*s, "Hawk Screech"));
    s->saveButtonPressed();
  }
  const QList<QVariant> sent = sentObjects(fake, "startWriteHuntingAudio:");
  ASSERT_EQ(sent.size(), 2) << "one write for two quick presses";
  const auto custom = sent.at(0).value<WriteHuntingAudioRequest>();
  EXPECT_EQ(custom.identifier(), "A1");
  EXPECT_EQ(custom.friendlyName(), "Rex Come Here");
  EXPECT_EQ(custom.sourcePath(), list().pathForIdentifier("A1"));
  EXPECT_FALSE(custom.sourceDownload().has_value());
  EXPECT_EQ(custom.slotNumber(), 2);
  EXPECT_EQ(custom.unitID(), kUnit);
  EXPECT_EQ(custom.software().size(), 5);
  const auto builtIn = sent.at(1).value<WriteHuntingAudioRequest>();
  EXPECT_EQ(builtIn.identifier(), "006-D3102-00");
  EXPECT_TRUE(builtIn.sourcePath().isEmpty());
  ASSERT_TRUE(builtIn.sourceDownload().has_value());
  EXPECT_EQ(builtIn.sourceDownload()->displayName(), "Hawk Screech");
  EXPECT_EQ(builtIn.slotNumber(), 3);
}

TEST_F(SelectSoundTest, TheEndCodesFollowTheServicesAnswer) {
  const HuntingAudioFile written("006-D3103-00", "/media/WESSEL/Dodoze/Sounds/2.wav", "Quail Call", 2, false);
  const struct {
    const char* what;
    qint32 phase;
    QVariantMap info;
    int code;
  } cases[] = {
      {"written",
       kPhaseSucceeded,
       {{kProgressResponseKey, QVariant::fromValue(WriteHuntingAudioResponse::responseWithAudioFile(written))}},
       0},
      {"no file in the answer", kPhaseSucceeded, {}, 2},
      {"does not fit",
       kPhaseFailed,
       {{kProgressErrorKey, QVariant::fromValue(vastelError(kVastelDeviceSpaceError, "The file(s) will not fit"))}},
       3},
      {"no sound data type",
       kPhaseFailed,
       {{kProgressErrorKey, QVariant::fromValue(vastelError(kVastelNoHuntingAudioError, "no sounds"))}},
       2},
      {"no error", kPhaseFailed, {}, 2},
      {"canceled", kPhaseCanceled, {}, 2},
  };
  fake.replyOptional("startWriteHuntingAudio:", std::optional(token));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ended = -1;
    auto s = sheet();
    s->selectRow(rowOf(*s, "Quail Call"));
    s->saveButtonPressed();
    // Another device's, another token's and an unfinished record are not the write's.
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(ostrel::uitest::operationProgress(token, kPhaseSucceeded), 7);
    });
    complete(OperationToken("other", kOperationTypeWriteHuntingAudio), kPhaseFailed, {});
    complete(token, kPhaseCopying, {});
    complete(token, c.phase, c.info);
    ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
    EXPECT_EQ(ended, c.code);
    if (c.code == 0) {
      EXPECT_EQ(s->updatedAudioFile(), written);
    }
  }
}

TEST_F(SelectSoundTest, AWriteCompleteBeforeItsTokenStillEndsTheSheet) {
  const HuntingAudioFile written("006-D3103-00", "/media/WESSEL/Dodoze/Sounds/2.wav", "Quail Call", 2, false);
  fake.replyOptional("startWriteHuntingAudio:", std::optional(token));
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector != "startWriteHuntingAudio:") return;
    complete(token, kPhaseSucceeded,
             {{kProgressResponseKey, QVariant::fromValue(WriteHuntingAudioResponse::responseWithAudioFile(written))}});
  });
  auto s = sheet();
  s->selectRow(rowOf(*s, "Quail Call"));
  s->saveButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(s->updatedAudioFile(), written);
}

TEST_F(SelectSoundTest, SaveWaitsForASoundAndAWriteWithoutATokenFails) {
  // Nothing chosen: nothing to save, nothing said.
  fake.replyOptional("startWriteHuntingAudio:", std::optional(token));
  ended = -1;
  {
    auto s = sheet();
    EXPECT_FALSE(s->saveButton()->isEnabled());
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QStringLiteral("select-sound-nothing-chosen")).isEmpty());
    s->saveButtonPressed();
    EXPECT_EQ(ended, -1);
    EXPECT_EQ(fake.count("startWriteHuntingAudio:"), 0);
    s->selectRow(rowOf(*s, "Whistle"));
    EXPECT_TRUE(s->saveButton()->isEnabled());
  }
  // The service knows no such device.
  fake.replyOptional("startWriteHuntingAudio:", std::optional<OperationToken>());
  {
    auto s = sheet();
    s->selectRow(rowOf(*s, "Whistle"));
    s->saveButtonPressed();
    ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
    EXPECT_EQ(ended, 2);
  }
  // Cancel before any write.
  ended = -1;
  auto s = sheet();
  s->cancelButtonPressed();
  EXPECT_EQ(ended, 1);
}

// The sound is chosen by keys as by a click: Tab reaches the list once, the arrow keys choose a
// row, Return saves; Escape and the window's close answer as Cancel (the dialog's own answer, 0,
// is the code of a sound written). A screen reader reads the list, its rows and their buttons by
// the sounds' names.
TEST_F(SelectSoundTest, ASoundIsChosenAndSavedByKeys) {
  env.useStrings({{"ActionOnItem", "%@: %@"}, {"PlaySound", "Play Sound"}});
  fake.replyOptional("startWriteHuntingAudio:", std::optional(token));
  const struct {
    const char* what;
    QList<Qt::Key> keys;
    int ended;  // -1: still open
    bool writes;
  } cases[] = {
      {"Down chooses the next sound, Return saves it", {Qt::Key_Down, Qt::Key_Return}, -1, true},
      {"Space chooses the sound with the focus", {Qt::Key_Space, Qt::Key_Return}, -1, true},
      {"Return with nothing chosen saves nothing", {Qt::Key_Return}, -1, false},
      {"Escape cancels", {Qt::Key_Down, Qt::Key_Escape}, SelectSoundWindowController::kCancelled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ended = -1;
    const int writesBefore = fake.count("startWriteHuntingAudio:");
    auto s = sheet(2);
    QApplication::setActiveWindow(s.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.get()));
    QWidget* first = s->soundLibraryItems().first();
    ASSERT_TRUE(keyboard_walk::tabTo(s.get(), first)) << "Tab reaches the list";
    for (const Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(fake.count("startWriteHuntingAudio:") - writesBefore, c.writes ? 1 : 0);
    if (c.writes) {
      const auto sent = sentObjects(fake, "startWriteHuntingAudio:").last().value<WriteHuntingAudioRequest>();
      const int chosen = c.keys.first() == Qt::Key_Down ? 1 : 0;
      EXPECT_EQ(sent.friendlyName(), s->soundLibraryItems().at(chosen)->soundItem()->friendlyName());
      EXPECT_EQ(sent.slotNumber(), 2);
    }
  }
  // The rows and their play buttons, as a screen reader reads them.
  auto s = sheet(2);
  for (SoundLibraryItemViewController* row : s->soundLibraryItems()) {
    const QString name = row->soundItem()->friendlyName();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ListItem) << name.toStdString();
    EXPECT_EQ(read->text(QAccessible::Name), name);
    auto* play = row->findChild<QToolButton*>();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play Sound: ") + name);
  }
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(s.get(), QStringLiteral("select-sound-by-keys")).isEmpty());
}

// ---- The slots page

class SlotsPageTest : public SoundPagesTest {
 public:
  void SetUp() override {
    SoundPagesTest::SetUp();
    fake.replyOptional("startEnumerateHuntingAudio:", std::optional(token));
  }
  std::unique_ptr<SoundViewController> page() {
    auto made = std::make_unique<SoundViewController>(
        fake, &navigation, &banners, device, list(),
        [this](QWidget*, std::function<void(const QList<QUrl>&)> given) { given(chosen); });
    made->resize(700, 400);
    return made;
  }
  void answer(const QList<HuntingAudioFile>& files, qint32 phase = kPhaseSucceeded) {
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(ostrel::uitest::operationProgress(
                               token, phase, 100,
                               {{kProgressResponseKey,
                                 QVariant::fromValue(EnumerateHuntingAudioResponse::responseWithAudioFiles(files))}}),
                           kUnit);
    });
  }
  NavigationController navigation{QRect(0, 0, 800, 560)};
  const OperationToken token{QStringLiteral("EnumerateHuntingAudio-1"), kOperationTypeEnumerateHuntingAudio};
};

TEST_F(SlotsPageTest, TheSlotsShowTheDevicesThreeSounds) {
  env.useStrings({{"ActionOnItem", "%@: %@"},
                  {"PlaySound", "Play Sound"},
                  {"BrowseButtonText", "Change\u2026"},
                  {"SoundSlotName", "Slot %@, %@"}});
  auto p = page();
  SoundViewController* shown = p.get();
  navigation.setViewControllers({p.release()}, false);
  EXPECT_TRUE(shown->displaySpinner());
  const auto requests = sentObjects(fake, "startEnumerateHuntingAudio:");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests.at(0).value<EnumerateHuntingAudioRequest>().unitID(), kUnit);
  EXPECT_EQ(requests.at(0).value<EnumerateHuntingAudioRequest>().software().size(), 5);
  bool loaded = false;
  QObject::connect(shown, &SoundViewController::slotsLoaded, [&] { loaded = true; });
  answer(sound_samples::slotFiles());
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  EXPECT_EQ(shown->slotNameLabel(1)->text(), "Whistle");
  EXPECT_EQ(shown->slotNameLabel(2)->text(), "Rex Come Here");
  EXPECT_EQ(shown->slotNameLabel(3)->text(), "Tone");
  // Each slot's buttons say which slot and sound they act on.
  const struct {
    int slot;
    const char* play;
    const char* change;
  } named[] = {
      {1, "Play Sound: Slot 1, Whistle", "Change: Slot 1, Whistle"},
      {2, "Play Sound: Slot 2, Rex Come Here", "Change: Slot 2, Rex Come Here"},
      {3, "Play Sound: Slot 3, Tone", "Change: Slot 3, Tone"},
  };
  for (const auto& n : named) {
    EXPECT_EQ(shown->slotChangeButton(n.slot)->accessibleName(), QString::fromLatin1(n.change));
    EXPECT_EQ(shown->slotPlayButton(n.slot)->accessibleName(), QString::fromLatin1(n.play));
  }
  ASSERT_TRUE(waitUntil([&] { return !shown->displaySpinner(); }));
  EXPECT_EQ(fake.listenerCount(), 0) << "no callbacks after the slots are loaded";

  shown->slotPlay(1);
  EXPECT_EQ(player.played(), QStringList{"/media/WESSEL/Dodoze/Sounds/1.wav"});
  connected = false;
  shown->slotPlay(2);
  EXPECT_EQ(player.played().size(), 1) << "not connected: the connect window, then nothing";

  shown->viewSoundLibrary();
  auto* library = qobject_cast<SoundLibraryViewController*>(navigation.visibleViewController());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->soundSlots().size(), 3);
}

// The service's callbacks arrive while a start call waits for its token: a listing that is done
// before its token is known still fills the slots, and another operation's does not.
TEST_F(SlotsPageTest, AListingCompleteBeforeItsTokenStillCounts) {
  fake.setOnCall([this](const FakeIpcClient::Call& call) {
    if (call.selector != "startEnumerateHuntingAudio:") return;
    fake.fire([](IPCClientListener& l) {
      l.updateStateChanged(
          ostrel::uitest::operationProgress(OperationToken("other", kOperationTypeEnumerateHuntingAudio), kPhaseFailed),
          kUnit);
    });
    answer(sound_samples::slotFiles());
  });
  auto p = page();
  SoundViewController* shown = p.get();
  navigation.setViewControllers({p.release()}, false);
  ASSERT_TRUE(waitUntil([&] { return shown->slotAudioFile(3).has_value(); }));
  EXPECT_EQ(shown->slotNameLabel(2)->text(), "Rex Come Here");
  EXPECT_TRUE(dialogs.alerts().isEmpty());
}

TEST_F(SlotsPageTest, AFileForTheSameSlotReplacesTheEarlierOne) {
  auto p = page();
  SoundViewController* shown = p.get();
  navigation.setViewControllers({p.release()}, false);
  QList<HuntingAudioFile> files = sound_samples::slotFiles();
  files[1] = HuntingAudioFile("A", "/a.wav", "Sit", 1, false);
  files[2] = HuntingAudioFile("B", "/b.wav", "Stay", 2, false);
  answer(files);
  ASSERT_TRUE(waitUntil([&] { return shown->slotAudioFile(2).has_value(); }));
  EXPECT_EQ(shown->slotNameLabel(1)->text(), "Sit");
  EXPECT_EQ(shown->slotNameLabel(2)->text(), "Stay");
  EXPECT_FALSE(shown->slotAudioFile(3).has_value());
  shown->slotChange(3);
  EXPECT_EQ(dialogs.openSheet(), nullptr) << "a slot not loaded changes nothing";
}

TEST_F(SlotsPageTest, AWrongAnswerGivesTheAlertAndPops) {
  const struct {
    const char* what;
    std::function<void(SlotsPageTest&)> act;
  } cases[] = {
      {"two files", [](SlotsPageTest& t) { t.answer(sound_samples::slotFiles().mid(0, 2)); }},
      {"failed", [](SlotsPageTest& t) { t.answer({}, kPhaseFailed); }},
      {"update check failed",
       [](SlotsPageTest& t) {
         t.fake.fire([](IPCClientListener& l) {
           l.updateCheckForDevice(kUnit, Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain),
                                                                kURLErrorNotConnectedToInternet, "offline"));
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype alertsBefore = dialogs.alerts().size();
    auto* root = new QWidget;
    navigation.setViewControllers({root}, false);
    auto p = page();
    SoundViewController* shown = p.get();
    navigation.pushViewController(p.release(), false);
    c.act(*this);
    ASSERT_TRUE(waitUntil([&] { return navigation.visibleViewController() == root; }));
    ASSERT_EQ(dialogs.alerts().size(), alertsBefore + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, "GenericErrorTitle");
    EXPECT_EQ(dialogs.alerts().last().informativeKey, "GenericErrorMessage");
    (void)shown;
  }
}

TEST_F(SlotsPageTest, WithoutAnUpdateGroupTheCheckComesFirst) {
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>());
  auto p = page();
  SoundViewController* shown = p.get();
  navigation.setViewControllers({p.release()}, false);
  EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
  EXPECT_EQ(fake.count("startEnumerateHuntingAudio:"), 0);
  MutableUpdateGroup other(sound_samples::updateGroup());
  other.setDeviceId(7);
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(other); });
  EXPECT_EQ(fake.count("startEnumerateHuntingAudio:"), 0) << "another device's group";
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(sound_samples::updateGroup()); });
  EXPECT_EQ(fake.count("startEnumerateHuntingAudio:"), 1);
  (void)shown;
}

TEST_F(SlotsPageTest, AChangeEndsWithItsBanner) {
  env.useStrings({{"SoundFileDeviceSpaceError", "No room on the %@."}});
  const struct {
    int code;
    QString banner;
    QString slotTwo;
  } cases[] = {
      {0, "ChangesSaved", "Quail Call"},
      {1, "", "Rex Come Here"},
      {2, "ErrorSavingChanges", "Rex Come Here"},
      {3, "No room on the Wessel 20.", "Rex Come Here"},
  };
  fake.replyOptional("startWriteHuntingAudio:", std::optional(OperationToken(QStringLiteral("WriteHuntingAudio-1"),
                                                                             kOperationTypeWriteHuntingAudio)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto p = page();
    SoundViewController* shown = p.get();
    navigation.setViewControllers({p.release()}, false);
    answer(sound_samples::slotFiles());
    ASSERT_TRUE(waitUntil([&] { return shown->slotAudioFile(2).has_value(); }));
    int ended = -1;
    QObject::connect(shown, &SoundViewController::changeEnded, [&](int code) { ended = code; });
    dialogs.setOnSheet([&](QDialog* sheet) {
      auto* select = qobject_cast<SelectSoundWindowController*>(sheet);
      if (c.code != 0) return endDialog(select, c.code);
      for (int i = 0; i < select->numberOfRowsInTableView(); ++i)
        if (select->soundLibraryItems().at(i)->soundItem()->friendlyName() == "Quail Call") select->selectRow(i);
      select->saveButtonPressed();
      const HuntingAudioFile written("006-D3103-00", "/media/WESSEL/Dodoze/Sounds/2.wav", "Quail Call", 2, false);
      fake.fire([&](IPCClientListener& l) {
        l.updateStateChanged(ostrel::uitest::operationProgress(
                                 *select->token(), kPhaseSucceeded, 100,
                                 {{kProgressResponseKey,
                                   QVariant::fromValue(WriteHuntingAudioResponse::responseWithAudioFile(written))}}),
                             kUnit);
      });
    });
    shown->slotChange(2);
    ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
    EXPECT_EQ(ended, c.code);
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(shown->slotNameLabel(2)->text(), c.slotTwo);
    banners.dismissAllGlobalNotifications();
  }
}

// ---- Previews, over the simulator

class SoundPreviewTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useStrings({});
  }
  ostrel::uitest::UiTestEnvironment env{0.01};
  FakeSoundPlayer player;
};

// A built-in sound is downloaded once into the private preview folder under a name made from its
// address and played from there; a custom sound plays its copy; an address that is not on the web
// plays nothing.
TEST_F(SoundPreviewTest, ABuiltInSoundIsDownloadedOnceAndPlayedFromItsPreviewCopy) {
  const QByteArray sound = WavBuilder().build();
  script("GET", "/sounds/006-D3102-00.wav", 200, sound);
  const FirmwareUpdate file = sound_samples::soundFile(QStringLiteral("006-D3102-00"), QStringLiteral("Hawk Screech"),
                                                       simulator->baseUrl().toString(QUrl::StripTrailingSlash));
  const SoundItemPtr hawk = SoundItem::builtIn(file);
  ASSERT_NE(hawk, nullptr);
  SoundPreview preview;
  preview.play(*hawk);
  ASSERT_TRUE(waitUntil([&] { return player.played().size() == 1; }));
  const QString path = player.played().at(0);
  EXPECT_EQ(path, SoundPreview::previewPathForAddress(hawk->filePath()));
  EXPECT_FALSE(path.contains("006-D3102-00")) << "named by a digest of the address";
  EXPECT_EQ(ostrel::test::readFile(path), sound);
  EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  const qsizetype asked = received().size();

  preview.play(*hawk);
  EXPECT_EQ(player.played(), (QStringList{path, path})) << "played at once, without a download";
  EXPECT_EQ(player.stopped(), QStringList{path}) << "the sound playing stops first";
  EXPECT_EQ(received().size(), asked);

  const SoundItem custom(QStringLiteral("Rex Come Here"), QStringLiteral("/home/u/CustomSounds/A1.wav"),
                         QStringLiteral("A1"), true);
  preview.play(custom);
  EXPECT_EQ(player.played().last(), custom.filePath());
  for (const char* address : {"file:///etc/passwd", "", "ftp://example.com/a.wav"}) {
    const SoundItem odd(QStringLiteral("Odd"), QString::fromLatin1(address), QStringLiteral("X"), false);
    preview.play(odd);
  }
  ostrel::test::runQueuedWork();
  EXPECT_EQ(player.played().size(), 3);
}

}  // namespace
