#pragma once
// The frame every pod of the utilities tab shares: a box of the palette's base colour with a bold header, a body text
// and the pod's own controls below them. Texts are plain text; `text` reads the strings table.

#include "client/Util/Texts.h"

#include <QVBoxLayout>
#include <QWidget>

class QLabel;

// A box of the palette's base colour (white on a light desktop) under the palette's text colour,
// framed in its mid colour, with rounded corners: light text never stands on a fixed white. The
// pods of the device pages stand in it.
class PodFrame : public QWidget {
  Q_OBJECT

 public:
  explicit PodFrame(const QString& name, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class UtilityPod : public PodFrame {
  Q_OBJECT

 public:
  // `name` is the pod's object name (its kind).
  explicit UtilityPod(const QString& name, QWidget* parent = nullptr);

  QLabel* headerLabel() const { return mHeader; }
  QLabel* bodyLabel() const { return mBody; }
  // Where the pod's controls go, below the body.
  QVBoxLayout* content() const { return mContent; }

  // A wrapping plain-text label.
  static QLabel* plainLabel(QWidget* parent, bool bold = false);

 protected:
  void setTexts(const char* headerKey, const char* bodyKey);

 private:
  QLabel* mHeader = nullptr;
  QLabel* mBody = nullptr;
  QVBoxLayout* mContent = nullptr;
};
