#include "fit/DeveloperField.h"
#include "fit/Field.h"
#include "fit/Log.h"
#include "fit/Mesg.h"

#include <bit>
#include <gtest/gtest.h>
#include <sstream>

namespace fit {
namespace {

// A field of the record message by number (the profile gives its base type, scale and offset).
Field recordField(std::uint8_t num) { return Field(std::uint16_t{20}, num); }

void read(FieldBase& field, std::initializer_list<std::uint8_t> bytes)
{
    const std::vector<std::uint8_t> data(bytes);
    field.Read(data.data(), static_cast<std::uint8_t>(data.size()));
}

TEST(FitFieldValues, AllInvalidBytesStoreNothing)
{
    Field heartRate = recordField(3);  // uint8
    read(heartRate, {0xFF});
    EXPECT_EQ(heartRate.GetNumValues(), 0);
    EXPECT_EQ(heartRate.GetUINT8Value(0), 0xFF);
    std::ostringstream out;
    EXPECT_EQ(heartRate.Write(out), 0);
    EXPECT_TRUE(out.str().empty());
}

TEST(FitFieldValues, MixedInvalidElementsAreKept)
{
    Field power = recordField(7);  // uint16
    read(power, {0x34, 0x12, 0xFF, 0xFF});
    EXPECT_EQ(power.GetNumValues(), 2);
    EXPECT_EQ(power.GetUINT16Value(0), 0x1234);
    EXPECT_EQ(power.GetUINT16Value(1), 0xFFFF);
    EXPECT_TRUE(power.IsValueValid(0));
    EXPECT_FALSE(power.IsValueValid(1));
    EXPECT_EQ(power.GetUINT16Value(2), 0xFFFF);  // past the end: the invalid value
}

TEST(FitFieldValues, ScaleOffsetAndRounding)
{
    Field altitude = recordField(2);  // uint16, scale 5, offset 500
    read(altitude, {0x80, 0x0C});     // 3200
    EXPECT_DOUBLE_EQ(altitude.GetFLOAT64Value(0), 140.0);
    altitude.SetFLOAT64Value(140.0, 0);
    EXPECT_EQ(altitude.GetUINT16Value(0), 3200);

    Field temperature = recordField(13);  // sint8, scale 1
    temperature.SetFLOAT64Value(-0.5, 0);
    EXPECT_EQ(temperature.GetSINT8Value(0), -1);
    temperature.SetFLOAT64Value(2.5, 0);
    EXPECT_EQ(temperature.GetSINT8Value(0), 3);

    Field grade = recordField(9);  // sint16, scale 100
    grade.SetSINT16Value(125, 0);
    EXPECT_EQ(grade.GetSTRINGValue(0), L"1.25");
    grade.SetSINT16Value(0x7FFF, 0);
    EXPECT_EQ(grade.GetSTRINGValue(0), L"");
}

TEST(FitFieldValues, Float32PassesThroughSinglePrecision)
{
    Field timestamp = recordField(253);
    timestamp.SetUINT32Value(0x01234567, 0);
    EXPECT_EQ(timestamp.GetFLOAT32Value(0), static_cast<float>(0x01234567));
    EXPECT_DOUBLE_EQ(timestamp.GetFLOAT64Value(0), 0x01234567);

    Field gforce = recordField(86);  // float32
    gforce.SetUINT32Value(0x7FFFFFFF, 0);
    EXPECT_TRUE(isFloat32Invalid(gforce.GetFLOAT32Value(0)));
    EXPECT_TRUE(isFloat64Invalid(gforce.GetFLOAT64Value(0)));
    gforce.SetFLOAT32Value(1.5f, 0);
    EXPECT_EQ(gforce.GetFLOAT32Value(0), 1.5f);
}

TEST(FitFieldValues, TypedGettersZeroExtend)
{
    Field temperature = recordField(13);  // sint8
    read(temperature, {0xFF});
    EXPECT_EQ(temperature.GetSINT16Value(0), 255);
    EXPECT_EQ(temperature.GetSINT8Value(0), -1);
    Field power = recordField(7);
    power.SetUINT16Value(7, 3);
    EXPECT_EQ(power.GetNumValues(), 4);
    EXPECT_EQ(power.GetUINT16Value(1), 0);
}

TEST(FitFieldValues, TypedGettersReadEachElementAtItsOwnWidth)
{
    // Every getter reads the element at the field's own element size, narrowed or widened to
    // its type, and the invalid value of the field's type past the last element; alike for
    // values inside the field and on the heap, for copies, and after the base type changes.
    struct Case {
        const char* what;
        std::uint8_t num;       // a record field
        std::size_t elements;   // of 0x0102030405060708 + i, at the field's width
        std::uint8_t narrowTo;  // a narrower base type set afterwards, or 0
    };
    const std::vector<Case> cases = {
        {"uint8 inside", 3, 3, 0},
        {"uint8 on the heap", 3, 40, 0},
        {"uint16 inside", 7, 4, 0},
        {"uint16 on the heap", 7, 20, 0},
        {"uint32 inside", 253, 2, 0},
        {"uint32 on the heap", 253, 9, 0},
        {"sint32 inside", 0, 3, 0},
        {"uint32 narrowed to uint16", 253, 3, FIT_BASE_TYPE_UINT16},
        {"uint16 narrowed to uint8", 7, 5, FIT_BASE_TYPE_UINT8},
    };
    for (const Case& c : cases) {
        Field field = recordField(c.num);
        if (c.narrowTo)
            field.SetBaseType(c.narrowTo);
        const std::size_t width = baseTypeSize(field.GetType());
        std::vector<std::uint8_t> bytes;
        for (std::size_t e = 0; e < c.elements; ++e)
            for (std::size_t b = 0; b < width; ++b)
                bytes.push_back(static_cast<std::uint8_t>(((0x0102030405060708ull + e) >> (8 * b)) & 0xFF));
        field.Read(bytes.data(), static_cast<std::uint8_t>(bytes.size()));
        const Field copy = field;
        const std::uint64_t invalid = baseTypeInvalidBits[field.GetType() & BaseTypeNumMask];
        for (const Field* f : {static_cast<const Field*>(&field), &copy}) {
            for (std::size_t e = 0; e <= c.elements; ++e) {
                const std::uint64_t element =
                    e < c.elements ? (0x0102030405060708ull + e) & (~0ull >> (64 - 8 * width)) : invalid;
                const auto index = static_cast<std::uint8_t>(e);
                EXPECT_EQ(f->GetUINT8Value(index), static_cast<std::uint8_t>(element)) << c.what << " " << e;
                EXPECT_EQ(f->GetUINT16Value(index), static_cast<std::uint16_t>(element)) << c.what << " " << e;
                EXPECT_EQ(f->GetUINT32Value(index), static_cast<std::uint32_t>(element)) << c.what << " " << e;
                EXPECT_EQ(f->GetSINT32Value(index), static_cast<std::int32_t>(element)) << c.what << " " << e;
                EXPECT_EQ(f->GetUINT64Value(index), element) << c.what << " " << e;
            }
        }
    }
}

TEST(FitFieldValues, BitExtraction)
{
    Field data = recordField(8);  // byte
    read(data, {0xAB, 0xCD});
    EXPECT_EQ(data.GetBitsValue(4, 8), 0xDAu);
    EXPECT_EQ(data.GetBitsValue(12, 8), 0xFFFFFFFFu);
    EXPECT_EQ(data.GetBitsValue(0, 0), 0u);
    Field one = recordField(8);
    read(one, {0x0F});
    EXPECT_EQ(one.GetBitsSignedValue(0, 4), -1);
    EXPECT_EQ(one.GetBitsSignedValue(4, 8), 0x7FFFFFFF);
    Field empty = recordField(8);
    EXPECT_EQ(empty.GetBitsValue(0, 0), 0xFFFFFFFFu);
}

TEST(FitFieldValues, RawValuesRoundHalfAwayFromZero)
{
    Field heartRate = recordField(3);
    heartRate.AddRawValue(2.5, 0);
    EXPECT_EQ(heartRate.GetUINT8Value(0), 3);
    heartRate.AddRawValue(-2.5, 0);
    EXPECT_EQ(heartRate.GetUINT8Value(0), 0xFD);
    EXPECT_EQ(FieldBase::Round(-0.5), -1.0);
    EXPECT_EQ(FieldBase::Round(0.49), 0.0);
    heartRate.AddRawValue(1e300, 1);  // out of range: wraps, never undefined
    EXPECT_EQ(heartRate.GetNumValues(), 2);
}

TEST(FitFieldValues, Strings)
{
    Field name(std::string("file_id"), std::string("product_name"));
    const std::string abc("abc\0\0\0\0\0", 8);
    name.Read(abc.data(), 8);
    EXPECT_EQ(name.GetNumValues(), 4);
    EXPECT_EQ(name.GetSTRINGValue(0), L"abc");
    EXPECT_EQ(name.GetSTRINGValue(1), L"");

    Field strings(std::string("file_id"), std::string("product_name"));
    strings.SetSTRINGValue(L"ab", 0);
    strings.SetSTRINGValue(L"cd", 1);
    strings.SetSTRINGValue(L"xyz", 0);
    EXPECT_EQ(strings.GetSTRINGValue(0), L"xyz");
    EXPECT_EQ(strings.GetSTRINGValue(1), L"cd");
    strings.SetSTRINGValue(L"e", 5);
    EXPECT_EQ(strings.GetNumValues(), 3);
    EXPECT_EQ(strings.GetSTRINGValue(2), L"e");
    EXPECT_EQ(strings.GetSize(), 9);

    // Unterminated text gets its terminator.
    Field text(std::string("file_id"), std::string("product_name"));
    text.Read("hi", 2);
    EXPECT_EQ(text.GetSize(), 3);
    EXPECT_EQ(text.GetSTRINGValue(0), L"hi");
}

// Texts longer than a field's 255 value bytes are cut at their last whole UTF-8 character, with a
// log line; setting a text never throws.
TEST(FitFieldValues, LongStringsAreCutAtAWholeCharacter)
{
    std::vector<std::string> lines;
    SetLogHandler([&lines](const std::string& line) { lines.push_back(line); });

    Field name(std::string("file_id"), std::string("product_name"));
    name.SetSTRINGValue(std::wstring(254, L'x'), 0);
    EXPECT_EQ(name.GetSize(), 255);
    EXPECT_TRUE(lines.empty());

    name.SetSTRINGValue(std::wstring(300, L'x'), 0);
    EXPECT_EQ(name.GetSize(), 255);
    EXPECT_EQ(name.GetSTRINGValue(0), std::wstring(254, L'x'));
    EXPECT_EQ(lines.size(), 1u);

    // 201 one-byte and 30 two-byte characters: 26 of the two-byte ones fit beside the terminator.
    const std::wstring mixed = std::wstring(201, L'x') + std::wstring(30, L'\u00E9');
    name.SetSTRINGValue(mixed, 0);
    EXPECT_EQ(name.GetSTRINGValue(0), std::wstring(201, L'x') + std::wstring(26, L'\u00E9'));
    EXPECT_EQ(name.GetSize(), 254);

    // A second text with no room left is left out; the first stays whole.
    name.SetSTRINGValue(std::wstring(254, L'x'), 0);
    name.SetSTRINGValue(L"y", 1);
    EXPECT_EQ(name.GetNumValues(), 1);
    EXPECT_EQ(name.GetSTRINGValue(0), std::wstring(254, L'x'));
    EXPECT_EQ(lines.size(), 3u);

    // Replacing the first text with a short one makes room for the second again.
    name.SetSTRINGValue(L"ab", 0);
    name.SetSTRINGValue(std::wstring(260, L'z'), 1);
    EXPECT_EQ(name.GetSTRINGValue(0), L"ab");
    EXPECT_EQ(name.GetSTRINGValue(1), std::wstring(251, L'z'));
    SetLogHandler(nullptr);
}

TEST(FitFieldValues, OversizedValuesThrowInsteadOfOverflowing)
{
    const std::string full(255, 'x');
    Field unterminated(std::string("file_id"), std::string("product_name"));
    EXPECT_THROW(unterminated.Read(full.data(), 255), RuntimeException);

    Field wide = recordField(253);
    EXPECT_THROW(wide.SetUINT32Value(1, 64), RuntimeException);
}

TEST(FitFieldValues, ReadOfPartialElementStaysInsideTheBytes)
{
    Field power = recordField(7);
    const std::uint8_t bytes[3] = {0xFF, 0xFF, 0xFF};
    power.Read(bytes, 3);
    EXPECT_EQ(power.GetNumValues(), 0);
    const std::uint8_t some[3] = {0x01, 0x00, 0x05};
    power.Read(some, 3);
    EXPECT_EQ(power.GetNumValues(), 1);
    EXPECT_EQ(power.GetUINT16Value(1), 0xFFFF);
}

// What a field reads back: its size and every value as text.
std::wstring contents(const FieldBase& field)
{
    std::wstring text = std::to_wstring(field.GetSize()) + L":";
    for (std::uint8_t i = 0; i < field.GetNumValues(); ++i)
        text += field.GetSTRINGValue(i) + L",";
    return text;
}

TEST(FitFieldValues, ValuesSurviveCopiesMovesAndAssignmentsInAndOutOfTheField)
{
    // Short values stay inside the field, long ones and strings beyond 24 bytes live on the heap.
    Field shortNumbers = recordField(7);
    shortNumbers.SetUINT16Value(300, 1);
    Field longNumbers = recordField(7);
    for (std::uint8_t i = 0; i < 30; ++i)
        longNumbers.SetUINT16Value(static_cast<std::uint16_t>(1000 + i), i);
    Field shortText(std::string("file_id"), std::string("product_name"));
    shortText.SetSTRINGValue(L"ab", 0);
    shortText.SetSTRINGValue(L"c", 1);
    Field longText(std::string("file_id"), std::string("product_name"));
    longText.SetSTRINGValue(L"a string longer than the inline room", 0);
    longText.SetSTRINGValue(L"and one more", 1);
    const Field empty = recordField(3);
    const std::vector<const Field*> fields = {&shortNumbers, &longNumbers, &shortText, &longText, &empty};
    ASSERT_EQ(contents(longNumbers).substr(0, 13), L"60:1000,1001,");

    for (const Field* source : fields) {
        const std::wstring expected = contents(*source);
        Field copy(*source);
        EXPECT_EQ(contents(copy), expected);
        Field moved(std::move(copy));
        EXPECT_EQ(contents(moved), expected);
        for (const Field* target : fields) {
            Field assigned(*target);
            assigned = *source;
            EXPECT_EQ(contents(assigned), expected);
            Field moveAssigned(*target);
            Field temporary(*source);
            moveAssigned = std::move(temporary);
            EXPECT_EQ(contents(moveAssigned), expected);
            moveAssigned = static_cast<const Field&>(moveAssigned);
            EXPECT_EQ(contents(moveAssigned), expected);
        }
    }
    // A message growing its field list moves every field.
    Mesg mesg(Profile::MESG_FILE_ID);
    mesg.SetFieldSTRINGValue(8, L"a product name longer than twenty-four bytes");
    for (std::uint8_t num = 0; num < 8; ++num)
        mesg.SetFieldUINT8Value(num, num);
    EXPECT_EQ(mesg.GetFieldSTRINGValue(8), L"a product name longer than twenty-four bytes");
}

TEST(FitProfileFields, UnknownFieldsAndOverrides)
{
    Field unknown(std::uint16_t{20}, std::uint8_t{200});
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_EQ(unknown.GetNum(), 0xFF);
    EXPECT_EQ(unknown.GetName(), "unknown");
    EXPECT_EQ(unknown.GetType(), 0xFF);
    unknown.SetBaseType(0x84);
    EXPECT_EQ(unknown.GetType(), 0x84);

    Field noMesg(std::uint16_t{60000}, std::uint8_t{1});
    EXPECT_EQ(noMesg.GetMesgEntry(), nullptr);
    EXPECT_EQ(noMesg.GetIndex(), 0xFFFF);

    Field byName(std::string("file_id"), std::string("dodoze_product"));
    EXPECT_EQ(byName.GetIndex(), 2);
    EXPECT_EQ(byName.GetName(), "product");
    EXPECT_EQ(byName.GetName(1), "dodoze_product");
}

TEST(FitProfileFields, CopiesAndDefinitions)
{
    Field power = recordField(7);
    power.SetUINT16Value(1, 0);
    power.SetUINT16Value(2, 1);
    power.SetBaseType(0x04);
    power.SetIsExpanded(true);
    const Field copy = power;
    EXPECT_EQ(copy.GetUINT16Value(1), 2);
    EXPECT_EQ(copy.GetType(), 0x04);
    EXPECT_TRUE(copy.GetIsExpanded());
    EXPECT_EQ(copy.GetIndex(), power.GetIndex());

    const FieldDefinition def(copy);
    EXPECT_EQ(def.GetNum(), 7);
    EXPECT_EQ(def.GetSize(), 4);
    EXPECT_EQ(FieldDefinition(Field(std::uint16_t{20}, std::uint8_t{200})).GetSize(), 0);
    EXPECT_NE(FieldDefinition(3, 2, 0x84), FieldDefinition(3, 2, 0x83));
    const FieldDefinition none(static_cast<const Field*>(nullptr));
    EXPECT_EQ(none, FieldDefinition());
    std::ostringstream out;
    EXPECT_EQ(FieldDefinition(3, 2, 0x84).Write(out), 3);
    EXPECT_EQ(out.str(), std::string("\x03\x02\x84"));
}

Mesg developerId(std::uint8_t index, int appIdBytes)
{
    Mesg developer(Profile::MESG_DEVELOPER_DATA_ID);
    developer.SetFieldUINT8Value(3, index);
    for (int i = 0; i < appIdBytes; ++i)
        developer.SetFieldBYTEValue(1, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i));
    developer.SetFieldUINT32Value(4, 77);
    return developer;
}

Mesg description(std::uint8_t index, std::uint8_t num, std::uint8_t type)
{
    Mesg desc(Profile::MESG_FIELD_DESCRIPTION);
    desc.SetFieldUINT8Value(0, index);
    desc.SetFieldUINT8Value(1, num);
    desc.SetFieldUINT8Value(2, type);
    desc.SetFieldSTRINGValue(3, L"doughnuts");
    desc.SetFieldSTRINGValue(8, L"count");
    desc.SetFieldUINT8Value(15, 3);
    return desc;
}

TEST(FitDeveloperFields, WithAndWithoutDescription)
{
    const DeveloperField bare(DeveloperFieldDefinition(1, 1, 0));
    EXPECT_TRUE(bare.IsValid());
    EXPECT_EQ(bare.GetType(), FIT_BASE_TYPE_UINT8);
    EXPECT_EQ(bare.GetName(), "");
    EXPECT_EQ(bare.GetUnits(), "");
    EXPECT_EQ(bare.GetNativeOverride(), 0xFF);
    EXPECT_EQ(bare.GetAppVersion(), 0u);
    EXPECT_TRUE(bare.GetAppId().empty());
    EXPECT_FALSE(DeveloperField().IsValid());

    const DeveloperField described(description(0, 1, FIT_BASE_TYPE_UINT16), developerId(0, 15));
    EXPECT_EQ(described.GetName(), "doughnuts");
    EXPECT_EQ(described.GetUnits(), "count");
    EXPECT_EQ(described.GetType(), FIT_BASE_TYPE_UINT16);
    EXPECT_EQ(described.GetNativeOverride(), 3);
    EXPECT_EQ(described.GetAppVersion(), 77u);
    EXPECT_EQ(described.GetAppId().size(), 15u);
    EXPECT_EQ(described.GetScale(), 1.0);

    const DeveloperFieldDescription fifteen(description(0, 1, 2), developerId(0, 15));
    EXPECT_EQ(fifteen.GetApplicationId(), std::vector<std::uint8_t>(16, 0));
    const DeveloperFieldDescription sixteen(description(0, 1, 2), developerId(0, 16));
    EXPECT_EQ(sixteen.GetApplicationId()[15], 16);
    EXPECT_EQ(sixteen.GetFieldDefinitionNumber(), 1);
}

TEST(FitDeveloperFields, DefinitionsCompareByNumberAndIndexAndOwnTheirMessages)
{
    EXPECT_EQ(DeveloperFieldDefinition(1, 1, 0), DeveloperFieldDefinition(1, 4, 0));
    EXPECT_NE(DeveloperFieldDefinition(1, 1, 0), DeveloperFieldDefinition(1, 1, 1));
    DeveloperFieldDefinition copy;
    {
        const DeveloperFieldDefinition source(description(0, 1, 2), developerId(0, 16), 1);
        copy = source;
    }
    ASSERT_TRUE(copy.IsDefined());
    EXPECT_EQ(copy.GetDescription()->GetFieldUINT8Value(1), 1);
}

}  // namespace
}  // namespace fit
