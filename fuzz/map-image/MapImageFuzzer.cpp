// Map image files come from downloads and devices. The input is taken as an image and loaded,
// listed, read and extracted, and as a build manifest; nothing may crash, overrun or ask for
// more memory or disk than the input's own size allows. Failures are IMG_Exceptions.

#include "map-image-library/IMG_PelwickDiskImage.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A private folder for the input and what is extracted from it, removed at exit.
class WorkFolder {
 public:
  WorkFolder() {
    char pattern[] = "/tmp/map-image-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    mPath = pattern;
  }
  ~WorkFolder() {
    for (const char* name : {"/input.img", "/extracted"}) unlink((mPath + name).c_str());
    rmdir(mPath.c_str());
  }
  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
};

const std::string& workFolder() {
  static const WorkFolder folder;
  return folder.path();
}

void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file && (size == 0 || std::fwrite(data, 1, size, file) == size);
  if (file) std::fclose(file);
  if (!written) {
    std::fprintf(stderr, "cannot write %s (is the disk full?)\n", path.c_str());
    std::exit(1);
  }
}

void exerciseImage(const std::string& path, size_t inputSize) {
  const std::string extracted = workFolder() + "/extracted";
  try {
    IMG_PelwickDiskImage image(path.c_str());
    std::vector<IMG_ExtendedFileInfoType> entries;
    image.getExtendedDirectory(entries, true);
    std::vector<std::string> names;
    image.getDirectory(names);
    (void)image.getVolumeLabel();
    (void)image.getPartNumber();
    (void)image.getVersionNumber();
    std::uint16_t y, mo, d, h, mi, s;
    image.getCreationDate(y, mo, d, h, mi, s);
    std::uint32_t total, used, free;
    image.getVolumeStats(total, used, free);
    (void)image.hasFileType("MPS");
    for (const std::string& name : names) {
      try {
        // A listed name the naming rule does not give back (a character it replaces) finds no
        // sub-file and extracts nothing: what an earlier input extracted must not be measured.
        unlink(extracted.c_str());
        image.extractFile(name.c_str(), extracted.c_str());
        if (std::FILE* out = std::fopen(extracted.c_str(), "rb")) {
          std::fseek(out, 0, SEEK_END);
          const long length = std::ftell(out);
          std::fclose(out);
          if (length < 0 || size_t(length) > inputSize) std::abort();  // more than the image held
        }
        if (auto whole = image.getFile(name.c_str(), true)) {
          if (whole->getFileSize() > inputSize) std::abort();
        }
        if (auto lazy = image.getFile(name.c_str(), false)) {
          std::uint8_t piece[64];
          lazy->read(piece, 0, std::min<std::uint32_t>(sizeof piece, image.getBlockSize()));
        }
      } catch (const IMG_Exception&) {}
    }
  } catch (const IMG_Exception&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = workFolder() + "/input.img";
  writeInput(path, data, size);
  exerciseImage(path, size);
  const auto manifest = ImageManifest::withContentsOfFile(QString::fromStdString(path));
  if (manifest) {
    for (const QString& file : manifest->files())
      if (!file.startsWith(QLatin1Char('/'))) std::abort();  // joined to the manifest's absolute folder
  }
  return 0;
}
