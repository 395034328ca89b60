#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The archive's index of records by identifier: an open-addressing table
// (linear probing, keys and pointers side by side, so that a lookup touches
// one or two cache lines however large the archive grows). It also counts,
// per leading digit, the identifiers kind * 100000000 + r with r below 32768
// and keeps a bit per such identifier, which is how the identifier generator
// learns whether a value is free without a lookup.
//
// Records are not owned. Single-threaded.
template <typename T> class RecordIndex {
public:
    static constexpr int32_t kLowRange = 32768;

    // The record with the identifier, or nullptr.
    T* get(int32_t id) const noexcept
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            const Slot& slot = m_slots[i];
            if (slot.state == kEmpty)
                return nullptr;
            if (slot.state == kUsed && slot.key == id)
                return slot.value;
        }
    }
    size_t count(int32_t id) const noexcept { return get(id) ? 1 : 0; }
    size_t size() const noexcept { return m_size; }

    // Adds the record under the identifier; false (and nothing changes) when
    // the identifier is there already.
    bool insert(int32_t id, T* record)
    {
        if (get(id))
            return false;
        if ((m_size + m_deleted + 1) * 2 > m_slots.size())
            rehash(m_size + 1);
        size_t i = home(id);
        while (m_slots[i].state == kUsed)
            i = (i + 1) & mask();
        if (m_slots[i].state == kDeleted)
            --m_deleted;
        m_slots[i] = Slot{id, kUsed, record};
        ++m_size;
        adjust(id, 1);
        return true;
    }

    // Removes the identifier when it names this record (or any record, for
    // nullptr); true when something was removed.
    bool remove(int32_t id, const T* record = nullptr) noexcept
    {
        if (m_slots.empty())
            return false;
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            Slot& slot = m_slots[i];
            if (slot.state == kEmpty)
                return false;
            if (slot.state == kUsed && slot.key == id) {
                if (record && slot.value != record)
                    return false;
                slot.state = kDeleted;
                slot.value = nullptr;
                --m_size;
                ++m_deleted;
                adjust(id, -1);
                return true;
            }
        }
    }

    void clear() noexcept
    {
        m_slots.clear();
        m_size = 0;
        m_deleted = 0;
        m_lowUsed.fill(0);
        for (auto& bits : m_lowBits)
            bits.clear();
    }

    // How many identifiers kind * 100000000 + r (r below 32768) are held.
    int32_t lowUsed(int32_t kind) const noexcept { return (kind >= 1 && kind <= 9) ? m_lowUsed[kind] : 0; }
    // Whether kind * 100000000 + r (r below 32768) is held; a bit test.
    bool lowTaken(int32_t kind, int32_t r) const noexcept
    {
        if (kind < 1 || kind > 9 || r < 0 || r >= kLowRange)
            return false;
        const std::vector<uint64_t>& bits = m_lowBits[kind];
        return !bits.empty() && ((bits[r >> 6] >> (r & 63)) & 1u) != 0;
    }

private:
    enum : uint8_t { kEmpty = 0, kUsed = 1, kDeleted = 2 };
    struct Slot {
        int32_t key = 0;
        uint8_t state = kEmpty;
        T* value = nullptr;
    };

    size_t mask() const noexcept { return m_slots.size() - 1; }
    size_t home(int32_t id) const noexcept
    {
        // Fibonacci hashing spreads runs of neighbouring identifiers.
        const uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask();
    }

    void rehash(size_t needed)
    {
        size_t capacity = 16;
        while (capacity < needed * 2)
            capacity *= 2;
        if (capacity < m_slots.size() && m_deleted == 0)
            capacity = m_slots.size();
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(capacity, Slot{});
        m_deleted = 0;
        for (const Slot& slot : old) {
            if (slot.state != kUsed)
                continue;
            size_t i = home(slot.key);
            while (m_slots[i].state == kUsed)
                i = (i + 1) & mask();
            m_slots[i] = slot;
        }
    }

    void adjust(int32_t id, int32_t delta)
    {
        if (id < 100000000)
            return;
        const int32_t kind = id / 100000000;
        const int32_t r = id % 100000000;
        if (kind > 9 || r >= kLowRange)
            return;
        std::vector<uint64_t>& bits = m_lowBits[kind];
        if (bits.empty())
            bits.assign(kLowRange / 64, 0);
        if (delta > 0)
            bits[r >> 6] |= uint64_t{1} << (r & 63);
        else
            bits[r >> 6] &= ~(uint64_t{1} << (r & 63));
        m_lowUsed[kind] += delta;
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
    size_t m_deleted = 0;
    std::array<int32_t, 10> m_lowUsed{};
    std::array<std::vector<uint64_t>, 10> m_lowBits;
};
