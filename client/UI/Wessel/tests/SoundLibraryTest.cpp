// The sound library page and its rename sheet: import checks and banners, rename refused for a
// sound in a slot, deletes with undo.

#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Wessel/tests/SoundPagesFixture.h"

using namespace soundpagestest;

namespace {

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

}  // namespace
