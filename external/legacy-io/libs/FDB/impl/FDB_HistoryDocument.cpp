#include "FDB/FDB_HistoryDocument.h"

#include "FDB/FDB_DeviceTrack.h"
#include "FDB/FDB_DocumentRoot.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_FileNames.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Encoding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace tcx {

namespace {

using DateTime = xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>;
using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;

// A lap as the listing keeps it: start, time, distance, calories, intensity and trigger.
tc2::ActivityLap_t shortened(tc2::ActivityLap_t lap) {
  lap.MaximumSpeed.reset();
  lap.AverageHeartRateBpm.reset();
  lap.MaximumHeartRateBpm.reset();
  lap.Cadence.reset();
  lap.Track.clear();
  lap.Notes.reset();
  lap.Extensions.reset();
  return lap;
}

// With `streamed`, the laps without their tracks, each added to it (see GetActivities).
xml::Vector_t<tc2::ActivityLap_t> lapElements(const std::set<fdb::Lap_t>& laps, bool listing,
                                              StreamedLaps_t* streamed) {
  xml::Vector_t<tc2::ActivityLap_t> out;
  for (const fdb::Lap_t& lap : laps) {
    out.push_back(listing ? shortened(lap.XmlLap(false)) : lap.XmlLap(!streamed));
    if (streamed) streamed->push_back(&lap);
  }
  return out;
}

std::wstring timeText(const glo::Time_t& time) { return xml::XercesToWide(xml::dateTimeConverter_t::DataToText(time)); }

// A history of the run alone: the three sports, the run and its laps.
fdb::FitnessData_t withRun(const fdb::FitnessData_t& history, ftx::Sport_t sport, const fdb::Run_t& run) {
  fdb::FitnessData_t one;
  fdb::InsertValue(sport, run, one.mRuns);
  const auto laps = history.mLaps.find(run.StartTime().Value());
  if (laps != history.mLaps.end()) one.mLaps.insert(*laps);
  return one;
}

// Copies the session with its transitions, legs and the legs' laps into `into`.
void copySession(const fdb::FitnessData_t& history, const fdb::MultisportSession_t& session, fdb::FitnessData_t& into) {
  into.InsertMultisportSession(session);
  const glo::Time_t start = session.StartTime().Value();
  const auto transitions = history.mTransitions.find(start);
  if (transitions != history.mTransitions.end()) into.mTransitions.insert(*transitions);
  const auto legs = history.mMultisportRuns.find(start);
  if (legs == history.mMultisportRuns.end()) return;
  into.mMultisportRuns.insert(*legs);
  for (const fdb::MultisportRun_t& leg : legs->second) {
    const auto laps = history.mMultisportLaps.find(leg.StartTime().Value());
    if (laps != history.mMultisportLaps.end()) into.mMultisportLaps.insert(*laps);
  }
}

std::wstring fileName(const glo::Time_t& start) {
  return glo::wstring(start.ToUtcStringWithFormat("%Y-%m-%d-%H%M%S"), win::gcUtf8Encoding);
}

// Where the Track elements of the lap whose start tag is at `start` go: before its Notes and
// Extensions, else before its end tag. The text is the serializer's: every '<' in it is markup,
// and each child element starts a line of its own two spaces deeper than the lap.
size_t trackPlace(const std::string& text, size_t start, std::string_view indent, bool transition) {
  std::string child = "\n";
  child += indent;
  child += "  <";
  size_t place = text.find(std::string("\n").append(indent).append(transition ? "</Transition>" : "</Lap>"), start);
  for (const char* name : {"Notes>", "Extensions>"}) place = std::min(place, text.find(child + name, start));
  return place;
}

// The document text without the laps' Track elements, and where each lap that has a track
// takes them (in document order).
struct Skeleton {
  struct Place {
    size_t at;  // in the text
    const fdb::AbstractLap_t* lap;
    size_t indent;  // of the Track tags
  };
  std::string text;
  std::vector<Place> places;
};

// `extension`: whether a point of one of the laps holds the activity extension.
Skeleton skeletonOf(const fdb::FitnessData_t& history, const std::function<bool(const StreamedLaps_t&)>& extension) {
  StreamedLaps_t laps;
  xml::Vector_t<tc2::Activity_t> activities;
  xml::Vector_t<tc2::MultiSportSession_t> sessions;
  GetActivities(activities, history, false, &laps);
  GetMultisportSessions(sessions, history, false, &laps);

  // The points' activity extension is named among the schemas whether a lap names it or not.
  xml::SchemaLocations_t locations;
  if (extension(laps))
    locations.Add(xml::OptXercesString_t(ax2::gXmlNamespace),
                  xml::OptXercesString_t(xml::WideToXerces(gcAx2SchemaLocation)));
  xml::OStringStream_t skeleton;
  fdb::XmlDocumentRoot({}, tc2::ActivityList_t(activities, sessions), {}, {}, {})
      .WriteWithLocations(skeleton, locations);
  Skeleton out{skeleton.Bytes(), {}};
  const std::string& text = out.text;

  size_t from = 0;
  for (const fdb::AbstractLap_t* lap : laps) {
    // The laps stand in the text in the order they were built.
    const size_t start = std::min(text.find("<Lap ", from), text.find("<Transition ", from));
    const size_t lineStart = text.rfind('\n', start);
    if (start == std::string::npos || lineStart == std::string::npos)
      throw xml::Exception_t(__FILE__, __LINE__, L"The history document has fewer laps than were written");
    const std::string indent = text.substr(lineStart + 1, start - lineStart - 1);
    from = trackPlace(text, start, indent, text.compare(start, 12, "<Transition ") == 0);
    if (from == std::string::npos)
      throw xml::Exception_t(__FILE__, __LINE__, L"A lap of the history document has no end");
    if (lap->Track()) out.places.push_back({from, lap, indent.size() + 2});
  }
  return out;
}

void streamHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history) {
  const Skeleton skeleton = skeletonOf(history, [](const StreamedLaps_t& laps) {
    return std::any_of(laps.begin(), laps.end(),
                       [](const fdb::AbstractLap_t* lap) { return lap->Track() && lap->Track()->HasTcxExtension(); });
  });
  const std::string& text = skeleton.text;
  size_t written = 0;
  // The tracks go out in pieces through one buffer a thread keeps.
  thread_local fdb::TextBuffer_t tracks;
  const auto flush = [&stream](fdb::TextBuffer_t& text) {
    stream.WriteBytes(text.Data(), text.Size());
    text.Clear();
  };
  for (const Skeleton::Place& place : skeleton.places) {
    stream.WriteBytes(text.data() + written, place.at - written);
    written = place.at;
    tracks.Clear();
    place.lap->Track()->WriteTcxText(tracks, place.indent, flush);
    flush(tracks);
  }
  stream.WriteBytes(text.data() + written, text.size() - written);
  stream.Commit();
}

void writeFile(const std::wstring& path, const fdb::FitnessData_t& history, ftx::Progress_t* progress) {
  xml::OFileStream_t stream(path);
  streamHistoryDocument(stream, history);
  if (progress) progress->Increment(1);
}

}  // namespace

// ---- Writing.

bool ActivitySortPredicate(const tc2::Activity_t& a, const tc2::Activity_t& b) { return b.Id.Value() < a.Id.Value(); }

void GetActivities(xml::Vector_t<tc2::Activity_t>& activities, const fdb::FitnessData_t& history, bool listing,
                   StreamedLaps_t* streamed) {
  const size_t first = activities.size();
  for (const auto& [sport, runs] : history.mRuns)
    for (const fdb::Run_t& run : runs) {
      const auto laps = history.mLaps.find(run.StartTime().Value());
      if (laps == history.mLaps.end()) continue;
      activities.push_back(run.Xml(sport, lapElements(laps->second, listing, streamed)));
    }
  if (listing) std::stable_sort(activities.begin() + std::ptrdiff_t(first), activities.end(), ActivitySortPredicate);
}

void GetMultisportSessions(xml::Vector_t<tc2::MultiSportSession_t>& sessions, const fdb::FitnessData_t& history,
                           bool listing, StreamedLaps_t* streamed) {
  for (const fdb::MultisportSession_t& session : history.mMultisportSessions) {
    // A session left out takes its laps back out of the streamed ones.
    const size_t streamedBefore = streamed ? streamed->size() : 0;
    const glo::Time_t start = session.StartTime().Value();
    const auto legs = history.mMultisportRuns.find(start);
    if (legs == history.mMultisportRuns.end()) continue;
    const std::set<fdb::MultisportTransition_t>* transitions = nullptr;
    if (const auto found = history.mTransitions.find(start); found != history.mTransitions.end())
      transitions = &found->second;
    auto transition = transitions ? transitions->begin() : std::set<fdb::MultisportTransition_t>::const_iterator();
    glo::Optional_t<tc2::FirstSport_t> firstSport;
    xml::Vector_t<tc2::NextSport_t> nextSports;
    bool complete = true;
    for (const fdb::MultisportRun_t& leg : legs->second) {
      const auto laps = history.mMultisportLaps.find(leg.StartTime().Value());
      if (laps == history.mMultisportLaps.end()) {
        complete = false;
        break;
      }
      if (!firstSport) {
        firstSport = tc2::FirstSport_t(leg.Xml(leg.Sport(), lapElements(laps->second, listing, streamed)));
        continue;
      }
      // The transition before the leg's laps, as the document holds them.
      xml::Optional_t<tc2::ActivityLap_t> lap;
      if (transitions && transition != transitions->end() &&
          !(leg.StartTime().Value() < transition->StartTime().Value())) {
        lap = transition->XmlActivityLap(!streamed);
        if (streamed) streamed->push_back(&*transition);
        ++transition;
      }
      nextSports.push_back(tc2::NextSport_t(lap, leg.Xml(leg.Sport(), lapElements(laps->second, listing, streamed))));
    }
    if (complete && firstSport) sessions.push_back(session.Xml(*firstSport, nextSports));
    else if (streamed) streamed->resize(streamedBefore);
  }
}

tc2::DovezideZeroreDozodazu_t XmlHistoryDocument(const fdb::FitnessData_t& history, bool listing) {
  xml::Vector_t<tc2::Activity_t> activities;
  xml::Vector_t<tc2::MultiSportSession_t> sessions;
  GetActivities(activities, history, listing);
  GetMultisportSessions(sessions, history, listing);
  return fdb::XmlDocumentRoot({}, tc2::ActivityList_t(activities, sessions), {}, {}, {});
}

void WriteHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history) {
  XmlHistoryDocument(history, false).Write(stream);
}

void WriteHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history, const std::wstring& identifier) {
  fdb::FitnessData_t one;
  for (const auto& [sport, runs] : history.mRuns) {
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const fdb::Run_t& candidate) {
      return timeText(candidate.StartTime().Value()) == identifier;
    });
    if (run == runs.end()) continue;
    fdb::InsertValue(sport, *run, one.mRuns);
    const auto laps = history.mLaps.find(run->StartTime().Value());
    if (laps != history.mLaps.end()) one.mLaps.insert(*laps);
  }
  for (const fdb::MultisportSession_t& session : history.mMultisportSessions)
    if (timeText(session.StartTime().Value()) == identifier) copySession(history, session, one);
  WriteHistoryDocument(stream, one);
}

void WriteHistoryDirectory(xml::OStream_t& stream, const fdb::FitnessData_t& history) {
  XmlHistoryDocument(history, true).Write(stream);
}

void WriteHistoryFile(const std::wstring& path, const fdb::FitnessData_t& history) {
  xml::OFileStream_t stream(path);
  streamHistoryDocument(stream, history);
}

void StreamHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history) {
  streamHistoryDocument(stream, history);
}

}  // namespace tcx

namespace fdb {

namespace {

// The threads that write activity files for every writer of the program: started as the files
// need them (up to four), then kept, so that a download neither starts nor ends a thread. Jobs
// run in the order they were posted.
class WriterThreads : public glo::NonCopyable_t {
 public:
  static WriterThreads& Shared() {
    // Never destroyed: its threads wait for jobs until the program ends.
    static WriterThreads* const threads =
        new WriterThreads(std::max<size_t>(1, std::min<size_t>(4, std::thread::hardware_concurrency())));
    return *threads;
  }

  // The job must not throw. When no thread is idle and none can be started, it waits for a
  // thread there is, or for ever when there is none (its poster has to cope).
  void Post(std::function<void()> job) {
    std::lock_guard lock(mMutex);
    mJobs.push_back(std::move(job));
    if (mIdle < mJobs.size() && mThreads < mMost) {
      try {
        std::thread([this] { Run(); }).detach();
        ++mThreads;
      } catch (const std::system_error&) {
        // No thread to spare: the job waits for the threads there are.
      }
    }
    mWake.notify_one();
  }

  // How many more jobs would start at once now: the idle threads and those that can still be
  // started, less the jobs waiting.
  size_t Spare() {
    std::lock_guard lock(mMutex);
    const size_t free = mIdle + (mMost - mThreads);
    return free > mJobs.size() ? free - mJobs.size() : 0;
  }

 private:
  explicit WriterThreads(size_t most) : mMost(most) {}

  void Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
      ++mIdle;
      mWake.wait(lock, [this] { return !mJobs.empty(); });
      --mIdle;
      std::function<void()> job = std::move(mJobs.front());
      mJobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes on this thread, before the next job
      lock.lock();
    }
  }

  const size_t mMost;
  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mJobs;
  size_t mThreads = 0;
  size_t mIdle = 0;
};

// While the records of a download still come in, the threads writing its files step aside every
// so often for the threads waiting for their processor: above all the one receiving the records,
// and whatever completes its transfers. A thread woken on a processor a file's thread holds would
// otherwise wait there for the rest of the writer's time slice (milliseconds, again and again
// during a download) even with other processors idle; stepping aside costs next to nothing when no
// one waits, or when the receiving side just runs for a moment. When it kept the thread off its
// processor for long, other work keeps the processors busy: the thread then writes on without
// stepping aside for a while, as it does once every record is in.
class GiveWay {
 public:
  // Steps aside while `receiving` is set.
  explicit GiveWay(std::shared_ptr<const std::atomic<bool>> receiving) : mReceiving(std::move(receiving)) {}

  void operator()() const {
    if (!mReceiving || !mReceiving->load(std::memory_order_relaxed)) return;
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point quietUntil;
    const Clock::time_point before = Clock::now();
    if (before < quietUntil) return;
    std::this_thread::yield();
    if (Clock::now() - before >= kLong) quietUntil = before + kQuiet;
  }

 private:
  static constexpr std::chrono::milliseconds kLong{1};
  static constexpr std::chrono::milliseconds kQuiet{100};

  std::shared_ptr<const std::atomic<bool>> mReceiving;
};

// The Track elements of a file's laps in pieces of a few hundred points, written to the file in
// order by the file's thread. Writer threads with nothing else to do can join in: each takes the
// next piece no one has taken and makes its text in a buffer of its own, ahead of the file's
// thread, which meanwhile writes the pieces before.
class TrackPieces : public glo::NonCopyable_t {
 public:
  static constexpr size_t kPoints = 512;  // a piece's points at most
  // The points a piece's text is made of between two chances to step aside.
  static constexpr size_t kStep = 128;

  TrackPieces(const DeviceTrack_t& track, GiveWay giveWay) : mTrack(track), mGiveWay(std::move(giveWay)) {}

  // The lap's points as pieces of the place (the Track tags `indent` spaces in).
  void Add(size_t place, size_t lap, size_t indent) {
    if (mSpaces.size() <= place) {
      mSpaces.resize(place + 1);
      mTexts.resize(place + 1);
    }
    mSpaces[place].assign(indent, ' ');
    mTexts[place] = std::make_unique<FitnessTrackPoint_t::TcxText_t>(indent + 2);
    const size_t points = mTrack.LapPoints(lap);
    for (size_t first = 0; first < points; first += kPoints)
      mPieces.push_back({place, lap, first, std::min(points, first + kPoints)});
  }
  // Once every piece is added.
  void Ready() {
    mMade.resize(mPieces.size());
    mDone.assign(mPieces.size(), 0);
    mErrors.resize(mPieces.size());
  }

  size_t Count() const { return mPieces.size(); }
  size_t PlaceOf(size_t piece) const { return mPieces[piece].place; }
  // Pieces not yet taken.
  size_t Left() {
    std::lock_guard lock(mMutex);
    return mPieces.size() - mNext;
  }

  // Writes the piece into the stream through `buffer`, made here unless a helper has taken it.
  void Write(size_t piece, xml::OStream_t& stream, TextBuffer_t& buffer) {
    std::unique_lock lock(mMutex);
    if (mNext == piece) {
      ++mNext;
      lock.unlock();
      buffer.Clear();
      make(piece, buffer);
      stream.WriteBytes(buffer.Data(), buffer.Size());
      return;
    }
    mMadeOne.wait(lock, [&] { return mDone[piece] != 0; });
    std::unique_ptr<TextBuffer_t> made = std::move(mMade[piece]);
    const std::exception_ptr error = mErrors[piece];
    lock.unlock();
    if (error) std::rethrow_exception(error);
    stream.WriteBytes(made->Data(), made->Size());
    Buffers::Shared().Put(std::move(made));
  }

  // A helper's part: makes the pieces no one has taken, one at a time, until there is none.
  void Help() {
    std::unique_lock lock(mMutex);
    while (mNext < mPieces.size()) {
      const size_t piece = mNext++;
      ++mMaking;
      lock.unlock();
      mGiveWay();
      std::unique_ptr<TextBuffer_t> made;
      std::exception_ptr error;
      try {
        made = Buffers::Shared().Take();
        make(piece, *made);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      mMade[piece] = std::move(made);
      mErrors[piece] = error;
      mDone[piece] = 1;
      --mMaking;
      mMadeOne.notify_all();
    }
  }

  // No piece is taken from now on; returns once the helpers' pieces under way are made.
  void Close() {
    std::unique_lock lock(mMutex);
    mNext = mPieces.size();
    mMadeOne.wait(lock, [this] { return mMaking == 0; });
  }

 private:
  struct Piece {
    size_t place, lap, first, last;
  };

  // The helpers' buffers, kept for the next pieces with their memory (which a new buffer of this
  // size would take from the system and fault in again).
  class Buffers {
   public:
    static Buffers& Shared() {
      // Never destroyed: pieces may be made until the program ends.
      static Buffers* const buffers = new Buffers;
      return *buffers;
    }
    std::unique_ptr<TextBuffer_t> Take() {
      {
        std::lock_guard lock(mMutex);
        if (!mFree.empty()) {
          std::unique_ptr<TextBuffer_t> buffer = std::move(mFree.back());
          mFree.pop_back();
          buffer->Clear();
          return buffer;
        }
      }
      return std::make_unique<TextBuffer_t>();
    }
    void Put(std::unique_ptr<TextBuffer_t> buffer) {
      std::lock_guard lock(mMutex);
      if (mFree.size() < kKept) mFree.push_back(std::move(buffer));
    }

   private:
    static constexpr size_t kKept = 8;
    std::mutex mMutex;
    std::vector<std::unique_ptr<TextBuffer_t>> mFree;
  };

  // The piece's text, made a few points at a time (the same text as at once).
  void make(size_t piece, TextBuffer_t& out) const {
    const Piece& p = mPieces[piece];
    for (size_t first = p.first; first < p.last; first += kStep) {
      if (first > p.first) mGiveWay();
      mTrack.WriteTcxText(p.lap, first, std::min(p.last, first + kStep), mSpaces[p.place], *mTexts[p.place], out);
    }
  }

  const DeviceTrack_t& mTrack;
  const GiveWay mGiveWay;
  std::vector<Piece> mPieces;
  std::vector<std::string> mSpaces;                                     // by place
  std::vector<std::unique_ptr<FitnessTrackPoint_t::TcxText_t>> mTexts;  // by place
  std::mutex mMutex;
  std::condition_variable mMadeOne;
  size_t mNext = 0;    // the first piece not taken
  size_t mMaking = 0;  // pieces helpers are making
  std::vector<std::unique_ptr<TextBuffer_t>> mMade;
  std::vector<char> mDone;
  std::vector<std::exception_ptr> mErrors;
};

// The indent of the Track tags of the last activity file written from device records (0 before
// the first): with helpers, the pieces of the next file are laid out with it while its skeleton is
// made, and laid out again should the skeleton place them otherwise.
std::atomic<size_t> gLapTrackIndent{0};

// Posts a helper for each spare writer thread, up to three helpers a file, while two pieces or
// more are left; `posted` counts the file's helpers.
void postHelpers(const std::shared_ptr<TrackPieces>& pieces, size_t& posted) {
  if (posted >= 3) return;
  const size_t left = pieces->Left();
  size_t more = std::min({3 - posted, left > 1 ? left - 1 : 0, WriterThreads::Shared().Spare()});
  for (; more > 0; --more, ++posted) WriterThreads::Shared().Post([pieces] { pieces->Help(); });
}

// The file of a history holding one single-sport run whose laps' points are in `track` (made
// with the laps' starts `lapStarts`; null without a track), streamed as StreamHistoryDocument
// streams it. With `helpers`, writer threads with nothing to do make pieces of the tracks ahead.
// Between its steps the file's thread, and each helper, calls `giveWay`.
void writeDeviceRunFile(const std::wstring& path, const FitnessData_t& history, const DeviceTrack_t* track,
                        const std::vector<glo::Time_t>& lapStarts, bool helpers, const GiveWay& giveWay) {
  // The history keeps the first lap of a start.
  const auto lapIndex = [&lapStarts](const AbstractLap_t& lap) {
    return size_t(std::find(lapStarts.begin(), lapStarts.end(), lap.StartTime().Value()) - lapStarts.begin());
  };
  // The helpers are done with the pieces before the track and the pieces' text go.
  const auto close = [](TrackPieces* p) { p->Close(); };
  std::shared_ptr<TrackPieces> pieces;
  std::unique_ptr<TrackPieces, decltype(close)> closing(nullptr, close);
  size_t posted = 0;
  // The laps the pieces were laid out for, in the order the document is expected to hold them:
  // the run's laps in their order, each with its track.
  std::vector<const AbstractLap_t*> laidOut;
  const size_t indent = gLapTrackIndent.load();
  if (track && helpers && indent > 0) {
    pieces = std::make_shared<TrackPieces>(*track, giveWay);
    closing.reset(pieces.get());
    for (const auto& [start, laps] : history.mLaps)
      for (const Lap_t& lap : laps) {
        pieces->Add(laidOut.size(), lapIndex(lap), indent);
        laidOut.push_back(&lap);
      }
    pieces->Ready();
    postHelpers(pieces, posted);
  }

  const tcx::Skeleton skeleton = tcx::skeletonOf(history, [&](const tcx::StreamedLaps_t& laps) {
    return track && std::any_of(laps.begin(), laps.end(), [&](const AbstractLap_t* lap) {
             return lap->Track() && track->HasTcxExtension(lapIndex(*lap));
           });
  });
  if (track && !skeleton.places.empty()) gLapTrackIndent.store(skeleton.places.front().indent);
  giveWay();
  const bool asLaidOut = pieces && skeleton.places.size() == laidOut.size() &&
                         std::equal(laidOut.begin(), laidOut.end(), skeleton.places.begin(),
                                    [indent](const AbstractLap_t* lap, const tcx::Skeleton::Place& place) {
                                      return lap == place.lap && place.indent == indent;
                                    });
  if (track && !asLaidOut) {
    closing.reset();
    pieces = std::make_shared<TrackPieces>(*track, giveWay);
    closing.reset(pieces.get());
    posted = 0;
    for (size_t place = 0; place < skeleton.places.size(); ++place)
      pieces->Add(place, lapIndex(*skeleton.places[place].lap), skeleton.places[place].indent);
    pieces->Ready();
  }

  const std::string& text = skeleton.text;
  xml::OFileStream_t stream(path);
  size_t written = 0;
  if (pieces) {
    thread_local TextBuffer_t buffer;
    size_t place = 0;
    for (size_t piece = 0; piece < pieces->Count(); ++piece) {
      for (; place <= pieces->PlaceOf(piece); ++place) {
        stream.WriteBytes(text.data() + written, skeleton.places[place].at - written);
        written = skeleton.places[place].at;
      }
      if (helpers) postHelpers(pieces, posted);
      giveWay();
      pieces->Write(piece, stream, buffer);
    }
  }
  stream.WriteBytes(text.data() + written, text.size() - written);
  stream.Commit();
}

// Activity files written a few at once by the shared writer threads, taken in the order they
// were started. Starting never waits for a file (the caller goes on receiving while they are
// written); the cancel request is asked before each cancellable one and the progress told as each
// is collected (in order), all on the thread that starts them. Once a failure or a cancel has been
// seen no further file starts; Finish waits for every file under way, then throws the first
// failure in the files' order, else glo::Terminate_t after a cancel.
class FileLanes : public glo::NonCopyable_t {
 public:
  FileLanes(thr::CancelRequested_t& cancel, ftx::Progress_t* progress)
      : mCancel(cancel), mProgress(progress), mShared(std::make_shared<Shared>()) {}
  // Waits for the files being written; those not yet taken are not written.
  ~FileLanes() {
    std::unique_lock lock(mShared->mutex);
    mShared->closing = true;
    mShared->done.wait(lock, [this] { return mShared->writing == 0; });
  }

  // The file that comes `order`th among the files: the history `data` gives, written to the path.
  void Start(size_t order, std::wstring path, std::function<FitnessData_t()> data, bool cancellable) {
    StartWrite(
        order,
        [path = std::move(path), data = std::move(data)] {
          FitnessData_t history = data();
          tcx::writeFile(path, history, nullptr);
          return history;
        },
        cancellable);
  }
  // The same, written by `write`, which gives back the history it wrote.
  void StartWrite(size_t order, std::function<FitnessData_t()> write, bool cancellable) {
    CollectDone();
    if (Failed() || mCancelled) return;
    if (cancellable && mCancel()) {
      mCancelled = true;
      return;
    }
    auto file = std::make_unique<File>();
    file->order = order;
    file->write = std::move(write);
    {
      std::lock_guard lock(mShared->mutex);
      mShared->files.push_back(std::move(file));
    }
    // Each file a job: a thread takes the oldest file no one has taken yet (none when Finish or
    // the end of the lanes came first).
    WriterThreads::Shared().Post([shared = mShared] { TakeOne(*shared); });
  }

  void Finish() {
    // The files no thread has taken yet are written here, without waiting for one.
    while (TakeOne(*mShared)) {}
    while (mCollected < FileCount()) Collect(true);
    std::lock_guard lock(mShared->mutex);
    const File* first = nullptr;
    for (const auto& file : mShared->files)
      if (file->error && (!first || file->order < first->order)) first = file.get();
    if (first) std::rethrow_exception(first->error);
    if (mCancelled) throw glo::Terminate_t(__FILE__, __LINE__);
  }

 private:
  struct File {
    size_t order = 0;
    std::function<FitnessData_t()> write;  // gives back the history it wrote
    bool done = false;
    bool written = false;
    std::exception_ptr error;
  };

  // What the lanes share with the jobs they posted, which may run after the lanes are gone.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;             // a file done
    std::deque<std::unique_ptr<File>> files;  // in the order started
    size_t next = 0;                          // the oldest file not yet taken
    size_t writing = 0;                       // files being written
    bool failed = false;
    bool closing = false;
  };

  // Takes the oldest file not yet taken and writes it; false when there was none to take (or the
  // lanes are closing). A failure stops every file not yet taken.
  static bool TakeOne(Shared& shared) {
    // The history of the file goes once the file is told done (after the lock).
    std::optional<FitnessData_t> history;
    std::unique_lock lock(shared.mutex);
    if (shared.closing || shared.next == shared.files.size()) return false;
    File& file = *shared.files[shared.next++];
    if (!shared.failed) {
      ++shared.writing;
      lock.unlock();
      try {
        history = file.write();
        file.written = true;
      } catch (...) {
        file.error = std::current_exception();
      }
      file.write = nullptr;
      lock.lock();
      --shared.writing;
      if (file.error) shared.failed = true;
    }
    file.done = true;
    shared.done.notify_all();
    return true;
  }

  bool Failed() {
    std::lock_guard lock(mShared->mutex);
    return mShared->failed;
  }

  size_t FileCount() {
    std::lock_guard lock(mShared->mutex);
    return mShared->files.size();
  }

  // Collects the oldest file once it is done (`wait`: waits for it); false when it is not.
  bool Collect(bool wait) {
    File* file = nullptr;
    {
      std::unique_lock lock(mShared->mutex);
      file = mShared->files[mCollected].get();
      if (!file->done && !wait) return false;
      mShared->done.wait(lock, [file] { return file->done; });
    }
    ++mCollected;
    if (file->written && mProgress) mProgress->Increment(1);
    return true;
  }

  void CollectDone() {
    while (mCollected < FileCount() && Collect(false)) {}
  }

  thr::CancelRequested_t& mCancel;
  ftx::Progress_t* const mProgress;
  const std::shared_ptr<Shared> mShared;
  size_t mCollected = 0;    // starting thread only
  bool mCancelled = false;  // starting thread only
};

}  // namespace

void WriteFitnessActivityFiles(const FitnessData_t& history, thr::CancelRequested_t& cancel, std::wstring directory,
                               ftx::Progress_t* progress) {
  size_t files = history.mMultisportSessions.size();
  for (const auto& [sport, runs] : history.mRuns) files += runs.size();
  if (progress) {
    if (files > std::numeric_limits<uint32_t>::max()) throw glo::OutOfRange_t(__FILE__, __LINE__);
    progress->Phase(1, uint32_t(files));
  }
  // The names are given in the files' order: a name depends on those before it. A cancel request
  // stops the activities before their next file; the multisport sessions' files are written all
  // the same when no activity is left.
  FileLanes lanes(cancel, progress);
  std::set<std::wstring> written;
  size_t order = 0;
  for (const auto& [sport, runs] : history.mRuns)
    for (const Run_t& run : runs)
      lanes.Start(
          order++, HistoryDeviceFileName(directory, tcx::fileName(run.StartTime().Value()), L".TCX", written),
          [&history, sport = sport, &run] { return tcx::withRun(history, sport, run); }, true);
  for (const MultisportSession_t& session : history.mMultisportSessions)
    lanes.Start(
        order++, HistoryDeviceFileName(directory, tcx::fileName(session.StartTime().Value()), L".TCX", written),
        [&history, &session] {
          FitnessData_t one;
          tcx::copySession(history, session, one);
          return one;
        },
        false);
  lanes.Finish();
}

struct ActivityFilesWriter_t::Impl {
  Impl(const ftx::FitnessData_t& r, const Creator_t& c, thr::CancelRequested_t& cancel, std::wstring d)
      : records(r), creator(c), directory(std::move(d)), lanes(cancel, nullptr) {}

  // A single-sport run whose start no other single-sport run has: its file is its own, written
  // once its track is in.
  struct Alone {
    ftx::Run_t run;
    std::vector<ftx::Lap_t> laps;
    size_t order;
    std::wstring path;
    bool started = false;
  };

  // The names and order of every file, from the runs and laps (the tracks change neither).
  void Plan() {
    planned = true;
    FitnessData_t bare;
    MakeFdbFromFtxFitnessData(bare, ftx::FitnessData_t{records.mRuns, records.mLaps, {}}, creator);
    std::set<std::wstring> written;
    size_t order = 0;
    for (const auto& [sport, runs] : bare.mRuns)
      for (const Run_t& run : runs) {
        const glo::Time_t start = run.StartTime().Value();
        runFiles[{int(sport), start}] = {order++,
                                         HistoryDeviceFileName(directory, tcx::fileName(start), L".TCX", written)};
      }
    for (const MultisportSession_t& session : bare.mMultisportSessions)
      sessionFiles.push_back(
          {order++, HistoryDeviceFileName(directory, tcx::fileName(session.StartTime().Value()), L".TCX", written)});

    std::map<glo::Time_t, int> starts;
    std::vector<std::vector<ftx::Lap_t>> laps;
    for (const ftx::Run_t& run : records.mRuns) {
      laps.push_back(run.mMultisport == 0 ? GetLaps(run, records.mLaps) : std::vector<ftx::Lap_t>());
      if (!laps.back().empty()) ++starts[laps.back().front().mStartTime];
    }
    for (size_t i = 0; i < records.mRuns.size(); ++i) {
      if (laps[i].empty() || starts[laps[i].front().mStartTime] != 1) continue;
      const auto file = runFiles.find({int(records.mRuns[i].mSport), laps[i].front().mStartTime});
      if (file == runFiles.end()) continue;
      alone.push_back({records.mRuns[i], std::move(laps[i]), file->second.first, file->second.second});
      aloneRuns.insert(i);
      runFiles.erase(file);
    }
  }

  // `last`: no file comes after it while the records still come in; idle writer threads help
  // with its tracks.
  void StartAlone(Alone& file, const ftx::Trackpoints_t* points, bool last) {
    file.started = true;
    lanes.StartWrite(
        file.order,
        [this, run = file.run, laps = file.laps, path = file.path, points, last] {
          // The thread that posted the file (mostly the one receiving) may have given way to this
          // one just now.
          const GiveWay giveWay(receiving);
          giveWay();
          // The file holds the laps' tracks alone, their points read from the records.
          std::vector<glo::Time_t> starts;
          for (const ftx::Lap_t& lap : laps) starts.push_back(lap.mStartTime);
          std::optional<DeviceTrack_t> track;
          if (points) track.emplace(*points, run.mSport, starts);
          FitnessData_t one;
          AddSingleSportRunWithDeviceTrack(one, run, laps, track ? &*track : nullptr, creator);
          giveWay();
          writeDeviceRunFile(path, one, track ? &*track : nullptr, starts, last, giveWay);
          return one;
        },
        true);
  }

  const ftx::FitnessData_t& records;
  const Creator_t creator;
  const std::wstring directory;
  bool planned = false;
  std::vector<Alone> alone;
  size_t started = 0;          // of the alone files
  std::set<size_t> aloneRuns;  // their places in the records' runs
  // The order and name of the other runs' files, by sport and start, and of the sessions' files.
  std::map<std::pair<int, glo::Time_t>, std::pair<size_t, std::wstring>> runFiles;
  std::vector<std::pair<size_t, std::wstring>> sessionFiles;
  FitnessData_t rest;  // the history of the other files, made at the end
  // Set until Finish: the files' threads give way to others (GiveWay).
  const std::shared_ptr<std::atomic<bool>> receiving = std::make_shared<std::atomic<bool>>(true);
  FileLanes lanes;  // last: its files end before what they read goes
};

ActivityFilesWriter_t::ActivityFilesWriter_t(const ftx::FitnessData_t& records, const Creator_t& creator,
                                             thr::CancelRequested_t& cancel, std::wstring directory)
    : d(std::make_unique<Impl>(records, creator, cancel, std::move(directory))) {}

ActivityFilesWriter_t::~ActivityFilesWriter_t() = default;

void ActivityFilesWriter_t::TrackReceived(int index) {
  if (!d->planned) d->Plan();
  const auto track = d->records.mTracks.find(index);
  if (track == d->records.mTracks.end()) return;
  for (Impl::Alone& file : d->alone)
    if (!file.started && file.run.mTrackIndex == index)
      d->StartAlone(file, &track->second, ++d->started == d->alone.size());
}

void ActivityFilesWriter_t::Finish() {
  d->receiving->store(false, std::memory_order_relaxed);
  if (!d->planned) d->Plan();
  for (Impl::Alone& file : d->alone) {
    if (file.started) continue;
    const auto track = d->records.mTracks.find(file.run.mTrackIndex);
    d->StartAlone(file, track == d->records.mTracks.end() ? nullptr : &track->second, true);
  }
  if (!d->runFiles.empty() || !d->sessionFiles.empty()) {
    // The other runs and the sessions as the whole history holds them; the runs already written
    // stay in their places without laps, so the sessions around them are grouped as before.
    ftx::FitnessData_t others{d->records.mRuns, d->records.mLaps, {}};
    for (const size_t i : d->aloneRuns) {
      ftx::Run_t& run = others.mRuns[i];
      if (run.mFirstLapIndex > std::numeric_limits<int>::min()) run.mLastLapIndex = run.mFirstLapIndex - 1;
      else run.mFirstLapIndex = run.mLastLapIndex + 1;
    }
    for (size_t i = 0; i < others.mRuns.size(); ++i) {
      const auto track = d->records.mTracks.find(others.mRuns[i].mTrackIndex);
      if (!d->aloneRuns.count(i) && track != d->records.mTracks.end()) others.mTracks.insert(*track);
    }
    MakeFdbFromFtxFitnessData(d->rest, others, d->creator);
    const FitnessData_t& rest = d->rest;
    for (const auto& [sport, runs] : rest.mRuns)
      for (const Run_t& run : runs) {
        const auto& [order, path] = d->runFiles.at({int(sport), run.StartTime().Value()});
        d->lanes.Start(
            order, path, [&rest, sport = sport, &run] { return tcx::withRun(rest, sport, run); }, true);
      }
    auto file = d->sessionFiles.begin();
    for (const MultisportSession_t& session : rest.mMultisportSessions) {
      if (file == d->sessionFiles.end()) break;
      const auto& [order, path] = *file++;
      d->lanes.Start(
          order, path,
          [&rest, &session] {
            FitnessData_t one;
            tcx::copySession(rest, session, one);
            return one;
          },
          false);
    }
  }
  d->lanes.Finish();
}

}  // namespace fdb
