// Decoders of one thread share what they learn of layouts and developer descriptions, and nothing
// else; what they leave their thread stays bounded.
#include "DecodeTestSupport.h"
#include "fit/RecordMesg.h"

#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sstream>
#include <thread>
#include <utility>

namespace fit {
namespace {

using namespace decode_test;

TEST(FitDecode, DecodersOfOneThreadShareLayoutsButNothingElse)
{
    // `common` expands components with an accumulated distance; `many` defines 600 layouts, more
    // than the decoders of a thread keep in common, so that the shared ones start again while
    // other decoders still use theirs. Decoded inside one another's listeners, each file gives
    // what it gives decoded alone, and a fresh decoder starts its running totals afresh.
    FitBuilder common;
    common.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {8, 3, Byte}});
    common.definition(1, 20, {{253, 4, U32}, {3, 1, U8}});
    for (int i = 0; i < 40; ++i) {
        common.data(0, {}).u32(1000 + static_cast<std::uint32_t>(i)).bytes({60 + i, (i * 7) & 0xFF, i & 0xFF, 0x40});
        common.data(1, {}).u32(5000 + static_cast<std::uint32_t>(i)).bytes({100 + i});
    }
    FitBuilder many;
    for (int d = 0; d < 600; ++d) {
        const std::uint8_t size = static_cast<std::uint8_t>(1 + d / 150);
        const std::uint8_t local = static_cast<std::uint8_t>(d % 16);
        many.definition(local, 20, {{static_cast<std::uint8_t>(100 + d % 150), 1, U8}, {3, size, U8}, {253, 4, U32}});
        for (int repeat = 0; repeat < 1 + d % 3; ++repeat) {
            many.data(local, {d & 0xFF});
            for (int v = 0; v < size; ++v)
                many.bytes({(d + v + repeat) % 250});
            many.u32(static_cast<std::uint32_t>(20000 + d + repeat));
        }
    }
    const std::string manyFile = many.file();
    const std::string commonFile = common.file();

    Collector commonAlone;
    ASSERT_TRUE(decode(commonFile, commonAlone));
    Collector manyAlone;
    ASSERT_TRUE(decode(manyFile, manyAlone));
    ASSERT_EQ(commonAlone.mesgs.size(), 80u);
    ASSERT_EQ(manyAlone.mesgs.size(), 1200u);
    // Distance bits 0x401 at i = 16: 1025 / 16 m, accumulated from the first record's 1024.
    EXPECT_EQ(texts(commonAlone)[32], "20/0: 253=1016 3=76 8=112,16,64 6=1120 5=6406 73=1120");
    EXPECT_EQ(texts(manyAlone)[1199], "20/7: 3=101,102,103,104 253=20601");

    Collector outer;
    Collector middle;
    Collector inner;
    int outerSeen = 0;
    int middleSeen = 0;
    outer.onMesg = [&](Mesg&) {
        if (++outerSeen == 25) {
            EXPECT_TRUE(decode(manyFile, middle));
        }
    };
    middle.onMesg = [&](Mesg&) {
        if (++middleSeen % 400 == 1) {
            EXPECT_TRUE(decode(commonFile, inner));
        }
    };
    ASSERT_TRUE(decode(commonFile, outer));
    EXPECT_EQ(texts(outer), texts(commonAlone));
    EXPECT_EQ(texts(middle), texts(manyAlone));
    ASSERT_EQ(inner.mesgs.size(), 3 * commonAlone.mesgs.size());
    const std::vector<std::string> once = texts(commonAlone);
    std::vector<std::string> thrice = once;
    thrice.insert(thrice.end(), once.begin(), once.end());
    thrice.insert(thrice.end(), once.begin(), once.end());
    EXPECT_EQ(texts(inner), thrice);
}

// Decodes into `collector`; the error text, "no error" when there is none.
std::string decodeToError(const std::string& bytes, Collector& collector)
{
    try {
        decode(bytes, collector);
    } catch (const RuntimeException& e) {
        return e.what();
    }
    return "no error";
}

// A decode's messages as text with their developer fields by name, then its error text.
std::vector<std::string> decodedHere(const std::string& bytes, const std::function<void(Mesg&)>& onMesg = {})
{
    Collector collector;
    collector.onMesg = onMesg;
    const std::string error = decodeToError(bytes, collector);
    std::vector<std::string> out = texts(collector);
    for (std::size_t m = 0; m < out.size(); ++m)
        for (const DeveloperField& field : collector.mesgs[m].GetDeveloperFields())
            out[m] += " " + field.GetName() + "=" + std::to_string(field.GetUINT16Value(0));
    out.push_back(error);
    return out;
}

// What `run` gives on a new thread, whose first decoder has nothing from earlier decoders.
std::vector<std::string> onANewThread(const std::function<std::vector<std::string>()>& run)
{
    std::vector<std::string> out;
    std::thread([&] { out = run(); }).join();
    return out;
}

std::vector<std::string> decodedByANewThread(const std::string& bytes)
{
    return onANewThread([&bytes] { return decodedHere(bytes); });
}

TEST(FitDecode, EachDecoderOfAThreadDecodesAsTheFirstOfANewThread)
{
    // A decoder hands its storage and plans to the next decoder of its thread. Both files define
    // the same layouts on the same local numbers, with other values, running totals from other
    // starts and another description of the same developer field; a record layout differs in
    // one field's size between them; `second` ends with a record on a local number only `first`
    // defines.
    const auto file = [](int seed, const char* name, std::uint8_t heartRates, bool withEvent) {
        FitBuilder b;
        b.definition(14, 207, {{3, 1, U8}, {1, 16, Byte}}).data(14, {0});
        for (int i = 0; i < 16; ++i)
            b.bytes({seed + i});
        b.definition(15, 206, {{0, 1, U8}, {1, 1, U8}, {2, 1, U8}, {3, 8, Str}}).data(15, {0, 9, U16});
        std::string padded(name);
        padded.resize(8, '\0');
        for (const char c : padded)
            b.bytes({static_cast<unsigned char>(c)});
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {8, 3, Byte}});
        b.definition(1, 20, {{253, 4, U32}, {3, heartRates, U8}});
        b.definition(2, 20, {{3, 1, U8}}, {{9, 2, 0}});
        if (withEvent)
            b.definition(3, 21, {{253, 4, U32}, {0, 1, Enum}});
        for (int i = 0; i < 30; ++i) {
            const int distance = seed * 97 + i * 41;
            b.data(0, {}).u32(static_cast<std::uint32_t>(1000 * seed + i));
            b.bytes({60 + i, (i * 7) & 0xFF, (distance & 0x0F) << 4, distance >> 4});
            b.data(1, {}).u32(static_cast<std::uint32_t>(2000 * seed + i)).bytes({100 + i});
            if (heartRates > 1)
                b.bytes({110 + i});
            b.data(2, {seed + i, i, seed});
            if (withEvent)
                b.data(3, {}).u32(static_cast<std::uint32_t>(i)).bytes({i % 4});
        }
        if (!withEvent)
            b.data(3, {}).u32(7).bytes({1});
        return b.file();
    };
    const std::string first = file(1, "cadence", 1, true);
    const std::string second = file(5, "power", 2, false);
    const std::vector<std::string> firstAlone = decodedByANewThread(first);
    const std::vector<std::string> secondAlone = decodedByANewThread(second);
    ASSERT_EQ(firstAlone.size(), 2 + 4 * 30 + 1u);
    EXPECT_EQ(firstAlone.back(), "no error");
    EXPECT_EQ(firstAlone[3], "20/1: 253=2000 3=100");
    EXPECT_EQ(firstAlone[4], "20/2: 3=1 cadence=256");
    ASSERT_EQ(secondAlone.size(), 2 + 3 * 30 + 1u);
    EXPECT_EQ(secondAlone[3], "20/1: 253=10000 3=100,110");
    EXPECT_EQ(secondAlone[4], "20/2: 3=5 power=1280");
    EXPECT_NE(secondAlone.back().find("Missing FIT message definition for local message number 3"), std::string::npos);

    EXPECT_EQ(decodedHere(first), firstAlone);
    EXPECT_EQ(decodedHere(second), secondAlone);
    EXPECT_EQ(decodedHere(second), secondAlone);
    EXPECT_EQ(decodedHere(first), firstAlone);
    // A decoder made while another runs starts with nothing of it, and the one that ends
    // first hands on its storage.
    std::vector<std::string> inner;
    int seen = 0;
    EXPECT_EQ(decodedHere(first,
                          [&](Mesg&) {
                              if (++seen == 40)
                                  inner = decodedHere(second);
                          }),
              firstAlone);
    EXPECT_EQ(inner, secondAlone);
    EXPECT_EQ(decodedHere(second), secondAlone);
    // A broadcaster's decoder fills the records into its typed message, which goes with the
    // broadcaster, also for layouts the decoders before it made that its file does not use
    // (`second`'s two heart rates): the decoders after it fill their own messages again.
    struct Records : RecordMesgListener {
        void OnMesg(RecordMesg& mesg) override { heartRates += mesg.GetHeartRate(); }
        int heartRates = 0;
    };
    for (int round = 0; round < 2; ++round) {
        {
            Records records;
            MesgBroadcaster broadcaster;
            broadcaster.AddListener(records);
            std::istringstream in(first);
            EXPECT_TRUE(broadcaster.Run(in));
            EXPECT_EQ(records.heartRates, 30 * (60 + 100 + 1) + 3 * 29 * 30 / 2);
        }
        EXPECT_EQ(decodedHere(second), secondAlone);
        EXPECT_EQ(decodedHere(first), firstAlone);
    }
}

// How far the heap grows over twenty decodes of `flood`'s files after four first ones (each
// decodes whole into `messages` messages).
std::size_t heapGrowthOverFloods(const std::function<std::string(int)>& flood, std::size_t messages)
{
    const auto decodeFlood = [&](int seed) {
        Collector collector;
        EXPECT_TRUE(decode(flood(seed), collector));
        EXPECT_EQ(collector.mesgs.size(), messages);
    };
    for (int seed = 0; seed < 4; ++seed)
        decodeFlood(seed);
    const std::size_t afterFew = mallinfo2().uordblks;
    for (int seed = 4; seed < 24; ++seed)
        decodeFlood(seed);
    const std::size_t after = mallinfo2().uordblks;
    return after > afterFew ? after - afterFew : 0;
}

TEST(FitDecode, WhatDecodersLeaveTheirThreadStaysBoundedUnderAFloodOfDefinitions)
{
    // Files of a hundred layouts of many long texts (held outside the fields) on every local
    // number: decoder after decoder hands its storage on, and what the thread keeps does not
    // grow with the decoders once the first few have filled whatever is kept.
    const auto flood = [](int seed) {
        FitBuilder b;
        for (int d = 0; d < 100; ++d) {
            const int local = d % 16;
            const int count = 40 + (d + seed) % 40;
            const int size = 200 + (d + seed) % 50;
            b.bytes({0x40 | local, 0, 0, 20, 0, count});
            for (int f = 0; f < count; ++f)
                b.bytes({f, size, Str});
            b.data(static_cast<std::uint8_t>(local), {});
            for (int f = 0; f < count; ++f)
                for (int c = 0; c < size; ++c)
                    b.bytes({c + 1 < size ? 'a' + (c + d + f) % 26 : 0});
        }
        return b.file();
    };
    EXPECT_LT(heapGrowthOverFloods(flood, 100), 256 * 1024u);
    EXPECT_EQ(decodedHere(flood(25)), decodedByANewThread(flood(25)));
}

// One message as text: number, local number and every field's values, texts as they are.
std::string mesgText(const Mesg& mesg)
{
    std::string text = std::to_string(mesg.GetNum()) + "/" + std::to_string(mesg.GetLocalNum()) + ":";
    for (int f = 0; f < mesg.GetNumFields(); ++f) {
        const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
        text += " " + std::to_string(field.GetNum()) + "=";
        for (std::uint8_t v = 0; v < field.GetNumValues(); ++v) {
            text.append(v ? "," : "");
            if ((field.GetType() & BaseTypeNumMask) == BaseString)
                for (const wchar_t c : field.GetSTRINGValue(v))
                    text.push_back(static_cast<char>(c));
            else
                text.append(std::to_string(static_cast<long long>(field.GetRawValue(v))));
        }
    }
    return text;
}

// A decode's messages as text with everything their developer fields take from the messages
// that describe them, then its error text.
std::vector<std::string> describedHere(const std::string& bytes)
{
    Collector collector;
    const std::string error = decodeToError(bytes, collector);
    std::vector<std::string> out;
    for (const Mesg& mesg : collector.mesgs) {
        std::string text = mesgText(mesg);
        for (const DeveloperField& field : mesg.GetDeveloperFields()) {
            text += " [" + field.GetName() + " in " + field.GetUnits() + ", type " + std::to_string(field.GetType()) +
                    ", native " + std::to_string(field.GetNativeOverride()) + ", version " +
                    std::to_string(field.GetAppVersion()) + ", id";
            for (const std::uint8_t b : field.GetAppId())
                text += " " + std::to_string(b);
            text += ", values";
            for (std::uint8_t v = 0; v < field.GetNumValues(); ++v)
                text += " " + std::to_string(static_cast<long long>(field.GetRawValue(v)));
            const DeveloperFieldDefinition& definition = field.GetDefinition();
            if (definition.IsDefined())
                text += ", described by " + mesgText(*definition.GetDescription()) + " of " +
                        mesgText(*definition.GetDeveloper());
            text += "]";
        }
        out.push_back(text);
    }
    out.push_back(error);
    return out;
}

std::vector<std::string> describedByANewThread(const std::string& bytes)
{
    return onANewThread([&bytes] { return describedHere(bytes); });
}

// A file of one developer describing one field, and records that carry it.
struct Described {
    const char* change = "none";
    int appIdByte = 1;
    std::uint32_t version = 3;
    std::uint8_t developerIndex = 0;
    std::uint8_t fieldNum = 9;
    std::uint8_t type = U16;
    const char* name = "cadence";
    const char* units = "rpm";
    std::uint8_t scale = 1;
    std::uint8_t nativeField = 4;
    std::uint8_t descriptionLocal = 15;
    std::uint8_t size = 2;  // of the field in the records

    std::string file() const
    {
        FitBuilder b;
        b.definition(14, 207, {{3, 1, U8}, {1, 16, Byte}, {4, 4, U32}}).data(14, {developerIndex});
        for (int i = 0; i < 16; ++i)
            b.bytes({i == 5 ? appIdByte : i});
        b.u32(version);
        b.definition(descriptionLocal, 206,
                     {{0, 1, U8}, {1, 1, U8}, {2, 1, U8}, {3, 8, Str}, {6, 1, U8}, {8, 4, Str}, {15, 1, U8}});
        const auto text = [&b](const char* value, std::size_t length) {
            std::string padded(value);
            padded.resize(length, '\0');
            for (const char c : padded)
                b.bytes({static_cast<unsigned char>(c)});
        };
        b.data(descriptionLocal, {developerIndex, fieldNum, type});
        text(name, 8);
        b.bytes({scale});
        text(units, 4);
        b.bytes({nativeField});
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}}, {{fieldNum, size, developerIndex}});
        for (int i = 0; i < 5; ++i) {
            b.data(0, {}).u32(static_cast<std::uint32_t>(100 + i)).bytes({70 + i});
            for (int v = 0; v < size; ++v)
                b.bytes({v == 0 ? 10 + i : 1});
        }
        return b.file();
    }
};

TEST(FitDecode, DecodersOfAThreadShareOnlyDescriptionsEqualInEveryByte)
{
    // The decoders of a thread share the developer and field description messages they meet
    // and the plans made for them. Files that differ from the first in one byte of what
    // describes the field, decoded one after another, each give what a new thread gives.
    const auto changed = [](const char* change, auto edit) {
        Described d;
        d.change = change;
        edit(d);
        return d;
    };
    const std::vector<Described> cases = {
        changed("a byte of the name", [](Described& d) { d.name = "cadencf"; }),
        changed("a byte of the units", [](Described& d) { d.units = "rpn"; }),
        changed("the scale", [](Described& d) { d.scale = 2; }),
        changed("the base type", [](Described& d) { d.type = FIT_BASE_TYPE_SINT16; }),
        changed("the native field", [](Described& d) { d.nativeField = 5; }),
        changed("the field number", [](Described& d) { d.fieldNum = 10; }),
        changed("the developer index", [](Described& d) { d.developerIndex = 1; }),
        changed("a byte of the application id", [](Described& d) { d.appIdByte = 2; }),
        changed("the application version", [](Described& d) { d.version = 4; }),
        changed("the local number of the description", [](Described& d) { d.descriptionLocal = 13; }),
        changed("a field too short for its type", [](Described& d) { d.size = 1; }),
        changed("a field of two elements", [](Described& d) { d.size = 4; }),
    };
    const std::string baseFile = Described{}.file();
    const std::vector<std::string> base = describedByANewThread(baseFile);
    ASSERT_EQ(base.size(), 2 + 5 + 1u);
    EXPECT_EQ(base[2],
              "20/0: 253=100 3=70 [cadence in rpm, type 132, native 4, version 3, id 0 1 2 3 4 1 6 7 8 9 10 11 12 13 "
              "14 15, values 266, described by 206/15: 0=0 1=9 2=132 3=cadence 6=1 8=rpm 15=4 of 207/14: 3=0 "
              "1=0,1,2,3,4,1,6,7,8,9,10,11,12,13,14,15 4=3]");
    for (const Described& d : cases) {
        SCOPED_TRACE(d.change);
        const std::string file = d.file();
        const std::vector<std::string> alone = describedByANewThread(file);
        EXPECT_NE(alone, base);
        EXPECT_EQ(describedHere(baseFile), base);
        EXPECT_EQ(describedHere(file), alone);
        EXPECT_EQ(describedHere(file), alone);
        EXPECT_EQ(describedHere(baseFile), base);
    }
}

TEST(FitDecode, WhatDecodersLeaveTheirThreadStaysBoundedUnderAFloodOfDescriptions)
{
    // Files of fifty developers that describe ten fields each with long names and units (held
    // outside the fields), none like another: what the thread keeps of the descriptions and of
    // the plans made for them does not grow with the decoders.
    const auto flood = [](int seed) {
        FitBuilder b;
        b.definition(14, 207, {{3, 1, U8}, {1, 16, Byte}});
        b.definition(15, 206, {{0, 1, U8}, {1, 1, U8}, {2, 1, U8}, {3, 40, Str}, {8, 30, Str}});
        for (int d = 0; d < 50; ++d) {
            b.data(14, {d});
            for (int i = 0; i < 16; ++i)
                b.bytes({seed + i});
            for (int f = 0; f < 10; ++f) {
                b.data(15, {d, f, U8});
                for (const int length : {40, 30})
                    for (int c = 0; c < length; ++c)
                        b.bytes({c + 1 < length ? 'a' + (c * 7 + d + f + seed) % 26 : 0});
            }
            b.bytes({0x60 | (d % 14), 0, 0, 20, 0, 1, 3, 1, U8, 10});
            for (int f = 0; f < 10; ++f)
                b.bytes({f, 1, d});
            b.data(static_cast<std::uint8_t>(d % 14), {60});
            for (int f = 0; f < 10; ++f)
                b.bytes({d + f});
        }
        return b.file();
    };
    EXPECT_LT(heapGrowthOverFloods(flood, 50 * 12), 512 * 1024u);
    EXPECT_EQ(describedHere(flood(25)), describedByANewThread(flood(25)));
    EXPECT_EQ(describedHere(flood(25)), describedByANewThread(flood(25)));
}

TEST(FitDecode, DefinitionsOfBytesMetBeforeReachTheirListenerAsTheirBytesSay)
{
    // A listener that changes each definition it is handed. Definitions of the same bytes come
    // again, on the same and on other local numbers, in this file and in the next decoder's: each
    // reaches the listener with the fields its bytes give, and the records decode alike.
    struct Changing : Collector {
        std::vector<std::string> seen;
        void OnMesgDefinition(MesgDefinition& definition) override
        {
            std::string text = std::to_string(definition.GetLocalNum()) + ":" + std::to_string(definition.GetNum());
            for (const FieldDefinition& field : definition.GetFields())
                text += " " + std::to_string(field.GetNum()) + "/" + std::to_string(field.GetSize()) + "/" +
                        std::to_string(field.GetType());
            seen.push_back(text);
            if (!definition.GetFields().empty())
                definition.GetFields().front().SetSize(1);
            definition.AddField(FieldDefinition(3, 1, U8));
        }
    };
    FitBuilder b;
    for (int i = 0; i < 3; ++i) {
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}}).data(0, {}).u32(100 + i).bytes({60 + i});
        b.definition(1, 20, {{253, 4, U32}, {3, 1, U8}}).data(1, {}).u32(200 + i).bytes({70 + i});
        b.definition(0, 21, {{0, 1, Enum}, {1, 1, Enum}}).data(0, {i, 4});
        b.definition(2, 21, {}).data(2, {});
    }
    const std::string file = b.file();
    const std::vector<std::string> alone = decodedByANewThread(file);
    ASSERT_EQ(alone.size(), 3 * 4 + 1u);
    EXPECT_EQ(alone[4], "20/0: 253=101 3=61");
    for (int round = 0; round < 2; ++round) {
        Changing changing;
        ASSERT_TRUE(decode(file, changing));
        ASSERT_EQ(changing.seen.size(), 12u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(changing.seen[4 * i], "0:20 253/4/134 3/1/2");
            EXPECT_EQ(changing.seen[4 * i + 1], "1:20 253/4/134 3/1/2");
            EXPECT_EQ(changing.seen[4 * i + 2], "0:21 0/1/0 1/1/0");
            EXPECT_EQ(changing.seen[4 * i + 3], "2:21");
        }
        std::vector<std::string> got = texts(changing);
        got.push_back("no error");
        EXPECT_EQ(got, alone);
    }
}

TEST(FitDecode, DefinitionsMetInAnotherOrderThanBeforeDecodeAsTheirBytesSay)
{
    // Files of one thread define the same messages (each a layout of its own, one with a field
    // of another size than its neighbour) in other orders than the file before and with
    // definitions the others lack: each decodes as it does on a new thread.
    const std::vector<std::vector<std::uint8_t>> heartRateSizes = {
        {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, {2, 4, 1, 5, 3}, {1, 2, 6, 3, 4, 5}, {3}, {1, 2, 3, 4, 5}};
    std::vector<std::string> files;
    for (const std::vector<std::uint8_t>& sizes : heartRateSizes) {
        FitBuilder b;
        for (int round = 0; round < 2; ++round)
            for (const std::uint8_t size : sizes) {
                b.definition(0, 20, {{253, 4, U32}, {3, size, U8}}).data(0, {}).u32(1000u * size + round);
                for (std::uint8_t v = 0; v < size; ++v)
                    b.bytes({10 * size + v});
            }
        files.push_back(b.file());
    }
    for (const std::string& file : files) {
        const std::vector<std::string> alone = decodedByANewThread(file);
        EXPECT_EQ(decodedHere(file), alone);
    }
    EXPECT_EQ(decodedHere(files[1])[1], "20/0: 253=4000 3=40,41,42,43");
}

TEST(FitDecode, DescriptionBeforeItsDeveloperIdIsNotKept)
{
    FitBuilder b;
    developerMessages(b, false);
    b.definition(0, 20, {}, {{9, 2, 0}}).data(0, {0x34, 0x12});
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    EXPECT_TRUE(collector.descriptions.empty());
    EXPECT_EQ(collector.mesgs.size(), 3u);  // both describing messages still reach OnMesg
    EXPECT_FALSE(collector.mesgs.back().GetDeveloperFields()[0].GetDefinition().IsDefined());
}

}  // namespace
}  // namespace fit
