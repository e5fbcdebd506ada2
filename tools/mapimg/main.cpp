// mapimg: builds, lists and edits map image files from the command line, through the image build
// front end and the map image library.
//
//   mapimg create IMAGE
//   mapimg add IMAGE FILE...
//   mapimg build MANIFEST [DESTINATION]
//   mapimg ls [-l] IMAGE
//   mapimg extract IMAGE NAME DESTINATION
//   mapimg rm IMAGE NAME...
//   mapimg rename IMAGE OLD_BASE_NAME NEW_BASE_NAME
//   mapimg label IMAGE LABEL PART_NUMBER VERSION

#include "map-image-library/IMG_PelwickDiskImage.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <string>

namespace {

const char kUsage[] =
    "usage: mapimg create IMAGE\n"
    "       mapimg add IMAGE FILE...\n"
    "       mapimg build MANIFEST [DESTINATION]\n"
    "       mapimg ls [-l] IMAGE\n"
    "       mapimg extract IMAGE NAME DESTINATION\n"
    "       mapimg rm IMAGE NAME...\n"
    "       mapimg rename IMAGE OLD_BASE_NAME NEW_BASE_NAME\n"
    "       mapimg label IMAGE LABEL PART_NUMBER VERSION\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int failed(const Error& error) {
  std::fprintf(stderr, "mapimg: %s\n", error.message().toUtf8().constData());
  return 1;
}

int list(const char* image, bool longForm) {
  IMG_PelwickDiskImage container(image);
  if (!longForm) {
    std::vector<std::string> names;
    container.getDirectory(names);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
  }
  std::printf("label: %s\npart number: %s\nversion: %.2f\nsize template: %u\nblock size: %u\nencrypted: %s\n",
              container.getVolumeLabel().c_str(), container.getPartNumber().c_str(),
              double(container.getVersionNumber()), container.getMaxImageSize(), container.getBlockSize(),
              container.isEncrypted() ? "yes" : "no");
  std::vector<IMG_ExtendedFileInfoType> entries;
  container.getExtendedDirectory(entries, true);
  for (const IMG_ExtendedFileInfoType& entry : entries)
    std::printf("%10u %c%c %6zu %s\n", entry.m_fileSize, entry.m_isDirectory ? 'd' : '-',
                entry.m_isReadOnly ? 'r' : '-', entry.m_blockList.size(), entry.m_fileName.c_str());
  return 0;
}

// Commands that work on the library directly; their failures come back as IMG_Exception.
int libraryCommand(const QStringList& args) {
  const QString& command = args[0];
  const std::string image = args.value(1).toUtf8().toStdString();
  if (command == QLatin1String("ls")) {
    const bool longForm = args.value(1) == QLatin1String("-l");
    if (args.size() != (longForm ? 3 : 2)) return usage();
    return list(args.value(longForm ? 2 : 1).toUtf8().constData(), longForm);
  }
  if (command == QLatin1String("extract") && args.size() == 4) {
    IMG_PelwickDiskImage container(image.c_str());
    const std::string name = args[2].toUtf8().toStdString();
    if (!container.getFile(name.c_str(), false)) {
      std::fprintf(stderr, "mapimg: no sub-file %s\n", name.c_str());
      return 1;
    }
    container.extractFile(name.c_str(), args[3].toUtf8().constData());
    return 0;
  }
  if (command == QLatin1String("rename") && args.size() == 4) {
    IMG_PelwickDiskImage container(image.c_str());
    container.renameFiles(args[2].toUtf8().constData(), args[3].toUtf8().constData());
    container.commit(false, nullptr);
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QFile::decodeName(argv[i]);
  if (args.isEmpty()) return usage();
  const QString command = args[0];
  if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
    std::printf("mapimg %s\n", OSTREL_VERSION);
    return 0;
  }
  Error error;
  if (command == QLatin1String("create") && args.size() == 2) {
    return ImageBuilder::createImage(args[1], &error) ? 0 : failed(error);
  }
  if (command == QLatin1String("add") && args.size() >= 3) {
    return ImageBuilder::addFileList(args.mid(2), args[1], nullptr, &error) ? 0 : failed(error);
  }
  if (command == QLatin1String("rm") && args.size() >= 3) {
    return ImageBuilder::deleteFileList(args.mid(2), args[1], &error) ? 0 : failed(error);
  }
  if (command == QLatin1String("label") && args.size() == 5) {
    bool numeric = false;
    const float version = args[4].toFloat(&numeric);
    if (!numeric) return usage();
    return ImageBuilder::setVolumeLabel(args[2], args[3], version, args[1], &error) ? 0 : failed(error);
  }
  if (command == QLatin1String("build") && (args.size() == 2 || args.size() == 3)) {
    const auto manifest = ImageManifest::withContentsOfFile(args[1]);
    if (!manifest) {
      std::fprintf(stderr, "mapimg: %s is not a readable build manifest\n", args[1].toUtf8().constData());
      return 1;
    }
    const bool built = args.size() == 3 ? ImageBuilder::buildManifest(*manifest, args[2], nullptr, &error)
                                        : ImageBuilder::buildManifest(*manifest, &error);
    return built ? 0 : failed(error);
  }
  try {
    return libraryCommand(args);
  } catch (const IMG_Exception& e) {
    std::fprintf(stderr, "mapimg: %s\n", IMG_ExceptionHandler(e).getErrorMessage());
    return 1;
  }
}
