#pragma once

#include <cstddef>
#include <cstdint>

// A fixed-size buffer for keys and typed passwords in memory that is locked
// (never written to swap, left out of core dumps where the system allows it),
// fenced by guard pages, and wiped before it is freed (libsodium's
// sodium_malloc). Move-only. A buffer whose allocation failed is empty:
// valid() is false and size() 0.
class SecureBytes {
public:
    SecureBytes() noexcept = default;
    explicit SecureBytes(size_t size) noexcept;
    // A locked copy of length bytes.
    SecureBytes(const void* data, size_t length) noexcept;
    ~SecureBytes();
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;
    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;

    bool valid() const noexcept { return m_data != nullptr; }
    size_t size() const noexcept { return m_size; }
    uint8_t* data() noexcept { return m_data; }
    const uint8_t* data() const noexcept { return m_data; }
    // Constant-time comparison of size and content.
    bool equals(const void* data, size_t length) const noexcept;
    // Wipes and frees now.
    void reset() noexcept;

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
