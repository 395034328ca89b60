#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Compresses one buffer into one ordinary zlib stream (RFC 1950) on several
// threads, in the manner of pigz: the input is cut into blocks of
// kBlockLength bytes; each block is deflated on its own (raw deflate, the 32
// KiB before it as its dictionary, so the ratio stays that of one stream) and
// ends on a byte boundary with an empty stored block (the last one with the
// final block), so that the pieces join into one deflate stream; the stream
// has the header of its level (78 9C for 6) and the Adler-32 of the whole
// input as its trailer. Readers see one stream like any other.
//
// The output goes to the sink piece by piece, in order, while later blocks
// are still being compressed; at most a few blocks per thread are held at any
// time. Inputs below kParallelThreshold are compressed by one thread in one
// call (the same bytes zlib's compress2 makes).
//
// The input must stay live and unchanged during the call. zlib's working
// memory here is not wiped: use it for content that is stored in the clear
// (the data document), never for plaintext of protected content.
class ParallelDeflate {
public:
    static constexpr size_t kBlockLength = size_t(256) << 10;
    static constexpr size_t kParallelThreshold = size_t(1) << 20;

    // Gets each piece of the stream in order; false stops the compression.
    using Sink = std::function<bool(const uint8_t* data, size_t length)>;

    enum Result : int {
        Ok = 0,
        NoMemory = 1, // a block's memory or a thread could not be had
        ZlibFailed = 2,
        SinkFailed = 3,
    };

    // Compresses data[0, length) at level (1 to 9) with up to `threads`
    // threads (0: one per processor) and hands the stream to sink. On a
    // failure the sink may have had part of the stream.
    [[nodiscard]] static Result compress(const uint8_t* data, size_t length, int level, unsigned threads,
                                         const Sink& sink);

    // The threads compress uses for `threads` = 0.
    static unsigned defaultThreads() noexcept;
};
