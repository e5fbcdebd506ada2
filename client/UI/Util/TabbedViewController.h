#pragma once
// What a tab page offers the page that hosts it: the label of its tab and the name of its tab
// icon in the program's images (empty for none). The page's view is the widget itself, made when
// the page is; the host adds it to its stack of tab views.

#include <QString>

class TabbedViewController {
 public:
  virtual ~TabbedViewController() = default;
  virtual QString title() const = 0;
  virtual QString imageName() const = 0;
};
