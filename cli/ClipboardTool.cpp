/*
 * Reaches the desktop clipboard by running external programs. detect() picks a tool kind from the
 * environment and $PATH; copy(), holds() and clear() turn that kind into a command line and hand
 * it to runTool(), which feeds the tool through a pipe, collects its output when asked and waits
 * for its exit status. The tool's path is looked up anew for each operation, so a tool that has
 * vanished since detect() gives an empty path and the operation returns false. With the kind None
 * nothing is run and the result is false as well.
 */
#include "cli/ClipboardTool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Common/DataLib/SecureWipe.h"

extern char** environ;

namespace {

// The program's full path when it is an executable file on $PATH.
std::string onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    std::string_view rest(path);
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry is passed over: for xclip and "/usr/bin::/bin" the candidates are
        // /usr/bin/xclip and /bin/xclip.
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + program;
            struct stat info {};
            // X_OK also holds for a folder that may be entered, hence the test for a regular file.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

bool hasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Runs the program with the arguments, input on its standard input, its
// standard output collected into output when given (else discarded), its
// standard error discarded. Returns whether it exited with 0.
bool runTool(const std::string& program, const std::vector<std::string>& arguments, const std::string* input,
             std::string* output)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the tool: if it inherited in[1], it would
    // never see the end of its own input. The descriptors made by the dup2 actions below do not
    // carry the flag, so standard input and output survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (output != nullptr && ::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A tool that stays behind to serve the selection must not hold the
    // caller's standard error open.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv, which must therefore stay unchanged until the
    // spawn is done.
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // While the parent still held out[1], the read loop below would never reach end of file.
    if (output != nullptr)
        ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        if (output != nullptr)
            ::close(out[0]);
        return false;
    }
    // A pipe may take less than the whole text in one call, so written advances by what was
    // accepted. Without input the loop is skipped and the tool finds its standard input at its end
    // at once.
    if (input != nullptr) {
        size_t written = 0;
        while (written < input->size()) {
            const ssize_t n = ::write(in[1], input->data() + written, input->size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
    }
    ::close(in[1]);
    if (output != nullptr) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            output->append(buffer, static_cast<size_t>(n));
        }
        secureWipe(buffer, sizeof buffer);
        ::close(out[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

ClipboardTool ClipboardTool::detect()
{
    if (hasEnv("WAYLAND_DISPLAY") && !onPath("wl-copy").empty() && !onPath("wl-paste").empty())
        return ClipboardTool(WlClipboard);
    if (hasEnv("DISPLAY") && !onPath("xclip").empty())
        return ClipboardTool(Xclip);
    return ClipboardTool(None);
}

std::string ClipboardTool::unavailableReason()
{
    const bool wayland = !onPath("wl-copy").empty() && !onPath("wl-paste").empty();
    const bool x11 = !onPath("xclip").empty();
    if (!wayland && !x11)
        return "neither wl-copy (package wl-clipboard) nor xclip is installed; install one of them to copy "
               "from the command line";
    // The answers fit the case where detect() found nothing. With both tools installed and neither
    // variable set, the Wayland one is named; the last line is left for xclip alone without
    // $DISPLAY.
    if (wayland && !hasEnv("WAYLAND_DISPLAY") && (!x11 || !hasEnv("DISPLAY")))
        return "no desktop session to copy to: $WAYLAND_DISPLAY is not set";
    return "no desktop session to copy to: $DISPLAY is not set";
}

const char* ClipboardTool::name() const noexcept
{
    switch (m_kind) {
    case WlClipboard: return "wl-copy";
    case Xclip: return "xclip";
    case None: break;
    }
    return "none";
}

bool ClipboardTool::copy(const std::string& text) const
{
    switch (m_kind) {
    case WlClipboard: return runTool(onPath("wl-copy"), {"--type", "text/plain;charset=utf-8"}, &text, nullptr);
    case Xclip: return runTool(onPath("xclip"), {"-selection", "clipboard", "-in"}, &text, nullptr);
    case None: break;
    }
    return false;
}

bool ClipboardTool::holds(const std::string& text) const
{
    // A read that fails counts as "does not hold". Without --no-newline wl-paste would add a line
    // end, and equal text would compare as different.
    std::string now;
    bool read = false;
    switch (m_kind) {
    case WlClipboard: read = runTool(onPath("wl-paste"), {"--no-newline"}, nullptr, &now); break;
    case Xclip: read = runTool(onPath("xclip"), {"-selection", "clipboard", "-out"}, nullptr, &now); break;
    case None: break;
    }
    const bool same = read && now == text;
    if (!now.empty())
        secureWipe(now.data(), now.size());
    return same;
}

bool ClipboardTool::clear() const
{
    // xclip is given a text of length zero in place of the old one, while wl-copy has an option of
    // its own for this.
    const std::string nothing;
    switch (m_kind) {
    case WlClipboard: return runTool(onPath("wl-copy"), {"--clear"}, nullptr, nullptr);
    case Xclip: return runTool(onPath("xclip"), {"-selection", "clipboard", "-in"}, &nothing, nullptr);
    case None: break;
    }
    return false;
}
