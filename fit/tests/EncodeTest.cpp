#include "FitBuilder.h"
#include "fit/Decode.h"
#include "fit/Encode.h"

#include <gtest/gtest.h>
#include <sstream>

namespace fit {
namespace {

struct Collector : MesgListener, MesgDefinitionListener {
    std::vector<Mesg> mesgs;
    std::vector<MesgDefinition> definitions;
    void OnMesg(Mesg& mesg) override { mesgs.push_back(mesg); }
    void OnMesgDefinition(MesgDefinition& definition) override { definitions.push_back(definition); }
};

Collector decodeAll(const std::string& bytes)
{
    Collector collector;
    std::istringstream in(bytes);
    Decode decode;
    EXPECT_TRUE(decode.Read(in, collector, collector));
    return collector;
}

Mesg record(std::uint32_t timestamp, std::uint8_t heartRate)
{
    Mesg mesg(Profile::MESG_RECORD);
    mesg.SetFieldUINT32Value(253, timestamp);
    mesg.SetFieldUINT8Value(3, heartRate);
    return mesg;
}

std::string encode(ProtocolVersion version, const std::vector<Mesg>& mesgs)
{
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    Encode encoder(version);
    encoder.Open(file);
    encoder.Write(mesgs);
    EXPECT_TRUE(encoder.Close());
    return file.str();
}

std::uint32_t dataSize(const std::string& file)
{
    return static_cast<std::uint8_t>(file[4]) | static_cast<std::uint8_t>(file[5]) << 8 |
           static_cast<std::uint8_t>(file[6]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[7])) << 24;
}

TEST(FitEncode, EmptyFileIsSixteenBytes)
{
    const std::string file = encode(ProtocolVersion::Protocol10, {});
    ASSERT_EQ(file.size(), 16u);
    EXPECT_EQ(file[0], 14);
    EXPECT_EQ(file[1], 0x10);
    EXPECT_EQ(dataSize(file), 0u);
    EXPECT_EQ(file.substr(8, 4), ".FIT");
    EXPECT_EQ(CRC::Calc16(file.data(), 12), static_cast<std::uint8_t>(file[12]) | static_cast<std::uint8_t>(file[13])
                                                                                      << 8);
    EXPECT_EQ(CRC::Calc16(file.data(), 16), 0);
    EXPECT_EQ(encode(ProtocolVersion::Protocol20, {})[1], 0x20);

    BufferEncode buffer;
    const std::string first = buffer.Close();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_EQ(first[1], 0x20);
    buffer.Write(record(1, 2));
    EXPECT_GT(buffer.Close().size(), 16u);
    EXPECT_EQ(buffer.Close().size(), 16u);
}

TEST(FitEncode, DefinitionsOnlyWhenNeeded)
{
    Mesg fileId(Profile::MESG_FILE_ID);
    fileId.SetFieldENUMValue(0, 4);
    Mesg subset(Profile::MESG_RECORD);
    subset.SetFieldUINT8Value(3, 99);
    Mesg wider = record(3, 4);
    wider.SetFieldUINT8Value(3, 5, 1);  // heart rate now two bytes
    const std::string file =
        encode(ProtocolVersion::Protocol10, {record(1, 60), record(2, 61), subset, fileId, record(5, 62), wider});
    const Collector decoded = decodeAll(file);
    // record, file_id (same local number, other message), record again, then the wider record.
    ASSERT_EQ(decoded.definitions.size(), 4u);
    ASSERT_EQ(decoded.mesgs.size(), 6u);
    EXPECT_FALSE(decoded.mesgs[2].HasField(253));  // written as invalid, read back as absent
    EXPECT_EQ(decoded.mesgs[2].GetFieldUINT8Value(3), 99);
    EXPECT_EQ(decoded.mesgs[3].GetFieldENUMValue(0), 4);
    EXPECT_EQ(decoded.mesgs[5].GetFieldNumValues(3), 2);
    EXPECT_EQ(dataSize(file), file.size() - 16);
    EXPECT_EQ(CRC::Calc16(file.data(), static_cast<std::uint32_t>(file.size())), 0);
}

TEST(FitEncode, ExplicitDefinitionIsReused)
{
    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    Encode encoder;
    encoder.Open(file);
    const Mesg mesg = record(1, 60);
    encoder.Write(MesgDefinition(mesg));
    encoder.Write(mesg);
    ASSERT_TRUE(encoder.Close());
    EXPECT_EQ(decodeAll(file.str()).definitions.size(), 1u);
}

TEST(FitEncode, ProtocolOneDropsWhatItCannotHold)
{
    Mesg withUint64 = record(1, 60);
    Field big(std::uint16_t{20}, std::uint8_t{3});
    big.SetBaseType(FIT_BASE_TYPE_UINT64);
    big.SetUINT64Value(5);
    withUint64.SetField(big);

    Mesg description(Profile::MESG_FIELD_DESCRIPTION);
    description.SetFieldUINT8Value(0, 0);
    description.SetFieldUINT8Value(1, 0);
    description.SetFieldUINT8Value(2, FIT_BASE_TYPE_UINT8);
    Mesg developer(Profile::MESG_DEVELOPER_DATA_ID);
    developer.SetFieldUINT8Value(3, 0);
    Mesg withDev = record(2, 61);
    DeveloperField devField(description, developer);
    devField.SetUINT8Value(7);
    withDev.AddDeveloperField(devField);

    const std::string v1 = encode(ProtocolVersion::Protocol10, {withUint64, withDev});
    EXPECT_EQ(v1.size(), 16u);
    const std::string v2 = encode(ProtocolVersion::Protocol20, {withUint64, withDev});
    const Collector decoded = decodeAll(v2);
    ASSERT_EQ(decoded.mesgs.size(), 2u);
    EXPECT_EQ(decoded.mesgs[1].GetNumDevFields(), 1);
    EXPECT_EQ(decoded.mesgs[1].GetDeveloperFields()[0].GetUINT8Value(0), 7);

    V1Validator v1Rules;
    MesgDefinition sint64;
    sint64.AddField(FieldDefinition(1, 8, FIT_BASE_TYPE_SINT64));
    EXPECT_FALSE(v1Rules.ValidateMesgDefn(sint64));
    MesgDefinition float64;
    float64.AddField(FieldDefinition(1, 8, FIT_BASE_TYPE_FLOAT64));
    EXPECT_TRUE(v1Rules.ValidateMesgDefn(float64));
    EXPECT_TRUE(v1Rules.ValidateMesg(Mesg(Profile::MESG_RECORD)));
    EXPECT_TRUE(ProtocolValidator(ProtocolVersion::Protocol20).ValidateMesg(withDev));
}

TEST(FitEncode, ClosedWithoutOpenAndBadLocalNumbers)
{
    Encode encoder;
    encoder.Write(record(1, 2));
    EXPECT_FALSE(encoder.Close());

    std::stringstream file(std::ios::in | std::ios::out | std::ios::binary);
    encoder.Open(file);
    MesgDefinition definition;
    definition.SetNum(20);
    definition.SetLocalNum(20);
    EXPECT_THROW(encoder.Write(definition), RuntimeException);
    BufferEncode buffer;
    EXPECT_THROW(buffer.Write(definition), RuntimeException);
    EXPECT_TRUE(encoder.Close());
    EXPECT_EQ(file.str().size(), 16u);
}

TEST(FitEncode, FieldsWithoutValuesAreLeftOut)
{
    // A zero-size field would make the definition undecodable and the record unwritable.
    Mesg sparse = record(7, 1);
    sparse.AddField(std::uint8_t{4});
    const std::string file = encode(ProtocolVersion::Protocol20, {sparse, record(1, 2)});
    const Collector decoded = decodeAll(file);
    ASSERT_EQ(decoded.mesgs.size(), 2u);
    EXPECT_EQ(decoded.mesgs[0].GetFieldUINT32Value(253), 7u);
    EXPECT_FALSE(decoded.mesgs[0].HasField(4));
    EXPECT_EQ(decoded.mesgs[1].GetFieldUINT8Value(3), 2);
}

TEST(FitRoundTrip, DecodeOfEncodeKeepsValues)
{
    Mesg fileId(Profile::MESG_FILE_ID);
    fileId.SetFieldENUMValue(0, 4);
    fileId.SetFieldUINT16Value(1, 1);
    fileId.SetFieldUINT16Value(2, 2700, 0, 1);
    fileId.SetFieldSTRINGValue(8, L"Caf\u00e9 \u20ac");
    Mesg session(Profile::MESG_SESSION);
    session.SetLocalNum(3);
    session.SetFieldFLOAT64Value(14, 3.25);   // avg_speed, scale 1000
    session.SetFieldSINT32Value(3, -123456);  // start_position_lat
    Mesg lap(Profile::MESG_LAP);
    lap.SetFieldUINT32Value(253, 1234567);
    const std::vector<Mesg> mesgs = {fileId, session, lap, record(1, 60), record(2, 61)};

    for (const std::string& file : {encode(ProtocolVersion::Protocol20, mesgs), [&] {
                                        BufferEncode buffer;
                                        buffer.Write(mesgs);
                                        return buffer.Close();
                                    }()}) {
        const Collector decoded = decodeAll(file);
        ASSERT_EQ(decoded.mesgs.size(), mesgs.size());
        for (std::size_t i = 0; i < mesgs.size(); ++i) {
            const Mesg& in = mesgs[i];
            const Mesg& out = decoded.mesgs[i];
            EXPECT_EQ(out.GetNum(), in.GetNum());
            EXPECT_EQ(out.GetLocalNum(), in.GetLocalNum());
            for (int f = 0; f < in.GetNumFields(); ++f) {
                const Field* expected = in.GetFieldByIndex(static_cast<std::uint16_t>(f));
                const Field* actual = out.GetField(expected->GetNum());
                ASSERT_NE(actual, nullptr) << in.GetName() << "." << expected->GetName();
                EXPECT_EQ(actual->GetSTRINGValue(0), expected->GetSTRINGValue(0)) << expected->GetName();
            }
        }
        EXPECT_EQ(decoded.mesgs[0].GetFieldSTRINGValue(8), L"Caf\u00e9 \u20ac");
        EXPECT_DOUBLE_EQ(decoded.mesgs[1].GetFieldFLOAT64Value(14), 3.25);
    }
}

}  // namespace
}  // namespace fit

namespace fit {
namespace {

TEST(FitEncode, DefinitionIsRewrittenWhenTypesOrDeveloperFieldsWouldBeLost)
{
    Mesg plain = record(1, 60);
    Mesg retyped = record(2, 61);
    Field wide(std::uint16_t{20}, std::uint8_t{3});
    wide.SetBaseType(FIT_BASE_TYPE_UINT16);
    wide.SetUINT16Value(300);
    retyped.SetField(wide);
    Mesg withDev = record(3, 62);
    DeveloperField devField(DeveloperFieldDefinition(0, 1, 0));
    devField.SetUINT8Value(7);
    withDev.AddDeveloperField(devField);

    const Collector decoded = decodeAll(encode(ProtocolVersion::Protocol20, {retyped, plain, withDev}));
    EXPECT_EQ(decoded.definitions.size(), 3u);
    ASSERT_EQ(decoded.mesgs.size(), 3u);
    EXPECT_EQ(decoded.mesgs[1].GetFieldUINT8Value(3), 60);
    ASSERT_EQ(decoded.mesgs[2].GetNumDevFields(), 1);
    EXPECT_EQ(decoded.mesgs[2].GetDeveloperFields()[0].GetUINT8Value(0), 7);
}

}  // namespace
}  // namespace fit
