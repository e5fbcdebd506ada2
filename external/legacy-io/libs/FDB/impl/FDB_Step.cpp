#include "FDB/FDB_Step.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "WIN/WIN_Encoding.h"

namespace fdb {

namespace {

using Positive = xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>;

// The most steps a TCX workout numbers.
constexpr unsigned kMaxStepId = 20;

template <typename Ptr, typename Element, typename... Args>
Ptr make(Args&&... args) {
  const Element element(std::forward<Args>(args)...);
  return Ptr(&element);
}

bool isPower(const Target_t& target) { return target.TargetType() == Target_t::ePower; }

template <typename Ptr>
std::unique_ptr<Step_t> fromElement(const Ptr& element) {
  if (element.IsRepeat_t()) {
    const auto& repeat = element.Repeat_t();
    auto step = std::make_unique<RepeatStep_t>(uint8_t(repeat.Repetitions.Value()));
    for (const auto& child : repeat.Child) step->Children().Append(GetStep(child));
    return step;
  }
  const auto& leaf = element.Step_t();
  glo::Optional_t<std::wstring> name;
  if (leaf.Name) name = leaf.Name->Value();
  return std::make_unique<LeafStep_t>(GetDuration(leaf.Duration), GetTarget(leaf.Target),
                                      IntensityEnum(leaf.Intensity) == ftx::eResting, name);
}

std::unique_ptr<Duration_t> deviceDuration(uint32_t type, uint32_t value) {
  const auto heartRate = [&](bool above) {
    if (value > 100) return std::make_unique<DurationHR_t>(above, eBeatsPerMinuteType, uint8_t(value - 100));
    return std::make_unique<DurationHR_t>(above, ePercentMaxType, uint8_t(value));
  };
  switch (type) {
    case ftx::Workout_t::Step_t::eTime: return std::make_unique<DurationTime_t>(double(uint16_t(value)));
    case ftx::Workout_t::Step_t::eDistance: return std::make_unique<DurationDistance_t>(uint16_t(value));
    case ftx::Workout_t::Step_t::eHeartRateBelow: return heartRate(false);
    case ftx::Workout_t::Step_t::eHeartRateAbove: return heartRate(true);
    case ftx::Workout_t::Step_t::eCalories: return std::make_unique<DurationCalories_t>(uint16_t(value));
    default: return std::make_unique<DurationOpen_t>();
  }
}

}  // namespace

// ---- Every step.

const Duration_t& Step_t::Duration() const {
  glo::Assert(mDuration != nullptr, __FILE__, __LINE__);
  return *mDuration;
}

void Step_t::Duration(doc::Input_t& in) {
  std::unique_ptr<Duration_t> duration = ReadDuration(in);
  if (in.Failed() || !duration) throw BadStream_t(__FILE__, __LINE__);
  mDuration = std::move(duration);
}

// ---- Leaf steps.

LeafStep_t::LeafStep_t(std::unique_ptr<Duration_t> duration, std::unique_ptr<Target_t> target, bool rest,
                       glo::Optional_t<std::wstring> name)
    : Step_t(std::move(duration)), mTarget(std::move(target)), mRest(rest), mName(std::move(name)) {}

LeafStep_t::LeafStep_t(const LeafStep_t& other)
    : Step_t(other.mDuration ? other.mDuration->Clone() : nullptr),
      mTarget(other.mTarget ? other.mTarget->Clone() : nullptr),
      mRest(other.mRest),
      mName(other.mName) {}

const Steps_t& LeafStep_t::Children() const {
  glo::Assert(false, __FILE__, __LINE__);
  static const Steps_t none;
  return none;
}

Steps_t& LeafStep_t::Children() {
  glo::Assert(false, __FILE__, __LINE__);
  static Steps_t none;
  return none;
}

const Target_t& LeafStep_t::Target() const {
  glo::Assert(mTarget != nullptr, __FILE__, __LINE__);
  return *mTarget;
}

void LeafStep_t::Write(doc::Output_t& out) const {
  glo::Assert(mDuration && mTarget, __FILE__, __LINE__);
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eLeaf);
  mDuration->Write(out);
  mTarget->Write(out);
  out.Bool(mRest);
  doc::WriteOptional(out, mName);
}

void LeafStep_t::Read(doc::Input_t& in) {
  Duration(in);
  std::unique_ptr<Target_t> target = ReadTarget(in);
  if (in.Failed() || !target) throw BadStream_t(__FILE__, __LINE__);
  mTarget = std::move(target);
  in.Encoding(win::SystemEncoding());
  bool rest = false;
  in.Bool(rest);
  std::optional<std::wstring> name;
  doc::ReadOptional(in, name);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mRest = rest;
  mName = name;
}

ftx::Workout_t::Step_t LeafStep_t::PacketStep(unsigned long) const {
  glo::Assert(mDuration && mTarget, __FILE__, __LINE__);
  Duration_t::Packet_t duration{ftx::Workout_t::Step_t::eOpen, 0};
  try {
    duration = mDuration->PacketDuration();
  } catch (const UnsupportedDurationType_t&) {}
  ftx::Workout_t::Step_t::Target_t target{ftx::Workout_t::Step_t::eOpenTarget, 0, 0.0f, 0.0f};
  try {
    target = mTarget->PacketTarget();
  } catch (const UnsupportedTargetType_t&) {}
  return ftx::Workout_t::Step_t(mName ? *mName : std::wstring(), IntensityEnum(mRest), duration.first, duration.second,
                                target);
}

tc2::AbstractStepPtr_t LeafStep_t::XmlStep(unsigned& counter, bool& power) const {
  glo::Assert(mDuration && mTarget, __FILE__, __LINE__);
  xml::Optional_t<tc2::RestrictedToken_t> name;
  if (mName && !mName->empty()) name = tc2::RestrictedToken_t(tc2::Token_t(*mName));
  const tc2::Intensity_t intensity(tc2::Token_t(IntensityToken(mRest)));
  ++counter;
  power = isPower(*mTarget);
  tc2::TargetPtr_t target = make<tc2::TargetPtr_t, tc2::None_t>();
  if (!power) {
    try {
      target = mTarget->XmlTarget();
    } catch (const glo::OutOfRange_t&) {}
  }
  tc2::DurationPtr_t duration = make<tc2::DurationPtr_t, tc2::UserInitiated_t>();
  try {
    duration = mDuration->XmlDuration();
  } catch (const UnsupportedDurationType_t&) {}
  return make<tc2::AbstractStepPtr_t, tc2::Step_t>(tc2::StepId_t(Positive(counter)), name, duration, intensity, target);
}

void LeafStep_t::InsertXmlPowerStep(unsigned& counter, xml::Vector_t<wx1::Step_t>& steps) const {
  glo::Assert(mDuration && mTarget, __FILE__, __LINE__);
  ++counter;
  if (!isPower(*mTarget)) return;
  xml::Optional_t<wx1::RestrictedToken_t> name;
  if (mName && !mName->empty()) name = wx1::RestrictedToken_t(wx1::Token_t(*mName));
  wx1::DurationPtr_t duration = make<wx1::DurationPtr_t, wx1::UserInitiated_t>();
  try {
    duration = mDuration->XmlPowerDuration();
  } catch (const UnsupportedDurationType_t&) {}
  steps.push_back(wx1::Step_t(wx1::StepId_t(Positive(counter)), name, duration,
                              wx1::Intensity_t(wx1::Token_t(IntensityToken(mRest).Value())),
                              static_cast<const TargetPower_t&>(*mTarget).XmlPowerTarget()));
}

bool LeafStep_t::equals(const Step_t& other) const {
  const auto* leaf = dynamic_cast<const LeafStep_t*>(&other);
  if (!leaf || !mDuration || !mTarget || !leaf->mDuration || !leaf->mTarget) return false;
  const bool sameName = mName.has_value() == leaf->mName.has_value() && (!mName || *mName == *leaf->mName);
  return mDuration->equals(*leaf->mDuration) && mTarget->equals(*leaf->mTarget) && mRest == leaf->mRest && sameName;
}

// ---- Repeat steps.

RepeatStep_t::RepeatStep_t(uint8_t count, std::unique_ptr<Duration_t> duration)
    : Step_t(duration ? std::move(duration) : std::make_unique<DurationOpen_t>()), mCount(count) {}

RepeatStep_t::RepeatStep_t(const RepeatStep_t& other)
    : Step_t(other.mDuration ? other.mDuration->Clone() : nullptr), mCount(other.mCount) {
  Children(other.mChildren);
}

void RepeatStep_t::Children(const Steps_t& steps) {
  for (const auto& step : steps) mChildren.Append(step->Clone());
}

bool RepeatStep_t::IsRepeatUntilStep() const {
  return mDuration && dynamic_cast<const DurationOpen_t*>(mDuration.get()) == nullptr;
}

unsigned RepeatStep_t::NumSteps() const {
  unsigned n = 1;
  for (const auto& child : mChildren) n += child ? child->NumSteps() : 0;
  return n;
}

unsigned RepeatStep_t::NumDescendents(const Step_t& step) {
  if (!step.CanHaveChildren()) return 0;
  unsigned n = 0;
  for (const auto& child : step.Children()) n += 1 + NumDescendents(*child);
  return n;
}

void RepeatStep_t::Write(doc::Output_t& out) const {
  glo::Assert(mDuration != nullptr, __FILE__, __LINE__);
  const doc::Output_t::Record_t record(out);
  out.U8(eRepeat);
  out.U8(mCount);
  out.Count(mChildren.size());
  for (const auto& child : mChildren) child->Write(out);
  mDuration->Write(out);
}

void RepeatStep_t::Read(doc::Input_t& in) {
  RepeatStep_t read(2);
  uint32_t children = 0;
  in.U8(read.mCount);
  in.Count(children);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  for (uint32_t i = 0; i < children; ++i) {
    std::unique_ptr<Step_t> child = ReadStep(in);
    if (in.Failed() || !child) throw BadStream_t(__FILE__, __LINE__);
    read.mChildren.Append(std::move(child));
  }
  // Older documents have no repeat duration: those repeats are by count.
  if (in.DataVersion() >= 114) read.Duration(in);
  mCount = read.mCount;
  mDuration = std::move(read.mDuration);
  mChildren = std::move(read.mChildren);
}

ftx::Workout_t::Step_t RepeatStep_t::PacketStep(unsigned long position) const {
  if (IsRepeatUntilStep()) throw UnsupportedRepeatStep_t(__FILE__, __LINE__);
  const unsigned descendents = NumDescendents(*this);
  glo::Assert(descendents < position, __FILE__, __LINE__);
  return ftx::Workout_t::Step_t(std::wstring(), ftx::eActive, ftx::Workout_t::Step_t::eRepeat,
                                uint32_t(position - descendents),
                                {ftx::Workout_t::Step_t::eRepeatCount, mCount, 0.0f, 0.0f});
}

tc2::AbstractStepPtr_t RepeatStep_t::XmlStep(unsigned& counter, bool& power) const {
  xml::Vector_t<tc2::AbstractStepPtr_t> children;
  bool anyPower = false;
  if (counter < kMaxStepId) {
    for (const auto& child : mChildren) {
      bool childPower = false;
      children.push_back(child->XmlStep(counter, childPower));
      anyPower = anyPower || childPower;
      if (counter >= kMaxStepId) break;
    }
  }
  power = anyPower;
  ++counter;
  const tc2::Repetitions_t repetitions(Positive(IsRepeatUntilStep() ? 2u : unsigned(mCount)));
  return make<tc2::AbstractStepPtr_t, tc2::Repeat_t>(tc2::StepId_t(Positive(counter)), repetitions, children);
}

void RepeatStep_t::InsertXmlPowerStep(unsigned& counter, xml::Vector_t<wx1::Step_t>& steps) const {
  if (counter < kMaxStepId) {
    for (const auto& child : mChildren) {
      child->InsertXmlPowerStep(counter, steps);
      if (counter >= kMaxStepId) break;
    }
  }
  ++counter;
}

bool RepeatStep_t::equals(const Step_t& other) const {
  const auto* repeat = dynamic_cast<const RepeatStep_t*>(&other);
  if (!repeat || repeat->mChildren.size() != mChildren.size()) return false;
  for (size_t i = 0; i < mChildren.size(); ++i)
    if (!mChildren[i]->equals(*repeat->mChildren[i])) return false;
  if (IsRepeatUntilStep()) return repeat->mDuration && mDuration->equals(*repeat->mDuration);
  return mCount == repeat->mCount;
}

// ---- Factories.

std::unique_ptr<Step_t> ReadStep(doc::Input_t& in) {
  uint8_t tag = 0xFF;
  in.U8(tag);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  std::unique_ptr<Step_t> step;
  if (tag == Step_t::eLeaf) {
    step = std::make_unique<LeafStep_t>(nullptr, nullptr, false);
    step->Read(in);
  } else if (tag == Step_t::eRepeat) {
    const doc::Input_t::Nesting_t level(in);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    step = std::make_unique<RepeatStep_t>(2);
    step->Read(in);
  } else {
    in.SetBad();
    return nullptr;
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  return step;
}

std::unique_ptr<Step_t> GetStep(const tc1::AbstractStepPtr_t& element) { return fromElement(element); }
std::unique_ptr<Step_t> GetStep(const tc2::AbstractStepPtr_t& element) { return fromElement(element); }
std::unique_ptr<Step_t> GetStep(const wd1::AbstractStepPtr_t& element) { return fromElement(element); }

void PrependSteps(const ftx::Workout_t::Steps_t& records, size_t first, size_t last, Steps_t& steps) {
  Steps_t converted;
  for (size_t i = last; i-- > first;) {
    const ftx::Workout_t::Step_t& record = records[i];
    if (record.IsRepeat()) {
      const size_t start = record.mDurationValue;  // the repeated block starts at step `start` (from 1)
      if (start == 0 || start - 1 < first || start - 1 > i)
        throw glo::OutOfRange_t(__FILE__, __LINE__, L"A repeat step repeats steps outside its workout");
      auto repeat = std::make_unique<RepeatStep_t>(uint8_t(record.mTarget.mValue));
      PrependSteps(records, start - 1, i, repeat->Children());
      converted.insert(converted.begin(), std::move(repeat));
      if (start - 1 == first) break;
      i = start - 1;
      continue;
    }
    glo::Optional_t<std::wstring> name;
    if (!record.mName.empty()) name = record.mName;
    converted.insert(converted.begin(),
                     std::make_unique<LeafStep_t>(deviceDuration(record.mDurationType, record.mDurationValue),
                                                  GetTarget(record.mTarget), record.mIntensity == ftx::eResting, name));
  }
  for (auto& step : steps) converted.push_back(std::move(step));
  steps = std::move(converted);
}

}  // namespace fdb
