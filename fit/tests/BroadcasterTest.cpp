#include "FitBuilder.h"
#include "fit/AllMesgs.h"
#include "fit/Decode.h"
#include "fit/Encode.h"
#include "fit/MesgBroadcaster.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fit {
namespace {

using Log = std::vector<std::string>;

struct Generic : MesgListener {
    Generic(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void OnMesg(Mesg& mesg) override { log.push_back(name + ":" + std::to_string(mesg.GetNum())); }
    Log& log;
    std::string name;
};

struct Typed : FileIdMesgListener, RecordMesgListener, EventMesgListener, SessionMesgListener, PadMesgListener {
    Typed(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void OnMesg(FileIdMesg&) override { log.push_back(name + ":file_id"); }
    void OnMesg(RecordMesg&) override { log.push_back(name + ":record"); }
    void OnMesg(EventMesg&) override { log.push_back(name + ":event"); }
    void OnMesg(PadMesg&) override { log.push_back(name + ":pad"); }
    void OnMesg(SessionMesg& mesg) override
    {
        log.push_back(name + ":session " + std::to_string(mesg.GetEventGroup()));
        mesg.SetEventGroup(7);
    }
    Log& log;
    std::string name;
};

struct WithEvent : MesgWithEventListener {
    explicit WithEvent(Log& log) : log(log) {}
    void OnMesg(MesgWithEvent& mesg) override { log.push_back("with-event " + std::to_string(mesg.GetEventGroup())); }
    Log& log;
};

struct Buffered : BufferedRecordMesgListener {
    explicit Buffered(Log& log) : log(log) {}
    void OnBufferedRecordMesg(RecordMesg& mesg) override
    {
        log.push_back("buffered " + std::to_string(mesg.GetTimestamp()) + " " + std::to_string(mesg.GetHeartRate()));
    }
    Log& log;
};

struct Definitions : MesgDefinitionListener {
    explicit Definitions(Log& log) : log(log) {}
    void OnMesgDefinition(MesgDefinition& def) override { log.push_back("definition " + std::to_string(def.GetNum())); }
    Log& log;
};

TEST(FitMesgBroadcaster, GenericThenTypedThenMemberBroadcasters)
{
    Log log;
    MesgBroadcaster broadcaster;
    Generic generic(log, "generic");
    Typed first(log, "first");
    Typed second(log, "second");
    WithEvent withEvent(log);
    Buffered buffered(log);
    broadcaster.AddListener(static_cast<MesgListener&>(generic));
    broadcaster.AddListener(static_cast<FileIdMesgListener&>(first));
    broadcaster.AddListener(static_cast<FileIdMesgListener&>(second));
    broadcaster.AddListener(static_cast<EventMesgListener&>(first));
    broadcaster.AddListener(static_cast<SessionMesgListener&>(first));
    broadcaster.AddListener(static_cast<SessionMesgListener&>(second));
    broadcaster.AddListener(static_cast<PadMesgListener&>(first));
    broadcaster.AddListener(static_cast<MesgWithEventListener&>(withEvent));
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(buffered));

    Mesg fileId(Profile::MESG_FILE_ID);
    broadcaster.OnMesg(fileId);
    EventMesg event;
    event.SetEventGroup(2);
    broadcaster.OnMesg(event);
    SessionMesg session;
    session.SetEventGroup(1);
    broadcaster.OnMesg(session);
    EXPECT_EQ(session.GetEventGroup(), 1);  // changes reach only the typed copy
    RecordMesg record;
    record.SetTimestamp(10);
    record.SetHeartRate(100);
    broadcaster.OnMesg(record);
    RecordMesg next;
    next.SetTimestamp(11);
    broadcaster.OnMesg(next);
    Mesg pad(Profile::MESG_PAD);
    broadcaster.OnMesg(pad);

    const Log expected = {
        "generic:0",  "first:file_id",   "second:file_id",   "generic:21",   "first:event", "with-event 2",
        "generic:18", "first:session 1", "second:session 7", "with-event 7", "generic:20",  "buffered 10 100",
        "generic:20", "buffered 11 100", "generic:105",      "first:pad",
    };
    EXPECT_EQ(log, expected);
}

TEST(FitMesgBroadcaster, UntypedNumbersReachGenericListenersOnly)
{
    Log log;
    MesgBroadcaster broadcaster;
    Generic generic(log, "generic");
    Typed typed(log, "typed");
    broadcaster.AddListener(static_cast<MesgListener&>(generic));
    broadcaster.AddListener(static_cast<RecordMesgListener&>(typed));
    Mesg stamped(std::uint16_t{25});
    broadcaster.OnMesg(stamped);
    Mesg none;
    broadcaster.OnMesg(none);
    EXPECT_EQ(log, (Log{"generic:65535", "generic:65535"}));
}

TEST(FitMesgBroadcaster, RegistrationOrderDuplicatesAndRemoval)
{
    Log log;
    MesgBroadcaster broadcaster;
    Typed a(log, "a");
    Typed b(log, "b");
    broadcaster.AddListener(static_cast<FileIdMesgListener&>(a));
    broadcaster.AddListener(static_cast<FileIdMesgListener&>(b));
    broadcaster.AddListener(static_cast<FileIdMesgListener&>(a));
    broadcaster.RemoveListener(static_cast<FileIdMesgListener&>(a));
    Typed stranger(log, "stranger");
    broadcaster.RemoveListener(static_cast<FileIdMesgListener&>(stranger));
    Mesg fileId(Profile::MESG_FILE_ID);
    broadcaster.OnMesg(fileId);
    EXPECT_EQ(log, (Log{"b:file_id", "a:file_id"}));

    Log bufferedLog;
    Buffered buffered(bufferedLog);
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(buffered));
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(buffered));
    broadcaster.RemoveListener(static_cast<BufferedRecordMesgListener&>(buffered));
    RecordMesg record;
    broadcaster.OnMesg(record);
    EXPECT_EQ(bufferedLog.size(), 1u);
}

TEST(FitMesgBroadcaster, BufferedRecordMergesFromItsFirstListenerOn)
{
    // Records decoded while no buffered record listener is there are not merged.
    const auto file = [](std::uint32_t timestamp, bool heartRate) {
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        Encode encoder(ProtocolVersion::Protocol20);
        encoder.Open(out);
        RecordMesg record;
        record.SetTimestamp(timestamp);
        if (heartRate)
            record.SetHeartRate(120);
        encoder.Write(record);
        EXPECT_TRUE(encoder.Close());
        return out.str();
    };
    MesgBroadcaster broadcaster;
    std::istringstream first(file(10, true));
    ASSERT_TRUE(broadcaster.Run(first));
    Log log;
    Buffered buffered(log);
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(buffered));
    std::istringstream second(file(11, false));
    ASSERT_TRUE(broadcaster.Run(second));
    std::istringstream third(file(12, true));
    ASSERT_TRUE(broadcaster.Run(third));
    std::istringstream fourth(file(13, false));
    ASSERT_TRUE(broadcaster.Run(fourth));
    EXPECT_EQ(log, (Log{"buffered 11 255", "buffered 12 120", "buffered 13 120"}));
}

TEST(FitMesgBroadcaster, ListenerAddedDuringDispatchIsCalledInTheSameWalk)
{
    Log log;
    MesgBroadcaster broadcaster;
    Generic late(log, "late");
    struct Adder : MesgListener {
        Adder(MesgBroadcaster& b, MesgListener& l, Log& log) : broadcaster(b), late(l), log(log) {}
        void OnMesg(Mesg&) override
        {
            log.push_back("adder");
            if (!added) {
                added = true;
                broadcaster.AddListener(late);
            }
        }
        MesgBroadcaster& broadcaster;
        MesgListener& late;
        Log& log;
        bool added = false;
    } adder(broadcaster, late, log);
    broadcaster.AddListener(static_cast<MesgListener&>(adder));
    Mesg fileId(Profile::MESG_FILE_ID);
    broadcaster.OnMesg(fileId);
    EXPECT_EQ(log, (Log{"adder", "late:0"}));
}

TEST(FitMesgBroadcaster, RunDecodesFromTheFirstByteEveryTime)
{
    BufferEncode encoder;
    Mesg fileId(Profile::MESG_FILE_ID);
    fileId.SetFieldENUMValue(0, 4);
    encoder.Write(fileId);
    RecordMesg record;
    record.SetTimestamp(5);
    encoder.Write(record);
    std::string bytes = encoder.Close();
    std::istringstream in(bytes);

    Log log;
    MesgBroadcaster broadcaster;
    Definitions definitions(log);
    Typed typed(log, "typed");
    broadcaster.AddListener(static_cast<MesgDefinitionListener&>(definitions));
    broadcaster.AddListener(static_cast<RecordMesgListener&>(typed));
    EXPECT_TRUE(broadcaster.Run(in));
    EXPECT_TRUE(broadcaster.Run(in));
    EXPECT_EQ(log,
              (Log{"definition 0", "definition 20", "typed:record", "definition 0", "definition 20", "typed:record"}));

    bytes[bytes.size() - 1] ^= 1;
    std::istringstream bad(bytes);
    Log errorLog;
    MesgBroadcaster failing;
    Typed seen(errorLog, "seen");
    failing.AddListener(static_cast<RecordMesgListener&>(seen));
    EXPECT_THROW(failing.Run(bad), RuntimeException);
    EXPECT_EQ(errorLog, Log{"seen:record"});
}

TEST(FitMesgBroadcaster, DecodedMessagesReachTypedListenersAsOneSharedCopy)
{
    // Run hands the decoded message itself to the typed listeners; what they change must stay
    // with them, also when a listener dispatches another message meanwhile.
    BufferEncode encoder;
    for (std::uint32_t t = 1; t <= 3; ++t) {
        RecordMesg record;
        record.SetTimestamp(t);
        record.SetHeartRate(static_cast<std::uint8_t>(100 + t));
        if (t == 2)
            record.SetCadence(90);
        encoder.Write(record);
    }
    std::istringstream in(encoder.Close());

    Log log;
    MesgBroadcaster broadcaster;
    struct Changer : RecordMesgListener {
        Changer(MesgBroadcaster& b, Log& log) : broadcaster(b), log(log) {}
        void OnMesg(RecordMesg& mesg) override
        {
            log.push_back("changer " + std::to_string(mesg.GetTimestamp()) + " " + std::to_string(mesg.GetHeartRate()));
            mesg.SetHeartRate(1);
            if (mesg.GetTimestamp() == 2) {
                RecordMesg other;
                other.SetTimestamp(50);
                broadcaster.OnMesg(other);
                log.push_back("other keeps " + std::to_string(other.GetHeartRate()));
            }
        }
        MesgBroadcaster& broadcaster;
        Log& log;
    } changer(broadcaster, log);
    struct Reader : RecordMesgListener, MesgListener {
        explicit Reader(Log& log) : log(log) {}
        void OnMesg(RecordMesg& mesg) override
        {
            log.push_back("reader " + std::to_string(mesg.GetTimestamp()) + " " + std::to_string(mesg.GetHeartRate()));
        }
        void OnMesg(Mesg& mesg) override { log.push_back("generic " + std::to_string(mesg.GetFieldUINT8Value(3))); }
        Log& log;
    } reader(log);
    Buffered buffered(log);
    struct Cadence : BufferedRecordMesgListener {
        explicit Cadence(Log& log) : log(log) {}
        void OnBufferedRecordMesg(RecordMesg& mesg) override
        {
            log.push_back("cadence " + std::to_string(mesg.GetCadence()));
        }
        Log& log;
    } cadence(log);
    broadcaster.AddListener(static_cast<MesgListener&>(reader));
    broadcaster.AddListener(static_cast<RecordMesgListener&>(changer));
    broadcaster.AddListener(static_cast<RecordMesgListener&>(reader));
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(buffered));
    broadcaster.AddListener(static_cast<BufferedRecordMesgListener&>(cadence));
    ASSERT_TRUE(broadcaster.Run(in));

    const Log expected = {
        "generic 101",     "changer 1 101", "reader 1 1",     "buffered 1 1", "cadence 255",   "generic 102",
        "changer 2 102",   "generic 255",   "changer 50 255", "reader 50 1",  "buffered 50 1", "cadence 255",
        "other keeps 255", "reader 2 1",    "buffered 2 1",   "cadence 90",   "generic 103",   "changer 3 103",
        "reader 3 1",      "buffered 3 1",  "cadence 90",
    };
    EXPECT_EQ(log, expected);
}

// Records, events and developer fields of two record layouts, with compressed timestamps and
// component expansion, records of one layout one after another and between events.
std::string mixedRecordsAndEvents()
{
    using test::FitBuilder;
    FitBuilder b;
    b.definition(14, 207, {{3, 1, FIT_BASE_TYPE_UINT8}, {1, 16, FIT_BASE_TYPE_BYTE}});
    b.data(14, {0}).bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    b.definition(15, 206, {{0, 1, FIT_BASE_TYPE_UINT8}, {1, 1, FIT_BASE_TYPE_UINT8}, {2, 1, FIT_BASE_TYPE_UINT8}});
    b.data(15, {0, 9, FIT_BASE_TYPE_UINT16});
    b.definition(0, 20, {{253, 4, FIT_BASE_TYPE_UINT32}, {3, 1, FIT_BASE_TYPE_UINT8}, {8, 3, FIT_BASE_TYPE_BYTE}},
                 {{9, 2, 0}});
    b.definition(1, 20, {{3, 1, FIT_BASE_TYPE_UINT8}});
    b.definition(2, 21, {{253, 4, FIT_BASE_TYPE_UINT32}, {0, 1, FIT_BASE_TYPE_ENUM}, {1, 1, FIT_BASE_TYPE_ENUM}});
    std::uint32_t time = 1000;
    for (int i = 0; i < 12; ++i) {
        b.data(0, {}).u32(time++).bytes({100 + i, 0x10 + i, 0x32, 0x54}).u16(static_cast<std::uint16_t>(300 + i));
        if (i % 4 == 1)
            b.data(2, {}).u32(time).bytes({0, i % 2});
        if (i % 3 == 2)
            b.compressed(1, static_cast<std::uint8_t>(time + 1), {70 + i});
        if (i == 7)
            b.data(1, {0xFF});  // every field invalid: a record without fields
    }
    return b.file();
}

// A message as its fields by place, then the fields found by number (through the decoder's
// table of places while it holds).
std::string reading(const Mesg& mesg)
{
    std::string text = std::to_string(mesg.GetNum()) + ":";
    for (int f = 0; f < mesg.GetNumFields(); ++f) {
        const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
        text += " " + std::to_string(field.GetNum()) + "=" + std::to_string(field.GetRawValue(0));
    }
    text += " |";
    for (const std::uint8_t num : {253, 3, 8, 6, 5, 73, 0, 1, 2}) {
        const Field* field = mesg.GetField(num);
        text += field ? " " + std::to_string(num) + "=" + std::to_string(field->GetRawValue(0)) : " -";
    }
    for (const DeveloperField& field : mesg.GetDeveloperFields())
        text += " d" + std::to_string(field.GetNum()) + "=" + std::to_string(field.GetUINT16Value(0));
    return text;
}

TEST(FitMesgBroadcaster, TypedListenersReadEveryRecordAsTheDecoderGivesIt)
{
    // Run fills the records of a type with typed listeners into their typed message: whatever
    // the listeners do to it, every message they are handed reads as the decoder's own
    // messages do, and a Run inside a listener leaves the message it was called with alone.
    const std::string file = mixedRecordsAndEvents();
    struct Raw : MesgListener {
        void OnMesg(Mesg& mesg) override { seen.push_back(reading(mesg)); }
        Log seen;
    } raw;
    std::istringstream plain(file);
    Decode decode;
    ASSERT_TRUE(decode.Read(plain, raw));
    Log expected;
    for (const std::string& text : raw.seen) {
        expected.push_back("generic " + text);
        if (text.starts_with("20:") || text.starts_with("21:"))
            expected.push_back("typed " + text);
    }

    struct Seen : MesgListener, RecordMesgListener, EventMesgListener {
        void OnMesg(Mesg& mesg) override
        {
            if (quiet)
                return;
            log.push_back("generic " + reading(mesg));
            if (changeGeneric && ++generic % 2 == 0)
                changeGeneric(mesg);
        }
        void OnMesg(RecordMesg& mesg) override { typedMesg(mesg, record, event); }
        void OnMesg(EventMesg& mesg) override { typedMesg(mesg, event, record); }
        void typedMesg(Mesg& mesg, const Mesg*& kept, const Mesg* other)
        {
            if (quiet)
                return;
            log.push_back("typed " + reading(mesg));
            // The message of the other type, kept from its own call, still reads as itself.
            if (other) {
                EXPECT_EQ(reading(*other), reading(Mesg(*other)));
            }
            kept = last = &mesg;
            if (changeTyped && ++typed % 2 == 1)
                changeTyped(mesg);
        }
        Log log;
        int generic = 0;
        int typed = 0;
        const Mesg* last = nullptr;
        const Mesg* record = nullptr;
        const Mesg* event = nullptr;
        bool quiet = false;
        std::function<void(Mesg&)> changeGeneric;
        std::function<void(Mesg&)> changeTyped;
    };
    MesgBroadcaster* running = nullptr;
    const std::vector<std::pair<const char*, std::function<void(Seen&)>>> cases = {
        {"nothing changed", [](Seen&) {}},
        {"typed listeners change values",
         [](Seen& seen) { seen.changeTyped = [](Mesg& m) { m.SetFieldUINT8Value(3, 1); }; }},
        {"typed listeners remove fields",
         [](Seen& seen) {
             seen.changeTyped = [](Mesg& m) {
                 if (m.GetNumFields() > 0)
                     m.GetFieldByIndex(0)->SetIsExpanded(true);
                 m.RemoveExpandedFields();
             };
         }},
        {"generic listeners replace the message",
         [](Seen& seen) { seen.changeGeneric = [](Mesg& m) { m = Mesg(Profile::MESG_RECORD); }; }},
        {"typed listeners run the broadcaster on another file",
         [&running](Seen& seen) {
             seen.changeTyped = [&running, &seen](Mesg& m) {
                 const std::string before = reading(m);
                 std::istringstream other(mixedRecordsAndEvents());
                 seen.quiet = true;  // the listeners see the other file's messages unlogged
                 EXPECT_TRUE(running->Run(other));
                 seen.quiet = false;
                 EXPECT_EQ(reading(m), before);
             };
         }},
    };
    for (const auto& [what, setUp] : cases) {
        Seen seen;
        setUp(seen);
        MesgBroadcaster broadcaster;
        running = &broadcaster;
        broadcaster.AddListener(static_cast<MesgListener&>(seen));
        broadcaster.AddListener(static_cast<RecordMesgListener&>(seen));
        broadcaster.AddListener(static_cast<EventMesgListener&>(seen));
        std::istringstream in(file);
        ASSERT_TRUE(broadcaster.Run(in)) << what;
        // A generic listener that replaces the message changes what the typed listeners get.
        Log got = seen.log;
        Log wanted = expected;
        if (seen.changeGeneric)
            for (Log* log : {&got, &wanted})
                std::erase_if(*log, [](const std::string& text) { return text.starts_with("typed"); });
        EXPECT_EQ(got, wanted) << what;
        // After Run the last typed message no longer looks its fields up through the decoder.
        ASSERT_NE(seen.last, nullptr);
        EXPECT_EQ(reading(*seen.last), reading(Mesg(*seen.last))) << what;
    }
}

TEST(FitMesgBroadcaster, RecordsInARowFollowListenerAndTypeChangesOfTheGenericListeners)
{
    // Records that follow one another in their typed message go to the typed listeners of the
    // type the message has once the generic listeners are done with it, and to those registered
    // by then: a generic listener removes and adds typed listeners or turns a record into an
    // event at given messages of a run of records with events among them.
    using test::FitBuilder;
    FitBuilder b;
    b.definition(0, 20, {{253, 4, FIT_BASE_TYPE_UINT32}, {3, 1, FIT_BASE_TYPE_UINT8}});
    b.definition(1, 21, {{253, 4, FIT_BASE_TYPE_UINT32}, {0, 1, FIT_BASE_TYPE_ENUM}});
    for (int i = 0; i < 40; ++i) {
        b.data(0, {}).u32(static_cast<std::uint32_t>(5000 + i)).bytes({60 + i});
        if (i % 13 == 12)
            b.data(1, {}).u32(static_cast<std::uint32_t>(9000 + i)).bytes({i % 4});
    }
    const std::string file = b.file();

    struct Seen : MesgListener, RecordMesgListener, EventMesgListener {
        void OnMesg(Mesg& mesg) override
        {
            const auto action = actions.find(++generic);
            if (action != actions.end())
                action->second(*this, mesg);
        }
        void OnMesg(RecordMesg& mesg) override
        {
            log.push_back(name + " record " + std::to_string(mesg.GetTimestamp()) + " " +
                          std::to_string(mesg.GetHeartRate()));
        }
        void OnMesg(EventMesg& mesg) override
        {
            log.push_back(name + " event " + std::to_string(mesg.GetTimestamp()) + " " +
                          std::to_string(mesg.GetNumFields()));
        }
        std::string name = "first";
        int generic = 0;
        Log log;
        MesgBroadcaster* broadcaster = nullptr;
        std::map<int, std::function<void(Seen&, Mesg&)>> actions;
    };
    const auto removeRecords = [](Seen& seen, Mesg&) {
        seen.broadcaster->RemoveListener(static_cast<RecordMesgListener&>(seen));
    };
    const auto addRecords = [](Seen& seen, Mesg&) {
        seen.broadcaster->AddListener(static_cast<RecordMesgListener&>(seen));
    };
    const auto toEvent = [](Seen&, Mesg& mesg) { mesg.Reset(&Profile::mesgs[Profile::MESG_EVENT], 0); };
    // What the typed listeners get: each record while the record listener is registered (the
    // generic listener acts first), the events, and the records turned into events (no fields).
    struct Case {
        const char* what;
        std::map<int, std::function<void(Seen&, Mesg&)>> actions;
        std::set<int> withoutRecords;  // the messages (counted from 1) the record listener misses
        std::set<int> turned;          // the records that reach the event listener
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, {}, {}},
        {"records unregistered in a run and back", {{5, removeRecords}, {9, addRecords}}, {5, 6, 7, 8}, {}},
        {"unregistered until an event", {{20, removeRecords}, {28, addRecords}}, {20, 21, 22, 23, 24, 25, 26, 27}, {}},
        {"records turned into events", {{4, toEvent}, {5, toEvent}, {17, toEvent}}, {}, {4, 5, 17}},
    };
    for (const Case& c : cases) {
        // The messages in file order: timestamps, heart rates and events as decoded raw.
        Log expected;
        int message = 0;
        for (int i = 0; i < 40; ++i) {
            ++message;
            if (c.turned.contains(message))
                expected.push_back("first event 4294967295 0");
            else if (!c.withoutRecords.contains(message))
                expected.push_back("first record " + std::to_string(5000 + i) + " " + std::to_string(60 + i));
            if (i % 13 == 12) {
                ++message;
                expected.push_back("first event " + std::to_string(9000 + i) + " 2");
            }
        }
        Seen seen;
        seen.actions = c.actions;
        MesgBroadcaster broadcaster;
        seen.broadcaster = &broadcaster;
        broadcaster.AddListener(static_cast<MesgListener&>(seen));
        broadcaster.AddListener(static_cast<RecordMesgListener&>(seen));
        broadcaster.AddListener(static_cast<EventMesgListener&>(seen));
        std::istringstream in(file);
        ASSERT_TRUE(broadcaster.Run(in)) << c.what;
        EXPECT_EQ(seen.log, expected) << c.what;
    }
}

TEST(FitBufferedRecords, LatestValueOfEveryFieldAlsoAfterListenersChangeTheRecord)
{
    BufferedRecordMesgBroadcaster broadcaster;
    Log log;
    struct Remover : BufferedRecordMesgListener {
        explicit Remover(Log& log) : log(log) {}
        void OnBufferedRecordMesg(RecordMesg& mesg) override
        {
            log.push_back(std::to_string(mesg.GetTimestamp()) + " " + std::to_string(mesg.GetHeartRate()) + " " +
                          std::to_string(mesg.GetCadence()) + " " + std::to_string(mesg.GetPower()));
            if (mesg.GetTimestamp() == 2) {  // drop heart rate: the fields behind it move up
                mesg.GetField(std::uint8_t{3})->SetIsExpanded(true);
                mesg.RemoveExpandedFields();
            }
        }
        Log& log;
    } remover(log);
    broadcaster.AddListener(remover);
    RecordMesg first;
    first.SetTimestamp(1);
    first.SetHeartRate(100);
    first.SetPower(200);
    RecordMesg second;
    second.SetTimestamp(2);
    second.SetCadence(80);
    RecordMesg third;
    third.SetTimestamp(3);
    third.SetHeartRate(110);
    third.SetCadence(81);
    for (RecordMesg* record : {&first, &second, &third})
        broadcaster.OnMesg(*record);
    EXPECT_EQ(log, (Log{"1 100 255 200", "2 100 80 200", "3 110 81 200"}));
    const RecordMesg& held = broadcaster.GetBufferedRecord();
    ASSERT_EQ(held.GetNumFields(), 4);
    EXPECT_EQ(held.GetFieldByIndex(3)->GetNum(), 3);  // heart rate came back at the end
}

TEST(FitTypedMesgs, AccessorsAndEventInterface)
{
    SessionMesg session;
    EXPECT_EQ(session.GetEventGroup(), 0xFF);
    session.SetEventGroup(3);
    EXPECT_EQ(session.GetFieldUINT8Value(27), 3);
    LapMesg lap;
    EXPECT_EQ(lap.GetTimestamp(), 0xFFFFFFFFu);
    MesgWithEvent& withEvent = lap;
    withEvent.SetEvent(9);
    EXPECT_EQ(lap.GetEvent(), 9);

    FileIdMesg fileId;
    EXPECT_EQ(fileId.GetNum(), 0);
    fileId.SetManufacturer(1);
    fileId.SetDodozeProduct(2700);  // the second subfield of field 2
    EXPECT_EQ(fileId.GetProduct(), 2700);
    EXPECT_EQ(fileId.GetFaveroProduct(), 0xFFFF);
    fileId.SetProductName(L"Edge");
    EXPECT_EQ(fileId.GetProductName(), L"Edge");
    const FileIdMesg copy(static_cast<const Mesg&>(fileId));
    EXPECT_EQ(copy.GetDodozeProduct(), 2700);
}

}  // namespace
}  // namespace fit
