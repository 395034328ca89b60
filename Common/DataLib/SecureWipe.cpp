/*
 * Overwrites memory through OpenSSL; null data or a zero size does nothing.
 */
#include "Common/DataLib/SecureWipe.h"

#include <openssl/crypto.h>

void secureWipe(void* data, size_t size) noexcept
{
    if (data && size)
        OPENSSL_cleanse(data, size);
}
