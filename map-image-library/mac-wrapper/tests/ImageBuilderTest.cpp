// The three-step build, each step's errors, and the progress reported while files are added.

#include "map-image-library/IMG_PelwickDiskImage.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct RecordingDelegate : ImageBuilderProgressDelegate {
  struct Call {
    std::int32_t current;
    std::int32_t total;
    double speed;
  };
  std::vector<Call> calls;
  void updateProgress(std::int32_t current, std::int32_t total, double speed) override {
    calls.push_back({current, total, speed});
  }
};

class ImageBuilderTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

  QByteArray writeFile(const QString& name, int size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char(seed + i * 7 + (i >> 9));
    QDir().mkpath(QFileInfo(path(name)).path());
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
  }

  // The elements in a root element of their own.
  std::optional<ImageManifest> manifest(const QByteArray& elements) {
    QFile file(path(QStringLiteral("manifest.xml")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Build>" + elements + "</Build>");
    file.close();
    return ImageManifest::withContentsOfFile(file.fileName());
  }

  QByteArray readFile(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }

  QTemporaryDir dir;
};

TEST_F(ImageBuilderTest, BuildsTheManifestsImage) {
  const QByteArray a = writeFile(QStringLiteral("maps/a.img"), 5000, 1);
  const QByteArray b = writeFile(QStringLiteral("maps/b.lbl"), 70000, 2);
  const auto built = manifest(
      "<Manifest><Image Name=\"out.img\" VolumeLabel=\"Lake Maps\" PartNumber=\"006-d1234-00\" Version=\"3.25\"/>"
      "<File RelativePath=\"maps\\a.img\"/><File RelativePath=\"maps/b.lbl\"/></Manifest>");
  ASSERT_TRUE(built);
  Error error;
  ASSERT_TRUE(ImageBuilder::buildManifest(*built, &error)) << error.message().toStdString();

  const QByteArray image = path(QStringLiteral("out.img")).toUtf8();
  IMG_PelwickDiskImage container(image.constData());
  EXPECT_EQ(container.getVolumeLabel(), "Lake Maps");
  EXPECT_EQ(container.getPartNumber(), "006-D1234-00");
  EXPECT_FLOAT_EQ(container.getVersionNumber(), 3.25f);
  EXPECT_FALSE(container.isUserCreated());
  std::vector<std::string> names;
  container.getDirectory(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A       .IMG", "B       .LBL"}));
  const QByteArray out = path(QStringLiteral("a.out")).toUtf8();
  container.extractFile("b.lbl", out.constData());
  EXPECT_EQ(readFile(path(QStringLiteral("a.out"))), b);
  container.extractFile("a.img", out.constData());
  EXPECT_EQ(readFile(path(QStringLiteral("a.out"))), a);
  quint8 sum = 0;
  for (const char c : readFile(path(QStringLiteral("out.img")))) sum = quint8(sum + quint8(c));
  EXPECT_EQ(sum, 0);
}

TEST_F(ImageBuilderTest, ProgressIsReportedPerBlockWhileFilesAreAdded) {
  writeFile(QStringLiteral("one.bin"), 3 * 1024 * 1024, 3);
  const auto built = manifest("<Image Name=\"p.img\"/><File RelativePath=\"one.bin\"/>");
  ASSERT_TRUE(built);
  RecordingDelegate delegate;
  ASSERT_TRUE(ImageBuilder::buildManifest(*built, path(QStringLiteral("p.img")), &delegate));
  ASSERT_FALSE(delegate.calls.empty());
  const std::int32_t total = delegate.calls.front().total;
  EXPECT_GT(total, 0);
  EXPECT_EQ(delegate.calls.front().current, 0);
  EXPECT_EQ(std::int32_t(delegate.calls.size()), total + 1);
  EXPECT_EQ(delegate.calls.back().current, total);
  const QByteArray image = path(QStringLiteral("p.img")).toUtf8();
  IMG_PelwickDiskImage container(image.constData());
  EXPECT_EQ(std::uint64_t(total) * container.getBlockSize(), 3u * 1024 * 1024);
}

TEST_F(ImageBuilderTest, EachStepFailsWithItsOwnError) {
  writeFile(QStringLiteral("a.img"), 100, 1);
  writeFile(QStringLiteral("c.img"), 100, 3);
  writeFile(QStringLiteral("empty.img"), 0, 0);
  struct Row {
    QByteArray xml;
    bool destinationExists;
    QString error;
    bool imageLeft;
  };
  const Row rows[] = {
      {"<Image Name=\"x.img\"/><File RelativePath=\"a.img\"/><File RelativePath=\"b.img\"/><File "
       "RelativePath=\"c.img\"/>",
       false, QStringLiteral("AddFileListException: File does not exist ") + path(QStringLiteral("b.img")), true},
      {"<Image Name=\"x.img\"/><File RelativePath=\"empty.img\"/>", false,
       QStringLiteral("AddFileListException: File had size of zero"), true},
      {"<Image Name=\"x.img\" PartNumber=\"006~D1\"/><File RelativePath=\"a.img\"/>", false,
       QStringLiteral("SetVolumeLabelException: Assertion failed"), true},
      {"<Image Name=\"x.img\" Version=\"300\"/><File RelativePath=\"a.img\"/>", false,
       QStringLiteral("SetVolumeLabelException: Assertion failed"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error.toStdString());
    const QString destination = path(QStringLiteral("x.img"));
    QFile::remove(destination);
    if (row.destinationExists) writeFile(QStringLiteral("x.img"), 10, 9);
    const auto built = manifest(row.xml);
    ASSERT_TRUE(built);
    Error error;
    EXPECT_FALSE(ImageBuilder::buildManifest(*built, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("ImageBuilder"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.message(), row.error.contains(QLatin1String("%1")) ? row.error.arg(destination) : row.error);
    EXPECT_EQ(QFile::exists(destination), row.imageLeft);
    EXPECT_FALSE(ImageBuilder::buildManifest(*built, nullptr));  // no error slot: only false
  }
  // A missing file fails before anything is added: the empty image of step 1 stays.
  const QByteArray image = path(QStringLiteral("x.img")).toUtf8();
  QFile::remove(path(QStringLiteral("x.img")));
  const auto missing = manifest(rows[1].xml);
  EXPECT_FALSE(ImageBuilder::buildManifest(*missing));
  std::vector<std::string> names;
  EXPECT_EQ(IMG_PelwickDiskImage(image.constData()).getDirectory(names), 0u);
}

// A build over an image replaces it once the new image is whole: a build that fails on the way
// (here once a file's data is written) leaves the image that was there as it was.
TEST_F(ImageBuilderTest, ABuildOverAnImageReplacesItOnlyOnceTheNewOneIsWhole) {
  writeFile(QStringLiteral("first.lbl"), 70000, 1);
  const QByteArray second = writeFile(QStringLiteral("second.trk"), 5000, 2);
  const QString destination = path(QStringLiteral("x.img"));
  const auto build = [&](const QByteArray& files, Error* error) {
    const auto parsed = manifest("<Image Name=\"x.img\" VolumeLabel=\"Lake\"/>" + files);
    return parsed && ImageBuilder::buildManifest(*parsed, destination, nullptr, error);
  };
  const auto contents = [&] {
    const QByteArray image = destination.toUtf8();
    IMG_PelwickDiskImage container(image.constData());
    std::vector<std::string> names;
    container.getDirectory(names);
    return names;
  };
  Error error;
  ASSERT_TRUE(build("<File RelativePath=\"first.lbl\"/>", &error)) << error.message().toStdString();
  ASSERT_TRUE(build("<File RelativePath=\"second.trk\"/>", &error)) << error.message().toStdString();
  EXPECT_EQ(contents(), (std::vector<std::string>{"SECOND  .TRK"}));
  const QByteArray out = path(QStringLiteral("second.out")).toUtf8();
  IMG_PelwickDiskImage(destination.toUtf8().constData()).extractFile("second.trk", out.constData());
  EXPECT_EQ(readFile(path(QStringLiteral("second.out"))), second);

  // Two files of one name fail the save once the first one's data is written.
  writeFile(QStringLiteral("a/twin.img"), 3 * 1024 * 1024, 3);
  writeFile(QStringLiteral("b/twin.img"), 2000, 4);
  const QByteArray before = readFile(destination);
  EXPECT_FALSE(build("<File RelativePath=\"a/twin.img\"/><File RelativePath=\"b/twin.img\"/>", &error));
  EXPECT_EQ(error.message(),
            QStringLiteral("AddFileListException: Found a duplicate file while attempting to save the image"));
  EXPECT_EQ(readFile(destination), before);
}

TEST_F(ImageBuilderTest, CreatingOverAnExistingFileLeavesItUntouched) {
  const QByteArray before = writeFile(QStringLiteral("taken.img"), 1234, 5);
  Error error;
  EXPECT_FALSE(ImageBuilder::createImage(path(QStringLiteral("taken.img")), &error));
  EXPECT_TRUE(error.message().startsWith(QStringLiteral("FileExistsException")));
  EXPECT_EQ(readFile(path(QStringLiteral("taken.img"))), before);
  ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling.img"))));
  EXPECT_FALSE(ImageBuilder::createImage(path(QStringLiteral("dangling.img")), &error));
}

TEST_F(ImageBuilderTest, SingleStepsAndTheirErrors) {
  const QString image = path(QStringLiteral("steps.img"));
  ASSERT_TRUE(ImageBuilder::createImage(image));
  writeFile(QStringLiteral("one.trk"), 900, 1);
  writeFile(QStringLiteral("two.trk"), 900, 2);
  EXPECT_TRUE(ImageBuilder::addFile(path(QStringLiteral("one.trk")), image));
  EXPECT_TRUE(ImageBuilder::addFileList({path(QStringLiteral("two.trk"))}, image, nullptr));
  EXPECT_TRUE(ImageBuilder::deleteFileList({QStringLiteral("ONE.TRK"), QStringLiteral("none.trk")}, image));
  const QByteArray bytes = image.toUtf8();
  std::vector<std::string> names;
  IMG_PelwickDiskImage(bytes.constData()).getDirectory(names);
  EXPECT_EQ(names, (std::vector<std::string>{"TWO     .TRK"}));

  Error error;
  EXPECT_FALSE(ImageBuilder::addFile(path(QStringLiteral("one.trk")), path(QStringLiteral("nothing.img")), &error));
  EXPECT_EQ(error.message(), QStringLiteral("AddFileException: Error opening file"));
  EXPECT_FALSE(ImageBuilder::deleteFileList({}, path(QStringLiteral("one.trk")), &error));
  EXPECT_EQ(error.message(),
            QStringLiteral("DeleteFileListException: The disk image being opened did not have a valid header"));
  EXPECT_FALSE(ImageBuilder::addFile(path(QStringLiteral("missing.trk")), image, &error));
  EXPECT_EQ(error.message(), QStringLiteral("AddFileException: Error opening file"));
}

TEST(ProgressListenerWrapper, ValuesAreClampedIntoTheRange) {
  RecordingDelegate delegate;
  ProgressListenerWrapper wrapper(&delegate, [] { return 0.0; });
  wrapper.setProgressRange(0, 5000);
  EXPECT_TRUE(delegate.calls.empty());
  const struct {
    std::function<void()> step;
    std::int32_t reported;
  } steps[] = {
      {[&] { wrapper.setProgress(7000); }, 5000},
      {[&] { wrapper.incrementProgress(1); }, 5000},
      {[&] { wrapper.setProgress(-3); }, 0},
      {[&] { wrapper.incrementProgress(40); }, 40},
      {[&] { wrapper.incrementProgress(std::numeric_limits<std::int32_t>::max()); }, 5000},
  };
  for (const auto& s : steps) {
    s.step();
    ASSERT_FALSE(delegate.calls.empty());
    EXPECT_EQ(delegate.calls.back().current, s.reported);
    EXPECT_EQ(delegate.calls.back().total, 5000);
  }
  wrapper.setProgressRange(100, 200);
  wrapper.setProgress(50);
  EXPECT_EQ(delegate.calls.back().current, 100);
  EXPECT_EQ(delegate.calls.back().total, 200);
}

TEST(ProgressListenerWrapper, SpeedCountsUnitsOf1024PerSecond) {
  double now = 100.0;
  RecordingDelegate delegate;
  ProgressListenerWrapper wrapper(&delegate, [&now] { return now; });
  wrapper.setProgressRange(0, 100000);
  now = 101.0;
  wrapper.setProgress(1023);
  EXPECT_EQ(delegate.calls.back().speed, 0.0);
  wrapper.setProgress(2048);
  EXPECT_DOUBLE_EQ(delegate.calls.back().speed, 2.0);
  now = 104.0;
  EXPECT_DOUBLE_EQ(wrapper.speed(), 0.5);
}

TEST(ProgressListener, ForwardsOnlyWhileItsWrapperLives) {
  RecordingDelegate delegate;
  auto wrapper = std::make_shared<ProgressListenerWrapper>(&delegate);
  ProgressListener listener(wrapper);
  listener.setProgressRange(0, 10);
  listener.setProgress(4);
  listener.incrementProgress(2);
  ASSERT_EQ(delegate.calls.size(), 2u);
  EXPECT_EQ(delegate.calls.back().current, 6);
  wrapper.reset();
  listener.incrementProgress(1);
  EXPECT_EQ(delegate.calls.size(), 2u);
}

}  // namespace
