#pragma once

// A display of the test's own: Xvfb started on a free display number, used
// by Qt's xcb platform when set before the application object, and ended
// with the object. Without Xvfb the test runs on whatever platform it has
// (and skips what needs X11).
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xvfb_detail {

// Starts Xvfb on a free display; its process id, or 0 without Xvfb.
inline pid_t startXvfb(std::string& display)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return 0;
    char xvfb[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char screen[] = "-screen";
    char zero[] = "0";
    char geometry[] = "640x480x24";
    char noListen[] = "-nolisten";
    char tcp[] = "tcp";
    std::string fdText = std::to_string(ready[1]);
    char* argv[] = {xvfb, displayFd, fdText.data(), screen, zero, geometry, noListen, tcp, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    // Its messages stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (rc != 0) {
        ::close(ready[0]);
        return 0;
    }
    // The display number, once the server takes connections.
    char buffer[32] = {};
    size_t used = 0;
    while (used + 1 < sizeof buffer) {
        const ssize_t got = ::read(ready[0], buffer + used, sizeof buffer - 1 - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
        if (buffer[used - 1] == '\n')
            break;
    }
    ::close(ready[0]);
    if (used == 0 || buffer[0] < '0' || buffer[0] > '9') {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return 0;
    }
    display = ":" + std::string(buffer, used > 0 && buffer[used - 1] == '\n' ? used - 1 : used);
    return pid;
}

} // namespace xvfb_detail

class XvfbDisplay {
public:
    XvfbDisplay() : m_pid(xvfb_detail::startXvfb(m_display)) {}
    ~XvfbDisplay()
    {
        if (m_pid != 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool running() const noexcept { return m_pid != 0; }
    // Points DISPLAY at the server and Qt at its xcb platform.
    void useForQt() const
    {
        if (m_pid == 0)
            return;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

private:
    std::string m_display;
    pid_t m_pid;
};
