#include "client/UI/Colors.h"

const Colors& Colors::sharedInstance() {
  static const Colors palette;
  return palette;
}
