#pragma once
// The program's one colour palette. Several colours are the same value under a second name that
// says what they are used for. Under a dark desktop palette the neutral colours (the greys, the
// near-black of texts and the near-white of backgrounds) follow the desktop's: each keeps its
// place between the desktop's window colour and its text colour, so texts stay light on dark.

#include <QColor>

class Colors {
 public:
  static const Colors& sharedInstance();

  QColor darkBlue{19, 69, 97};
  QColor mediumBlue{24, 83, 116};
  QColor blue{51, 150, 207};
  QColor buttonBlue{17, 169, 237};
  QColor buttonBlueHover{57, 151, 205};
  QColor lightBlue{5, 187, 239};
  QColor buttonRed{248, 21, 27};
  QColor buttonRedHover{191, 17, 20};
  QColor green{32, 200, 43};
  QColor red{248, 21, 27};
  QColor orange{255, 153, 0};
  QColor almostBlack{36, 36, 36};
  QColor darkGrey{93, 93, 93};
  QColor grey{204, 204, 204};
  QColor mediumGrey{167, 167, 167};
  QColor customMediumGrey{227, 227, 227};
  QColor lightGrey{235, 235, 235};
  QColor background{253, 253, 253};
  QColor controlBackground{236, 236, 236};
  QColor watchColor{19, 69, 97};
  QColor appColor{51, 150, 207};
  QColor widgetColor{225, 206, 122};
  QColor dataFieldColor{224, 122, 95};
  QColor musicColor{129, 178, 154};
  QColor myMusicCapacityColor{19, 69, 97};
  QColor musicAppsCapacityColor{51, 150, 207};
  QColor otherCapacityColor{129, 178, 154};
  QColor selectedColor{225, 206, 122};
  QColor superBarFixedColor{115, 164, 135};
  QColor superBarMapsColor{21, 53, 80};
  QColor superBarAvailableColor{193, 193, 193};
  QColor superBarHighlightColor{41, 152, 236};
  // The colours of things on the device (a sound slot's colour): the same on every palette.
  QColor deviceBlack{36, 36, 36};
  QColor deviceWhite{253, 253, 253};

  // A colour for a text drawn on the desktop's window colour: itself where it stands out there
  // (a contrast of 4.5 at least), else the same hue mixed towards the desktop's text colour until
  // it does (a dark blue or red on a dark palette is made lighter).
  static QColor asText(const QColor& colour);
  // Of the palette's text and background colours, the one that stands out more on a fill.
  static QColor inkOn(const QColor& fill);
  // The colour of a subscription's end date when the end is near: amber while it still runs, red
  // once it has run out (every page that lists subscriptions draws them alike).
  static QColor expiryColor(bool expired);

  Colors(const Colors&) = delete;
  Colors& operator=(const Colors&) = delete;

 private:
  Colors();
  // The neutral colours moved between the palette's window and text colours.
  void followDarkPalette();
};
