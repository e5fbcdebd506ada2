// The sound pages of a dog-training device over the fake service and a temporary custom-sound
// folder: the sound items, the list file's rules and unique names.

#include "client/UI/Wessel/tests/SoundPagesFixture.h"

using namespace soundpagestest;

namespace {

// ---- Sound items and the list file

// The sound chooser starts in the user's music folder (the desktop's own, else Music in the home
// folder), else in the home folder; never in the program's working folder.
TEST_F(SoundPagesTest, TheFileChooserStartsInTheMusicFolderElseTheHomeFolder) {
  env.useShippedStrings();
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

}  // namespace
