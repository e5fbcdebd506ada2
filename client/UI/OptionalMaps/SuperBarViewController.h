#pragma once
// The storage bar of My Maps: how the volume of the selected tab is used (other content, maps,
// the part the map under the pointer would add or free, the space left) as one segmented
// meter, a legend of three swatches with their figures, and a help button that opens the window
// on making room for maps. It draws the first record of the view model's list.

#include <QList>
#include <QWidget>

class ColorView;
class MultipleTypeSpaceMeter;
class QLabel;
class QPushButton;
class SuperBarViewModel;

class SuperBarViewController : public QWidget {
  Q_OBJECT

 public:
  // The model outlives the bar (the My Maps page holds both).
  explicit SuperBarViewController(SuperBarViewModel& viewModel, QWidget* parent = nullptr);

  MultipleTypeSpaceMeter* meter() const { return mAppSpaceMeter; }
  QPushButton* helpButton() const { return mHelpButton; }
  // The legend's labels: other content, maps, space left.
  const QList<QLabel*>& legendLabels() const { return mLegendLabels; }

  void helpButtonClicked();
  void superBarDataInfosChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SuperBarViewModel& mViewModel;
  MultipleTypeSpaceMeter* mAppSpaceMeter = nullptr;
  QPushButton* mHelpButton = nullptr;
  QList<QLabel*> mLegendLabels;
};
