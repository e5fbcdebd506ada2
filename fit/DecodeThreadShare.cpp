// What the decoders of one thread hand on to each other: the spare storage a decoder leaves for
// the next, the developer and field descriptions they share, and a decoder's start and end, which
// take and leave that storage.

#include "fit/DecodeInline.h"
#include "fit/DeveloperData.h"

#include <algorithm>
#include <new>
#include <utility>

namespace fit {

using namespace decode;

// What a decoder leaves to the next decoder of its thread: the storage of its buffers, of its
// definitions and of its developers, its plans with their messages' fields and what they
// learnt that holds for any decoder (not the messages named for their types), and its running
// totals in their places, each back to its start. One set per thread: a decoder made while
// another holds it (a decode inside a listener) starts empty, and the first to end leaves its
// storage.
struct Decode::Spare {
    // Beyond these a decoder's storage is not kept (a hostile file's many or huge fields):
    // fields of the plans' messages in all, bytes of a buffer, developer fields of the plans
    // (each keeps its describing messages), developers and descriptions of one developer.
    static constexpr std::size_t MaxFields = 1024;
    static constexpr std::size_t MaxBytes = 2 * ReadBufferSize;
    static constexpr std::size_t MaxDevFields = 64;
    static constexpr std::size_t MaxDevelopers = 16;
    static constexpr std::size_t MaxDescriptions = 64;
    static constexpr std::size_t MaxTotals = 64;  // running totals

    std::vector<char> buffer;
    std::vector<std::uint8_t> recordBytes;
    std::unique_ptr<LocalDefinitions> definitions;  // every one empty, with its local number
    std::vector<std::unique_ptr<RecordPlan>> plans;
    std::string planKey;
    std::vector<std::unique_ptr<Filled>> targets;
    std::vector<Developer> developers;  // none in use
    // The running totals in their places, each as a new one starts: the expansions of the plans
    // name them by place.
    Accumulator totals;

    // The calling thread's set: null while a decoder holds it or none was left. Both are plain
    // values, there for the whole life of the thread, so that a decoder that ends after the
    // thread's own objects (a static one) finds `ended` set and keeps nothing.
    static Spare*& mine()
    {
        thread_local Spare* spare = nullptr;
        return spare;
    }
    static bool& ended()
    {
        thread_local bool ended = false;
        return ended;
    }
    // Frees the set when the thread ends.
    struct Reaper {
        ~Reaper()
        {
            delete mine();
            mine() = nullptr;
            ended() = true;
        }
    };
    static void reapAtThreadEnd()
    {
        thread_local Reaper reaper;
        (void)reaper;
    }
};

// The developer and field description messages of the decoders of one thread: a decoder that
// meets a message equal in every part to one kept shares that one, so that a program decoding
// file after file from one device keeps one copy of each description, and the plans made for
// them (their keys name the messages) go on to the next decoder. Bounded: past MaxMesgs
// messages or MaxBytes bytes of them in all, the set starts again empty (the decoders and plans
// keep the messages they use). Messages with developer fields of their own are not shared.
class Decode::SharedDescriptions {
public:
    static SharedDescriptions& mine()
    {
        thread_local SharedDescriptions descriptions;
        return descriptions;
    }
    // The kept message equal to `mesg`, else a new copy of it, kept.
    std::shared_ptr<const Mesg> share(const Mesg& mesg)
    {
        if (!mesg.devFields_.empty())
            return std::make_shared<const Mesg>(mesg);
        const std::uint64_t hash = hashOf(mesg);
        for (auto entry = kept_.rbegin(); entry != kept_.rend(); ++entry)
            if (entry->hash == hash && same(*entry->mesg, mesg))
                return entry->mesg;
        std::shared_ptr<const Mesg> made = std::make_shared<const Mesg>(mesg);
        std::size_t bytes = sizeof(Mesg) + mesg.fields_.size() * sizeof(Field);
        for (const Field& field : mesg.fields_)
            bytes += field.onHeap_ ? FieldBase::HeapBytes : 0;
        if (kept_.size() >= MaxMesgs || bytes_ + bytes > MaxBytes) {
            kept_.clear();
            bytes_ = 0;
        }
        bytes_ += bytes;
        kept_.push_back({hash, made});
        return made;
    }

private:
    static constexpr std::size_t MaxMesgs = 256;
    static constexpr std::size_t MaxBytes = 256 * 1024;
    struct Kept {
        std::uint64_t hash = 0;
        std::shared_ptr<const Mesg> mesg;
    };

    static std::uint64_t hashOf(const Mesg& mesg)
    {
        std::uint64_t hash = mesg.fields_.size() ^ std::uint64_t{mesg.localNum_} << 16 ^ mesg.GetNum() << 24;
        for (const Field& field : mesg.fields_) {
            const std::uint8_t* const bytes = field.bytes();
            const std::size_t total = std::size_t{field.size_} + field.stringCount_;
            hash = (hash ^ (std::uint64_t{field.num_} | std::uint64_t{field.size_} << 8)) * 0x9E3779B97F4A7C15ull;
            for (std::size_t b = 0; b < total; ++b)
                hash = (hash ^ bytes[b]) * 0x100000001B3ull;
        }
        return hash;
    }
    // Equal in everything a copy of the message takes: its entry, local number and each field's
    // entry, type and values (the bytes past a field's values are not part of it).
    static bool same(const Mesg& a, const Mesg& b)
    {
        if (a.profile_ != b.profile_ || a.localNum_ != b.localNum_ || a.fields_.size() != b.fields_.size() ||
            !a.devFields_.empty() || !b.devFields_.empty())
            return false;
        for (std::size_t f = 0; f < a.fields_.size(); ++f) {
            const Field& x = a.fields_[f];
            const Field& y = b.fields_[f];
            if (x.mesg_ != y.mesg_ || x.index_ != y.index_ || x.num_ != y.num_ || x.typeOverride_ != y.typeOverride_ ||
                x.expanded_ != y.expanded_ || x.type_ != y.type_ || x.width_ != y.width_ || x.valid_ != y.valid_ ||
                x.traitsCached_ != y.traitsCached_ || x.size_ != y.size_ || x.stringCount_ != y.stringCount_ ||
                std::memcmp(x.bytes(), y.bytes(), std::size_t{x.size_} + x.stringCount_) != 0)
                return false;
        }
        return true;
    }

    std::vector<Kept> kept_;
    std::size_t bytes_ = 0;
};

std::unique_ptr<Decode::LocalDefinitions> Decode::localDefinitions()
{
    if (Spare* const spare = Spare::mine(); spare && spare->definitions)
        return std::move(spare->definitions);
    std::unique_ptr<LocalDefinitions> made = std::make_unique<LocalDefinitions>();
    for (std::size_t i = 0; i < LocalMesgCount; ++i)
        (*made)[i].SetLocalNum(static_cast<std::uint8_t>(i));
    return made;
}

Decode::Decode()
    : definitions_(localDefinitions()),
      localMesgDefs_(*definitions_),
      compressedTimestamp_(Field::ForEntry(&Profile::mesgs[Profile::MESG_RECORD], 0))
{
    takeSpare();
}

Decode::~Decode()
{
    // The named messages outlive the decoder: their table of places goes with it.
    for (const std::unique_ptr<Filled>& target : targets_)
        forgetPlaces(*target->mesg);
    leaveSpare();
}

void Decode::takeSpare() noexcept
{
    spare_.reset(std::exchange(Spare::mine(), nullptr));
    if (!spare_)
        return;
    Spare& spare = *spare_;
    buffer_ = std::move(spare.buffer);
    recordBytes_ = std::move(spare.recordBytes);
    planCache_ = std::move(spare.plans);
    planKey_ = std::move(spare.planKey);
    targets_ = std::move(spare.targets);
    developers_ = std::move(spare.developers);
    accumulator_ = std::move(spare.totals);
}

void Decode::leaveSpare() noexcept
{
    if (Spare::ended() || Spare::mine())
        return;
    if (!spare_)
        spare_.reset(new (std::nothrow) Spare);
    if (!spare_)
        return;
    Spare& spare = *spare_;
    if (buffer_.capacity() <= Spare::MaxBytes)
        spare.buffer = std::move(buffer_);
    if (recordBytes_.capacity() <= Spare::MaxBytes)
        spare.recordBytes = std::move(recordBytes_);
    for (std::uint16_t locals = definedLocals_; locals != 0; locals &= static_cast<std::uint16_t>(locals - 1)) {
        MesgDefinition& definition = localMesgDefs_[static_cast<std::size_t>(std::countr_zero(locals))];
        definition.ClearFields();
        definition.SetNum(MESG_NUM_INVALID);
    }
    spare.definitions = std::move(definitions_);
    // Plans of definitions with developer fields keep the descriptions they name alive: a few
    // dozen of their fields at most are handed on. The plans go without this decoder's messages
    // and component lists from outside the profile (their place may hold another list by the
    // time the plan is used). The running totals go too, each back to its start: recordings name
    // them by place. Unless there are more of them than a file needs (a hostile file's), then
    // the recordings that name one stay here.
    const bool totals = accumulator_.Size() <= Spare::MaxTotals;
    std::size_t devFields = 0;
    std::size_t fields = 0;
    bool dropped = false;
    for (const std::unique_ptr<RecordPlan>& plan : planCache_) {
        devFields += plan->devFieldCount;
        if (plan->devFieldCount != 0 && devFields > Spare::MaxDevFields) {
            dropped = true;  // erased below, its fields not counted
            continue;
        }
        // A plan this decoder neither bound nor named a message for is as it was handed over,
        // unless its running totals stay here or the fields are too many by now.
        if (!plan->used && totals && fields + plan->keptFields <= Spare::MaxFields) {
            fields += plan->keptFields;
            continue;
        }
        plan->used = false;
        plan->filled = &plan->own;
        std::erase_if(plan->components, [](const ComponentsPlan& list) { return !list.own.empty(); });
        const std::size_t expansions = plan->expansions.size();
        if (!totals)
            std::erase_if(plan->expansions, [](const Expansion& expansion) {
                return std::any_of(expansion.steps.begin(), expansion.steps.end(),
                                   [](const ExpansionStep& step) { return step.accumulated >= 0; });
            });
        // The plan's message keeps its fields, which the next decoder fills in place when its
        // records are like the last one here, unless the expansion that filled them is gone,
        // a listener gave it developer fields or a hostile file's many fields are let go.
        fields += plan->mesg.fields_.capacity();
        if (plan->expansions.size() != expansions || plan->mesg.devFields_.size() > plan->layout.devFields.size() ||
            fields > Spare::MaxFields) {
            plan->own.plan = nullptr;
            forgetPlaces(plan->mesg);
            plan->mesg.devFields_.clear();
            if (fields > Spare::MaxFields)
                std::vector<Field>().swap(plan->mesg.fields_);
        }
        plan->keptFields = plan->mesg.fields_.capacity();
    }
    if (dropped) {
        devFields = 0;
        std::erase_if(planCache_, [&devFields](const std::unique_ptr<RecordPlan>& plan) {
            devFields += plan->devFieldCount;
            return plan->devFieldCount != 0 && devFields > Spare::MaxDevFields;
        });
    }
    spare.plans = std::move(planCache_);
    spare.planKey = std::move(planKey_);
    targets_.clear();
    spare.targets = std::move(targets_);
    accumulator_.Restart();
    spare.totals = totals ? std::move(accumulator_) : Accumulator();
    forgetDevelopers();
    if (developers_.size() <= Spare::MaxDevelopers &&
        std::all_of(developers_.begin(), developers_.end(), [](const Developer& developer) {
            return developer.descriptions.capacity() <= Spare::MaxDescriptions;
        }))
        spare.developers = std::move(developers_);
    Spare::reapAtThreadEnd();
    Spare::mine() = spare_.release();
}

void Decode::developerBookkeeping(bool& descriptionStored, std::uint8_t& descriptionIndex)
{
    descriptionStored = false;
    const std::uint16_t num = mesg_->GetNum();
    if (num == devdata::DeveloperDataIdMesgNum) {
        const std::uint8_t index = mesg_->GetFieldUINT8Value(devdata::DevDeveloperDataIndex);
        Developer* known = developer(index);
        if (!known) {
            if (developerCount_ == developers_.size())
                developers_.emplace_back();
            known = &developers_[developerCount_++];
            known->index = index;
        }
        known->mesg = SharedDescriptions::mine().share(*mesg_);
        known->descriptions.clear();
    } else if (num == devdata::FieldDescriptionMesgNum) {
        const std::uint8_t index = mesg_->GetFieldUINT8Value(devdata::DescDeveloperDataIndex);
        const std::uint8_t fieldNum = mesg_->GetFieldUINT8Value(devdata::DescFieldDefinitionNumber);
        if (Developer* const known = developer(index)) {
            std::shared_ptr<const Mesg> description = SharedDescriptions::mine().share(*mesg_);
            const auto same = std::find_if(known->descriptions.begin(), known->descriptions.end(),
                                           [fieldNum](const auto& entry) { return entry.first == fieldNum; });
            if (same != known->descriptions.end())
                same->second = std::move(description);
            else
                known->descriptions.emplace_back(fieldNum, std::move(description));
            descriptionStored = true;
            descriptionIndex = index;
        }
    }
}

}  // namespace fit
