// The typed listener lists of MesgBroadcaster: each a growable array of listener pointers (not
// owned) in the order of registration, the same listener possibly more than once. A broadcaster
// holds one list per message type, nearly all of them empty all their life, so a list costs
// nothing to make or destroy: it has no destructor of its own (its storage comes from a
// ListenerStorage, which frees what its lists still hold when it goes) and is trivial to
// construct, to be value-initialised (`{}`), which zeroes a block of lists at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace fit {

class ListenerStorage {
public:
    ListenerStorage() = default;
    ListenerStorage(const ListenerStorage&) = delete;
    ListenerStorage& operator=(const ListenerStorage&) = delete;
    ~ListenerStorage()
    {
        for (void** block : blocks_)
            delete[] block;
    }

    // A block of `capacity` entries holding the first `size` entries of `old` (null or a block of
    // this storage, freed here).
    void** grow(void** old, std::size_t size, std::size_t capacity)
    {
        std::unique_ptr<void*[]> block(new void*[capacity]);
        std::copy(old, old + size, block.get());
        if (!old) {
            blocks_.push_back(block.get());
            return block.release();
        }
        *std::find(blocks_.begin(), blocks_.end(), old) = block.get();
        delete[] old;
        return block.release();
    }

private:
    std::vector<void**> blocks_;
};

template <class L>
class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    L* operator[](std::size_t index) const { return static_cast<L*>(entries_[index]); }

    void add(ListenerStorage& storage, L& listener)
    {
        if (size_ == capacity_) {
            const std::uint32_t capacity = capacity_ == 0 ? 4 : 2 * capacity_;
            entries_ = storage.grow(entries_, size_, capacity);
            capacity_ = capacity;
        }
        entries_[size_++] = &listener;
    }
    // Removes the first entry of `listener`, if any.
    void remove(L& listener)
    {
        void* const wanted = &listener;
        void** const end = entries_ + size_;
        void** const found = std::find(entries_, end, wanted);
        if (found == end)
            return;
        std::copy(found + 1, end, found);
        --size_;
    }

private:
    // No member initialisers: they would make the constructor non-trivial (see above).
    void** entries_;
    std::uint32_t size_;
    std::uint32_t capacity_;
};

static_assert(std::is_trivially_default_constructible_v<ListenerList<ListenerStorage>> &&
              std::is_trivially_destructible_v<ListenerList<ListenerStorage>>);

}  // namespace fit
