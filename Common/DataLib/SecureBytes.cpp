/*
 * Holds secret bytes in libsodium's guarded memory and hands the single pointer from owner to
 * owner. Both filling constructors go through the sizing one, and the destructor and move
 * assignment both free through reset, so a size other than 0 implies a live allocation.
 */
#include "Common/DataLib/SecureBytes.h"

#include <cstring>
#include <utility>

#include <sodium.h>

namespace {

bool sodiumReady() noexcept
{
    // The static runs sodium_init once, even with several threads; its result 1 means already
    // initialised, hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

SecureBytes::SecureBytes(size_t size) noexcept
{
    if (!sodiumReady())
        return;
    // sodium_malloc of 0 bytes is allowed but useless; keep one byte so that
    // valid() tells a failed allocation apart from an empty secret.
    m_data = static_cast<uint8_t*>(sodium_malloc(size == 0 ? 1 : size));
    if (m_data) {
        m_size = size;
        sodium_memzero(m_data, size == 0 ? 1 : size);
    }
}

SecureBytes::SecureBytes(const void* data, size_t length) noexcept : SecureBytes(length)
{
    if (m_data && length)
        std::memcpy(m_data, data, length);
}

SecureBytes::~SecureBytes()
{
    reset();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept
{
    // Without this test a self-move would free the buffer it is about to take.
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool SecureBytes::equals(const void* data, size_t length) const noexcept
{
    // A failed allocation equals nothing, not even zero bytes.
    if (!m_data || length != m_size)
        return false;
    return length == 0 || sodium_memcmp(m_data, data, length) == 0;
}

void SecureBytes::reset() noexcept
{
    if (m_data)
        sodium_free(m_data); // wipes before freeing
    m_data = nullptr;
    m_size = 0;
}
