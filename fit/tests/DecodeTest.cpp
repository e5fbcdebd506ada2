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

TEST(FitDecode, EmptyFileAndEmptyStream)
{
    // The empty 16-byte file has data size 0, which a decoder refuses.
    Collector collector;
    const std::string emptyFile = FitBuilder().file();
    EXPECT_EQ(emptyFile.size(), 16u);
    EXPECT_EQ(decodeError(emptyFile), "FIT decode error: File Size is 0. Error at byte : 7");
    EXPECT_TRUE(decode("", collector));
    EXPECT_TRUE(collector.mesgs.empty());
    Decode d;
    std::istringstream empty;
    EXPECT_FALSE(d.IsFIT(empty));
    EXPECT_TRUE(d.CheckIntegrity(empty));
}

TEST(FitDecode, DefinitionAndDataRecords)
{
    FitBuilder b;
    b.definition(0, 0, {{0, 1, Enum}, {1, 2, U16}, {2, 2, U16}}).data(0, {4, 1, 0, 0x39, 0x05});
    recordDefinition(b, 1).data(1, {}).u32(1000).bytes({140});
    Collector collector;
    EXPECT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 2u);
    ASSERT_EQ(collector.definitions.size(), 2u);
    const Mesg& fileId = collector.mesgs[0];
    EXPECT_EQ(fileId.GetName(), "file_id");
    EXPECT_EQ(fileId.GetFieldENUMValue(0), 4);
    EXPECT_EQ(fileId.GetFieldUINT16Value(1), 1);
    EXPECT_EQ(fileId.GetFieldUINT16Value(2, 0, 1), 1337);  // dodoze_product applies for manufacturer 1
    const Mesg& record = collector.mesgs[1];
    EXPECT_EQ(record.GetLocalNum(), 1);
    EXPECT_EQ(record.GetFieldUINT32Value(253), 1000u);
    EXPECT_EQ(record.GetFieldUINT8Value(3), 140);
    EXPECT_EQ(collector.definitions[1].GetNum(), 20);
}

TEST(FitDecode, HeaderErrors)
{
    struct Case {
        std::string bytes;
        std::string error;
    };
    const std::string records = FitBuilder().definition(0, 0, {{0, 1, Enum}}).records();
    auto withHeader = [&](std::string header) {
        header += records;
        FitBuilder::appendCrc(header);
        return header;
    };
    const Case cases[] = {
        {withHeader(FitBuilder::header(0x30, static_cast<std::uint32_t>(records.size()))),
         "FIT decode error: Protocol version 3.0 not supported.  Must be 2.15 or earlier."},
        {withHeader(FitBuilder::header(0x20, static_cast<std::uint32_t>(records.size()), ".FAT")),
         "FIT decode error: File header signature mismatch.  File is not FIT. Error at byte : 10"},
        {withHeader(FitBuilder::header(0x20, 0)), "FIT decode error: File Size is 0. Error at byte : 7"},
        {std::string("\x00\x10\x34\x08", 4),
         "FIT decode error: Decoder not in correct state after last data byte in file. Check message definitions. "
         "Error at byte: 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeError(c.bytes), c.error);
    Collector collector;
    EXPECT_TRUE(decode(withHeader(FitBuilder::header(0x2F, static_cast<std::uint32_t>(records.size()))), collector));
}

TEST(FitDecode, HeadersOfEverySizeAreSummedIntoTheFileCrc)
{
    // The usual 12- and 14-byte headers are taken whole, others byte by byte: all give the same
    // records, and every header byte counts towards the file CRC.
    const std::string records = FitBuilder().definition(0, 0, {{0, 1, Enum}}).data(0, {4}).records();
    const auto file = [&](std::uint8_t size, int change) {
        std::string header = FitBuilder::header(0x20, static_cast<std::uint32_t>(records.size()));
        header[0] = static_cast<char>(size);
        header.resize(size, '\0');
        std::string bytes = header + records;
        FitBuilder::appendCrc(bytes);
        if (change >= 0)
            bytes[static_cast<std::size_t>(change)] ^= 0x01;  // after the CRC was taken
        return bytes;
    };
    struct Case {
        std::uint8_t size;
        int change;  // the byte changed after the CRC was taken, or -1
        std::string result;
    };
    const std::string crcFailed = "FIT decode error: File CRC failed. Error at byte: ";
    const Case cases[] = {
        {12, -1, "1 message"},
        {14, -1, "1 message"},
        {13, -1, "1 message"},
        {16, -1, "1 message"},
        {12, 2, crcFailed + std::to_string(12 + records.size() + 1)},
        {14, 13, crcFailed + std::to_string(14 + records.size() + 1)},
        {14, 3, crcFailed + std::to_string(14 + records.size() + 1)},
        {16, 15, crcFailed + std::to_string(16 + records.size() + 1)},
    };
    for (const Case& c : cases) {
        Collector collector;
        std::string result;
        try {
            decode(file(c.size, c.change), collector);
            result = std::to_string(collector.mesgs.size()) + " message";
        } catch (const RuntimeException& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.result) << "header of " << int{c.size} << " bytes, byte " << c.change << " changed";
    }
    // A stream that ends inside the header.
    EXPECT_EQ(decodeError(file(14, -1).substr(0, 10)), "FIT decode error: Unexpected end of input stream at byte: 10");
    EXPECT_EQ(decodeError(file(12, -1).substr(0, 11)), "FIT decode error: Unexpected end of input stream at byte: 11");
}

TEST(FitDecode, HeaderCrcFieldIsNotCheckedAlone)
{
    std::string file = FitBuilder().definition(0, 0, {{0, 1, Enum}}).data(0, {4}).file();
    file[12] = 0x55;
    file[13] = 0x66;
    file.resize(file.size() - 2);
    FitBuilder::appendCrc(file);
    Collector collector;
    EXPECT_TRUE(decode(file, collector));
    EXPECT_EQ(collector.mesgs.size(), 1u);
}

TEST(FitDecode, RecordErrors)
{
    FitBuilder good;
    recordDefinition(good).data(0, {}).u32(5).bytes({60});
    std::string badCrc = good.file();
    badCrc.back() ^= 0x01;

    // The data size ends inside the last record: its last byte is taken for the first CRC byte.
    std::string cut = FitBuilder::header(0x20, static_cast<std::uint32_t>(good.records().size() - 1));
    cut += good.records();
    FitBuilder::appendCrc(cut);

    FitBuilder undefined;
    undefined.data(5, {1});
    FitBuilder arch2;
    arch2.definition(0, 20, {{3, 1, U8}}, {}, 2);
    FitBuilder zeroSize;
    zeroSize.definition(0, 20, {{3, 0, U8}});
    FitBuilder zeroDevSize;
    zeroDevSize.definition(0, 20, {{3, 1, U8}}, {{0, 0, 0}});

    const std::string truncated = good.file().substr(0, 20);
    const std::pair<std::string, std::string> cases[] = {
        {badCrc, "FIT decode error: File CRC failed. Error at byte: " + std::to_string(badCrc.size() - 1)},
        {cut,
         "FIT decode error: Decoder not in correct state after last data byte in file. Check message "
         "definitions. Error at byte: " +
             std::to_string(14 + good.records().size() - 1)},
        {undefined.file(),
         "FIT decode error: Missing FIT message definition for local message number 5. Error at "
         "byte: 14"},
        {arch2.file(), "FIT decode error: Architecture 2 not supported. Error at byte: 18"},
        {zeroSize.file(), "FIT decode error: Invalid Field Size 0. Error at byte: 21"},
        {zeroDevSize.file(), "FIT decode error: Invalid Developer Field Size 0. Error at byte: 25"},
        {truncated, "FIT decode error: Unexpected end of input stream at byte: 20"},
    };
    for (const auto& [bytes, error] : cases)
        EXPECT_EQ(decodeError(bytes), error);
}

// Fields whose size is not a multiple of their element size: the whole elements are read, the
// bytes left over passed by, and a field too small for one element left out; no record is lost.
TEST(FitDecode, FieldSizesThatAreNotAMultipleOfTheElementSize)
{
    FitBuilder b;
    // timestamp with 5 bytes (one U32 and a stray byte), heart rate as usual, speed as 3 bytes of
    // U16 (one element and a stray byte), distance as 3 bytes of U32 (no whole element).
    b.definition(0, 20, {{253, 5, U32}, {3, 1, U8}, {6, 3, U16}, {5, 3, U32}});
    for (std::uint32_t i = 0; i < 3; ++i)
        b.data(0, {})
            .u32(1000 + i)
            .bytes({0xEE, 60 + static_cast<int>(i)})
            .u16(static_cast<std::uint16_t>(2000 + i))
            .bytes({0xEE, 1, 2, 3});
    b.definition(1, 20, {{3, 1, U8}}).data(1, {99});

    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 4u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Mesg& m = collector.mesgs[i];
        EXPECT_EQ(m.GetFieldUINT32Value(253), 1000 + i);
        EXPECT_EQ(m.GetFieldUINT8Value(3), 60 + i);
        EXPECT_EQ(m.GetFieldUINT16Value(6), 2000 + i);
        EXPECT_EQ(m.GetField(5), nullptr);
    }
    EXPECT_EQ(collector.mesgs[3].GetFieldUINT8Value(3), 99);
}

TEST(FitDecode, BigEndianDefinitions)
{
    FitBuilder b;
    b.definition(0, 20, {{7, 2, U16}, {8, 2, Byte}}, {}, 1).data(0, {0x12, 0x34, 0x12, 0x34});
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.definitions.size(), 1u);
    EXPECT_EQ(collector.definitions[0].GetNum(), 20);  // bytes 0x00 0x14 under architecture 1
    EXPECT_EQ(collector.mesgs[0].GetFieldUINT16Value(7), 0x1234);
    EXPECT_EQ(collector.mesgs[0].GetFieldBYTEValue(8, 0), 0x12);  // single bytes are never reordered

    FitBuilder little;
    little.bytes({0x40, 0, 0, 0x00, 0x14, 0});
    Collector other;
    ASSERT_TRUE(decode(little.file(), other));
    EXPECT_EQ(other.definitions[0].GetNum(), 5120);
}

TEST(FitDecode, CompressedTimestamps)
{
    FitBuilder b;
    recordDefinition(b, 0);
    b.definition(2, 20, {{3, 1, U8}});
    b.compressed(2, 7, {50});  // before any timestamp the base is 0
    b.data(0, {}).u32(1000).bytes({60});
    b.compressed(2, 5, {70});
    b.compressed(2, 2, {80});  // wraps past the next 32-second boundary
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 4u);
    EXPECT_EQ(collector.mesgs[0].GetFieldUINT32Value(253), 7u);
    EXPECT_EQ(collector.mesgs[2].GetFieldUINT32Value(253), 1029u);
    EXPECT_EQ(collector.mesgs[2].GetFieldByIndex(0)->GetNum(), 253);  // the timestamp comes first
    EXPECT_EQ(collector.mesgs[2].GetFieldUINT8Value(3), 70);
    EXPECT_EQ(collector.mesgs[3].GetFieldUINT32Value(253), 1058u);

    // A compressed header whose definition has developer fields only.
    FitBuilder dev;
    dev.definition(1, 20, {}, {{0, 1, 0}}).compressed(1, 3, {9});
    Collector devCollector;
    ASSERT_TRUE(decode(dev.file(), devCollector));
    EXPECT_EQ(devCollector.mesgs[0].GetNumDevFields(), 1);
    EXPECT_EQ(devCollector.mesgs[0].GetFieldUINT32Value(253), 3u);
}

TEST(FitDecode, BaseTypeReconciliation)
{
    FitBuilder b;
    // timestamp as uint16, power (uint16 in the profile) as uint32, an unknown field and an
    // unknown base type: the following heart rate is still read.
    b.definition(0, 20, {{253, 2, U16}, {7, 4, U32}, {200, 1, U8}, {4, 1, 0x1F}, {3, 1, U8}})
        .data(0, {0x10, 0x00, 1, 2, 3, 4, 9, 9, 77});
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    const Mesg& record = collector.mesgs[0];
    EXPECT_EQ(record.GetField(std::uint8_t{253})->GetType(), U16);
    EXPECT_EQ(record.GetFieldUINT16Value(253), 16);
    EXPECT_FALSE(record.HasField(7));
    EXPECT_FALSE(record.HasField(4));
    EXPECT_EQ(record.GetFieldUINT8Value(3), 77);
    EXPECT_EQ(record.GetNumFields(), 2);
}

TEST(FitDecode, ComponentExpansionAndAccumulation)
{
    FitBuilder b;
    b.definition(0, 20, {{3, 1, U8}, {8, 3, Byte}});
    b.data(0, {80, 0x10, 0x32, 0x54});
    b.data(0, {81, 0x00, 0x00, 0x01});  // distance bits 16
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 2u);
    const Mesg& first = collector.mesgs[0];
    EXPECT_EQ(first.GetFieldUINT16Value(6), 5280);
    EXPECT_EQ(first.GetFieldUINT32Value(5), 8419u);
    EXPECT_EQ(first.GetFieldUINT32Value(73), 5280u);
    const std::vector<int> order = {3, 8, 6, 5, 73};
    ASSERT_EQ(first.GetNumFields(), 5);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(first.GetFieldByIndex(static_cast<std::uint16_t>(i))->GetNum(), order[i]);
    EXPECT_TRUE(first.GetField(std::uint8_t{5})->GetIsExpanded());
    EXPECT_EQ(collector.mesgs[1].GetFieldUINT32Value(5), 25700u);

    Decode suppressed;
    suppressed.SuppressComponentExpansion();
    Collector plain;
    ASSERT_TRUE(decode(b.file(), plain, &suppressed));
    EXPECT_EQ(plain.mesgs[0].GetNumFields(), 2);
}

TEST(FitDecode, AccumulatorResynchronisesFromFullValues)
{
    // distance carried after compressed_speed_distance: the total moves to distance / 100 * 16.
    FitBuilder b;
    b.definition(0, 20, {{8, 3, Byte}, {5, 4, U32}});
    b.definition(1, 20, {{8, 3, Byte}});
    b.data(0, {0x00, 0x00, 0x0A}).u32(1000);  // 10 m: total 160 in the component's units, bits 160
    b.data(1, {0x00, 0x00, 0x0B});            // distance bits 176: total 176
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    EXPECT_EQ(collector.mesgs[1].GetFieldUINT32Value(5), 1100u);  // 176 / 16 * 100

    // Without compressed_speed_distance before it the stored value is taken unchanged.
    FitBuilder c;
    c.definition(0, 20, {{5, 4, U32}}).definition(1, 20, {{8, 3, Byte}});
    c.data(0, {}).u32(100);
    c.data(1, {0x00, 0xE0, 0x06});  // distance bits 110: total 100 + 10
    Collector other;
    ASSERT_TRUE(decode(c.file(), other));
    EXPECT_EQ(other.mesgs[1].GetFieldUINT32Value(5), 688u);  // 110 / 16 * 100 = 687.5
}

TEST(FitDecode, DeveloperFieldsWithDescriptions)
{
    FitBuilder b;
    developerMessages(b);
    b.definition(0, 20, {{3, 1, U8}}, {{9, 2, 0}, {4, 1, 1}}).data(0, {60, 0x34, 0x12, 7});
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    EXPECT_EQ(collector.descriptions, std::vector<std::uint8_t>{9});
    const Mesg& record = collector.mesgs.back();
    ASSERT_EQ(record.GetNumDevFields(), 2);
    const DeveloperField& cadence = record.GetDeveloperFields()[0];
    EXPECT_EQ(cadence.GetName(), "cadence");
    EXPECT_EQ(cadence.GetUINT16Value(0), 0x1234);
    EXPECT_EQ(cadence.GetAppId().size(), 16u);
    const DeveloperField& bare = record.GetDeveloperFields()[1];  // index 1 has no developer_data_id
    EXPECT_FALSE(bare.GetDefinition().IsDefined());
    EXPECT_EQ(bare.GetUINT8Value(0), 7);
}

TEST(FitDecode, RepeatedRecordsExpandAsTheFirst)
{
    // Records of one layout expand the way the first did: here the speed component goes into
    // the record's own speed field as a second value, after speed's own expansion.
    FitBuilder b;
    b.definition(0, 20, {{6, 2, U16}, {8, 3, Byte}});
    b.data(0, {}).u16(1000).bytes({0x10, 0x32, 0x54});
    b.data(0, {}).u16(2000).bytes({0x00, 0x00, 0x01});
    b.data(0, {}).u16(0xFFFF).bytes({0x10, 0x32, 0x54});  // no speed: another layout
    b.data(0, {}).u16(3000).bytes({0x10, 0x32, 0x54});
    Collector collector;
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 4u);
    const auto allValues = [](const Mesg& mesg) {
        std::string text;
        for (int f = 0; f < mesg.GetNumFields(); ++f) {
            const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
            text += std::to_string(field.GetNum()) + "=";
            for (std::uint8_t v = 0; v < field.GetNumValues(); ++v)
                text.append(v ? "," : "").append(std::to_string(static_cast<long long>(field.GetRawValue(v))));
            text += " ";
        }
        return text;
    };
    const std::vector<std::string> expected = {
        "6=1000,5280 8=16,50,84 73=1000 5=8419 ", "6=2000,0 8=0,0,1 73=2000 5=25700 ",
        "8=16,50,84 6=5280 5=34019 73=5280 ",
        "6=3000,5280 8=16,50,84 73=3000 5=34019 ",  // the same distance bits: no distance added
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(allValues(collector.mesgs[i]), expected[i]) << "record " << i;
}

TEST(FitDecode, LongDefinitionsExpandLikeShortOnes)
{
    // A definition of up to 63 fields tells the layouts of its records apart by which fields
    // each record keeps; a longer one compares the kept fields themselves. Records with the same
    // values give the same messages either way, here behind 64 fields without a profile entry.
    constexpr int Filler = 64;
    const auto records = [](FitBuilder& b, int filler) {
        for (int i = 0; i < 5; ++i) {
            b.data(0, {});
            for (int f = 0; f < filler; ++f)
                b.bytes({0xFF});
            b.bytes({i == 2 ? 0xFF : 100 + i}).u16(static_cast<std::uint16_t>(i == 1 ? 0xFFFF : 1000 * (i + 1)));
            b.bytes({0x10, 0x32, 0x54 + i});
        }
    };
    FitBuilder shortDefinition;
    shortDefinition.definition(0, 20, {{3, 1, U8}, {6, 2, U16}, {8, 3, Byte}});
    records(shortDefinition, 0);
    FitBuilder longDefinition;
    longDefinition.bytes({0x40, 0, 0, 20, 0, Filler + 3});
    for (int f = 0; f < Filler; ++f)
        longDefinition.bytes({150 + f, 1, Byte});
    longDefinition.bytes({3, 1, U8, 6, 2, U16, 8, 3, Byte});
    records(longDefinition, Filler);
    Collector viaKeys;
    Collector viaFields;
    ASSERT_TRUE(decode(shortDefinition.file(), viaKeys));
    ASSERT_TRUE(decode(longDefinition.file(), viaFields));
    ASSERT_EQ(viaKeys.mesgs.size(), 5u);
    ASSERT_EQ(viaFields.mesgs.size(), 5u);
    EXPECT_EQ(describe(viaKeys.mesgs[0]), "3=100 6=1000 8=16 73=1000 5=8419 ");
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(describe(viaFields.mesgs[i]), describe(viaKeys.mesgs[i])) << "record " << i;
}

TEST(FitDecode, RecordsAcrossReadBlockEndsDecodeLikeTheOthers)
{
    // Records that lie whole in a read block are decoded straight from it, a record across a
    // block end a byte at a time. Lead-ins of 1 to 8 bytes move every kind of record (developer
    // field, big-endian with a component, compressed timestamp) across the block ends.
    constexpr int Records = 24000;
    for (int lead = 1; lead <= 8; ++lead) {
        FitBuilder b;
        developerMessages(b);
        b.definition(3, 0, {{8, static_cast<std::uint8_t>(lead), Str}}).data(3, {});
        for (int i = 0; i < lead; ++i)
            b.bytes({'x'});
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {7, 2, U16}}, {{9, 2, 0}});
        b.definition(1, 20, {{4, 1, U8}, {7, 2, U16}, {2, 2, U16}}, {}, 1);
        b.definition(2, 20, {{3, 1, U8}});
        std::vector<std::string> expected;
        for (int i = 0; i < Records; ++i) {
            const int power = i % 2000, altitude = i * 7 % 60000;
            switch (i % 3) {
                case 0:
                    b.data(0, {})
                        .u32(1000 + i)
                        .bytes({i % 200})
                        .u16(static_cast<std::uint16_t>(power))
                        .u16(static_cast<std::uint16_t>(i));
                    expected.push_back("253=" + std::to_string(1000 + i) + " 3=" + std::to_string(i % 200) +
                                       " 7=" + std::to_string(power) + " d9=" + std::to_string(i) + " ");
                    break;
                case 1:
                    b.data(1, {i % 100, power >> 8, power & 0xFF, altitude >> 8, altitude & 0xFF});
                    expected.push_back("4=" + std::to_string(i % 100) + " 7=" + std::to_string(power) +
                                       " 2=" + std::to_string(altitude) + " 78=" + std::to_string(altitude) + " ");
                    break;
                default:
                    b.compressed(2, static_cast<std::uint8_t>((1000 + i - 1) & 0x1F), {i % 200});
                    expected.push_back("253=" + std::to_string(1000 + i - 1) + " 3=" + std::to_string(i % 200) + " ");
                    break;
            }
        }
        const std::string file = b.file();
        ASSERT_GT(file.size(), 2 * Decode::ReadBufferSize);
        struct Checker : MesgListener {
            const std::vector<std::string>* expected = nullptr;
            int seen = 0;
            int wrong = 0;
            std::string firstWrong;
            void OnMesg(Mesg& mesg) override
            {
                const int i = seen++ - 3;  // after the developer id, its description and file_id
                if (i < 0 || static_cast<std::size_t>(i) >= expected->size())
                    return;
                const std::string got = describe(mesg);
                if (got != (*expected)[static_cast<std::size_t>(i)] && wrong++ == 0)
                    firstWrong =
                        std::to_string(i) + ": " + got + "instead of " + (*expected)[static_cast<std::size_t>(i)];
            }
        } checker;
        checker.expected = &expected;
        std::istringstream in(file);
        Decode decode;
        EXPECT_TRUE(decode.Read(in, checker));
        EXPECT_EQ(checker.seen, Records + 3);
        EXPECT_EQ(checker.wrong, 0) << "lead-in " << lead << ", first at message " << checker.firstWrong;
    }
}

TEST(FitDecode, RecordsOfOneDefinitionKeepOnlyTheirOwnFields)
{
    // Records of one definition reuse the fields of the one before; fields left out, expanded
    // fields, compressed timestamps and a listener changing the message must not carry over.
    FitBuilder b;
    developerMessages(b);
    b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {8, 3, Byte}, {7, 2, U16}}, {{9, 2, 0}});
    b.data(0, {}).u32(1000).bytes({0xFF, 0x10, 0x32, 0x54}).u16(200).u16(5);
    b.data(0, {}).u32(1001).bytes({90, 0x00, 0x00, 0x01}).u16(0xFFFF).u16(7);
    b.compressed(0, 1002 & 0x1F, {}).u32(5000).bytes({0xFF, 0xFF, 0xFF, 0xFF}).u16(300).u16(9);
    b.data(0, {}).u32(2000).bytes({70, 0xFF, 0xFF, 0xFF}).u16(0xFFFF).u16(11);
    b.compressed(0, 2001 & 0x1F, {}).u32(0xFFFFFFFF).bytes({60, 0x10, 0x32, 0x54}).u16(250).u16(13);
    Collector collector;
    collector.onMesg = [](Mesg& mesg) {
        mesg.RemoveExpandedFields();
        mesg.SetFieldUINT8Value(3, 42);
        mesg.SetFieldUINT16Value(2, 7);
    };
    ASSERT_TRUE(decode(b.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 7u);
    const std::vector<std::string> expected = {
        "253=1000 8=16 7=200 6=5280 5=8419 73=5280 d9=5 ",
        "253=1001 3=90 8=0 6=0 5=25700 73=0 d9=7 ",
        "253=1002 7=300 d9=9 ",
        "253=2000 3=70 d9=11 ",
        "253=2001 3=60 8=16 7=250 6=5280 5=34019 73=5280 d9=13 ",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(describe(collector.mesgs[i + 2]), expected[i]) << "record " << i;
}

TEST(FitDecode, RecordsFilledInPlaceReadAsRecordsDecodedAfresh)
{
    // Records of the layout of the record last filled into their message are filled in place
    // (one after another while nobody changes the message; layouts that take turns each keep a
    // message of their own); a listener that takes a field to change after every record sends
    // each record the general way instead. Both read alike, record by record.
    const auto records = [](std::uint8_t from, int count) {
        FitBuilder b;
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {7, 2, U16}, {13, 1, U8}});
        for (int i = 0; i < count; ++i)
            b.data(0, {})
                .u32(1000u + static_cast<std::uint32_t>(i))
                .bytes({(from + i) % 7 == 0 ? 0xFF : 60 + i})
                .u16((from + i) % 5 == 0 ? 0xFFFF : static_cast<std::uint16_t>(200 + i))
                .bytes({i % 9 == 4 ? 0xFF : 20});
        return b;
    };
    const std::vector<std::pair<const char*, std::function<std::string()>>> files = {
        {"fields going invalid and valid again", [&] { return records(0, 40).file(); }},
        {"every field invalid now and then",
         [] {
             FitBuilder b;
             b.definition(3, 20, {{3, 1, U8}, {7, 2, U16}});
             for (int i = 0; i < 20; ++i)
                 b.data(3, {i % 6 < 2 ? 0xFF : 70 + i}).u16(i % 6 < 2 ? 0xFFFF : static_cast<std::uint16_t>(i));
             return b.file();
         }},
        {"compressed timestamps past the offset's wrap",
         [] {
             FitBuilder b;
             b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}}).data(0, {}).u32(1020).bytes({50});
             b.definition(1, 20, {{3, 1, U8}, {4, 1, U8}});
             for (int i = 1; i < 40; ++i)
                 b.compressed(1, static_cast<std::uint8_t>(1020 + 3 * i), {50 + i, i % 4 == 0 ? 0xFF : 90});
             b.compressed(0, 1200 & 0x1F, {}).u32(1300).bytes({99});  // a layout with its own timestamp
             b.compressed(0, 1201 & 0x1F, {}).u32(1301).bytes({98});
             return b.file();
         }},
        {"layouts that take turns",
         [] {
             FitBuilder b;
             b.definition(1, 20, {{253, 4, U32}, {3, 1, U8}, {7, 2, U16}});
             b.definition(2, 0xFF01, {{0, 1, U8}, {1, 4, U32}});
             b.definition(3, 21, {{253, 4, U32}, {0, 1, Enum}, {1, 1, Enum}});
             for (int i = 0; i < 30; ++i) {
                 b.data(1, {}).u32(2000u + static_cast<std::uint32_t>(i)).bytes({i % 4 == 1 ? 0xFF : 60 + i});
                 b.u16(static_cast<std::uint16_t>(100 + i));
                 b.data(2, {i}).u32(static_cast<std::uint32_t>(i));
                 if (i % 3 != 2)
                     b.data(3, {}).u32(3000u + static_cast<std::uint32_t>(i)).bytes({i % 5 == 0 ? 0xFF : 0, 4});
             }
             return b.file();
         }},
        {"two local messages of one definition in turn",
         [] {
             FitBuilder b;
             b.definition(0, 20, {{3, 1, U8}, {7, 2, U16}}).definition(1, 20, {{3, 1, U8}, {7, 2, U16}});
             for (int i = 0; i < 12; ++i)
                 b.data(static_cast<std::uint8_t>(i / 3 % 2), {80 + i}).u16(static_cast<std::uint16_t>(300 + i));
             return b.file();
         }},
        {"components and developer fields",
         [] {
             FitBuilder b;
             developerMessages(b);
             b.definition(0, 20, {{253, 4, U32}, {8, 3, Byte}, {2, 4, U16}}, {{9, 2, 0}});
             for (int i = 0; i < 16; ++i)
                 b.data(0, {})
                     .u32(5000u + static_cast<std::uint32_t>(i))
                     .bytes({i % 5 == 3 ? 0xFF : i, 0x10, 0x32})
                     .u16(static_cast<std::uint16_t>(i))
                     .u16(i % 3 == 0 ? 0xFFFF : 8)
                     .u16(static_cast<std::uint16_t>(40 + i));
             return b.file();
         }},
        {"the data size ending inside the records",
         [] {
             FitBuilder b;
             b.definition(0, 20, {{3, 1, U8}, {7, 2, U16}});
             for (int i = 0; i < 12; ++i)
                 b.data(0, {80 + i}).u16(static_cast<std::uint16_t>(300 + i));
             std::string file = b.file();
             file[4] = static_cast<char>(file[4] - 6);  // the last record and a half past the data
             return file;
         }},
    };
    for (const auto& [what, make] : files) {
        const std::string file = make();
        const auto readAll = [&file](bool touch) {
            Collector collector;
            if (touch)
                collector.onMesg = [](Mesg& mesg) { mesg.GetFieldByIndex(0); };
            std::string error = "no error";
            try {
                decode(file, collector);
            } catch (const RuntimeException& e) {
                error = e.what();
            }
            std::vector<std::string> seen;
            for (const Mesg& mesg : collector.mesgs) {
                std::string text = std::to_string(mesg.GetNum()) + "/" + std::to_string(mesg.GetLocalNum()) + ": ";
                for (int f = 0; f < mesg.GetNumFields(); ++f) {
                    const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
                    text += std::to_string(field.GetType()) + (field.GetIsExpanded() ? "e " : " ");
                }
                seen.push_back(text + describe(mesg));
            }
            seen.push_back(error);
            return seen;
        };
        const std::vector<std::string> afresh = readAll(true);
        EXPECT_GT(afresh.size(), 8u) << what;
        EXPECT_EQ(readAll(false), afresh) << what;
    }
}

TEST(FitDecode, ListenerChangesBetweenRecordsOfOneLayoutDoNotCarryOver)
{
    // A record laid out like the one before is filled in place while nobody has changed the
    // message; whatever a listener changes sends the next record the general way. Every record
    // reads as it does when nothing is changed, with changes after every other record.
    FitBuilder b;
    developerMessages(b);
    b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}, {8, 3, Byte}, {7, 2, U16}}, {{9, 2, 0}});
    b.definition(1, 20, {{3, 1, U8}, {8, 3, Byte}, {7, 2, U16}}, {{9, 2, 0}});
    b.data(0, {}).u32(1000).bytes({60, 0x10, 0x32, 0x54}).u16(200).u16(5);
    for (int i = 1; i < 9; ++i)
        b.compressed(1, static_cast<std::uint8_t>(1000 + i), {60 + i, 0x10 + i, 0x32, 0x54}).u16(500 + i).u16(5 + i);
    b.data(0, {}).u32(2000).bytes({70, 0x10, 0x32, 0x55}).u16(300).u16(15);
    b.data(0, {}).u32(2001).bytes({71, 0x11, 0x32, 0x55}).u16(301).u16(16);
    const std::string file = b.file();

    // The fields found by number, which the decoder's message looks up in a table of places.
    const auto byNumber = [](const Mesg& mesg) {
        std::string text;
        for (const std::uint8_t num : {253, 3, 8, 7, 6, 5, 73, 2}) {
            const Field* field = mesg.GetField(num);
            text += field ? std::to_string(field->GetNum()) + ":" + std::to_string(field->GetRawValue()) + " "
                          : "-" + std::to_string(num) + " ";
        }
        return text;
    };
    const auto readAll = [&file, &byNumber](const std::function<void(Mesg&)>& change) {
        std::vector<std::string> seen;
        Collector collector;
        collector.onMesg = [&](Mesg& mesg) {
            if (mesg.GetNum() != 20)
                return;
            std::string text = describe(mesg);
            for (int f = 0; f < mesg.GetNumFields(); ++f) {
                const Field& field = *std::as_const(mesg).GetFieldByIndex(static_cast<std::uint16_t>(f));
                text += std::to_string(field.GetType()) + (field.GetIsExpanded() ? "e " : " ");
            }
            seen.push_back(text + byNumber(mesg));
            if (seen.size() % 2 == 1) {
                change(mesg);
                EXPECT_EQ(byNumber(mesg), byNumber(Mesg(mesg))) << "after the change";  // a copy searches
            }
        };
        EXPECT_TRUE(decode(file, collector));
        return seen;
    };
    const std::vector<std::string> reference = readAll([](Mesg&) {});
    ASSERT_EQ(reference.size(), 11u);
    EXPECT_EQ(reference[1],
              "253=1001 3=61 8=17 7=501 6=5290 5=8419 73=5290 d9=6 134 2 13 132 132e 134e 134e "
              "253:1001.000000 3:61.000000 8:17.000000 7:501.000000 6:5290.000000 5:8419.000000 "
              "73:5290.000000 -2 ");
    const std::vector<std::pair<const char*, std::function<void(Mesg&)>>> changes = {
        {"a value", [](Mesg& m) { m.GetField(3)->SetUINT8Value(1); }},
        {"a field grown past its inline bytes", [](Mesg& m) { m.GetFieldByIndex(1)->SetUINT8Value(7, 40); }},
        {"a field's base type", [](Mesg& m) { m.GetField(7)->SetBaseType(U8); }},
        {"a field marked expanded", [](Mesg& m) { m.GetField(3)->SetIsExpanded(true); }},
        {"expanded fields removed", [](Mesg& m) { m.RemoveExpandedFields(); }},
        {"a field added", [](Mesg& m) { m.SetFieldUINT16Value(2, 7); }},
        {"the whole message", [](Mesg& m) { m = Mesg(Profile::MESG_RECORD); }},
        {"a developer field", [](Mesg& m) { m.GetDeveloperField(0, 9)->SetUINT16Value(3, 20); }},
    };
    for (const auto& [what, change] : changes)
        EXPECT_EQ(readAll(change), reference) << what;
}

TEST(FitDecode, ArrayFieldsAreLeftOutOnlyWhenEveryElementIsInvalid)
{
    // Fields of up to 8 bytes are read straight from the record, longer ones the general way;
    // both keep a field while any element holds a value.
    constexpr std::uint8_t S16 = FIT_BASE_TYPE_SINT16;
    struct Case {
        const char* name;
        std::uint8_t num;
        std::uint8_t type;
        std::vector<int> bytes;
        std::vector<std::int64_t> values;  // empty: the field is left out
    };
    const std::vector<Case> cases = {
        {"two uint16, first invalid", 7, U16, {0xFF, 0xFF, 5, 0}, {0xFFFF, 5}},
        {"two uint16, both invalid", 7, U16, {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        {"four uint16, last valid", 7, U16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 1}},
        {"five uint16, all invalid", 7, U16, std::vector<int>(10, 0xFF), {}},
        {"five uint16, one valid",
         7,
         U16,
         {0xFF, 0xFF, 0xFF, 0xFF, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xFFFF, 0xFFFF, 0x0102, 0xFFFF, 0xFFFF}},
        {"eight bytes, all invalid", 8, Byte, std::vector<int>(8, 0xFF), {}},
        {"two sint16, both invalid", 9, S16, {0xFF, 0x7F, 0xFF, 0x7F}, {}},
        {"two sint16, -1 is a value", 9, S16, {0xFF, 0xFF, 0xFF, 0x7F}, {-1, 0x7FFF}},
    };
    for (const Case& c : cases) {
        FitBuilder b;
        b.definition(0, 20, {{253, 4, U32}, {c.num, static_cast<std::uint8_t>(c.bytes.size()), c.type}});
        for (std::uint32_t time : {1000u, 1001u}) {  // the second record reuses the first one's fields
            b.data(0, {}).u32(time);
            for (int byte : c.bytes)
                b.bytes({byte});
        }
        Collector collector;
        ASSERT_TRUE(decode(b.file(), collector)) << c.name;
        ASSERT_EQ(collector.mesgs.size(), 2u) << c.name;
        for (const Mesg& mesg : collector.mesgs) {
            const Field* field = mesg.GetField(c.num);
            if (c.values.empty()) {
                EXPECT_EQ(field, nullptr) << c.name;
                EXPECT_EQ(mesg.GetNumFields(), 1) << c.name;
                continue;
            }
            ASSERT_NE(field, nullptr) << c.name;
            ASSERT_EQ(field->GetNumValues(), c.values.size()) << c.name;
            for (std::uint8_t i = 0; i < field->GetNumValues(); ++i) {
                const std::int64_t value = c.type == S16    ? field->GetSINT16Value(i)
                                           : c.type == Byte ? field->GetBYTEValue(i)
                                                            : field->GetUINT16Value(i);
                EXPECT_EQ(value, c.values[i]) << c.name << " element " << int{i};
            }
        }
    }
}

TEST(FitDecode, RepeatedDefinitionsDecodeLikeTheFirst)
{
    // Definitions that come again and again: the same bytes on two local numbers in turn, a local
    // number taking another layout and back, the same bytes in the other byte order, the same
    // developer field definition after its field was described anew. There are enough of them
    // to fall whole inside read blocks and across their ends.
    FitBuilder b;
    developerMessages(b);
    std::vector<std::string> expected;
    for (int i = 0; i < 6000; ++i) {
        b.definition(0, 20, {{253, 4, U32}, {3, 1, U8}});
        b.definition(1, 20, {{253, 4, U32}, {3, 1, U8}});
        b.data(0, {}).u32(1000 + i).bytes({i % 200});
        expected.push_back("L0 253=" + std::to_string(1000 + i) + " 3=" + std::to_string(i % 200) + " ");
        b.data(1, {}).u32(5000 + i).bytes({i % 100});
        expected.push_back("L1 253=" + std::to_string(5000 + i) + " 3=" + std::to_string(i % 100) + " ");
        b.data(0, {}).u32(9000 + i).bytes({i % 150});
        expected.push_back("L0 253=" + std::to_string(9000 + i) + " 3=" + std::to_string(i % 150) + " ");
        b.definition(0, 20, {{3, 1, U8}, {7, 2, U16}}).data(0, {i % 50, i & 0xFF, (i >> 8) & 0xFF});
        expected.push_back("L0 3=" + std::to_string(i % 50) + " 7=" + std::to_string(i) + " ");
        b.definition(3, 20, {{7, 2, U16}}, {}, static_cast<std::uint8_t>(i % 2)).data(3, {0x01, 0x02});
        expected.push_back(i % 2 ? "L3 7=258 " : "L3 7=513 ");
        if (i % 1000 == 500) {
            const bool power = (i / 1000) % 2 == 0;
            b.data(15, {0, 9, power ? U8 : U16});
            for (const char c : std::string(power ? "power" : "cadence").append(8, '\0').substr(0, 8))
                b.bytes({c});
            expected.push_back("description");
        }
        b.definition(2, 20, {{3, 1, U8}}, {{9, 2, 0}}).data(2, {i % 200, 0x34, 0x12});
        const bool power = i % 2000 >= 500 && i % 2000 < 1500;
        expected.push_back("L2 3=" + std::to_string(i % 200) + (power ? " power 2" : " cadence 1"));
    }
    const std::string file = b.file();
    ASSERT_GT(file.size(), 4 * Decode::ReadBufferSize);
    Collector collector;
    ASSERT_TRUE(decode(file, collector));
    ASSERT_EQ(collector.mesgs.size(), expected.size() + 2);  // after the developer id and its description
    int wrong = 0;
    for (std::size_t m = 0; m < expected.size() && wrong < 5; ++m) {
        const Mesg& mesg = collector.mesgs[m + 2];
        std::string got = "description";
        if (mesg.GetNum() == 20) {
            got = "L" + std::to_string(mesg.GetLocalNum()) + " ";
            if (mesg.GetNumDevFields() == 0) {
                got += describe(mesg);
            } else {
                const DeveloperField& field = mesg.GetDeveloperFields()[0];
                got += "3=" + std::to_string(mesg.GetFieldUINT8Value(3)) + " " + field.GetName() + " " +
                       std::to_string(field.GetNumValues());
            }
        }
        if (got != expected[m])
            ADD_FAILURE() << "message " << m << ": " << got << " instead of " << expected[m] << " (" << ++wrong << ")";
    }
    EXPECT_EQ(collector.definitions.size(), 6000u * 5 + 2);
}

TEST(FitDecode, TwoFilesInOneStream)
{
    FitBuilder first;
    developerMessages(first);
    FitBuilder second;
    second.definition(0, 20, {}, {{9, 2, 0}}).data(0, {0x34, 0x12});
    Collector collector;
    ASSERT_TRUE(decode(first.file() + second.file(), collector));
    ASSERT_EQ(collector.mesgs.size(), 3u);
    EXPECT_TRUE(collector.mesgs.back().GetDeveloperFields()[0].GetDefinition().IsDefined());
    const std::string second_bad = first.file() + second.file().substr(0, 16) + "\x01";
    EXPECT_EQ(decodeError(second_bad),
              "FIT decode error: Unexpected end of input stream at byte: " + std::to_string(second_bad.size()));
}

TEST(FitDecode, IsFitAndCheckIntegrity)
{
    FitBuilder b;
    recordDefinition(b).data(0, {}).u32(5).bytes({60});
    const std::string file = b.file();
    Decode d;
    std::istringstream in(file);
    EXPECT_TRUE(d.IsFIT(in));
    EXPECT_EQ(in.tellg(), 0);
    EXPECT_TRUE(d.CheckIntegrity(in));
    std::istringstream twice(file + file);
    EXPECT_TRUE(d.CheckIntegrity(twice));
    std::istringstream cut(file.substr(0, file.size() - 5));
    EXPECT_TRUE(d.CheckIntegrity(cut));
    std::string corrupt = file;
    corrupt[20] ^= 0x40;
    std::istringstream bad(corrupt);
    EXPECT_FALSE(d.CheckIntegrity(bad));
    std::string v3 = file;
    v3[1] = 0x30;
    std::istringstream newer(v3);
    EXPECT_FALSE(Decode().IsFIT(newer));
}

TEST(FitDecode, ZeroDataSizeIsReadOnTheSecondRound)
{
    FitBuilder b;
    recordDefinition(b).data(0, {}).u32(5).bytes({60});
    const std::string file = FitBuilder::header(0x20, 0) + b.records();
    EXPECT_EQ(decodeError(file), "FIT decode error: File Size is 0. Error at byte : 7");
    Decode d;
    std::istringstream in(file);
    EXPECT_FALSE(d.CheckIntegrity(in));
    EXPECT_EQ(d.getInvalidDataSize(), 1);
    Collector collector;
    EXPECT_TRUE(decode(file, collector, &d));
    EXPECT_EQ(collector.mesgs.size(), 1u);
}

TEST(FitDecode, PauseAndResume)
{
    FitBuilder b;
    recordDefinition(b).data(0, {}).u32(5).bytes({60}).data(0, {}).u32(6).bytes({61});
    const std::string file = b.file();
    std::istringstream in(file);
    Decode d;
    Collector collector;
    collector.onMesg = [&](Mesg&) {
        if (collector.mesgs.size() == 1)
            d.Pause();
    };
    EXPECT_FALSE(d.Read(&in, &collector, nullptr, nullptr));
    EXPECT_EQ(collector.mesgs.size(), 1u);
    EXPECT_TRUE(d.Resume());
    EXPECT_EQ(collector.mesgs.size(), 2u);
}

TEST(FitDecode, SkipHeaderAndIncompleteStream)
{
    FitBuilder b;
    recordDefinition(b).data(0, {}).u32(5).bytes({60});
    Decode skip;
    skip.SkipHeader();
    Collector collector;
    EXPECT_TRUE(decode(b.records(), collector, &skip));
    EXPECT_EQ(collector.mesgs.size(), 1u);
    Decode skipCut;
    skipCut.SkipHeader();
    EXPECT_EQ(decodeError(b.records().substr(0, b.records().size() - 2), &skipCut),
              "FIT decode error: Unexpected end of input stream at byte: " + std::to_string(b.records().size() - 2));

    const std::string file = b.file();
    Decode incomplete;
    incomplete.IncompleteStream();
    Collector partial;
    EXPECT_TRUE(decode(file.substr(0, file.size() - 2), partial, &incomplete));
    Decode inside;
    inside.IncompleteStream();
    EXPECT_FALSE(decode(file.substr(0, file.size() - 3), partial, &inside));

    Decode started;
    std::istringstream in(file);
    std::istringstream check(file);
    started.CheckIntegrity(check);  // a check does not count as a start
    started.SkipHeader();
    Decode used;
    used.Read(in, partial);
    EXPECT_THROW(used.SkipHeader(), RuntimeException);
    EXPECT_THROW(used.IncompleteStream(), RuntimeException);
}

}  // namespace
}  // namespace fit
