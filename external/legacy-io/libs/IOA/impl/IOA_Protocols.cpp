#include "IOA/IOA_Protocols.h"

#include <sstream>

namespace ioa {

// ---- The array as a record.

void Protocols_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  while (stream.RemainingSize() >= 3) {
    Protocol_t entry;
    uint8_t tag = 0;
    stream >> tag >> entry.number;
    if (!stream.good()) break;
    entry.tag = char(tag);
    mEntries.push_back(entry);
  }
}

iol::Frame_t Protocols_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  for (const Protocol_t& entry : mEntries) stream << uint8_t(entry.tag) << entry.number;
  return Close(stream);
}

Protocols_t::Sequence_t::const_iterator Protocols_t::find(const Protocol_t& protocol) const {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
    if (*it == protocol) return it;
  return mEntries.end();
}

bool Protocols_t::Contains(const Protocol_t& protocol, const std::vector<DataTypes_t>& sets) const {
  auto at = find(protocol);
  if (at == mEntries.end()) return false;
  if (sets.empty()) return true;
  ++at;
  for (const DataTypes_t& set : sets) {
    if (at == mEntries.end() || at->tag != 'D') throw Exception_t(__FILE__, __LINE__);
    if (!set.count(at->number)) return false;
    ++at;
  }
  return true;
}

const Protocols_t::DataTypes_t& Protocols_t::WaypointTypes() {
  static const DataTypes_t set = {100, 101, 102, 103, 104, 105, 106, 107, 108,
                                  109, 110, 150, 151, 152, 154, 155, 400, 403};
  return set;
}
const Protocols_t::DataTypes_t& Protocols_t::RouteHeaderTypes() {
  static const DataTypes_t set = {200, 201, 202};
  return set;
}
const Protocols_t::DataTypes_t& Protocols_t::RouteLinkTypes() {
  static const DataTypes_t set = {210};
  return set;
}
const Protocols_t::DataTypes_t& Protocols_t::TrackHeaderTypes() {
  static const DataTypes_t set = {310, 311, 312};
  return set;
}
const Protocols_t::DataTypes_t& Protocols_t::TrackPointTypes() {
  static const DataTypes_t set = {300, 301, 302, 303, 304};
  return set;
}

bool Protocols_t::SupportsPCP() const { return Contains(A(1)); }
bool Protocols_t::SupportsCommands() const { return Contains(A(10)); }
bool Protocols_t::SupportsWaypointTransfer() const { return Contains(A(100), {WaypointTypes()}); }
bool Protocols_t::SupportsProxWaypointTransfer() const { return Contains(A(400), {WaypointTypes()}); }
bool Protocols_t::SupportsRouteTransfer() const {
  return Contains(A(200), {RouteHeaderTypes(), WaypointTypes()}) ||
         Contains(A(201), {RouteHeaderTypes(), WaypointTypes(), RouteLinkTypes()});
}
bool Protocols_t::SupportsTrackTransfer() const {
  return Contains(A(300), {TrackPointTypes()}) || Contains(A(301), {TrackHeaderTypes(), TrackPointTypes()}) ||
         Contains(A(302), {TrackHeaderTypes(), TrackPointTypes()});
}
bool Protocols_t::SupportsTimeTransfer() const { return Contains(A(600)); }
bool Protocols_t::SupportsNaming() const { return Contains(A(601)); }
bool Protocols_t::SupportsFlightTransfer() const { return Contains(A(650)) && Contains(D(650)); }
bool Protocols_t::SupportsPVT() const { return Contains(A(800)); }
bool Protocols_t::SupportsSV() const { return Contains(A(801)); }
bool Protocols_t::SupportsMapInstallation() const { return Contains(A(900)); }
bool Protocols_t::SupportsAVDInfo() const { return Contains(A(901), {{901, 902}}); }
bool Protocols_t::SupportsTawsInfo() const { return Contains(A(901), {{902}}); }
bool Protocols_t::SupportsIDReporting() const { return Contains(A(903)); }
bool Protocols_t::SupportsAutoRouting() const { return Contains(A(904)); }
bool Protocols_t::SupportsImageTransfer() const { return Contains(A(907), {{907, 908, 909, 910}}); }
bool Protocols_t::SupportsRegionSizeQuery() const { return Contains(A(908)); }
bool Protocols_t::SupportsRegionChecksums() const { return Contains(A(912), {{912}}); }
bool Protocols_t::SupportsDEM() const { return Contains(A(914)); }
bool Protocols_t::SupportsCompressedMaps() const { return Contains(A(916)); }
bool Protocols_t::SupportsCustomPoiTransfer() const { return Contains(A(917), {{917}}); }
bool Protocols_t::SupportsProductInventory() const { return Contains(A(918)) && Contains(D(918)); }
bool Protocols_t::SupportsInitFix() const { return Contains(A(921)); }
bool Protocols_t::SupportsSendingNmea() const { return Contains(A(1010)); }
bool Protocols_t::SupportsReceivingNmea() const { return Contains(A(1011)); }
bool Protocols_t::SupportsCalorieBurnDataTransfer() const { return Contains(A(1013), {{1014}}); }
bool Protocols_t::SupportsSendActivityGoals() const { return Contains(A(1014)) && Contains(D(1017)); }
bool Protocols_t::SupportsDeviceDisconnectTimeout() const { return Contains(A(1015)); }
bool Protocols_t::SupportsBaseStationMode() const { return Contains(A(1100)); }
bool Protocols_t::Supports305UserProfileTransfer() const { return Contains(A(1004), {{1004}}); }
bool Protocols_t::Supports405UserProfileSend() const { return Contains(A(1016), {{1016}}); }
bool Protocols_t::SupportsWorkoutTransfer() const {
  return Contains(A(1002), {{1002, 1008}}) && Contains(A(1003), {{1003}}) && Contains(A(1005), {{1005}});
}
bool Protocols_t::SupportsWorkoutSend() const {
  return Contains(A(1017), {{1002, 1008}}) && Contains(A(1003), {{1003}}) && Contains(A(1005), {{1005}});
}
bool Protocols_t::Supports305FitnessCourseTransfer() const {
  return Contains(A(1006), {{1006}}) && Contains(A(1007), {{1007}}) && Contains(A(302), {{311}, {304}}) &&
         Contains(A(1008), {{1012}});
}
bool Protocols_t::Supports405FitnessCourseSend() const {
  return Contains(A(1018), {{1006}}) && Contains(A(1007), {{1007}}) && Contains(A(302), {{311}, {1018}}) &&
         Contains(A(1008), {{1012}});
}
bool Protocols_t::Supports201FitnessHistoryTransfer() const {
  return Contains(A(906), {{906}}) && Contains(A(302), {{311}, {301}});
}
bool Protocols_t::Supports301FitnessHistoryTransfer() const {
  return Contains(A(1000), {{1000, 1010}}) && Contains(A(906), {{1001}}) && Contains(A(302), {{311}, {303}});
}
bool Protocols_t::Supports305FitnessHistoryTransfer() const {
  return Contains(A(1000), {{1009}}) && Contains(A(906), {{1011, 1015}}) && Contains(A(302), {{311}, {304}});
}
bool Protocols_t::Supports405FitnessHistoryTransfer() const {
  return Contains(A(1000), {{1009}}) && Contains(A(906), {{1011, 1015}}) && Contains(A(302), {{311}, {1018}});
}
bool Protocols_t::SupportsFitnessHistoryTransfer() const {
  return Supports201FitnessHistoryTransfer() || Supports301FitnessHistoryTransfer() ||
         Supports305FitnessHistoryTransfer() || Supports405FitnessHistoryTransfer();
}

// ---- Candidate tables.

Candidates_t::Candidates_t(size_t count, const char* const* rows, const char* common) {
  for (size_t i = 0; i < count; ++i) {
    std::istringstream row(rows[i]);
    unsigned productId = 0, version = 0;
    row >> productId >> version;
    Candidate_t candidate;
    candidate.productId = uint16_t(productId);
    candidate.softwareVersion = int(version);
    ReadProtocols(row, candidate.protocols);
    std::istringstream commonText(common ? common : "");
    ReadProtocols(commonText, candidate.protocols);
    Add(candidate);
  }
}

void Candidates_t::Add(const Candidate_t& candidate) {
  mTable[candidate.productId].emplace(candidate.softwareVersion, candidate);
}

int Candidates_t::FindBest(uint16_t productId, int softwareVersion, Candidate_t& out) const {
  const auto product = mTable.find(productId);
  if (product == mTable.end()) return 1;
  for (const auto& [version, candidate] : product->second) {
    if (version <= softwareVersion) {
      out = candidate;
      return 0;
    }
  }
  return 2;
}

void Candidates_t::ReadProtocols(std::istream& text, Protocols_t& protocols) {
  for (;;) {
    char tag = 0;
    if (!(text >> tag)) return;
    const int next = text.peek();
    if (next < '0' || next > '9') return;
    unsigned long number = 0;
    if (!(text >> number) || number > 0xFFFF) return;
    protocols.push_back({tag, uint16_t(number)});
  }
}

namespace {

const char* const kNoPcpRows[] = {
    "7 0 L001 A010 A100 D100 A200 D200 D100 A500 D500",
    "13 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "14 0 L001 A010 A100 D100 A200 D200 D100 A400 D400 A500 D500",
    "15 0 L001 A010 A100 D151 A200 D200 D151 A400 D151 A500 D500",
    "18 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "20 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    "22 0 L001 A010 A100 D152 A200 D200 D152 A300 D300 A400 D152 A500 D500 A903",
    "23 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "24 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "25 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "29 0 L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500",
    "29 400 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D500",
    "31 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "33 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    "34 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    "35 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "36 0 L001 A010 A100 D152 A200 D200 D152 A300 D300 A400 D152 A500 D500 A903",
    "36 300 L001 A010 A100 D152 A200 D200 D152 A300 D300 A500 D500 A903",
    "39 0 L001 A010 A100 D151 A200 D201 D151 A300 D300 A500 D500 A903",
    "41 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "42 0 L001 A010 A100 D100 A200 D200 D100 A300 D300 A400 D400 A500 D500",
    "44 0 L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500",
    "45 0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D500 A903",
    "47 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "48 0 L001 A010 A100 D154 A200 D201 D154 A300 D300 A500 D501 A903",
    "49 0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    "50 0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501",
    "52 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D550",
    "53 0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A903",
    "55 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "56 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "59 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "61 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "62 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "64 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D551",
    "71 0 L001 A010 A100 D155 A200 D201 D155 A300 D300 A500 D501 A903",
    "72 0 L001 A010 A100 D104 A200 D201 D104 A300 D300 A500 D501",
    "73 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    "74 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A500 D500",
    "76 0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    "77 0 L001 A010 A100 D100 A200 D201 D100 A300 D300 A400 D400 A500 D501",
    "77 301 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "77 350 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    "77 361 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "87 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "88 0 L001 A010 A100 D102 A200 D201 D102 A300 D300 A400 D102 A500 D501",
    "95 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "96 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "97 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    "98 0 L002 A011 A100 D150 A200 D201 D150 A400 D450 A500 D551",
    "100 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "103 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A500 D501",
    "105 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "106 0 L001 A010 A100 D103 A200 D201 D103 A300 D300 A400 D403 A500 D501",
    "112 0 L001 A010 A100 D152 A200 D201 D152 A300 D300 A500 D501 A903",
    "1201 0 L001 A010",
    "1331 0 L001 A010",
    "1344 0 L001 A010",
};
const char* const kNoPcpCommon = "P000 A000 A600 D600 A700 D700";

const char* const kIncompletePcpRows[] = {
    "22 0 A903",    "36 0 A903", "39 0 A903",   "45 0 A903",    "48 0 A903",  "53 0 A903",    "67 202 A900",
    "67 205",       "71 0 A903", "78 200 A900", "78 206",       "112 0 A903", "118 202 A900", "118 204",
    "119 200 A900", "119 203",   "128 0 A903",  "129 200 A900", "129 202",
};

}  // namespace

const Candidates_t& NoPcpCandidates() {
  static const Candidates_t table(std::size(kNoPcpRows), kNoPcpRows, kNoPcpCommon);
  return table;
}

const Candidates_t& IncompletePcpCandidates() {
  static const Candidates_t table(std::size(kIncompletePcpRows), kIncompletePcpRows, nullptr);
  return table;
}

void SynthesizeMissingPcp(const ProductData_t& product, Protocols_t& protocols) {
  Candidates_t::Candidate_t candidate;
  if (NoPcpCandidates().FindBest(product.ProductId(), product.SoftwareVersion(), candidate) != 0) return;
  protocols.clear();
  protocols.SetPacketId(candidate.protocols.PacketId());
  for (const Protocol_t& entry : candidate.protocols) protocols.push_back(entry);
}

void AppendMissingProtocols(const ProductData_t& product, Protocols_t& protocols) {
  Candidates_t::Candidate_t candidate;
  if (IncompletePcpCandidates().FindBest(product.ProductId(), product.SoftwareVersion(), candidate) == 0)
    for (const Protocol_t& entry : candidate.protocols)
      if (protocols.find(entry) == protocols.end()) protocols.push_back(entry);
  if (protocols.find(A(1)) == protocols.end()) protocols.push_back(A(1));
}

}  // namespace ioa
