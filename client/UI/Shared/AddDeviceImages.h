#pragma once
// The pictures of the add-device flow: device families, plugs, sticks and hints drawn by the
// program (registered with the program's named images), device pictures from the files the
// service keeps, and animations: GIF files among the program's resources, "<name>@2x.gif" on a
// screen of device pixel ratio 2 and "<name>.gif" on any other, played in an image view that
// loads the other file when its window moves to a screen of another ratio.

#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

class QScreen;

namespace add_device_images {

// Registers the flow's drawn images (once).
void registerImages();
// A drawn image of the flow by name at its own size (null for an unknown name).
QPixmap image(const QString& name);
// The picture file at a device's image path, at most `height` points high, drawn for a screen of
// that pixel ratio (the application's when 0: as many pixels as the file has, up to the screen's);
// null when unreadable.
QPixmap devicePicture(const QString& path, int height, qreal ratio = 0);
// The picture file at a device's image path, fitted into a box of `box` points (its sides kept in
// proportion), with as many of the file's pixels as a screen of that pixel ratio shows there (the
// application's when 0): sharp on a screen of scale 2 whenever the file has the pixels. Null when
// unreadable.
QPixmap devicePicture(const QString& path, const QSize& box, qreal ratio = 0);
// A picture fitted into `box` points in the same way.
QPixmap fittedPicture(QPixmap picture, const QSize& box, qreal ratio = 0);
// A picture of the service's default images ("DefaultGraphics_Unknown"), at most `height` high.
QPixmap serviceImage(const QString& name, int height, qreal ratio = 0);
// Whether an animation of that name is among the program's resources.
bool hasAnimation(const QString& name);

}  // namespace add_device_images

class AnimatedImageView : public QLabel {
  Q_OBJECT

 public:
  explicit AnimatedImageView(QWidget* parent = nullptr);
  ~AnimatedImageView() override;

  // Plays the animation of that name for the ratio of the screen the view is on (the
  // application's when it has no window yet); false, and nothing shown, without such a file.
  bool setAnimationName(const QString& name);
  // Shows a still image instead (the animation stops and is forgotten).
  void setStill(const QPixmap& still);
  const QString& animationName() const { return mName; }
  bool showsAnimation() const { return mMovie != nullptr; }
  // The ratio the animation was loaded for, and the file loaded.
  double loadedRatio() const { return mRatio; }
  const QString& loadedFile() const { return mFile; }
  int loadCount() const { return mLoads; }

  // The view's window moved to a screen of that ratio: the other file is loaded when the ratio
  // differs from the one loaded.
  void screenRatioChanged(double ratio);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load(double ratio);
  double currentRatio() const;

  QString mName;
  QString mFile;
  QPointer<QMovie> mMovie;
  double mRatio = 0.0;
  int mLoads = 0;
  bool mWatchingScreen = false;
};
