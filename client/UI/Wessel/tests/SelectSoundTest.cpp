// The select-sound sheet of the sound pages: slot colours, the write requests and the end codes
// from the service's answers.

#include "client/UI/Wessel/tests/SoundPagesFixture.h"

using namespace soundpagestest;

namespace {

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
  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info) {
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
    ProgressInfo info;
    int code;
  } cases[] = {
      {"written", kPhaseSucceeded, ProgressInfo{.response = WriteHuntingAudioResponse::responseWithAudioFile(written)},
       0},
      {"no file in the answer", kPhaseSucceeded, {}, 2},
      {"does not fit", kPhaseFailed,
       ProgressInfo{.error = vastelError(kVastelDeviceSpaceError, "The file(s) will not fit")}, 3},
      {"no sound data type", kPhaseFailed, ProgressInfo{.error = vastelError(kVastelNoHuntingAudioError, "no sounds")},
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
             ProgressInfo{.response = WriteHuntingAudioResponse::responseWithAudioFile(written)});
  });
  auto s = sheet();
  s->selectRow(rowOf(*s, "Quail Call"));
  s->saveButtonPressed();
  ASSERT_TRUE(waitUntil([&] { return ended >= 0; }));
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(s->updatedAudioFile(), written);
}

TEST_F(SelectSoundTest, SaveWaitsForASoundAndAWriteWithoutATokenFails) {
  env.useShippedStrings();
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
  env.useShippedStrings();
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

}  // namespace
