#pragma once
// The row of steps at the top of every wizard: one circle per step with its title (grey ahead,
// blue current, a green check when complete, a grey dash when the user skipped it) and a line behind the circles that
// grows from the first step to the current one. Right-to-left layouts show the steps mirrored: `steps` is kept in
// display order, reversed from the logical order.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

class QLabel;

class StepDescriptor : public QObject {
  Q_OBJECT
  Q_PROPERTY(int state READ state WRITE setState NOTIFY stateChanged)

 public:
  enum State { Pending = 0, Current = 1, Complete = 2, Skipped = 3 };

  StepDescriptor(QString title, QString stepKey, QVariantList controllerGroup = {}, QObject* parent = nullptr);

  const QString& title() const { return mTitle; }
  // A step's title can change while it is shown (a wizard page renames its step).
  void setTitle(const QString& title);
  const QString& stepKey() const { return mStepKey; }
  const QVariantList& controllerGroup() const { return mControllerGroup; }
  int state() const { return mState; }
  void setState(int state);
  // A step the wizard went past without showing it: it is drawn skipped, never done.
  bool isPassedOver() const { return mPassedOver; }
  void setPassedOver(bool passedOver) { mPassedOver = passedOver; }
  // A step the user chose to skip: once left it shows as skipped, never as done.
  bool isSkipped() const { return mSkipped; }
  void setSkipped(bool skipped) { mSkipped = skipped; }

 signals:
  void stateChanged(int state);
  void titleChanged(const QString& title);

 private:
  QString mTitle;
  QString mStepKey;
  QVariantList mControllerGroup;
  int mState = Pending;
  bool mPassedOver = false;
  bool mSkipped = false;
};

// The circle image's name for a state; empty for any other value.
QString stepStateImageName(const QVariant& state);

class StepIndicatorViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth)

 public:
  static constexpr double kAdvanceSeconds = 0.15;

  // `rightToLeft`: unset takes the application's layout direction.
  explicit StepIndicatorViewController(const QList<StepDescriptor*>& steps = {}, QWidget* parent = nullptr,
                                       std::optional<bool> rightToLeft = std::nullopt);

  const QList<StepDescriptor*>& steps() const { return mSteps; }
  float columnWidth() const { return mColumnWidth; }
  double lineLeading() const { return mLineLeading; }
  double lineWidth() const { return mLineWidth; }
  void setLineWidth(double width);
  bool isRightToLeft() const { return mRightToLeft; }
  bool isLineVisible() const;

  void setupCells();
  void begin();
  void advanceToStepWithKey(const QString& key);
  // The wizard goes past the step with that key without showing it: it shows as skipped at once
  // (never as still to come, never as done), and advancing beyond it marks the step before it done.
  void passOverStepWithKey(const QString& key);
  // The user skips the step with that key: when the wizard goes past it, it shows as skipped.
  void skipStepWithKey(const QString& key);
  // Runs on a later turn of the main queue; the step becomes current when the line has grown.
  void advanceToStep(StepDescriptor* step);
  void end();
  void setWidth(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void advance(StepDescriptor* step);
  void placeLine();

  QList<StepDescriptor*> mSteps;
  QList<QWidget*> mCells;
  QWidget* mHorizontalLine = nullptr;
  bool mRightToLeft = false;
  float mColumnWidth = 0;
  double mLineLeading = 0;
  double mLineWidth = 0;
};
