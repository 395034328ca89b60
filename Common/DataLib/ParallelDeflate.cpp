/*
 * Builds one zlib stream from raw deflate blocks that worker threads make while the calling thread
 * passes them to the sink. compress leaves small inputs and single-threaded calls to single;
 * otherwise workers take block numbers in rising order, and the calling thread writes the header,
 * each block in turn, then the checksum combined from the blocks' own. One mutex guards nextBlock,
 * written, failure and the done flags. blockDone wakes the calling thread; blockWritten wakes
 * workers held back for being too far ahead of the sink. The workers use compress's locals, so
 * they are joined before it returns.
 */
#include "Common/DataLib/ParallelDeflate.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

namespace {

constexpr size_t kDictionary = 32768;    // deflate's window
constexpr unsigned kBlocksPerThread = 3; // blocks in flight per thread

// One raw deflate state, reset for every block.
class RawDeflate {
public:
    explicit RawDeflate(int level)
    {
        // Negative window bits select raw deflate with a 32 KiB window and no header or checksum,
        // which would otherwise land in the middle of the joined stream.
        m_ready = deflateInit2(&m_z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~RawDeflate()
    {
        if (m_ready)
            deflateEnd(&m_z);
    }
    RawDeflate(const RawDeflate&) = delete;
    RawDeflate& operator=(const RawDeflate&) = delete;

    // Deflates input[0, length) with the dictionary before it, ending on a
    // byte boundary (last: with the final block). false on a zlib failure.
    bool block(const uint8_t* dictionary, size_t dictionaryLength, const uint8_t* input, size_t length, bool last,
               std::vector<uint8_t>& out)
    {
        // The reset drops the previous block's history but keeps the allocated state, so the
        // output does not depend on which blocks this worker had before. The dictionary must be
        // set after it and before any input.
        if (!m_ready || deflateReset(&m_z) != Z_OK)
            return false;
        if (dictionaryLength > 0 && deflateSetDictionary(&m_z, dictionary, static_cast<uInt>(dictionaryLength)) != Z_OK)
            return false;
        out.resize(deflateBound(&m_z, static_cast<uLong>(length)) + 64);
        m_z.next_in = const_cast<Bytef*>(input);
        m_z.avail_in = static_cast<uInt>(length);
        size_t produced = 0;
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            m_z.next_out = out.data() + produced;
            m_z.avail_out = static_cast<uInt>(out.size() - produced);
            const int rc = deflate(&m_z, flush);
            produced = out.size() - m_z.avail_out;
            // For a sync flush, consumed input is not enough: a full buffer may mean zlib still
            // holds output, so only spare room shows that the flush is complete. Otherwise the
            // buffer doubles and output continues after the bytes already produced.
            if (rc == Z_STREAM_END || (!last && rc == Z_OK && m_z.avail_in == 0 && m_z.avail_out > 0))
                break;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return false;
            out.resize(out.size() * 2);
        }
        out.resize(produced);
        return true;
    }

private:
    z_stream m_z{};
    bool m_ready = false;
};

// The two header bytes zlib writes for a level (no preset dictionary).
void zlibHeader(int level, uint8_t header[2])
{
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned value = (0x78u << 8) | (levelFlags << 6);
    // Readers check that the two bytes form a multiple of 31. Level 6 gives 0x7880 = 30848,
    // remainder 3, so 28 is added and the result is 78 9C.
    value += 31 - value % 31;
    header[0] = static_cast<uint8_t>(value >> 8);
    header[1] = static_cast<uint8_t>(value);
}

ParallelDeflate::Result single(const uint8_t* data, size_t length, int level, const ParallelDeflate::Sink& sink)
{
    static const uint8_t none = 0;
    std::vector<uint8_t> out;
    try {
        // compressBound is the worst case, so a single compress2 call has enough room.
        out.resize(compressBound(static_cast<uLong>(length)));
    } catch (...) {
        return ParallelDeflate::NoMemory;
    }
    uLongf produced = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &produced, data ? data : &none, static_cast<uLong>(length), level) != Z_OK)
        return ParallelDeflate::ZlibFailed;
    return sink(out.data(), produced) ? ParallelDeflate::Ok : ParallelDeflate::SinkFailed;
}

// One worker fills out and adler, then sets done under the mutex; after that only the calling
// thread touches the block.
struct Block {
    std::vector<uint8_t> out;
    uint32_t adler = 1;
    bool done = false;
};

} // namespace

unsigned ParallelDeflate::defaultThreads() noexcept
{
    // hardware_concurrency may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

ParallelDeflate::Result ParallelDeflate::compress(const uint8_t* data, size_t length, int level, unsigned threads,
                                                  const Sink& sink)
{
    if (threads == 0)
        threads = defaultThreads();
    // Rounds up: 1 MiB plus one byte makes 5 blocks, the last of a single byte.
    const size_t blockCount = (length + kBlockLength - 1) / kBlockLength;
    if (length < kParallelThreshold || threads < 2 || blockCount < 2)
        return single(data, length, level, sink);
    threads = static_cast<unsigned>(std::min<size_t>(threads, blockCount));
    const size_t inFlight = size_t(threads) * kBlocksPerThread;

    std::vector<Block> blocks;
    try {
        // Sized once, before any worker starts, so the workers' references into the vector stay
        // valid.
        blocks.resize(blockCount);
    } catch (...) {
        return NoMemory;
    }
    std::mutex mutex;
    std::condition_variable blockDone;
    std::condition_variable blockWritten;
    size_t nextBlock = 0; // the next block a worker takes
    size_t written = 0;   // blocks handed to the sink
    Result failure = Ok;

    const auto work = [&] {
        RawDeflate deflater(level);
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // With 4 threads inFlight is 12: while nothing is written, blocks 0 to 11 are
                // handed out and block 12 waits until block 0 has gone to the sink. This bounds
                // the memory held when the sink is slow.
                blockWritten.wait(
                    lock, [&] { return failure != Ok || nextBlock >= blockCount || nextBlock < written + inFlight; });
                if (failure != Ok || nextBlock >= blockCount)
                    return;
                index = nextBlock++;
            }
            const size_t start = index * kBlockLength;
            const size_t blockLength = std::min(kBlockLength, length - start);
            // Block 0 has nothing before it; later blocks get the full 32 KiB. It comes from the
            // input, not from another block's result, so no block waits for its predecessor.
            const size_t dictionary = std::min(kDictionary, start);
            Block& block = blocks[index];
            Result result = Ok;
            try {
                if (!deflater.block(data + start - dictionary, dictionary, data + start, blockLength,
                                    index + 1 == blockCount, block.out))
                    result = ZlibFailed;
            } catch (...) {
                result = NoMemory;
            }
            block.adler = static_cast<uint32_t>(adler32_z(1, data + start, blockLength));
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Setting done under the lock is what makes out and adler visible to the calling
                // thread. A failed block is marked done too, and only the first failure is kept.
                block.done = true;
                if (result != Ok && failure == Ok)
                    failure = result;
            }
            blockDone.notify_all();
        }
    };

    std::vector<std::thread> workers;
    try {
        for (unsigned i = 0; i < threads; ++i)
            workers.emplace_back(work);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            failure = NoMemory;
        }
        blockWritten.notify_all();
        // Destroying a std::thread that is still joinable terminates the program, so those already
        // started must finish first.
        for (std::thread& worker : workers)
            worker.join();
        return NoMemory;
    }

    uint8_t header[2];
    zlibHeader(level, header);
    Result result = sink(header, sizeof header) ? Ok : SinkFailed;
    uLong adler = 1;
    for (size_t index = 0; result == Ok && index < blockCount; ++index) {
        Block& block = blocks[index];
        {
            std::unique_lock<std::mutex> lock(mutex);
            blockDone.wait(lock, [&] { return block.done || failure != Ok; });
            // Tested before the block is used, because done alone does not mean that its output is
            // complete.
            if (failure != Ok) {
                result = failure;
                break;
            }
        }
        if (!sink(block.out.data(), block.out.size()))
            result = SinkFailed;
        const size_t blockLength = std::min(kBlockLength, length - index * kBlockLength);
        // Joins the checksums without reading the data again; the length must be that of the newly
        // added block, which is shorter for the last one.
        adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(blockLength));
        // The swap releases the buffer; clear would keep its capacity until the end of the call.
        std::vector<uint8_t>().swap(block.out);
        {
            std::lock_guard<std::mutex> lock(mutex);
            written = index + 1;
        }
        blockWritten.notify_all();
    }
    if (result != Ok) {
        std::lock_guard<std::mutex> lock(mutex);
        // Tells the workers about a sink failure. Without it, those waiting for blocks to be
        // written would never wake to stop, and the joins below would hang.
        if (failure == Ok)
            failure = result;
    }
    blockWritten.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    if (result != Ok)
        return result;
    // The zlib format stores the Adler-32 with its most significant byte first.
    const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    return sink(trailer, sizeof trailer) ? Ok : SinkFailed;
}
