/*
 * Unpacks a gzip stream held in memory through a fixed 64 KiB chunk, appending each chunk to the
 * output while the total stays within the caller's limit. Each exit from the loop wipes the chunk,
 * which holds plaintext.
 */
#include "Common/Interchange/Gzip.h"

#include <algorithm>
#include <memory>

#include <zlib.h>

#include "Common/DataLib/SecureWipe.h"
#include "Common/DataLib/ZlibMemory.h"

namespace {

struct StreamEnd {
    void operator()(z_stream* stream) const noexcept { inflateEnd(stream); }
};

} // namespace

Gzip::Result Gzip::inflate(const uint8_t* data, size_t size, size_t limit, ByteBuffer& out)
{
    out.clear();
    z_stream stream{};
    // zlib takes these allocators during inflateInit2, so they must be set before it.
    stream.zalloc = ZlibMemory::allocate;
    stream.zfree = ZlibMemory::release;
    // Adding 16 to the window bits makes zlib expect a gzip header and check its trailer.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Damaged;
    // Made only after the setup succeeded; from here each return calls inflateEnd.
    std::unique_ptr<z_stream, StreamEnd> guard(&stream);
    size_t offset = 0;
    uint8_t chunk[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (stream.avail_in == 0 && offset < size) {
            // avail_in is narrower than size_t on 64-bit platforms, so large input goes in pieces
            // of at most 1 GiB.
            const size_t piece = std::min<size_t>(size - offset, 1u << 30);
            stream.next_in = const_cast<Bytef*>(data + offset);
            stream.avail_in = static_cast<uInt>(piece);
            offset += piece;
        }
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        rc = ::inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof chunk - stream.avail_out;
        // Checked before appending, so out never exceeds limit. After a failure it still holds the
        // earlier chunks.
        if (out.size() + produced > limit) {
            secureWipe(chunk, sizeof chunk);
            return TooLarge;
        }
        out.insert(out.end(), chunk, chunk + produced);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && produced > 0)) {
            secureWipe(chunk, sizeof chunk);
            return Damaged;
        }
        if (produced == 0 && stream.avail_in == 0 && offset >= size) {
            secureWipe(chunk, sizeof chunk);
            return Damaged; // the stream ends before its end marker
        }
    }
    secureWipe(chunk, sizeof chunk);
    return Ok;
}
