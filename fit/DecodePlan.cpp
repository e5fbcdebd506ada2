// The plans of the decoder, made once per definition (and per component list) and used for
// every record it defines: where each field lies and how it is read, and how each component of
// a field is scaled into its target.
#include "fit/Decode.h"
#include "fit/DecodeInline.h"
#include "fit/DeveloperData.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace fit {

using namespace decode;

namespace {

// The element size when a field's elements come in the reverse byte order (multi-byte base
// types of a big-endian definition, when at least one whole element fits), else 0.
std::uint8_t reversedElementSize(std::uint8_t type, std::uint8_t size, bool bigEndian)
{
    const std::uint8_t elementSize = baseTypeSize(type);
    return elementSize > 1 && (type & BaseTypeEndianFlag) && bigEndian && elementSize <= size ? elementSize : 0;
}

// The bytes of the whole elements a field of `size` bytes holds. Other readers take a field whose
// size is not a multiple of its element size the same way: the whole elements are read and the
// bytes left over are passed by, so the rest of the record and of the file still decode.
std::uint8_t wholeElements(std::uint8_t size, std::uint8_t type)
{
    if ((type & BaseTypeNumMask) >= BaseTypeCount)
        return size;
    const std::uint8_t elementSize = baseTypeSize(type);
    return static_cast<std::uint8_t>(size - size % elementSize);
}

bool hasComponents(const Profile::FIELD& entry)
{
    if (entry.numComponents > 0)
        return true;
    for (std::uint16_t s = 0; s < entry.numSubFields; ++s)
        if (entry.subFields[s].numComponents > 0)
            return true;
    return false;
}

// A whole number in [1, 2^20] as an integer, else 0.
std::uint64_t smallWhole(double value)
{
    return value >= 1 && value <= 1048576.0 && value == static_cast<double>(static_cast<std::uint64_t>(value))
               ? static_cast<std::uint64_t>(value)
               : 0;
}

// Whether the stored value (value / scale - offset + targetOffset) * targetScale of a component
// value below 2^32 is, once rounded, exactly value * multiplier / divisor rounded half away from
// zero: both offsets are the same small whole number and either the scales divide evenly (the
// floating-point result is that whole number within far less than a half) or the component's
// scale is a power of two (every floating-point step is exact).
bool exactScaling(const Profile::FIELD_COMPONENT& component, double targetScale, double targetOffset,
                  std::uint64_t& multiplier, std::uint64_t& divisor)
{
    const std::uint64_t scale = smallWhole(component.scale);
    const std::uint64_t target = smallWhole(targetScale);
    if (component.offset != targetOffset || !(component.offset > -1048576.0 && component.offset < 1048576.0) ||
        component.offset != static_cast<double>(static_cast<std::int64_t>(component.offset)) || scale == 0 ||
        target == 0 || component.bits > 32)
        return false;
    if (target % scale == 0) {
        multiplier = target / scale;
        divisor = 1;
        return true;
    }
    if (std::has_single_bit(scale)) {
        multiplier = target;
        divisor = scale;
        return true;
    }
    return false;
}

// A hash of a plan's key, eight bytes a step.
std::uint64_t keyHash(const char* key, std::size_t size)
{
    std::uint64_t hash = size;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, key + at, sizeof word);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    // The last 0 to 7 bytes, little-endian, from two loads that may overlap (an overlapping byte
    // lands on itself).
    const std::size_t rest = size - at;
    const char* const tail = key + at;
    std::uint64_t last = 0;
    if (rest >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, tail, sizeof low);
        std::memcpy(&high, tail + rest - 4, sizeof high);
        last = low | std::uint64_t{high} << (8 * (rest - 4));
    } else if (rest >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, tail, sizeof low);
        std::memcpy(&high, tail + rest - 2, sizeof high);
        last = low | std::uint64_t{high} << (8 * (rest - 2));
    } else if (rest == 1) {
        last = static_cast<unsigned char>(tail[0]);
    }
    hash = (hash ^ last) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

}  // namespace

// The layouts of definitions without developer fields, shared by the decoders of one thread:
// a program that decodes many files (or one decoder per file, as MesgBroadcaster::Run) makes
// each layout once. Bounded: past MaxLayouts layouts or MaxFields fields in all, the shared set
// starts again empty (the decoders keep the layouts they use).
class Decode::SharedLayouts {
public:
    static SharedLayouts& mine()
    {
        thread_local SharedLayouts layouts;
        return layouts;
    }
    std::shared_ptr<const RecordLayout> find(const std::string& key) const
    {
        const auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second;
    }
    void add(const std::shared_ptr<const RecordLayout>& layout)
    {
        if (byKey_.size() >= MaxLayouts || fields_ + layout->fields.size() > MaxFields) {
            byKey_.clear();
            fields_ = 0;
        }
        fields_ += layout->fields.size();
        byKey_.insert_or_assign(layout->key, layout);
    }

private:
    static constexpr std::size_t MaxLayouts = 256;
    static constexpr std::size_t MaxFields = 16384;
    std::unordered_map<std::string, std::shared_ptr<const RecordLayout>> byKey_;
    std::size_t fields_ = 0;
};

void Decode::forgetUnusedPlans()
{
    std::erase_if(planCache_, [this](const std::unique_ptr<RecordPlan>& entry) {
        if (std::find(plans_.begin(), plans_.end(), entry.get()) != plans_.end())
            return false;
        for (const std::unique_ptr<Filled>& target : targets_)
            if (target->plan == entry.get())
                target->plan = nullptr;
        if (filled_ == &entry->own) {
            filled_ = nullptr;
            mesg_ = &ownMesg_;
        }
        return true;
    });
}

Decode::RecordPlan& Decode::makePlan(std::uint8_t localNum)
{
    // The definition record's bytes after its header and reserved byte, as wholeDefinition
    // takes them from the block: the message number in the record's byte order.
    const MesgDefinition& def = localMesgDefs_[localNum];
    const std::vector<FieldDefinition>& fields = def.GetFields();
    const std::vector<DeveloperFieldDefinition>& devFields = def.GetDevFields();
    const std::uint8_t arch = archs_[localNum];
    planKey_.resize(4 + 3 * fields.size() + (hasDevData_ ? 1 + 3 * devFields.size() : 0));
    char* key = planKey_.data();
    key[0] = static_cast<char>(arch);
    key[1] = static_cast<char>(arch == 1 ? def.GetNum() >> 8 : def.GetNum() & 0xFF);
    key[2] = static_cast<char>(arch == 1 ? def.GetNum() & 0xFF : def.GetNum() >> 8);
    key[3] = static_cast<char>(fields.size());
    key += 4;
    for (const FieldDefinition& field : fields) {
        key[0] = static_cast<char>(field.GetNum());
        key[1] = static_cast<char>(field.GetSize());
        key[2] = static_cast<char>(field.GetType());
        key += 3;
    }
    if (hasDevData_) {
        *key++ = static_cast<char>(devFields.size());
        for (const DeveloperFieldDefinition& field : devFields) {
            key[0] = static_cast<char>(field.GetNum());
            key[1] = static_cast<char>(field.GetSize());
            key[2] = static_cast<char>(field.GetDeveloperDataIndex());
            key += 3;
        }
    }
    return findPlan(localNum, !devFields.empty());
}

Decode::RecordPlan& Decode::makePlan(std::uint8_t localNum, const std::uint8_t* definition, std::uint32_t size,
                                     bool devFields)
{
    planKey_.assign(reinterpret_cast<const char*>(definition), size);
    return findPlan(localNum, devFields);
}

Decode::RecordPlan& Decode::findPlan(std::uint8_t localNum, bool devFields)
{
    if (devFields)  // the describing messages of each developer field are part of the key
        for (const DeveloperFieldDefinition& field : localMesgDefs_[localNum].GetDevFields()) {
            const void* const described[2] = {field.GetDescription(), field.GetDeveloper()};
            planKey_.append(reinterpret_cast<const char*>(described), sizeof described);
        }
    planKeyHash_ = keyHash(planKey_.data(), planKey_.size());
    // A few dozen plans at most: the latest first, as definitions that come again mostly do.
    for (auto entry = planCache_.rbegin(); entry != planCache_.rend(); ++entry)
        if ((*entry)->layout.keyHash == planKeyHash_ && (*entry)->layout.key == planKey_) {
            plans_[localNum] = entry->get();
            (*entry)->used = true;
            return **entry;
        }
    if (planCache_.size() >= PlanCacheSize)
        forgetUnusedPlans();
    else if (planCache_.empty())
        planCache_.reserve(LocalMesgCount);
    RecordPlan& plan = *planCache_.emplace_back(std::make_unique<RecordPlan>(layoutFor(localNum)));
    if (!devFields)
        plan.definition = localMesgDefs_[localNum].GetFields();
    if (Filled* const target = targets_.empty() ? nullptr : targetFor(plan.layout.profile))
        plan.filled = target;
    plans_[localNum] = &plan;
    plan.used = true;
    nextPlan_ = planCache_.size();
    return plan;
}

Decode::RecordPlan* Decode::knownPlan(const std::uint8_t* definition, std::uint32_t size)
{
    const char* const key = reinterpret_cast<const char*>(definition);
    const auto holds = [key, size](const RecordLayout& layout) {
        return layout.key.size() == size && std::memcmp(layout.key.data(), key, size) == 0;
    };
    // The key holds these bytes alone (no developer fields), and no two plans have one key.
    if (nextPlan_ < planCache_.size() && holds(planCache_[nextPlan_]->layout))
        return planCache_[nextPlan_++].get();
    const std::uint64_t hash = keyHash(key, size);
    for (std::size_t place = planCache_.size(); place-- > 0;)
        if (planCache_[place]->layout.keyHash == hash && holds(planCache_[place]->layout)) {
            nextPlan_ = place + 1;
            return planCache_[place].get();
        }
    return nullptr;
}

std::shared_ptr<const Decode::RecordLayout> Decode::layoutFor(std::uint8_t localNum)
{
    // Developer fields name the descriptions of this thread: their layouts go with their plans.
    if (!localMesgDefs_[localNum].GetDevFields().empty())
        return makeLayout(localNum);
    SharedLayouts& shared = SharedLayouts::mine();
    if (std::shared_ptr<const RecordLayout> known = shared.find(planKey_))
        return known;
    std::shared_ptr<const RecordLayout> made = makeLayout(localNum);
    shared.add(made);
    return made;
}

std::shared_ptr<Decode::RecordLayout> Decode::makeLayout(std::uint8_t localNum)
{
    const MesgDefinition& def = localMesgDefs_[localNum];
    const std::vector<FieldDefinition>& fields = def.GetFields();
    const std::vector<DeveloperFieldDefinition>& devFields = def.GetDevFields();
    const std::shared_ptr<RecordLayout> made = std::make_shared<RecordLayout>();
    RecordLayout& plan = *made;
    plan.key = planKey_;
    plan.keyHash = planKeyHash_;
    plan.fields.reserve(fields.size());
    plan.devFields.reserve(devFields.size());
    const bool bigEndian = (archs_[localNum] & 1) != 0;
    plan.profile = Profile::GetMesg(def.GetNum());
    plan.developerData =
        def.GetNum() == devdata::DeveloperDataIdMesgNum || def.GetNum() == devdata::FieldDescriptionMesgNum;
    std::uint32_t offset = 0;
    for (const FieldDefinition& definition : def.GetFields()) {
        FieldPlan& field = plan.fields.emplace_back();
        const std::uint8_t type = definition.GetType();
        field.offset = offset;
        field.size = wholeElements(definition.GetSize(), type);
        offset += definition.GetSize();
        if ((type & BaseTypeNumMask) >= BaseTypeCount || field.size == 0)
            continue;
        field.prototype =
            Field::ForEntry(plan.profile, plan.profile ? Profile::FieldIndexIn(*plan.profile, definition.GetNum())
                                                       : FIELD_NUM_INVALID_INDEX);
        if (!field.prototype.IsValid())
            continue;
        // A defined type narrower than the profile's is kept as defined; a wider one is not read.
        const std::uint8_t definedSize = baseTypeSize(type);
        const std::uint8_t profileSize = baseTypeSize(field.prototype.GetType());
        field.action = FieldPlan::Store;
        if (field.prototype.GetType() != type && definedSize < profileSize)
            field.prototype.SetBaseType(type);
        else if (field.prototype.GetType() != type && definedSize > profileSize)
            field.action = FieldPlan::Widened;
        field.reverse = reversedElementSize(type, field.size, bigEndian);
        field.accumulated = field.prototype.GetIsAccumulated();
        field.timestamp = definition.GetNum() == TimestampFieldNum;
        if (field.action == FieldPlan::Store && hasComponents(*field.prototype.GetEntry()))
            plan.expands = true;
        const std::uint8_t ownType = field.prototype.ownType();
        field.num = field.prototype.GetNum();
        // Up to 8 bytes of whole elements: the field is left empty when every element is invalid.
        const std::size_t width = FieldBase::elementSize(ownType);
        field.small = field.action == FieldPlan::Store && field.reverse == 0 && !field.accumulated &&
                      (!field.timestamp || (ownType == FIT_BASE_TYPE_UINT32 && field.size == 4)) &&
                      (ownType & BaseTypeNumMask) != BaseString && field.size <= 8 && field.size % width == 0;
        for (std::size_t e = 0; field.small && e < field.size; e += width)
            field.invalid |= FieldBase::invalidBits(ownType) << (8 * e);
        field.mask = field.size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * field.size)) - 1;
    }
    plan.fieldBytes = offset;
    plan.read.reserve(plan.fields.size());
    for (std::size_t f = 0; f < plan.fields.size(); ++f)
        if (plan.fields[f].action != FieldPlan::Skip)
            plan.read.push_back(static_cast<std::uint16_t>(f));
    plan.keyed = plan.fields.size() <= 63;
    plan.inPlace = plan.keyed;
    plan.hasTimestamp = false;
    std::array<std::uint64_t, 4> nums{};
    for (const FieldPlan& field : plan.fields) {
        if (field.action == FieldPlan::Skip)
            continue;
        const std::uint64_t bit = std::uint64_t{1} << (field.num & 63);
        plan.inPlace = plan.inPlace && field.small && !(nums[field.num >> 6] & bit);
        nums[field.num >> 6] |= bit;
        plan.hasTimestamp = plan.hasTimestamp || field.num == TimestampFieldNum;
    }
    plan.repeatsDevFields = false;
    for (const DeveloperFieldDefinition& definition : def.GetDevFields()) {
        for (const DeveloperFieldDefinition& earlier : def.GetDevFields()) {
            if (&earlier == &definition)
                break;
            plan.repeatsDevFields = plan.repeatsDevFields || earlier == definition;
        }
        DevFieldPlan& field = plan.devFields.emplace_back();
        const std::uint8_t type = definition.GetType();
        field.offset = offset;
        field.size = wholeElements(definition.GetSize(), type);
        offset += definition.GetSize();
        field.skip = (type & BaseTypeNumMask) >= BaseTypeCount || field.size == 0;
        // Also when it is passed by: the plan's key names its describing messages, which the
        // prototype keeps alive.
        field.prototype = DeveloperField(definition);
        if (field.skip)
            continue;
        field.reverse = reversedElementSize(type, field.size, bigEndian);
    }
    for (const DevFieldPlan& field : plan.devFields)
        plan.inPlace = plan.inPlace && !plan.repeatsDevFields && field.reverse == 0;
    if (plan.inPlace) {
        plan.refills.reserve(plan.read.size());
        for (const std::uint16_t f : plan.read) {
            const FieldPlan& field = plan.fields[f];
            if (field.timestamp)
                plan.timestampSlot = static_cast<std::uint8_t>(plan.refills.size());
            plan.refills.push_back({field.mask, field.invalid, field.offset, static_cast<std::uint8_t>(f)});
        }
    }
    plan.size = offset;
    return made;
}

void Decode::resolveComponents(const Profile::MESG& profile, const Profile::FIELD_COMPONENT* components,
                               std::uint16_t numComponents, ComponentPlan* steps)
{
    for (std::uint16_t i = 0; i < numComponents; ++i) {
        const Profile::FIELD_COMPONENT& component = components[i];
        ComponentPlan& step = steps[i];
        if (component.num == FIELD_NUM_INVALID)
            continue;
        step.targetIndex = Profile::FieldIndexIn(profile, component.num);
        if (step.targetIndex >= profile.numFields)
            continue;
        const Profile::FIELD& target = profile.fields[step.targetIndex];
        // Signedness follows the first subfield when there are subfields.
        const std::uint8_t signType = target.numSubFields > 0 ? target.subFields[0].baseType : target.baseType;
        step.isSigned =
            signType == FIT_BASE_TYPE_SINT8 || signType == FIT_BASE_TYPE_SINT16 || signType == FIT_BASE_TYPE_SINT32;
        if (target.numSubFields > 0 || !integerBaseType(target.baseType))
            continue;
        const double targetScale = target.numComponents == 1 ? target.components[0].scale : target.scale;
        const double targetOffset = target.numComponents == 1 ? target.components[0].offset : target.offset;
        if (!exactScaling(component, targetScale, targetOffset, step.multiplier, step.divisor))
            step.divisor = 0;
        step.shift = static_cast<std::uint8_t>(std::countr_zero(step.divisor | (std::uint64_t{1} << 63)));
    }
}

const Decode::ComponentPlan* Decode::profileComponents(const Profile::MESG& profile,
                                                       const Profile::FIELD_COMPONENT* components,
                                                       std::uint16_t numComponents)
{
    // Every component list of the profile's fields and subfields, resolved once for the program:
    // they follow from the profile alone and never change.
    struct Lists {
        struct List {
            const Profile::MESG* profile;
            std::vector<ComponentPlan> steps;
        };
        std::unordered_map<const Profile::FIELD_COMPONENT*, List> byStart;
        void add(const Profile::MESG& mesg, const Profile::FIELD_COMPONENT* start, std::uint16_t count)
        {
            if (count == 0 || !start || byStart.contains(start))
                return;
            List& list = byStart[start];
            list.profile = &mesg;
            list.steps.resize(count);
            resolveComponents(mesg, start, count, list.steps.data());
        }
        Lists()
        {
            for (const Profile::MESG& mesg : Profile::mesgs)
                for (std::uint16_t f = 0; f < mesg.numFields; ++f) {
                    const Profile::FIELD& field = mesg.fields[f];
                    add(mesg, field.components, field.numComponents);
                    for (std::uint16_t s = 0; s < field.numSubFields; ++s)
                        add(mesg, field.subFields[s].components, field.subFields[s].numComponents);
                }
        }
    };
    static const Lists& lists = *new Lists;  // never destroyed: decoders may outlive statics
    const auto found = lists.byStart.find(components);
    if (found == lists.byStart.end() || found->second.profile != &profile ||
        found->second.steps.size() != numComponents)
        return nullptr;
    return found->second.steps.data();
}

const Decode::ComponentPlan* Decode::componentsPlan(const Profile::MESG& profile,
                                                    const Profile::FIELD_COMPONENT* components,
                                                    std::uint16_t numComponents)
{
    // The lists met in this definition's records first: a few at most.
    std::vector<ComponentsPlan>& known = plans_[localMesgIndex_]->components;
    for (const ComponentsPlan& entry : known)
        if (entry.components == components && entry.profile == &profile && entry.count == numComponents)
            return entry.steps;
    if (known.empty())
        known.reserve(8);
    ComponentsPlan& entry = known.emplace_back();
    entry.components = components;
    entry.profile = &profile;
    entry.count = numComponents;
    entry.steps = profileComponents(profile, components, numComponents);
    if (!entry.steps) {
        // A list from outside the profile's tables (ExpandComponents): resolved for this plan.
        entry.own.resize(numComponents);
        resolveComponents(profile, components, numComponents, entry.own.data());
        entry.steps = entry.own.data();
    }
    return entry.steps;
}

}  // namespace fit
