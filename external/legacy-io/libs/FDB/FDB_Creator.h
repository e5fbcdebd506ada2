#pragma once
// Who made a piece of fitness data: a creator holds at most one source (FDB_Source.h); without
// one the creator is unknown. Copies clone the source.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Source.h"
#include "XML/XML_Binding.h"

#include <memory>

namespace fdb {

class Creator_t {
 public:
  Creator_t() = default;
  explicit Creator_t(const AbstractSource_t& source) : mSource(source.Clone()) {}
  Creator_t(const Creator_t& other);
  Creator_t& operator=(const Creator_t& other);
  virtual ~Creator_t() = default;

  // The source; null for an unknown creator.
  const AbstractSource_t* Source() const { return mSource.get(); }
  // Replaces the source by a clone of the given one.
  void Source(const AbstractSource_t& source) { mSource = source.Clone(); }
  void Source(std::unique_ptr<AbstractSource_t> source) { mSource = std::move(source); }

  // A new source built from a TCX source element; none for an absent element.
  static std::unique_ptr<AbstractSource_t> InitCreator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element);
  // The source element; absent for an unknown creator.
  glo::Optional_t<tc2::AbstractSourcePtr_t> Xml() const;
  // Two unknown creators are equal; a known one equals another when its source says so.
  bool Equal(const Creator_t& other) const;

 private:
  std::unique_ptr<AbstractSource_t> mSource;
};

// bool "has source"; when true the source's kind (u8) and its form. A stream that has failed,
// or fails on the first byte, leaves the creator as it was; a kind other than 0 or 1 raises
// fdb::BadStream_t.
doc::Output_t& operator<<(doc::Output_t& out, const Creator_t& creator);
doc::Input_t& operator>>(doc::Input_t& in, Creator_t& creator);

// The running application as a source and as a creator, and the unknown creator; built on
// first use and kept.
const ApplicationSource_t& CurrentApplicationSource();
const Creator_t& CurrentApplicationCreator();
const Creator_t& UnknownCreator();

}  // namespace fdb
