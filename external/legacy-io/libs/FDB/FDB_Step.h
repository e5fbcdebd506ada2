#pragma once
// The steps of a workout: a leaf step lasts for its duration, aims at its target, is active or
// resting and may have a name; a repeat step repeats its child steps a number of times (or, with
// a duration other than open, until the duration's condition is met). Steps convert to the
// device step list (children before their repeat), to TCX v2 steps numbered in the same order
// with the power steps of the workout extension beside them, and to and from the binary form.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Duration.h"
#include "FDB/FDB_Target.h"
#include "FTX/FTX_Workouts.h"
#include "GLO/GLO_Pointers.h"
#include "TCX/TC1/TC1_AbstractStepPtr_t.h"
#include "TCX/TC2/TC2_AbstractStepPtr_t.h"
#include "TCX/WD1/WD1_AbstractStepPtr_t.h"
#include "TCX/WX1/WX1_Step_t.h"
#include "XML/XML_Binding.h"

#include <memory>
#include <string>

namespace fdb {

class Step_t;
using Steps_t = glo::Pointers_t<Step_t>;

class Step_t {
 public:
  enum Kind_t : uint8_t { eLeaf = 0, eRepeat = 1 };

  virtual ~Step_t() = default;
  virtual std::unique_ptr<Step_t> Clone() const = 0;
  virtual bool CanHaveChildren() const = 0;
  // The child steps of a repeat; glo::Assert_t on a leaf.
  virtual const Steps_t& Children() const = 0;
  virtual Steps_t& Children() = 0;
  virtual void Write(doc::Output_t& out) const = 0;
  virtual void Read(doc::Input_t& in) = 0;
  // The device record of the step at that position (from 1) of the device list.
  virtual ftx::Workout_t::Step_t PacketStep(unsigned long position) const = 0;
  // Appends the workout-extension steps of the power targets, numbered as XmlStep numbers.
  virtual void InsertXmlPowerStep(unsigned& counter, xml::Vector_t<wx1::Step_t>& steps) const = 0;
  // The TCX v2 step; `power` tells whether it (or a child) holds a power target. Step ids
  // above 20 are refused by the binding (glo::OutOfRange_t).
  virtual tc2::AbstractStepPtr_t XmlStep(unsigned& counter, bool& power) const = 0;
  virtual bool equals(const Step_t& other) const = 0;
  // The steps counted in this one: 1 for a leaf, 1 and the children's for a repeat.
  virtual unsigned NumSteps() const = 0;

  // glo::Assert_t without one.
  const Duration_t& Duration() const;
  bool HasDuration() const { return mDuration != nullptr; }
  void Duration(std::unique_ptr<Duration_t> duration) { mDuration = std::move(duration); }
  // Reads a duration with ReadDuration and makes it the step's.
  void Duration(doc::Input_t& in);

 protected:
  Step_t() = default;
  explicit Step_t(std::unique_ptr<Duration_t> duration) : mDuration(std::move(duration)) {}
  std::unique_ptr<Duration_t> mDuration;
};

class LeafStep_t : public Step_t {
 public:
  LeafStep_t(std::unique_ptr<Duration_t> duration, std::unique_ptr<Target_t> target, bool rest,
             glo::Optional_t<std::wstring> name = {});
  LeafStep_t(const LeafStep_t& other);

  std::unique_ptr<Step_t> Clone() const override { return std::make_unique<LeafStep_t>(*this); }
  bool CanHaveChildren() const override { return false; }
  const Steps_t& Children() const override;
  Steps_t& Children() override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // A power duration goes as open, a power target as none.
  ftx::Workout_t::Step_t PacketStep(unsigned long position) const override;
  void InsertXmlPowerStep(unsigned& counter, xml::Vector_t<wx1::Step_t>& steps) const override;
  tc2::AbstractStepPtr_t XmlStep(unsigned& counter, bool& power) const override;
  bool equals(const Step_t& other) const override;
  unsigned NumSteps() const override { return 1; }

  // glo::Assert_t without one.
  const Target_t& Target() const;
  bool Rest() const { return mRest; }
  const glo::Optional_t<std::wstring>& Name() const { return mName; }

 private:
  std::unique_ptr<Target_t> mTarget;
  bool mRest;
  glo::Optional_t<std::wstring> mName;
};

class RepeatStep_t : public Step_t {
 public:
  // Without a duration the repeat is by count (an open duration).
  explicit RepeatStep_t(uint8_t count, std::unique_ptr<Duration_t> duration = nullptr);
  RepeatStep_t(const RepeatStep_t& other);

  std::unique_ptr<Step_t> Clone() const override { return std::make_unique<RepeatStep_t>(*this); }
  bool CanHaveChildren() const override { return true; }
  const Steps_t& Children() const override { return mChildren; }
  Steps_t& Children() override { return mChildren; }
  // Appends a clone of each step.
  virtual void Children(const Steps_t& steps);
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // fdb::UnsupportedRepeatStep_t for a repeat-until step.
  ftx::Workout_t::Step_t PacketStep(unsigned long position) const override;
  void InsertXmlPowerStep(unsigned& counter, xml::Vector_t<wx1::Step_t>& steps) const override;
  tc2::AbstractStepPtr_t XmlStep(unsigned& counter, bool& power) const override;
  bool equals(const Step_t& other) const override;
  unsigned NumSteps() const override;

  // Repeats until its duration's condition rather than a number of times.
  bool IsRepeatUntilStep() const;
  uint8_t Count() const { return mCount; }
  // The steps below a step: 0 for a leaf.
  static unsigned NumDescendents(const Step_t& step);

 private:
  uint8_t mCount;
  Steps_t mChildren;
};

// A step read from a binary document; none (and a bad stream) for a tag other than 0 or 1.
// Repeats nested deeper than doc::Input_t::gcMaxNesting are a bad stream.
std::unique_ptr<Step_t> ReadStep(doc::Input_t& in);
// The step of a TCX step element.
std::unique_ptr<Step_t> GetStep(const tc1::AbstractStepPtr_t& element);
std::unique_ptr<Step_t> GetStep(const tc2::AbstractStepPtr_t& element);
std::unique_ptr<Step_t> GetStep(const wd1::AbstractStepPtr_t& element);
// Converts the device steps of positions [first, last) and puts them, in the device's order, in
// front of `steps`; a repeat takes the steps from its return position to itself as children.
// The record reader has checked the repeats' positions.
void PrependSteps(const ftx::Workout_t::Steps_t& records, size_t first, size_t last, Steps_t& steps);

}  // namespace fdb
