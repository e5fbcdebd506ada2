#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Lap.h"
#include "FDB/FDB_Utilities.h"
#include "GLO/GLO_Assert.h"
#include "TCX/AX1/AX1_ActivityLapExtension_t.h"
#include "TCX/AX2/AX2_ActivityLapExtension_t.h"
#include "TCX/NLFC1/NLFC1_FatCalories_t.h"
#include "TCX/TCX_Constants.h"
#include "XML/XML_Wildcard.h"

#include <memory>

namespace fdb {

namespace {

using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;

xml::OptXercesString_t location(const std::wstring& path) { return xml::OptXercesString_t(xml::WideToXerces(path)); }

xml::Optional_t<tc2::HeartRateInBeatsPerMinute_t> heartRate(const glo::Optional_t<uint8_t>& value) {
  if (!value || *value == 0) return {};
  return tc2::HeartRateInBeatsPerMinute_t(tc2::positiveByte(UByte(*value)));
}

xml::Optional_t<ax2::CadenceValue_t> cadence(const ftx::Cadence_t& value) {
  if (!value.IsValid()) return {};
  return ax2::CadenceValue_t(UByte(value.Byte()));
}

template <typename Extensions>
glo::Optional_t<uint16_t> fatCalories(const xml::Optional_t<Extensions>& extensions) {
  const auto element = xml::GetExtension<nlfc1::FatCalories_t>(extensions);
  if (!element) return {};
  return element->Value.Value();
}

glo::Optional_t<ax2::ActivityLapExtension_t> lx(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return xml::GetExtension<ax2::ActivityLapExtension_t>(extensions);
}

glo::Optional_t<ax1::ActivityLapExtension_t> lxV1(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return xml::GetExtension<ax1::ActivityLapExtension_t>(extensions);
}

// The child of the first LX element that has it, else of the first v1 element that has it.
template <typename Get>
auto fromEither(const xml::Optional_t<tc2::Extensions_t>& extensions, Get get) {
  const auto v2 = lx(extensions);
  if (v2) {
    if (auto value = get(*v2)) return value;
  }
  const auto v1 = lxV1(extensions);
  using Result = decltype(get(*v2));
  return v1 ? get(*v1) : Result();
}

ftx::Cadence_t cadenceOf(const glo::Optional_t<uint8_t>& byte) {
  return byte ? ftx::Cadence_t(*byte) : ftx::Cadence_t();
}

}  // namespace

// ---- Laps of every kind.

AbstractLap_t::AbstractLap_t(const tc2::ActivityLap_t& element, const int& number)
    : mTrack(GetLapTrack(element)), mNumber(number) {
  if (element.Notes) mNotes = ConvertXmlLineFeeds(*element.Notes);
  Init(GetFtxLap(element));
  FixDistanceAndTimeSpanIfNeeded();
}

ftx::Lap_t AbstractLap_t::GetFtxLap(const tc2::ActivityLap_t& element) {
  glo::Optional_t<uint8_t> average, maximum;
  if (element.AverageHeartRateBpm) average = element.AverageHeartRateBpm->Value.Value();
  if (element.MaximumHeartRateBpm) maximum = element.MaximumHeartRateBpm->Value.Value();
  glo::Optional_t<float> maximumSpeed;
  if (element.MaximumSpeed) maximumSpeed = float(element.MaximumSpeed->Value());
  const ftx::Cadence_t lapCadence = element.Cadence ? ftx::Cadence_t(element.Cadence->Value()) : ftx::Cadence_t();
  return ftx::Lap_t(element.StartTime.Value(), element.TotalTimeSeconds.Value(), {}, {}, {}, {},
                    float(element.DistanceMeters.Value()), element.Calories.Value(), average,
                    IntensityEnum(element.Intensity), maximumSpeed, maximum, lapCadence,
                    TriggerMethodEnum(element.TriggerMethod), GetFatCalories(element.Extensions));
}

OptionalTrack_t AbstractLap_t::GetLapTrack(const tc2::ActivityLap_t& element) {
  const FitnessTrackSegments_t segments = FitnessTrack_t::GetTCDbTrackSegments(element.Track, false);
  if (segments.empty()) return {};
  return FitnessTrack_t(segments);
}

glo::Optional_t<uint16_t> AbstractLap_t::GetFatCalories(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return fatCalories(extensions);
}

glo::Optional_t<uint16_t> AbstractLap_t::GetFatCalories(const xml::Optional_t<tc1::Extensions_t>& extensions) {
  return fatCalories(extensions);
}

tc2::ActivityLap_t AbstractLap_t::XmlActivityLap(bool withTrack) const {
  const glo::Optional_t<glo::Time_t> start = StartTime();
  glo::Assert(start.has_value(), __FILE__, __LINE__);
  xml::Optional_t<Decimal> maximumSpeed;
  if (const auto speed = MaxSpeed()) maximumSpeed = Decimal(double(*speed));
  xml::Optional_t<tc2::CadenceValue_t> lapCadence;
  if (mCadence.IsValid()) lapCadence = tc2::CadenceValue_t(UByte(mCadence.Byte()));
  const auto trigger = mTriggerMethod > ftx::Lap_t::eHeartRate ? ftx::Lap_t::eManual : mTriggerMethod;
  xml::Vector_t<tc2::Track_t> tracks;
  if (const OptionalTrack_t& track = Track(); track && withTrack) track->XmlTrack(tracks);
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> notes;
  if (!Notes().empty()) notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(Notes());
  xml::Optional_t<tc2::Extensions_t> extensions;
  if (mTotalFatCalories) {
    auto fat = std::make_shared<nlfc1::FatCalories_t>(UShort(*mTotalFatCalories), location(tcx::gcNlfc1SchemaLocation),
                                                      xml::OptXercesString_t());
    extensions = tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(fat)}));
  }
  return tc2::ActivityLap_t(Decimal(TimeSpan().Seconds()), Decimal(Distance()), maximumSpeed, UShort(Calories()),
                            heartRate(HeartRate()), heartRate(MaxHeartRate()),
                            tc2::Intensity_t(tc2::Token_t(IntensityToken(mIntensity))), lapCadence,
                            tc2::TriggerMethod_t(tc2::Token_t(TriggerMethodToken(trigger))), tracks, notes, extensions,
                            xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>(*start));
}

// ---- Run laps.

Lap_t::Lap_t(const tc2::ActivityLap_t& element, const int& number) : AbstractLap_t(element, number) {
  mAverageSpeed = GetAvgSpeed(element.Extensions);
  mMaximumBikeCadence = GetMaxBikeCadence(element.Extensions);
  mAverageRunCadence = GetAvgRunCadence(element.Extensions);
  mMaximumRunCadence = GetMaxRunCadence(element.Extensions);
  mTotalSteps = GetSteps(element.Extensions);
  mAveragePower = GetAvgPowerWatts(element.Extensions);
  mMaximumPower = GetMaxPowerWatts(element.Extensions);
}

tc2::ActivityLap_t Lap_t::XmlLap(bool withTrack) const {
  tc2::ActivityLap_t element = XmlActivityLap(withTrack);
  if (!mAverageSpeed && !mMaximumBikeCadence.IsValid() && !mAverageRunCadence.IsValid() &&
      !mMaximumRunCadence.IsValid() && !mTotalSteps && !mAveragePower && !mMaximumPower)
    return element;
  xml::Optional_t<Decimal> speed;
  if (mAverageSpeed) speed = Decimal(double(*mAverageSpeed));
  const auto optional = [](const glo::Optional_t<uint16_t>& value) {
    return value ? xml::Optional_t<UShort>(UShort(*value)) : xml::Optional_t<UShort>();
  };
  auto extension = std::make_shared<ax2::ActivityLapExtension_t>(
      speed, cadence(mMaximumBikeCadence), cadence(mAverageRunCadence), cadence(mMaximumRunCadence),
      optional(mTotalSteps), optional(mAveragePower), optional(mMaximumPower), xml::Optional_t<ax2::Extensions_t>(),
      location(tcx::gcAx2SchemaLocation), xml::OptXercesString_t());
  std::vector<xml::WildcardPtr_t> elements;
  if (element.Extensions) elements = element.Extensions->Wildcards.Elements();
  elements.push_back(xml::WildcardPtr_t(extension));
  element.Extensions = tc2::Extensions_t(xml::Wildcards_t(elements));
  return element;
}

glo::Optional_t<float> Lap_t::GetAvgSpeed(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return fromEither(extensions, [](const auto& e) -> glo::Optional_t<float> {
    if (!e.AvgSpeed) return {};
    return float(e.AvgSpeed->Value());
  });
}

ftx::Cadence_t Lap_t::GetMaxBikeCadence(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return cadenceOf(fromEither(extensions, [](const auto& e) -> glo::Optional_t<uint8_t> {
    if (!e.MaxBikeCadence) return {};
    return e.MaxBikeCadence->Value();
  }));
}

ftx::Cadence_t Lap_t::GetAvgRunCadence(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return cadenceOf(fromEither(extensions, [](const auto& e) -> glo::Optional_t<uint8_t> {
    if (!e.AvgRunCadence) return {};
    return e.AvgRunCadence->Value();
  }));
}

ftx::Cadence_t Lap_t::GetMaxRunCadence(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return cadenceOf(fromEither(extensions, [](const auto& e) -> glo::Optional_t<uint8_t> {
    if (!e.MaxRunCadence) return {};
    return e.MaxRunCadence->Value();
  }));
}

glo::Optional_t<uint16_t> Lap_t::GetSteps(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return fromEither(extensions, [](const auto& e) -> glo::Optional_t<uint16_t> {
    if (!e.Steps) return {};
    return e.Steps->Value();
  });
}

glo::Optional_t<uint16_t> Lap_t::GetAvgPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  const auto v2 = lx(extensions);
  if (!v2 || !v2->AvgWatts) return {};
  return v2->AvgWatts->Value();
}

glo::Optional_t<uint16_t> Lap_t::GetMaxPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  const auto v2 = lx(extensions);
  if (!v2 || !v2->MaxWatts) return {};
  return v2->MaxWatts->Value();
}

}  // namespace fdb
