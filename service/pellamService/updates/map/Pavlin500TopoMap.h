#pragma once
// The topographic map that one hybrid-map navigator family gets with every map update (the
// transform rule Pavlin500Rule adds it to each region): a fixed addition of the preprogrammed map
// data type, downloaded from "rmu/dem/qmapprom1.img" on the update's download host.

#include "service/pellamService/updates/map/MapContentEx.h"

class Pavlin500TopoMap {
 public:
  // The size and digest of the file on the download host.
  static constexpr quint64 kFileSize = 921583616;
  static constexpr char kMd5[] = "3b9e0c5f71d24a86b5e8f0c2d7a41e96";

  // A new addition (with a content key of its own) at every call.
  static AdditionalContentExPtr content();
};
