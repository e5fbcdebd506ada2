#include "fit/Profile.h"

#include <gtest/gtest.h>
#include <set>

namespace fit {
namespace {

TEST(FitProfile, TableShape)
{
    std::size_t fields = 0, subFields = 0, components = 0, maps = 0;
    std::set<std::uint16_t> numbers;
    std::set<std::string_view> names;
    for (const Profile::MESG& mesg : Profile::mesgs) {
        numbers.insert(mesg.num);
        names.insert(mesg.name);
        EXPECT_LE(mesg.num, 313);
        fields += mesg.numFields;
        for (std::uint16_t f = 0; f < mesg.numFields; ++f) {
            const Profile::FIELD& field = mesg.fields[f];
            subFields += field.numSubFields;
            components += field.numComponents;
            for (std::uint16_t s = 0; s < field.numSubFields; ++s) {
                components += field.subFields[s].numComponents;
                maps += field.subFields[s].numMaps;
            }
        }
        if (mesg.numFields > 0) {
            EXPECT_EQ(mesg.fields[mesg.numFields - 2].num, 252) << mesg.name;
            EXPECT_EQ(mesg.fields[mesg.numFields - 1].num, 251) << mesg.name;
        }
    }
    EXPECT_EQ(std::size(Profile::mesgs), 295u);
    EXPECT_EQ(numbers.size(), 295u);
    EXPECT_EQ(names.size(), 295u);
    EXPECT_EQ(fields, 3922u);
    EXPECT_EQ(subFields, 202u);
    EXPECT_EQ(components, 502u);
    EXPECT_EQ(maps, 255u);
}

TEST(FitProfile, FixedIndexes)
{
    const std::pair<Profile::MESG_INDEX, std::string_view> cases[] = {
        {Profile::MESG_FILE_ID, "file_id"},
        {Profile::MESG_RECORD, "record"},
        {Profile::MESG_FIELD_DESCRIPTION, "field_description"},
        {Profile::MESG_DEVELOPER_DATA_ID, "developer_data_id"},
        {Profile::MESG_PAD, "pad"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(Profile::mesgs[index].name, name);
    EXPECT_EQ(Profile::MESG_FILE_ID, 0);
    EXPECT_EQ(Profile::MESG_RECORD, 71);
    EXPECT_EQ(Profile::MESG_FIELD_DESCRIPTION, 248);
    EXPECT_EQ(Profile::MESG_DEVELOPER_DATA_ID, 249);
    EXPECT_EQ(Profile::MESG_PAD, 294);
    const Profile::FIELD& timestamp = Profile::mesgs[Profile::MESG_RECORD].fields[0];
    EXPECT_EQ(timestamp.num, 253);
    EXPECT_EQ(timestamp.baseType, 0x86);
    EXPECT_EQ(timestamp.units, "s");
    EXPECT_EQ(Profile::mesgs[Profile::MESG_RECORD].numFields, 120);
}

TEST(FitProfile, PadEntryAndUnknownLookups)
{
    const Profile::MESG* pad = Profile::GetMesg(std::uint16_t{105});
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad, Profile::GetMesg(std::string("pad")));
    EXPECT_EQ(pad->numFields, 0);
    EXPECT_EQ(pad->fields, nullptr);
    EXPECT_EQ(Profile::GetFieldIndex(105, 251), 0xFFFF);
    EXPECT_EQ(Profile::GetField(std::string("pad"), std::string("pad")), nullptr);
    EXPECT_EQ(Profile::GetMesg(std::uint16_t{65535}), nullptr);
    EXPECT_EQ(Profile::GetMesg(std::uint16_t{314}), nullptr);
    EXPECT_EQ(Profile::GetMesg(std::string("")), nullptr);
    EXPECT_EQ(Profile::GetMesg(std::string("File_id")), nullptr);
    EXPECT_EQ(Profile::GetFieldIndex(0, 255), 0xFFFF);
    EXPECT_EQ(Profile::GetFieldIndex(std::string("split"), std::string("pad")), 30);
}

TEST(FitProfile, FieldLookups)
{
    struct Case {
        std::uint16_t mesg;
        std::uint8_t field;
        std::uint16_t index;
    };
    const Case cases[] = {
        {0, 252, 9}, {162, 253, 0}, {162, 0, 1}, {2, 6, 0xFFFF}, {2, 119, 115}, {2, 251, 163}, {258, 254, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Profile::GetFieldIndex(c.mesg, c.field), c.index) << c.mesg << "/" << int(c.field);
    const Profile::FIELD* checksum = Profile::GetField(0, 252);
    ASSERT_NE(checksum, nullptr);
    EXPECT_EQ(checksum->name, "checksum");
    EXPECT_EQ(Profile::GetFieldIndex(std::string("slave_device"), std::string("manufacturer")), 0);
    EXPECT_EQ(Profile::GetFieldIndex(std::string("user_profile"), std::string("halvory_running_maxMET")),
              Profile::GetFieldIndex(std::string("user_profile"), std::string("halvory_running_maxMET")));
    EXPECT_NE(Profile::GetField(std::string("user_profile"), std::string("halvory_running_maxMET")), nullptr);
    EXPECT_EQ(Profile::GetField(std::string("user_profile"), std::string("halvory_running_maxmet")), nullptr);
}

TEST(FitProfile, SubFieldSelectionByName)
{
    // A subfield name finds the field that holds it.
    EXPECT_EQ(Profile::GetFieldIndex(std::string("file_id"), std::string("dodoze_product")), 2);
    EXPECT_EQ(Profile::GetField(std::string("file_id"), std::string("dodoze_product"))->name, "product");
    EXPECT_EQ(Profile::GetSubFieldIndex("file_id", "product", "dodoze_product"), 1);
    EXPECT_EQ(Profile::GetSubFieldIndex("file_id", "product", "nothing"), 0xFFFF);
    EXPECT_EQ(Profile::GetSubFieldIndex("file_id", "type", "anything"), 0xFFFF);
    EXPECT_EQ(Profile::GetFieldIndex(std::string("mesg_capabilities"), std::string("num_per_file")), 4);

    const Profile::SUBFIELD* sub = Profile::GetSubField(0, 2, 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->name, "dodoze_product");
    ASSERT_EQ(sub->numMaps, 3);
    EXPECT_EQ(sub->maps[0].refFieldValue, 1u);
    EXPECT_EQ(sub->maps[2].refFieldValue, 13u);
    EXPECT_EQ(sub->maps[0].refFieldNum, 1);
    EXPECT_EQ(Profile::GetSubField(0, 2, 2), nullptr);  // position == count
    EXPECT_EQ(Profile::GetSubField(0, 0, 0), nullptr);  // a field without subfields
    EXPECT_EQ(Profile::GetSubField("slave_device", "product", "favero_product")->maps[0].refFieldNum, 0);
}

TEST(FitProfile, ComponentsKeepTheirCells)
{
    const Profile::FIELD* csd = Profile::GetField(20, 8);
    ASSERT_NE(csd, nullptr);
    ASSERT_EQ(csd->numComponents, 2);
    EXPECT_EQ(csd->components[0].num, 6);
    EXPECT_EQ(csd->components[0].bits, 12);
    EXPECT_EQ(csd->components[0].scale, 100.0);
    EXPECT_EQ(csd->components[1].num, 5);
    EXPECT_EQ(csd->components[1].scale, 16.0);
    EXPECT_EQ(csd->components[1].accumulate, 1);
    EXPECT_EQ(Profile::GetField(20, 5)->isAccumulated, 1);
    EXPECT_EQ(Profile::GetField(20, 69)->scale, 0.7111111);
    EXPECT_EQ(Profile::GetField(20, 66)->offset, -101325.0);
    // Zero-width components stand in their arrays like any other.
    const Profile::FIELD* time256 = Profile::GetField(std::string("bike_radar_data"), std::string("time256"));
    ASSERT_NE(time256, nullptr);
    ASSERT_EQ(time256->numComponents, 1);
    EXPECT_EQ(time256->components[0].bits, 0);
}

}  // namespace
}  // namespace fit
