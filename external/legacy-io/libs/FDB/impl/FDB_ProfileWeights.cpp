#include "FDB/FDB_ProfileWeights.h"

#include "FDB/FDB_Exceptions.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"

#include <algorithm>
#include <cmath>

namespace fdb {

namespace {
constexpr size_t kMostBikesWritten = 3;
constexpr size_t kTokenLength = 15;
}  // namespace

// ---- Weights.

bool Weight_t::Equals(const Weight_t& other) const {
  if (!mKilograms || !other.mKilograms) return true;
  return std::fabs(*mKilograms - *other.mKilograms) < 0.1f;
}

void Weight_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Optional_t<float> read;
  doc::ReadOptional(in, read);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mKilograms = read;
}

void Weight_t::Write(doc::Output_t& out) const { doc::WriteOptional(out, mKilograms); }

// ---- Wheels.

WheelData_t::WheelData_t(const up1::WheelData_t& element)
    : mSize(element.SizeMillimeters.Value()), mAutomatic(element.AutoWheelSize.Value()) {}

WheelData_t::WheelData_t(const up2::WheelData_t& element)
    : mSize(element.SizeMillimeters.Value()), mAutomatic(element.AutoWheelSize.Value()) {}

up2::WheelData_t WheelData_t::Xml() const {
  return up2::WheelData_t(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(mSize == 0 ? 1 : mSize),
                          xml::Optional_t<up2::Extensions_t>(),
                          xml::SchemaBuiltIn_t<xml::booleanConverter_t>(mAutomatic));
}

void WheelData_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  WheelData_t read;
  in.U32(read.mSize);
  in.Bool(read.mAutomatic);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

void WheelData_t::Write(doc::Output_t& out) const {
  out.U32(mSize);
  out.Bool(mAutomatic);
}

// ---- Bikes.

BikeData_t::BikeData_t(std::wstring name, double odometer, double weight, const WheelData_t& wheel, bool cadenceSensor,
                       bool powerSensor)
    : mName(std::move(name)),
      mOdometer(odometer),
      mWeight(weight),
      mWheel(wheel),
      mCadenceSensor(cadenceSensor),
      mPowerSensor(powerSensor) {}

template <typename Element>
void BikeData_t::baseXml(const Element& element) {
  mName = element.Name.Value();
  mOdometer = element.OdometerMeters.Value();
  mWeight = element.WeightKilograms.Value();
  mWheel = WheelData_t(element.WheelSize);
  mCadenceSensor = element.HasCadenceSensor.Value();
}

void BikeData_t::Xml(const up1::BikeData_t& element) {
  baseXml(element);
  mPowerSensor = false;
}

void BikeData_t::Xml(const up2::BikeData_t& element) {
  baseXml(element);
  mPowerSensor = element.HasPowerSensor.Value();
}

up2::BikeData_t BikeData_t::Xml() const {
  using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
  using Boolean = xml::SchemaBuiltIn_t<xml::booleanConverter_t>;
  return up2::BikeData_t(up2::OptRestrictedToken_t(up2::Token_t(mName.substr(0, kTokenLength))), Decimal(mOdometer),
                         Decimal(mWeight), mWheel.Xml(), xml::Optional_t<up2::Extensions_t>(), Boolean(mCadenceSensor),
                         Boolean(mPowerSensor));
}

bool BikeData_t::Equals(const BikeData_t& other) const {
  return mName == other.mName && std::fabs(mOdometer - other.mOdometer) < 0.1 &&
         std::fabs(mWeight - other.mWeight) < 0.1 && mWheel.Automatic() == other.mWheel.Automatic() &&
         (mWheel.Automatic() || mWheel.Size() == other.mWheel.Size()) && mCadenceSensor == other.mCadenceSensor &&
         mPowerSensor == other.mPowerSensor;
}

void BikeData_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  BikeData_t read;
  in.WString(read.mName);
  in.F64(read.mOdometer);
  in.F64(read.mWeight);
  read.mWheel.Read(in);
  in.Bool(read.mCadenceSensor);
  in.Bool(read.mPowerSensor);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

void BikeData_t::Write(doc::Output_t& out) const {
  out.WString(mName);
  out.F64(mOdometer);
  out.F64(mWeight);
  mWheel.Write(out);
  out.Bool(mCadenceSensor);
  out.Bool(mPowerSensor);
}

// ---- The bikes of the biking activity.

void BikeProfileActivityData_t::Xml(const up1::BikeProfileActivity_t& element) {
  mBikes.clear();
  for (const up1::BikeData_t& bike : element.Bike) mBikes.emplace_back(bike);
}

void BikeProfileActivityData_t::Xml(const up2::BikeProfileActivity_t& element) {
  mBikes.clear();
  for (const up2::BikeData_t& bike : element.Bike) mBikes.emplace_back(bike);
}

xml::Vector_t<up2::BikeData_t> BikeProfileActivityData_t::Xml() const {
  xml::Vector_t<up2::BikeData_t> out;
  for (size_t i = 0; i < mBikes.size() && i < kMostBikesWritten; ++i) out.push_back(mBikes[i].Xml());
  return out;
}

bool BikeProfileActivityData_t::Equals(const BikeProfileActivityData_t& other) const {
  for (size_t i = 0; i < mBikes.size() && i < other.mBikes.size(); ++i)
    if (!mBikes[i].Equals(other.mBikes[i])) return false;
  return true;
}

void BikeProfileActivityData_t::UpdateOdometers(const BikeProfileActivityData_t& other) {
  for (size_t i = 0; i < mBikes.size() && i < other.mBikes.size(); ++i)
    if (other.mBikes[i].Odometer() > mBikes[i].Odometer()) mBikes[i].Odometer(other.mBikes[i].Odometer());
}

void BikeProfileActivityData_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  uint32_t count = 0;
  in.Count(count);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Bikes_t bikes;
  for (uint32_t i = 0; i < count; ++i) {
    BikeData_t bike;
    bike.Read(in);
    bikes.push_back(bike);
  }
  mBikes = bikes;
}

void BikeProfileActivityData_t::Write(doc::Output_t& out) const {
  out.Count(mBikes.size());
  for (const BikeData_t& bike : mBikes) bike.Write(out);
}

}  // namespace fdb
