#pragma once
// The user's activity goals (a distance per week, sessions per month, calories in a number of
// days...) as the device records the device agents send, converted to and from the
// ActivityGoals extension of TCX documents. Goals have no binary form.

#include "FTX/FTX_Profile.h"
#include "TCX/AG1/AG1_ActivityGoals_t.h"
#include "TCX/TC2/TC2_Extensions_t.h"
#include "XML/XML_Wildcard.h"

#include <vector>

namespace fdb {

class ActivityGoals_t {
 public:
  ActivityGoals_t() = default;
  explicit ActivityGoals_t(const ftx::ActivityGoals_t& goals) : mGoals(goals) {}
  explicit ActivityGoals_t(const ag1::ActivityGoals_t& element) { Xml(element); }
  // The first ActivityGoals element among the extensions; none without one.
  explicit ActivityGoals_t(const xml::Optional_t<tc2::Extensions_t>& extensions);
  virtual ~ActivityGoals_t() = default;

  // Replaces the goals by the element's. A custom period takes its days (7 without them, or
  // outside 1 to 365); any other recurrence has none. The goals are unchanged when a token is
  // outside the tables (glo::OutOfRange_t).
  void Xml(const ag1::ActivityGoals_t& element);
  ag1::ActivityGoals_t Xml() const;
  // TCX document extensions holding only the ActivityGoals element.
  xml::Optional_t<tc2::Extensions_t> XmlExtension() const;
  // Appends the other's goals after these.
  ActivityGoals_t& operator+=(const ActivityGoals_t& other);

  const ftx::ActivityGoals_t& Goals() const { return mGoals; }

 private:
  ftx::ActivityGoals_t mGoals;
};

}  // namespace fdb
