#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs the built kestrova-cli (its path comes from the build as KESTROVA_CLI)
// as a child process in a session of its own, so that it has no controlling
// terminal unless one is given: standard input is the text given (then
// closed), standard output and standard error are collected. A child still
// running after the time limit is killed and reported with exit code -1.
class CliProcess {
public:
    struct Result {
        int exitCode = -1;
        std::string out;
        std::string err;
        // What the child wrote to its terminal (runWithTerminal only).
        std::string terminal;
    };

    static constexpr int kTimeLimitMs = 60000;

    // Writes a child's input. A child that ends without reading it (a
    // command that needs no password) closes the pipe first: the write then
    // fails instead of ending the test with SIGPIPE.
    static void writeInput(int fd, const std::string& input)
    {
        sigset_t pipeSignal, previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        (void)!::write(fd, input.data(), input.size());
        const timespec noWait{};
        while (::sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    // Whether this machine can give a child a pseudo-terminal.
    static bool terminalAvailable()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0)
            return false;
        const bool usable = ::grantpt(master) == 0 && ::unlockpt(master) == 0;
        ::close(master);
        return usable;
    }

    static Result run(const std::vector<std::string>& arguments, const std::string& input = std::string())
    {
        return start(arguments, input, nullptr);
    }

    // As run, with a pseudo-terminal as the child's controlling terminal (and
    // standard input at its end): after the terminal shows `prompt`, `typed`
    // is typed on it.
    static Result runWithTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                                  const std::string& typed)
    {
        const TerminalScript script{prompt, typed, {}};
        return start(arguments, std::string(), &script);
    }

    // As runWithTerminal, running atPrompt when the prompt shows and before
    // typing: the child waits for its input meanwhile, so that atPrompt
    // changes the world between two steps of the child (it has read its
    // archive, it has not saved yet).
    static Result runWithTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                                  const std::string& typed, const std::function<void()>& atPrompt)
    {
        const TerminalScript script{prompt, typed, atPrompt};
        return start(arguments, std::string(), &script);
    }

private:
    struct TerminalScript {
        std::string prompt;
        std::string typed;
        std::function<void()> atPrompt;
    };

    static Result start(const std::vector<std::string>& arguments, const std::string& input,
                        const TerminalScript* script)
    {
        Result result;
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return result;
        int master = -1;
        std::string slaveName;
        if (script != nullptr) {
            master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
                return result;
            slaveName = ::ptsname(master);
        }
        std::vector<std::string> argv{KESTROVA_CLI};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            if (script != nullptr) {
                const int slave = ::open(slaveName.c_str(), O_RDWR);
                if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
                    ::_exit(127);
                ::dup2(slave, STDIN_FILENO);
            } else {
                ::dup2(in[0], STDIN_FILENO);
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            ::close(err[0]);
            return result;
        }
        // The input is small: it fits the pipe, and closing the pipe gives
        // the child its end.
        if (!input.empty())
            writeInput(in[1], input);
        ::close(in[1]);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeLimitMs);
        bool outOpen = true;
        bool errOpen = true;
        bool typed = false;
        while (outOpen || errOpen) {
            pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {master, POLLIN, 0}};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            const int ready = ::poll(fds, master >= 0 ? 3 : 2, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[4096];
            if (fds[0].revents != 0)
                outOpen = drain(out[0], result.out, buffer, sizeof buffer);
            if (fds[1].revents != 0)
                errOpen = drain(err[0], result.err, buffer, sizeof buffer);
            if (master >= 0 && fds[2].revents != 0) {
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    result.terminal.append(buffer, static_cast<size_t>(n));
                else
                    master = (::close(master), -1);
                if (!typed && master >= 0 && result.terminal.find(script->prompt) != std::string::npos) {
                    if (script->atPrompt)
                        script->atPrompt();
                    // Typed at once: the echo must be off by the time the
                    // prompt shows.
                    (void)!::write(master, script->typed.data(), script->typed.size());
                    typed = true;
                }
            }
        }
        int status = 0;
        if (outOpen || errOpen) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.exitCode = -1;
        } else {
            ::waitpid(pid, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (master >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(master, buffer, sizeof buffer)) > 0)
                result.terminal.append(buffer, static_cast<size_t>(n));
            ::close(master);
        }
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }

    // Appends what can be read; false at the end of the stream.
    static bool drain(int fd, std::string& into, char* buffer, size_t size)
    {
        const ssize_t n = ::read(fd, buffer, size);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            return true;
        }
        return n < 0 && errno == EINTR;
    }
};
