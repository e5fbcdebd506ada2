#include "map-image-library/mac-wrapper/ImageBuilder.h"

#include "map-image-library/IMG_FileIO.h"
#include "map-image-library/IMG_PelwickDiskImage.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string bytes(const QString& text) { return text.toUtf8().toStdString(); }

std::vector<std::string> byteList(const QStringList& texts) {
  std::vector<std::string> list;
  list.reserve(std::size_t(texts.size()));
  for (const QString& text : texts) list.push_back(bytes(text));
  return list;
}

// A null text stays a null pointer for the library.
const char* orNull(const std::string& text, const QString& original) {
  return original.isNull() ? nullptr : text.c_str();
}

bool fail(Error* error, const QString& message) {
  DLOG_ERROR("Map image: {}", message.toStdString());
  if (error) *error = imageBuilderError(message);
  return false;
}

bool failWith(Error* error, const char* step, const IMG_Exception& e) {
  const IMG_ExceptionHandler handler(e);
  if (!e.getDetail().empty()) DLOG_WARN("Map image {}: {} ({}:{})", step, e.getDetail(), e.getFile(), e.getLine());
  return fail(error, QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(handler.getErrorMessage())));
}

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

}  // namespace

bool ImageBuilder::buildManifest(const ImageManifest& manifest, Error* error) {
  const QString destination = manifest.rootDir().isEmpty()
                                  ? manifest.imageName()
                                  : manifest.rootDir() + QLatin1Char('/') + manifest.imageName();
  return buildManifest(manifest, destination, nullptr, error);
}

// The three steps on one open image, written once: the empty image is made in memory, the files
// are placed in its layout where they fit (else the image is laid out anew) and the header values
// are set before the one commit, which writes the image into a temporary name and renames it over
// the destination once it is whole, so a build over an existing image replaces it only then. A
// step that fails leaves what the steps before it would have written into an empty name (the
// empty image of the first step), and an image that was there before untouched.
bool ImageBuilder::buildManifest(const ImageManifest& manifest, const QString& destination,
                                 ImageBuilderProgressDelegate* delegate, Error* error) {
  const QStringList files = manifest.files();
  const std::string path = bytes(destination);
  const std::string label = bytes(manifest.volume()), part = bytes(manifest.partNumber());
  const auto setLabel = [&](IMG_PelwickDiskImage& image) {
    image.setVolumeLabel(orNull(label, manifest.volume()));
    image.setPartNumber(orNull(part, manifest.partNumber()));
    image.setVersionNumber(manifest.version());
  };
  // What a failed step leaves: the empty image of the first step unless an image was there.
  const auto leaveEmptyImage = [&destination] {
    if (!exists(destination)) createImage(destination, nullptr);
  };
  IMG_PelwickDiskImage image;
  try {
    image.create(path.c_str(), true);
    image.setUserCreated(false);
    image.setDemo(false);
    image.layOutAsSaved();
  } catch (const IMG_Exception& e) {
    return failWith(error, "CreateImageException", e);
  }
  for (const QString& file : files) {
    if (exists(file)) continue;
    leaveEmptyImage();
    return fail(error, QStringLiteral("AddFileListException: File does not exist %1").arg(file));
  }
  // The header values are tried on another image first: a refused one fails the third step once
  // the files are in, with none of the values set.
  std::optional<IMG_Exception> labelRefusal;
  try {
    IMG_PelwickDiskImage trial;
    trial.create(path.c_str(), true);
    setLabel(trial);
  } catch (const IMG_Exception& e) {
    labelRefusal = e;
  }
  try {
    const auto wrapper = std::make_shared<ProgressListenerWrapper>(delegate);
    ProgressListener listener(wrapper);
    image.addFileList(byteList(files));
    if (!labelRefusal) setLabel(image);
    image.commit(false, &listener);
  } catch (const IMG_Exception& e) {
    leaveEmptyImage();
    // A destination that cannot be written fails as the first step would have.
    const std::string temporary = path + ".tmp:";
    const bool unwritable = e.getErrorCode() == IMG_ERR_OPEN_FILE && e.getDetail().rfind(temporary, 0) == 0;
    return failWith(error, unwritable ? "CreateImageException" : "AddFileListException", e);
  } catch (const std::exception& e) {
    leaveEmptyImage();
    return fail(error, QStringLiteral("AddFileListException: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    leaveEmptyImage();
    return fail(error, QStringLiteral("AddFileListException: Non-processed exception"));
  }
  if (labelRefusal) return failWith(error, "SetVolumeLabelException", *labelRefusal);
  return true;
}

bool ImageBuilder::createImage(const QString& imagePath, Error* error) {
  if (exists(imagePath))
    return fail(
        error,
        QStringLiteral("FileExistsException: A map image file already exists at this location %1").arg(imagePath));
  try {
    const std::string path = bytes(imagePath);
    IMG_PelwickDiskImage image;
    image.create(path.c_str(), true);
    image.setUserCreated(false);
    image.setDemo(false);
    image.commit(false, nullptr);
  } catch (const IMG_Exception& e) {
    return failWith(error, "CreateImageException", e);
  }
  return true;
}

bool ImageBuilder::addFile(const QString& filePath, const QString& imagePath, Error* error) {
  try {
    const std::string image = bytes(imagePath), file = bytes(filePath);
    IMG_PelwickDiskImage container(image.c_str());
    container.addFile(file.c_str());
    container.commit(false, nullptr);
  } catch (const IMG_Exception& e) {
    return failWith(error, "AddFileException", e);
  }
  return true;
}

bool ImageBuilder::addFileList(const QStringList& filePaths, const QString& imagePath,
                               ImageBuilderProgressDelegate* delegate, Error* error) {
  try {
    const auto wrapper = std::make_shared<ProgressListenerWrapper>(delegate);
    ProgressListener listener(wrapper);
    const std::string image = bytes(imagePath);
    IMG_PelwickDiskImage container(image.c_str());
    for (const QString& path : filePaths)
      if (!exists(path)) return fail(error, QStringLiteral("AddFileListException: File does not exist %1").arg(path));
    container.addFileList(byteList(filePaths));
    container.commit(false, &listener);
  } catch (const IMG_Exception& e) {
    return failWith(error, "AddFileListException", e);
  } catch (const std::exception& e) {
    return fail(error, QStringLiteral("AddFileListException: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    return fail(error, QStringLiteral("AddFileListException: Non-processed exception"));
  }
  return true;
}

bool ImageBuilder::deleteFileList(const QStringList& names, const QString& imagePath, Error* error) {
  try {
    const std::string image = bytes(imagePath);
    IMG_PelwickDiskImage container(image.c_str());
    container.deleteFileList(byteList(names));
    container.commit(false, nullptr);
  } catch (const IMG_Exception& e) {
    return failWith(error, "DeleteFileListException", e);
  }
  return true;
}

bool ImageBuilder::setVolumeLabel(const QString& label, const QString& partNumber, float version,
                                  const QString& imagePath, Error* error) {
  try {
    const std::string image = bytes(imagePath), labelBytes = bytes(label), partBytes = bytes(partNumber);
    IMG_PelwickDiskImage container(image.c_str());
    container.setVolumeLabel(orNull(labelBytes, label));
    container.setPartNumber(orNull(partBytes, partNumber));
    container.setVersionNumber(version);
    container.commit(false, nullptr);
  } catch (const IMG_Exception& e) {
    return failWith(error, "SetVolumeLabelException", e);
  }
  return true;
}
