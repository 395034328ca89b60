/*
 * Recognises temporary files by name and decides whether one is abandoned by trying to take its
 * lock. Listing and removal share the same two tests: the name must be a known prefix followed by
 * digits, and the lock must be free. A listing is only a snapshot because each lock is dropped
 * again at once, so removal repeats both tests and keeps the lock until the file is unlinked.
 */
#include "Common/DataLib/LeftoverFiles.h"

#include <algorithm>
#include <cerrno>

namespace {

bool allDigits(const std::string& text, size_t from)
{
    // At least one digit must follow, so "arch.12" passes while "arch." and "arch.1a" do not.
    return from < text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::string& folder, const std::string& name)
{
    // An empty folder means the current one; putting "/" before the name would point at the root
    // instead.
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens the regular file at path and locks it exclusively without waiting:
// 0 with the handle open (the caller closes it), EBUSY when a live writer
// holds it, another errno.
int lockIdle(FileSystem& files, const std::string& path, FileSystem::Handle& handle)
{
    handle = FileSystem::kNoHandle;
    FileInfo info;
    if (const int error = files.stat(path, info, false); error != 0)
        return error;
    if (!info.isRegular())
        return EINVAL;
    if (const int error = files.open(path, FileSystem::OpenMode::Read, handle); error != 0)
        return error;
    const int locked = files.tryLock(handle, FileSystem::LockMode::Exclusive);
    if (locked != 0) {
        (void)files.close(handle);
        handle = FileSystem::kNoHandle;
        // A lock held elsewhere is turned into EBUSY, so callers can tell a busy file from a real
        // failure.
        return locked == EWOULDBLOCK ? EBUSY : locked;
    }
    return 0;
}

} // namespace

bool LeftoverFiles::isTemporaryName(const std::string& name)
{
    static const std::string save = "arch.";
    static const std::string exported = ".export.";
    return (name.compare(0, save.size(), save) == 0 && allDigits(name, save.size())) ||
           (name.compare(0, exported.size(), exported) == 0 && allDigits(name, exported.size()));
}

std::vector<std::string> LeftoverFiles::find(FileSystem& files, const std::string& folder)
{
    std::vector<std::string> found;
    std::vector<std::string> names;
    if (files.listFolder(folder.empty() ? "." : folder, names) != 0)
        return found;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!isTemporaryName(name))
            continue;
        FileSystem::Handle handle = FileSystem::kNoHandle;
        // A file that vanished, is not regular or cannot be opened is passed over just like a busy
        // one.
        if (lockIdle(files, joined(folder, name), handle) != 0)
            continue;
        (void)files.close(handle);
        found.push_back(name);
    }
    return found;
}

int LeftoverFiles::remove(FileSystem& files, const std::string& folder, const std::string& name)
{
    // An accepted name is a fixed prefix plus digits, so it cannot contain "/" and lead out of the
    // folder.
    if (!isTemporaryName(name))
        return EINVAL;
    const std::string path = joined(folder, name);
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = lockIdle(files, path, handle); error != 0)
        return error;
    // Removed while locked: no writer can be using it now (writers only
    // create new names, never open an existing one).
    const int removed = files.unlink(path);
    (void)files.close(handle);
    return removed;
}
