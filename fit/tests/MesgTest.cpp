#include "fit/Mesg.h"

#include <gtest/gtest.h>
#include <sstream>

namespace fit {
namespace {

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

TEST(FitMesg, IdentityAndLocalNumber)
{
    const Mesg unknown(std::uint16_t{60000});
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_EQ(unknown.GetName(), "unknown");
    EXPECT_EQ(unknown.GetNum(), 0xFFFF);

    Mesg record(Profile::MESG_RECORD);
    EXPECT_EQ(record.GetName(), "record");
    record.SetLocalNum(5);
    record.SetLocalNum(16);
    EXPECT_EQ(record.GetLocalNum(), 5);
}

TEST(FitMesg, AddFieldKeepsSetFieldReplaces)
{
    Mesg record(Profile::MESG_RECORD);
    Field first(std::uint16_t{20}, std::uint8_t{3});
    first.SetUINT8Value(100);
    record.AddField(first);
    Field second(std::uint16_t{20}, std::uint8_t{3});
    second.SetUINT8Value(120);
    record.AddField(second);
    EXPECT_EQ(record.GetFieldUINT8Value(3), 100);
    record.SetField(second);
    EXPECT_EQ(record.GetFieldUINT8Value(3), 120);
    EXPECT_EQ(record.GetNumFields(), 1);
    EXPECT_TRUE(record.HasField(3));
    EXPECT_FALSE(record.HasField(259));
}

TEST(FitMesg, MissingFieldsGiveInvalidValues)
{
    const Mesg record(Profile::MESG_RECORD);
    EXPECT_EQ(record.GetFieldUINT16Value(7), 0xFFFF);
    EXPECT_EQ(record.GetFieldUINT32ZValue(7), 0u);
    EXPECT_EQ(record.GetFieldSTRINGValue(7), L"");
    EXPECT_TRUE(isFloat64Invalid(record.GetFieldFLOAT64Value(7)));
    EXPECT_EQ(record.GetFieldNumValues(7), 0);
}

TEST(FitMesg, SubFieldSelectionFollowsTheReferenceField)
{
    // file_id.product reads as dodoze_product (subfield 1) for manufacturer 1, 15 or 13.
    Mesg fileId(Profile::MESG_FILE_ID);
    fileId.SetFieldUINT16Value(2, 1234);
    EXPECT_EQ(fileId.GetActiveSubFieldIndex(2), 0xFFFF);
    EXPECT_EQ(fileId.GetFieldUINT16Value(2, 0, 1), 0xFFFF);
    EXPECT_EQ(fileId.GetField(std::string("dodoze_product")), nullptr);

    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{1, 1}, {15, 1}, {13, 1}, {263, 0}, {2, 0xFFFF}};
    for (const auto& [manufacturer, active] : cases) {
        fileId.SetFieldUINT16Value(1, manufacturer);
        EXPECT_EQ(fileId.GetActiveSubFieldIndex(2), active) << manufacturer;
        EXPECT_EQ(fileId.GetActiveSubFieldIndexByFieldIndex(0), active);
        EXPECT_EQ(fileId.CanSupportSubField(2, 1), active == 1);
    }
    fileId.SetFieldUINT16Value(1, 15);
    EXPECT_EQ(fileId.GetFieldUINT16Value(2, 0, 1), 1234);
    EXPECT_EQ(fileId.GetField(std::string("dodoze_product")), fileId.GetField(std::uint8_t{2}));
    EXPECT_TRUE(fileId.CanSupportSubField(2, 0xFFFE));
    EXPECT_FALSE(fileId.CanSupportSubField(2, 7));
}

TEST(FitMesg, SubFieldReferenceIsRoundedPhysicalValue)
{
    // The reference value is the physical value rounded half away from zero; a float32
    // manufacturer field gives it fractions.
    Mesg fileId(Profile::MESG_FILE_ID);
    fileId.SetFieldUINT16Value(2, 9);
    const std::pair<float, std::uint16_t> cases[] = {{263.4f, 0}, {262.6f, 0}, {263.6f, 0xFFFF}, {262.4f, 0xFFFF}};
    for (const auto& [value, active] : cases) {
        Field manufacturer(std::uint16_t{0}, std::uint8_t{1});
        manufacturer.SetBaseType(FIT_BASE_TYPE_FLOAT32);
        manufacturer.SetFLOAT32Value(value);
        fileId.SetField(manufacturer);
        EXPECT_EQ(fileId.GetActiveSubFieldIndex(2), active) << value;
    }
    Field invalid(std::uint16_t{0}, std::uint8_t{1});
    invalid.SetUINT16Value(0xFFFF);  // an invalid reference meets no map
    fileId.SetField(invalid);
    EXPECT_EQ(fileId.GetActiveSubFieldIndex(2), 0xFFFF);
}

TEST(FitMesg, RemoveExpandedAndOverrideFields)
{
    Mesg record(Profile::MESG_RECORD);
    for (std::uint8_t num : {3, 4, 5, 6}) {
        Field field(std::uint16_t{20}, num);
        field.SetUINT8Value(1);
        field.SetIsExpanded(num == 4 || num == 6);
        record.AddField(field);
    }
    record.RemoveExpandedFields();
    ASSERT_EQ(record.GetNumFields(), 2);
    EXPECT_EQ(record.GetFieldByIndex(0)->GetNum(), 3);
    EXPECT_EQ(record.GetFieldByIndex(1)->GetNum(), 5);
    EXPECT_EQ(record.GetFieldByIndex(2), nullptr);
}

TEST(FitMesg, WritesDataRecords)
{
    Mesg record(Profile::MESG_RECORD);
    record.SetLocalNum(2);
    record.SetFieldUINT16Value(7, 0x1234);  // power, uint16
    std::ostringstream plain;
    EXPECT_EQ(record.Write(plain), 3u);
    EXPECT_EQ(plain.str(), bytesOf({0x02, 0x34, 0x12}));

    MesgDefinition def;
    def.SetNum(20);
    def.SetLocalNum(2);
    def.AddField(FieldDefinition(7, 6, 0x84));
    def.AddField(FieldDefinition(4, 1, 0x02));
    std::ostringstream padded;
    EXPECT_EQ(record.Write(padded, &def), 8u);
    EXPECT_EQ(padded.str(), bytesOf({0x02, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    std::ostringstream sint16;
    EXPECT_EQ(Mesg::WriteField(sint16, nullptr, 4, 0x83), 4);
    EXPECT_EQ(sint16.str(), bytesOf({0xFF, 0x7F, 0xFF, 0x7F}));
    Mesg withGrade(Profile::MESG_RECORD);
    withGrade.SetFieldSINT16Value(9, 5);
    std::ostringstream grade;
    EXPECT_EQ(Mesg::WriteField(grade, withGrade.GetField(std::uint8_t{9}), 4, 0x83), 4);
    EXPECT_EQ(grade.str(), bytesOf({0x05, 0x00, 0xFF, 0x7F}));

    Mesg empty(Profile::MESG_RECORD);
    empty.AddField(std::uint8_t{7});
    std::ostringstream none;
    EXPECT_EQ(empty.Write(none), 0u);
}

TEST(FitMesgDefinition, WritesDefinitionRecords)
{
    std::ostringstream blank;
    EXPECT_EQ(MesgDefinition().Write(blank), 6u);
    EXPECT_EQ(blank.str(), bytesOf({0x40, 0x00, 0x00, 0xFF, 0xFF, 0x00}));

    MesgDefinition def;
    def.SetNum(20);
    def.SetLocalNum(3);
    def.AddField(FieldDefinition(253, 4, 0x86));
    def.AddField(FieldDefinition(3, 1, 0x02));
    std::ostringstream plain;
    EXPECT_EQ(def.Write(plain), 12u);
    EXPECT_EQ(plain.str(), bytesOf({0x43, 0x00, 0x00, 0x14, 0x00, 0x02, 0xFD, 0x04, 0x86, 0x03, 0x01, 0x02}));

    def.AddDevField(DeveloperFieldDefinition(0, 1, 0));
    std::ostringstream dev;
    EXPECT_EQ(def.Write(dev), 16u);
    EXPECT_EQ(dev.str().front(), 0x63);
    EXPECT_EQ(dev.str().substr(12), bytesOf({0x01, 0x00, 0x01, 0x00}));

    def.SetLocalNum(20);
    std::ostringstream high;
    def.Write(high);
    EXPECT_EQ(high.str().front(), 0x64);
}

TEST(FitMesgDefinition, SupportAndEquality)
{
    MesgDefinition wide;
    wide.SetNum(20);
    wide.AddField(FieldDefinition(3, 4, 0x86));
    wide.AddField(FieldDefinition(4, 1, 0x02));
    MesgDefinition narrow;
    narrow.SetNum(20);
    narrow.AddField(FieldDefinition(3, 2, 0x84));
    EXPECT_TRUE(wide.Supports(narrow));
    narrow.GetFields()[0].SetSize(8);
    EXPECT_FALSE(wide.Supports(narrow));
    narrow.GetFields()[0].SetSize(2);
    narrow.AddField(FieldDefinition(5, 1, 0x02));
    EXPECT_FALSE(wide.Supports(narrow));
    MesgDefinition otherLocal = wide;
    otherLocal.SetLocalNum(1);
    EXPECT_FALSE(wide.Supports(otherLocal));

    MesgDefinition reversed;
    reversed.SetNum(20);
    reversed.AddField(FieldDefinition(4, 1, 0x02));
    reversed.AddField(FieldDefinition(3, 4, 0x86));
    EXPECT_FALSE(wide == reversed);
    EXPECT_TRUE(wide.Supports(reversed));
    EXPECT_TRUE(reversed.Supports(wide));

    Mesg record(Profile::MESG_RECORD);
    record.AddField(std::uint8_t{3});
    const MesgDefinition fromMesg(record);
    ASSERT_EQ(fromMesg.GetNumFields(), 1);
    EXPECT_EQ(fromMesg.GetFields()[0].GetSize(), 0);
}

TEST(FitMesg, OverrideFieldsListDeveloperFieldsByNativeNumber)
{
    Mesg description(Profile::MESG_FIELD_DESCRIPTION);
    description.SetFieldUINT8Value(0, 0);
    description.SetFieldUINT8Value(1, 9);
    description.SetFieldUINT8Value(2, FIT_BASE_TYPE_UINT8);
    description.SetFieldUINT8Value(15, 5);
    Mesg developer(Profile::MESG_DEVELOPER_DATA_ID);
    developer.SetFieldUINT8Value(3, 0);
    Mesg other = description;
    other.SetFieldUINT8Value(1, 10);

    Mesg record(Profile::MESG_RECORD);
    record.AddDeveloperField(DeveloperField(description, developer));
    record.AddDeveloperField(DeveloperField(other, developer));
    record.AddDeveloperField(DeveloperField(description, developer));  // replaces the first
    EXPECT_EQ(record.GetNumDevFields(), 2);
    EXPECT_EQ(record.GetOverrideFields(5).size(), 2u);
    record.SetFieldUINT32Value(5, 100);
    const auto fields = record.GetOverrideFields(5);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], record.GetField(std::uint8_t{5}));
    EXPECT_NE(record.GetDeveloperField(0, 10), nullptr);
    EXPECT_EQ(record.GetDeveloperField(1, 10), nullptr);
}

}  // namespace
}  // namespace fit
