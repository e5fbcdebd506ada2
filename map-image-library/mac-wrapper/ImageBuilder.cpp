#include "map-image-library/mac-wrapper/ImageBuilder.h"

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

// "<step>: <the library's message>"; the exception's detail goes to the log.
QString stepMessage(const char* step, const IMG_Exception& e) {
  const IMG_ExceptionHandler handler(e);
  if (!e.getDetail().empty()) DLOG_WARN("Map image {}: {} ({}:{})", step, e.getDetail(), e.getFile(), e.getLine());
  return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(handler.getErrorMessage()));
}

bool failWith(Error* error, const char* step, const IMG_Exception& e) { return fail(error, stepMessage(step, e)); }

bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

}  // namespace

bool ImageBuilder::buildManifest(const ImageManifest& manifest, Error* error) {
  const QString destination = manifest.rootDir().isEmpty()
                                  ? manifest.imageName()
                                  : manifest.rootDir() + QLatin1Char('/') + manifest.imageName();
  return buildManifest(manifest, destination, nullptr, error);
}

// The three steps in one open-change-commit cycle: the image is written once, into its temporary
// name, and renamed to its own. (Writing the empty image first and then the whole one over it
// makes the file system write the new image back before that rename returns - most of a large
// build's time.) A step that fails leaves what the steps before it would have written, as the
// steps one by one do.
bool ImageBuilder::buildManifest(const ImageManifest& manifest, const QString& destination,
                                 ImageBuilderProgressDelegate* delegate, Error* error) {
  if (exists(destination))
    return fail(
        error,
        QStringLiteral("FileExistsException: A map image file already exists at this location %1").arg(destination));
  const QStringList files = manifest.files();
  const std::string path = bytes(destination);
  const std::string label = bytes(manifest.volume()), part = bytes(manifest.partNumber());
  const auto setLabel = [&](IMG_PelwickDiskImage& image) {
    image.setVolumeLabel(orNull(label, manifest.volume()));
    image.setPartNumber(orNull(part, manifest.partNumber()));
    image.setVersionNumber(manifest.version());
  };
  // The image of the first `steps` steps: created (0), with the files (1), labelled too (2).
  const auto write = [&](int steps, IMG_ProgressListener* listener) {
    IMG_PelwickDiskImage image;
    image.create(path.c_str(), true);
    image.setUserCreated(false);
    image.setDemo(false);
    if (steps >= 1) image.addFileList(byteList(files));
    if (steps >= 2) setLabel(image);
    image.commit(false, listener);
  };
  // After a failed second step the first step's empty image is there; when even that cannot be
  // written, the first step is the one that failed.
  const auto addFailed = [&](const QString& message) {
    try {
      if (!exists(destination)) write(0, nullptr);
    } catch (const IMG_Exception& e) {
      return failWith(error, "CreateImageException", e);
    }
    return fail(error, message);
  };
  for (const QString& file : files)
    if (!exists(file)) return addFailed(QStringLiteral("AddFileListException: File does not exist %1").arg(file));
  // The label's values are tried on an empty image first: one that is refused fails the third
  // step, once the files are in.
  std::optional<IMG_Exception> labelRefusal;
  try {
    IMG_PelwickDiskImage labelled;
    labelled.create(path.c_str(), true);
    setLabel(labelled);
  } catch (const IMG_Exception& e) {
    labelRefusal = e;
  }
  try {
    const auto wrapper = std::make_shared<ProgressListenerWrapper>(delegate);
    ProgressListener listener(wrapper);
    write(labelRefusal ? 1 : 2, &listener);
  } catch (const IMG_Exception& e) {
    return addFailed(stepMessage("AddFileListException", e));
  } catch (const std::exception& e) {
    return addFailed(QStringLiteral("AddFileListException: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    return addFailed(QStringLiteral("AddFileListException: Non-processed exception"));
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
