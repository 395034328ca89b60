#include "cli/PasswordPrompt.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Common/DataLib/SecureBytes.h"
#include "Common/DataLib/Utf8Text.h"

namespace {

// The longest password taken, in bytes.
constexpr size_t kLongestPassword = 4096;

// A typed line in locked memory (never swapped out), wiped when it goes.
struct SecretLine {
    SecureBytes bytes{kLongestPassword};
    size_t length = 0;
    const char* data() const noexcept { return reinterpret_cast<const char*>(bytes.data()); }
};

enum class LineResult { Line, End, Error, TooLong };

// Reads bytes up to a line feed (not kept; a carriage return before it is
// dropped too). A last line without line feed counts when it is not empty.
// A line longer than the buffer is read to its end and refused.
LineResult readLine(int fd, SecretLine& line)
{
    line.length = 0;
    if (!line.bytes.valid())
        return LineResult::Error;
    bool tooLong = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LineResult::Error;
        }
        if (n == 0) {
            if (tooLong)
                return LineResult::TooLong;
            return line.length == 0 ? LineResult::End : LineResult::Line;
        }
        if (c == '\n')
            break;
        if (line.length == line.bytes.size()) {
            tooLong = true;
            continue;
        }
        line.bytes.data()[line.length++] = static_cast<uint8_t>(c);
    }
    if (tooLong)
        return LineResult::TooLong;
    if (line.length > 0 && line.data()[line.length - 1] == '\r')
        --line.length;
    return LineResult::Line;
}

// The line as the password, when it is UTF-8: bytes of another encoding
// would become U+FFFD, so that different passwords would open the same
// archive.
PasswordPrompt::Result takeLine(const SecretLine& line, DLString& password)
{
    if (!Utf8Text::isValid(line.data(), line.length))
        return PasswordPrompt::NOT_UTF8;
    password = DLString::fromUtf8(std::string_view(line.data(), line.length));
    return PasswordPrompt::OK;
}

bool writeAll(int fd, std::string_view text)
{
    // One write may take just part of the text, so the rest goes out on the next turn.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// While the echo is off, a signal that ends the program first puts the
// terminal back as it was.
volatile sig_atomic_t g_terminalFd = -1;
termios g_savedTerminal{};
constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Raising the signal again under its default action lets the process end by that signal, so its
// parent sees the true cause.
extern "C" void restoreTerminalAndRaise(int signal)
{
    if (g_terminalFd >= 0)
        ::tcsetattr(g_terminalFd, TCSANOW, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for its lifetime; the previous settings and signal actions come
// back when it ends.
class EchoOff {
public:
    EchoOff(int fd, const termios& saved) : m_fd(fd)
    {
        // The settings are stored before the descriptor and the handlers, because the handler
        // takes a descriptor of 0 or more as proof that they are valid.
        g_savedTerminal = saved;
        g_terminalFd = fd;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndRaise;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
            ::sigaction(kRestoringSignals[i], &action, &m_previous[i]);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still shows the line feed, so Enter moves the cursor below the prompt.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH discards input typed ahead, which would otherwise be read as the password.
        m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        ::tcsetattr(m_fd, TCSANOW, &g_savedTerminal);
        // Cleared only once the settings are back, so a signal arriving earlier still restores the
        // terminal.
        g_terminalFd = -1;
        for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
            ::sigaction(kRestoringSignals[i], &m_previous[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    bool active() const noexcept { return m_active; }

private:
    int m_fd;
    bool m_active = false;
    struct sigaction m_previous[std::size(kRestoringSignals)]{};
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

} // namespace

PasswordPrompt::Result PasswordPrompt::ask(const std::string& prompt, DLString& password)
{
    password = DLString();
    return m_fromStandardInput ? askStandardInput(password) : askTerminal(prompt, password);
}

std::string PasswordPrompt::describe(Result result) const
{
    switch (result) {
    case OK: return "password read";
    case NO_TERMINAL:
        return "a password is needed but there is no terminal to ask on; give it on standard input with "
               "--password-stdin";
    case END_OF_INPUT:
        return m_fromStandardInput ? "standard input ended before the password was given"
                                   : "the terminal input ended before the password was given";
    case READ_ERROR: return "the password could not be read";
    case NOT_UTF8:
        return "the password is not valid UTF-8 text (is the terminal or the input file in another encoding?); "
               "nothing was changed";
    case TOO_LONG: return "the password is longer than 4096 bytes";
    }
    return "the password could not be read";
}

PasswordPrompt::Result PasswordPrompt::askTerminal(const std::string& prompt, DLString& password)
{
    FileDescriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0)
        return NO_TERMINAL;
    termios saved{};
    if (::tcgetattr(tty.get(), &saved) != 0)
        return NO_TERMINAL;
    SecretLine line;
    LineResult got;
    {
        // The echo goes off before the prompt appears, so nothing typed in
        // answer to it is ever shown.
        EchoOff echoOff(tty.get(), saved);
        if (!echoOff.active() || !writeAll(tty.get(), prompt))
            return READ_ERROR;
        got = readLine(tty.get(), line);
    }
    if (got == LineResult::End) {
        (void)writeAll(tty.get(), "\n");
        return END_OF_INPUT;
    }
    if (got == LineResult::Error)
        return READ_ERROR;
    if (got == LineResult::TooLong)
        return TOO_LONG;
    return takeLine(line, password);
}

PasswordPrompt::Result PasswordPrompt::askStandardInput(DLString& password)
{
    SecretLine line;
    switch (readLine(STDIN_FILENO, line)) {
    case LineResult::End: return END_OF_INPUT;
    case LineResult::Error: return READ_ERROR;
    case LineResult::TooLong: return TOO_LONG;
    case LineResult::Line: break;
    }
    return takeLine(line, password);
}
