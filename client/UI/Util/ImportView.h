#pragma once
// A dashed drop area for files: while enabled it takes local files dropped on it and announces
// them with "DraggedFileInfoNotification" (object: the view; user info "files": the file URLs in
// drag order). Anything that is not a list of local files is refused.

#include <QList>
#include <QUrl>
#include <QWidget>

class QMimeData;

inline constexpr char kDraggedFilesNotification[] = "DraggedFileInfoNotification";
inline constexpr char kDraggedFilesKey[] = "files";

class ImportView : public QWidget {
  Q_OBJECT

 public:
  explicit ImportView(QWidget* parent = nullptr);

  bool dragEnabled() const { return mDragEnabled; }
  void setDragEnabled(bool enabled) { mDragEnabled = enabled; }
  // Whether a drag with this data would be taken.
  bool acceptsDrag(const QMimeData* data) const;
  // Takes a drop: posts the notification with the local files; false when refused.
  bool performDrop(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool mDragEnabled = true;
};
