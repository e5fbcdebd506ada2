#pragma once
// The program's one colour palette. Several colours are the same value under a second name that
// says what they are used for.

#include <QColor>

class Colors {
 public:
  static const Colors& sharedInstance();

  const QColor darkBlue{19, 69, 97};
  const QColor mediumBlue{24, 83, 116};
  const QColor blue{51, 150, 207};
  const QColor buttonBlue{17, 169, 237};
  const QColor buttonBlueHover{57, 151, 205};
  const QColor lightBlue{5, 187, 239};
  const QColor buttonRed{248, 21, 27};
  const QColor buttonRedHover{191, 17, 20};
  const QColor green{32, 200, 43};
  const QColor red{248, 21, 27};
  const QColor orange{255, 153, 0};
  const QColor almostBlack{36, 36, 36};
  const QColor darkGrey{93, 93, 93};
  const QColor grey{204, 204, 204};
  const QColor mediumGrey{167, 167, 167};
  const QColor customMediumGrey{227, 227, 227};
  const QColor lightGrey{235, 235, 235};
  const QColor background{253, 253, 253};
  const QColor controlBackground{236, 236, 236};
  const QColor watchColor{19, 69, 97};
  const QColor appColor{51, 150, 207};
  const QColor widgetColor{225, 206, 122};
  const QColor dataFieldColor{224, 122, 95};
  const QColor musicColor{129, 178, 154};
  const QColor myMusicCapacityColor{19, 69, 97};
  const QColor musicAppsCapacityColor{51, 150, 207};
  const QColor otherCapacityColor{129, 178, 154};
  const QColor selectedColor{225, 206, 122};
  const QColor superBarFixedColor{115, 164, 135};
  const QColor superBarMapsColor{21, 53, 80};
  const QColor superBarAvailableColor{193, 193, 193};
  const QColor superBarHighlightColor{41, 152, 236};

  Colors(const Colors&) = delete;
  Colors& operator=(const Colors&) = delete;

 private:
  Colors() = default;
};
