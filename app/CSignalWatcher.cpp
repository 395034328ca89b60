/*
 * Carries termination signals from the handler to the event loop through a process-wide socket
 * pair: onSignal() writes to one end, and a notifier on the other calls onReadable(). The pair
 * belongs to one watcher at a time.
 */
#include "app/CSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pair[2] = {-1, -1};

void onSignal(int number)
{
    // The handler may interrupt code that is about to read errno, and write() can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing else is safe in a signal handler; a full pipe drops the byte
    // (a request of the same kind is already waiting).
    (void)!::write(g_pair[0], &byte, 1);
    errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

CSignalWatcher::CSignalWatcher(QObject* parent) : QObject(parent)
{
}

CSignalWatcher::~CSignalWatcher()
{
    if (m_notifier == nullptr)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The default actions return before the pair is closed; otherwise a signal could make the
    // handler write to a closed descriptor.
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

bool CSignalWatcher::watch()
{
    if (m_notifier != nullptr)
        return true;
    if (g_pair[0] >= 0)
        return false; // another watcher has the handlers
    // Non-blocking on both ends: the handler never waits on a full buffer, and the loop in
    // onReadable() ends once the buffer is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return false;
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSignalWatcher::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool all = true;
    // sigaction() stands before "&& all" so that one failure does not skip the remaining signals.
    for (int number : kSignals)
        all = ::sigaction(number, &action, nullptr) == 0 && all;
    return all;
}

void CSignalWatcher::onReadable()
{
    unsigned char byte = 0;
    while (::read(g_pair[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}
