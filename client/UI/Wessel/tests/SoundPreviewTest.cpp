// The previews of the sound pages over the simulator: a built-in sound downloaded once, a custom
// sound played from its copy.

#include "client/UI/Wessel/tests/SoundPagesFixture.h"

using namespace soundpagestest;

namespace {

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
