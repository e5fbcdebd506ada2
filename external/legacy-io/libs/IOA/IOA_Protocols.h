#pragma once
// What a packet-protocol device speaks: its protocol array (packet 253), a list of tagged numbers
// in which an application protocol (A) is followed by the data types (D) it uses, with the
// capability questions the rest of the system asks of it. Devices that send no array, or leave
// protocols out, get theirs from two built-in candidate tables keyed by product id and software
// version (hundredths: 400 is 4.00).

#include "IOA/IOA_Records.h"

#include <cstdint>
#include <istream>
#include <map>
#include <set>
#include <vector>

namespace ioa {

class ProductData_t;

struct Protocol_t {
  char tag = 0;  // P, L, A or D
  uint16_t number = 0;
  bool operator==(const Protocol_t& other) const { return tag == other.tag && number == other.number; }
};

class Protocols_t : public iol::Packet_t {
 public:
  using DataTypes_t = std::set<uint16_t>;
  using Sequence_t = std::vector<Protocol_t>;

  Protocols_t() : Packet_t(eProtocolArray) {}
  // Appends every whole 3-byte entry (tag, number); one or two bytes left over are ignored.
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;

  void push_back(const Protocol_t& protocol) { mEntries.push_back(protocol); }
  Sequence_t::const_iterator find(const Protocol_t& protocol) const;
  Sequence_t::const_iterator begin() const { return mEntries.begin(); }
  Sequence_t::const_iterator end() const { return mEntries.end(); }
  bool empty() const { return mEntries.empty(); }
  size_t size() const { return mEntries.size(); }
  void clear() { mEntries.clear(); }
  void SetPacketId(uint16_t id) { mPacketId = id; }

  // Whether the first entry equal to the protocol is followed, one D entry per set, by data
  // types in those sets. An array that breaks off (ends, or another tag comes) before every set
  // is matched claims the protocol without its data types: ioa::Exception_t.
  bool Contains(const Protocol_t& protocol, const std::vector<DataTypes_t>& sets = {}) const;

  bool SupportsPCP() const;
  bool SupportsCommands() const;
  bool SupportsWaypointTransfer() const;
  bool SupportsProxWaypointTransfer() const;
  bool SupportsRouteTransfer() const;
  bool SupportsTrackTransfer() const;
  bool SupportsTimeTransfer() const;
  bool SupportsNaming() const;
  bool SupportsFlightTransfer() const;
  bool SupportsPVT() const;
  bool SupportsSV() const;
  bool SupportsMapInstallation() const;
  bool SupportsAVDInfo() const;
  bool SupportsTawsInfo() const;
  bool SupportsIDReporting() const;
  bool SupportsAutoRouting() const;
  bool SupportsImageTransfer() const;
  bool SupportsRegionSizeQuery() const;
  bool SupportsRegionChecksums() const;
  bool SupportsDEM() const;
  bool SupportsCompressedMaps() const;
  bool SupportsCustomPoiTransfer() const;
  bool SupportsProductInventory() const;
  bool SupportsInitFix() const;
  bool SupportsSendingNmea() const;
  bool SupportsReceivingNmea() const;
  bool SupportsCalorieBurnDataTransfer() const;
  bool SupportsSendActivityGoals() const;
  bool SupportsDeviceDisconnectTimeout() const;
  bool SupportsBaseStationMode() const;
  bool Supports305UserProfileTransfer() const;
  bool SupportsUserProfileTransfer() const { return Supports305UserProfileTransfer(); }
  bool Supports405UserProfileSend() const;
  bool SupportsUserProfileSend() const { return Supports405UserProfileSend(); }
  bool SupportsWorkoutTransfer() const;
  bool SupportsWorkoutSend() const;
  bool Supports305FitnessCourseTransfer() const;
  bool SupportsFitnessCourseTransfer() const { return Supports305FitnessCourseTransfer(); }
  bool Supports405FitnessCourseSend() const;
  bool SupportsFitnessCourseSend() const { return Supports405FitnessCourseSend(); }
  bool Supports201FitnessHistoryTransfer() const;
  bool Supports301FitnessHistoryTransfer() const;
  bool Supports305FitnessHistoryTransfer() const;
  bool Supports405FitnessHistoryTransfer() const;
  bool SupportsFitnessHistoryTransfer() const;

  static const DataTypes_t& WaypointTypes();
  static const DataTypes_t& RouteHeaderTypes();
  static const DataTypes_t& RouteLinkTypes();
  static const DataTypes_t& TrackHeaderTypes();
  static const DataTypes_t& TrackPointTypes();

 private:
  Sequence_t mEntries;
};

// "A100" and friends: a tag and a number.
inline Protocol_t A(uint16_t number) { return {'A', number}; }
inline Protocol_t D(uint16_t number) { return {'D', number}; }

class Candidates_t {
 public:
  struct Candidate_t {
    uint16_t productId = 0;
    int softwareVersion = 0;
    Protocols_t protocols;
  };

  // Each row: product id, software version and protocol tokens; the common list is appended to
  // every row.
  Candidates_t(size_t count, const char* const* rows, const char* common);
  // Keeps the first row of a product and version.
  void Add(const Candidate_t& candidate);
  // 0 found (copied into `out`), 1 product not listed, 2 no version at or below the given one.
  int FindBest(uint16_t productId, int softwareVersion, Candidate_t& out) const;
  // Appends the stream's tokens (a non-blank tag and a 16-bit decimal number each) until one does
  // not parse.
  static void ReadProtocols(std::istream& text, Protocols_t& protocols);

 private:
  std::map<int, std::map<int, Candidate_t, std::greater<int>>> mTable;
};

const Candidates_t& NoPcpCandidates();
const Candidates_t& IncompletePcpCandidates();

// The array of a device that sent none, from the no-protocol candidates (left empty when the
// product or version is not listed).
void SynthesizeMissingPcp(const ProductData_t& product, Protocols_t& protocols);
// The protocols an incomplete array leaves out, and A001 when it lacks it.
void AppendMissingProtocols(const ProductData_t& product, Protocols_t& protocols);

}  // namespace ioa
