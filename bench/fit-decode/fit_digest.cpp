// Prints a digest of everything a FIT decode hands its listeners, raw (a generic listener) and
// typed (MesgBroadcaster with typed, generic and buffered record listeners): message numbers,
// every field's number, type, size, values raw and scaled, developer fields with what their
// descriptions give them (type, name, units, developer), and the error text of a failed
// decode. Two builds of the decoder that print the same lines for a set of files decode them
// alike; compare.sh runs it over the benchmark's file, the repository's FIT files and mutated
// copies of them, one file after another on one thread.
//
//   fit_digest FILE...        one line per file and decode
//   fit_digest --activity MB  the benchmark's generated activity file of about MB megabytes
#include "ActivityFile.h"
#include "fit/AllMesgs.h"
#include "fit/Decode.h"
#include "fit/MesgBroadcaster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Hasher {
  std::uint64_t h = 1469598103934665603ull;

  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  void add(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    add(bits);
  }
  void mesg(const fit::Mesg& m) {
    add(std::uint64_t{m.GetNum()});
    add(std::uint64_t{m.GetLocalNum()});
    add(static_cast<std::uint64_t>(m.GetNumFields()));
    for (int f = 0; f < m.GetNumFields(); ++f) {
      const fit::Field& field = *m.GetFieldByIndex(static_cast<std::uint16_t>(f));
      add(std::uint64_t{field.GetNum()});
      add(std::uint64_t{field.GetType()});
      add(std::uint64_t{field.GetSize()});
      add(std::uint64_t{field.GetNumValues()});
      add(std::uint64_t{field.GetIsExpanded()});
      for (std::uint8_t v = 0; v < field.GetNumValues(); ++v) {
        add(field.GetRawValue(v));
        add(field.GetFLOAT64Value(v));
      }
    }
    add(static_cast<std::uint64_t>(m.GetNumDevFields()));
    for (const fit::DeveloperField& d : m.GetDeveloperFields()) {
      add(std::uint64_t{d.GetNum()});
      add(std::uint64_t{d.GetSize()});
      add(std::uint64_t{d.GetNumValues()});
      for (std::uint8_t v = 0; v < d.GetNumValues(); ++v) add(d.GetRawValue(v));
      // What the describing messages give the field.
      add(std::uint64_t{d.GetType()});
      add(std::uint64_t{d.GetDefinition().GetDeveloperDataIndex()});
      add(std::uint64_t{d.GetAppVersion()});
      add(std::uint64_t{d.GetNativeOverride()});
      for (const std::string& text : {d.GetName(), d.GetUnits()})
        for (const char c : text) add(std::uint64_t{static_cast<unsigned char>(c)});
      for (const std::uint8_t b : d.GetAppId()) add(std::uint64_t{b});
    }
  }
};

struct Raw : fit::MesgListener {
  Hasher hash;
  std::size_t messages = 0;
  void OnMesg(fit::Mesg& m) override {
    ++messages;
    hash.mesg(m);
  }
};

struct Typed : fit::RecordMesgListener, fit::FileIdMesgListener, fit::MesgListener, fit::BufferedRecordMesgListener {
  Hasher hash;
  std::size_t messages = 0;
  void OnMesg(fit::RecordMesg& r) override {
    hash.mesg(r);
    hash.add(std::uint64_t{r.GetHeartRate()});
    hash.add(static_cast<std::uint64_t>(r.GetEnhancedSpeed()));
    hash.add(static_cast<std::uint64_t>(r.GetDistance()));
    hash.add(static_cast<std::uint64_t>(r.GetDeveloperFields().size()));
  }
  void OnMesg(fit::FileIdMesg& f) override { hash.add(std::uint64_t{f.GetType()}); }
  void OnMesg(fit::Mesg& m) override {
    ++messages;
    hash.mesg(m);
  }
  void OnBufferedRecordMesg(fit::RecordMesg& r) override { hash.mesg(r); }
};

template <class Decode>
void digest(const char* kind, const std::string& file, const Decode& decode) {
  std::istringstream in(file);
  std::string error;
  bool ok = false;
  std::size_t messages = 0;
  std::uint64_t hash = 0;
  try {
    ok = decode(in, messages, hash);
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::printf(" %s ok=%d n=%zu hash=%016llx%s%s", kind, ok, messages, static_cast<unsigned long long>(hash),
              error.empty() ? "" : " error=", error.c_str());
}

void digestFile(const std::string& name, const std::string& file) {
  std::printf("%s:", name.c_str());
  digest("raw", file, [](std::istream& in, std::size_t& messages, std::uint64_t& hash) {
    Raw raw;
    fit::Decode decode;
    const bool ok = decode.Read(in, raw);
    messages = raw.messages;
    hash = raw.hash.h;
    return ok;
  });
  digest("typed", file, [](std::istream& in, std::size_t& messages, std::uint64_t& hash) {
    Typed typed;
    fit::MesgBroadcaster broadcaster;
    broadcaster.AddListener(static_cast<fit::RecordMesgListener&>(typed));
    broadcaster.AddListener(static_cast<fit::FileIdMesgListener&>(typed));
    broadcaster.AddListener(static_cast<fit::MesgListener&>(typed));
    broadcaster.AddListener(static_cast<fit::BufferedRecordMesgListener&>(typed));
    const bool ok = broadcaster.Run(in);
    messages = typed.messages;
    hash = typed.hash.h;
    return ok;
  });
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--activity") == 0) {
    std::size_t records = 0;
    const std::size_t megabytes = std::strtoul(argv[2], nullptr, 10);
    digestFile("activity " + std::string(argv[2]) + " MB", fit_bench::activity(megabytes << 20, records));
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    digestFile(argv[i], bytes.str());
  }
  return 0;
}
