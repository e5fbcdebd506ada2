#pragma once
// One row of the device search's list: a found device, chart card or unsupported device. The
// row carries the item's id (a unit id, a card's unit id or an unsupported device's id; two rows
// stand for the same item when their ids are equal) and the page's "adding" flag, which the page
// sets on every row while one of them adds its item.

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

using DetectedItemId = quint64;

class DetectedItemViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(
      bool addingItemToOstrel READ addingItemToOstrel WRITE setAddingItemToOstrel NOTIFY addingItemToOstrelChanged)

 public:
  // `nibName` names the row's kind (its object name).
  DetectedItemViewController(DetectedItemId itemId, const QString& nibName, QWidget* parent = nullptr);

  DetectedItemId itemId() const { return mItemId; }
  bool addingItemToOstrel() const { return mAddingItemToOstrel; }
  void setAddingItemToOstrel(bool adding);

  // The frame's parts (null until the row has laid it out).
  QFrame* borderBox() const { return mFrame.borderBox; }
  QLabel* deviceImage() const { return mFrame.deviceImage; }
  QLabel* modelField() const { return mFrame.model; }

 signals:
  void addingItemToOstrelChanged(bool adding);

 protected:
  // The parts every row has: a frame ("borderBox", bordered in the palette's medium grey) holding
  // the item's picture ("deviceImage") and a column of texts the row fills, beginning with the
  // item's bold name ("model").
  struct Frame {
    QFrame* borderBox = nullptr;
    QHBoxLayout* row = nullptr;
    QLabel* deviceImage = nullptr;
    QVBoxLayout* texts = nullptr;
    QLabel* model = nullptr;
  };
  static constexpr int kPictureHeight = 64;
  // Lays the frame out once and keeps its parts.
  Frame layOutFrame();

 private:
  DetectedItemId mItemId;
  bool mAddingItemToOstrel = false;
  Frame mFrame;
};
