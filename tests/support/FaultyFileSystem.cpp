/*
 * Stands in front of a real file system and lets a test make chosen calls fail, run code just
 * before a call, or fill the disk after a number of bytes. Each operation first calls enter(),
 * which counts it, runs a planned action and returns a planned error. Except for close(), an error
 * keeps the call from the real file system. Plans count from the calls already made, so they are
 * set right before the step under test.
 */
#include "tests/support/FaultyFileSystem.h"

#include <cerrno>

void FaultyFileSystem::failCall(Op op, int64_t nth, int error, bool sticky)
{
    // nth counts from now, with 1 as the next call: after three writes, nth = 2 fails the fifth.
    m_failures.emplace(index(op), Failure{m_calls[index(op)] + nth, error, sticky});
}

void FaultyFileSystem::failAfterBytes(int64_t bytes)
{
    m_byteLimit = m_bytes + bytes;
    // Lifts an earlier full disk, so writes succeed again up to the new limit.
    m_diskFull = false;
}

void FaultyFileSystem::before(Op op, int64_t nth, std::function<void()> action)
{
    m_actions.emplace(std::make_pair(index(op), m_calls[index(op)] + nth), std::move(action));
}

void FaultyFileSystem::reset()
{
    m_calls.fill(0);
    m_failures.clear();
    m_actions.clear();
    // A negative limit means none; writeAt() tests for that.
    m_byteLimit = -1;
    m_bytes = 0;
    m_diskFull = false;
    m_opened.clear();
}

int FaultyFileSystem::enter(Op op) noexcept
{
    const size_t kind = index(op);
    const int64_t call = ++m_calls[kind];
    const auto action = m_actions.find({kind, call});
    if (action != m_actions.end()) {
        // Moved out and erased before it runs, so the action happens once and may itself use this
        // file system or plan more. It must not throw, because enter() is noexcept.
        const std::function<void()> run = std::move(action->second);
        m_actions.erase(action);
        if (run)
            run();
    }
    // Looked up after the action, so a reset() inside it already cancels a failure planned for
    // this call.
    const auto range = m_failures.equal_range(kind);
    for (auto it = range.first; it != range.second; ++it) {
        const Failure& failure = it->second;
        // With nth at 5, a sticky failure hits calls 5, 6, 7 and so on, a plain one only call 5.
        if (call == failure.nth || (failure.sticky && call > failure.nth))
            return failure.error;
    }
    return 0;
}

int FaultyFileSystem::open(const std::string& path, OpenMode mode, Handle& handle) noexcept
{
    handle = kNoHandle;
    // Attempts that fail are recorded too. Running out of memory here only loses the record, since
    // an exception must not leave a noexcept method.
    try {
        m_opened.push_back(path);
    } catch (...) {
    }
    if (const int error = enter(Op::Open))
        return error;
    return m_real.open(path, mode, handle);
}

int FaultyFileSystem::close(Handle handle) noexcept
{
    const int error = enter(Op::Close);
    const int closed = m_real.close(handle); // released whatever happens
    return error != 0 ? error : closed;
}

int FaultyFileSystem::readAt(Handle handle, uint64_t offset, void* data, size_t length, size_t& done) noexcept
{
    done = 0;
    if (const int error = enter(Op::Read))
        return error;
    return m_real.readAt(handle, offset, data, length, done);
}

int FaultyFileSystem::writeAt(Handle handle, uint64_t offset, const void* data, size_t length, size_t& done) noexcept
{
    done = 0;
    if (const int error = enter(Op::Write))
        return error;
    // Once the limit has been hit, later writes fail until failAfterBytes() or reset() is called.
    if (m_diskFull)
        return ENOSPC;
    size_t allowed = length;
    // Writes what still fits, like a disk filling up: with a limit of 100, 80 bytes written and 50
    // more asked for, 20 are written and the result is ENOSPC with done at 20.
    if (m_byteLimit >= 0 && m_bytes + static_cast<int64_t>(length) > m_byteLimit) {
        m_diskFull = true;
        allowed = m_byteLimit > m_bytes ? static_cast<size_t>(m_byteLimit - m_bytes) : 0;
    }
    int error = 0;
    if (allowed > 0)
        error = m_real.writeAt(handle, offset, data, allowed, done);
    // Counts what was really written, so a short write uses up no more of the limit than it
    // should.
    m_bytes += static_cast<int64_t>(done);
    if (error == 0 && allowed < length)
        error = ENOSPC;
    return error;
}

int FaultyFileSystem::sync(Handle handle) noexcept
{
    if (const int error = enter(Op::Sync))
        return error;
    return m_real.sync(handle);
}

int FaultyFileSystem::statHandle(Handle handle, FileInfo& info) noexcept
{
    if (const int error = enter(Op::StatHandle))
        return error;
    return m_real.statHandle(handle, info);
}

int FaultyFileSystem::stat(const std::string& path, FileInfo& info, bool followLinks) noexcept
{
    if (const int error = enter(Op::Stat))
        return error;
    return m_real.stat(path, info, followLinks);
}

int FaultyFileSystem::setMode(Handle handle, uint32_t permissions) noexcept
{
    if (const int error = enter(Op::SetMode))
        return error;
    return m_real.setMode(handle, permissions);
}

int FaultyFileSystem::setOwner(Handle handle, uint32_t owner, uint32_t group) noexcept
{
    if (const int error = enter(Op::SetOwner))
        return error;
    return m_real.setOwner(handle, owner, group);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) noexcept
{
    if (const int error = enter(Op::Rename))
        return error;
    return m_real.rename(from, to);
}

int FaultyFileSystem::unlink(const std::string& path) noexcept
{
    if (const int error = enter(Op::Unlink))
        return error;
    return m_real.unlink(path);
}

int FaultyFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) noexcept
{
    // Emptied first, so a planned error leaves no names from an earlier call.
    names.clear();
    if (const int error = enter(Op::List))
        return error;
    return m_real.listFolder(path, names);
}

int FaultyFileSystem::tryLock(Handle handle, LockMode mode) noexcept
{
    if (const int error = enter(Op::Lock))
        return error;
    return m_real.tryLock(handle, mode);
}

int FaultyFileSystem::unlock(Handle handle) noexcept
{
    if (const int error = enter(Op::Unlock))
        return error;
    return m_real.unlock(handle);
}

int FaultyFileSystem::resolvePath(const std::string& path, std::string& resolved) noexcept
{
    // On a planned error, resolved keeps whatever the caller had in it.
    if (const int error = enter(Op::Resolve))
        return error;
    return m_real.resolvePath(path, resolved);
}
