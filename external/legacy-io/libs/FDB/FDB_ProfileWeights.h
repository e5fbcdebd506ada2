#pragma once
// Body and gear weights, bikes with their wheels, and the bikes of the biking activity, with
// their TCX bike elements (versions 1 and 2 read, version 2 written) and binary forms.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Optional.h"
#include "TCX/UP1/UP1_BikeData_t.h"
#include "TCX/UP1/UP1_BikeProfileActivity_t.h"
#include "TCX/UP1/UP1_WheelData_t.h"
#include "TCX/UP2/UP2_BikeData_t.h"
#include "TCX/UP2/UP2_BikeProfileActivity_t.h"
#include "TCX/UP2/UP2_WheelData_t.h"

#include <string>
#include <vector>

namespace fdb {

class Weight_t {
 public:
  Weight_t() = default;
  explicit Weight_t(const Optional_t<float>& kilograms) : mKilograms(kilograms) {}
  virtual ~Weight_t() = default;

  // True when either is absent, else when they differ by less than 0.1 kg.
  bool Equals(const Weight_t& other) const;
  // bool presence, the f32 when present (a 0.0 placeholder in format 101).
  virtual void Read(doc::Input_t& in);
  virtual void Write(doc::Output_t& out) const;

  const Optional_t<float>& Kilograms() const { return mKilograms; }

 private:
  Optional_t<float> mKilograms;
};

class WheelData_t {
 public:
  WheelData_t() = default;
  WheelData_t(uint32_t size, bool automatic) : mSize(size), mAutomatic(automatic) {}
  explicit WheelData_t(const up1::WheelData_t& element);
  explicit WheelData_t(const up2::WheelData_t& element);
  virtual ~WheelData_t() = default;

  // A size of 0 goes as 1 (the schema wants a positive number).
  up2::WheelData_t Xml() const;
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;

  uint32_t Size() const { return mSize; }  // millimetres
  bool Automatic() const { return mAutomatic; }

 private:
  uint32_t mSize = 0;
  bool mAutomatic = false;
};

class BikeData_t {
 public:
  BikeData_t() = default;
  BikeData_t(std::wstring name, double odometer, double weight, const WheelData_t& wheel, bool cadenceSensor,
             bool powerSensor);
  // Version 1 has no power sensor: it reads as none.
  explicit BikeData_t(const up1::BikeData_t& element) { Xml(element); }
  explicit BikeData_t(const up2::BikeData_t& element) { Xml(element); }
  virtual ~BikeData_t() = default;

  void Xml(const up1::BikeData_t& element);
  void Xml(const up2::BikeData_t& element);
  // The name cut to 15 characters (and written also when empty).
  up2::BikeData_t Xml() const;
  // Names exact, odometers and weights within 0.1, the wheel sizes only without automatic size.
  bool Equals(const BikeData_t& other) const;
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;

  const std::wstring& Name() const { return mName; }
  double Odometer() const { return mOdometer; }  // metres
  void Odometer(double metres) { mOdometer = metres; }
  double Weight() const { return mWeight; }  // kilograms
  const WheelData_t& Wheel() const { return mWheel; }
  bool HasCadenceSensor() const { return mCadenceSensor; }
  bool HasPowerSensor() const { return mPowerSensor; }

 private:
  template <typename Element>
  void baseXml(const Element& element);

  std::wstring mName;
  double mOdometer = 0;
  double mWeight = 0;
  WheelData_t mWheel;
  bool mCadenceSensor = false;
  bool mPowerSensor = false;
};

class BikeProfileActivityData_t {
 public:
  using Bikes_t = std::vector<BikeData_t>;

  BikeProfileActivityData_t() = default;
  explicit BikeProfileActivityData_t(const Bikes_t& bikes) : mBikes(bikes) {}
  explicit BikeProfileActivityData_t(const up1::BikeProfileActivity_t& element) { Xml(element); }
  explicit BikeProfileActivityData_t(const up2::BikeProfileActivity_t& element) { Xml(element); }

  // One bike per "Bike" element, the list emptied first.
  void Xml(const up1::BikeProfileActivity_t& element);
  void Xml(const up2::BikeProfileActivity_t& element);
  // The first three bikes.
  xml::Vector_t<up2::BikeData_t> Xml() const;
  // True for an empty list, else when the bikes that both lists have are equal.
  bool Equals(const BikeProfileActivityData_t& other) const;
  bool operator==(const BikeProfileActivityData_t& other) const { return Equals(other); }
  // Each odometer becomes the other's at the same position when that is greater.
  void UpdateOdometers(const BikeProfileActivityData_t& other);
  void Read(doc::Input_t& in);
  void Write(doc::Output_t& out) const;

  const Bikes_t& Bikes() const { return mBikes; }

 private:
  Bikes_t mBikes;
};

}  // namespace fdb
