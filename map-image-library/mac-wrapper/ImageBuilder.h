#pragma once
// The image build front end: builds a map image from a build manifest in three steps (create,
// add the files, set the header values), written at once as one open-change-commit cycle on the
// image file, and offers the single steps, each a whole cycle of its own. Every method works synchronously on the
// caller's thread, returns true on success and on failure fills `error` (when given) with an error of the domain
// "ImageBuilder" (ImageBuilderErrors.h). Images are always written unscrambled.
//
// A failed build leaves what its earlier steps wrote: callers build into a name of their own
// and delete it, or move it into place, afterwards.

#include "map-image-library/mac-wrapper/ImageBuilderErrors.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "map-image-library/mac-wrapper/ProgressListenerWrapper.h"

#include <QString>
#include <QStringList>

class ImageBuilder {
 public:
  ImageBuilder() = delete;

  // Builds the manifest's image at rootDir/imageName, without progress.
  static bool buildManifest(const ImageManifest& manifest, Error* error = nullptr);
  // Builds the manifest's image at `destination`, replacing an image there once the new one is
  // whole; progress goes to `delegate` (may be none) while the files are added.
  static bool buildManifest(const ImageManifest& manifest, const QString& destination,
                            ImageBuilderProgressDelegate* delegate, Error* error = nullptr);

  // Writes a new, empty image; fails when any file exists at the path, leaving it untouched.
  static bool createImage(const QString& imagePath, Error* error = nullptr);
  static bool addFile(const QString& filePath, const QString& imagePath, Error* error = nullptr);
  // Adds the files in list order; fails before adding anything when one of them is missing.
  static bool addFileList(const QStringList& filePaths, const QString& imagePath,
                          ImageBuilderProgressDelegate* delegate, Error* error = nullptr);
  static bool deleteFileList(const QStringList& names, const QString& imagePath, Error* error = nullptr);
  static bool setVolumeLabel(const QString& label, const QString& partNumber, float version, const QString& imagePath,
                             Error* error = nullptr);
};
