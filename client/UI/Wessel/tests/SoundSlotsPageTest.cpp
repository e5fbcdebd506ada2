// The slots page of the sound pages: listing, the update check, a wrong answer and the banner of a
// change.

#include "client/UI/Wessel/tests/SoundPagesFixture.h"

using namespace soundpagestest;

namespace {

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
                               ProgressInfo{.response = EnumerateHuntingAudioResponse::responseWithAudioFiles(files)}),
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
                                 ProgressInfo{.response = WriteHuntingAudioResponse::responseWithAudioFile(written)}),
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

}  // namespace
