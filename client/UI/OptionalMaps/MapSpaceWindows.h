#pragma once
// The two small windows of My Maps: how to make room for maps (opened by the space banner's
// action and by the storage bar's help button), and the coverage picture of one region (opened
// by a map row). Both are run modally through the DialogRunner and end with their close button
// or by being closed.
//
// The coverage picture comes through the coverage preview loader (https from an allowed host,
// size-capped and timed out) and never holds the window up: a drawing of a map sheet stands in
// until it arrives, and stays when the address is refused or the picture cannot be read.

#include <QDialog>
#include <QImage>

class CoveragePreviewLoader;
class QLabel;
class QPushButton;

class ManageMapSpaceWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit ManageMapSpaceWindowController(QWidget* parent = nullptr);

  QLabel* header() const { return mHeader; }
  QPushButton* closeButton() const { return mCloseButton; }

 private:
  QLabel* mHeader = nullptr;
  QPushButton* mCloseButton = nullptr;
};

class MapCoverageWindowController : public QDialog {
  Q_OBJECT

 public:
  // `loader` null: the window reads the picture with a loader of its own, over the allowed
  // hosts of the settings.
  explicit MapCoverageWindowController(QString imageUrl, CoveragePreviewLoader* loader = nullptr,
                                       QWidget* parent = nullptr);

  const QString& imageUrl() const { return mImageUrl; }
  // The picture shown: the region's once it has arrived, else null (the stand-in drawing).
  const QImage& picture() const { return mPicture; }
  QLabel* imageView() const { return mImageView; }

  // The stand-in: a folded map sheet with a coverage outline, of the given size.
  static QImage placeholderDrawing(const QSize& size);

 private:
  void showPicture(const QImage& image);

  QString mImageUrl;
  QImage mPicture;
  QLabel* mImageView = nullptr;
  QPushButton* mCloseButton = nullptr;
};
