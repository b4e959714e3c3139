/*
 * Runs a program as a child process that can report back through a pipe. The constructor starts
 * it, readLine waits for a line from it, and stop, also called by the destructor, ends and reaps
 * it.
 */
#include "childprocess.h"

#include <QElapsedTimer>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::ChildProcess(const QByteArray &program, const QList<QByteArray> &arguments)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const QByteArray readyFd = QByteArray::number(fds[1]);
    QList<QByteArray> argv { program };
    // With descriptor 7, "%fd" becomes "7" and "--ready=%fd" becomes "--ready=7".
    for (const QByteArray &argument : arguments)
        argv.append(argument == "%fd" ? readyFd : QByteArray(argument).replace("%fd", readyFd));
    QVector<char *> pointers;
    // These pointers lead into argv's own buffers, so argv must stay unchanged until execvp.
    for (QByteArray &argument : argv)
        pointers.append(argument.data());
    pointers.append(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        // Only the write end of the pipe goes to the program, and the program
        // ends with the test even if the test crashes.
        fcntl(fds[1], F_SETFD, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp(pointers.at(0), pointers.data());
        // _exit skips the exit handlers and buffers copied from the test process.
        _exit(127);
    }
    // While the parent held a write end, readLine would never see end of file.
    close(fds[1]);
    if (m_pid < 0)
        close(fds[0]);
    else
        m_readyFd = fds[0];
}

ChildProcess::~ChildProcess()
{
    stop();
}

QByteArray ChildProcess::readLine(int timeoutMs)
{
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (m_readyFd >= 0 && !line.endsWith('\n')) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return {};
        pollfd ready { m_readyFd, POLLIN, 0 };
        const int polled = poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};
        char c = 0;
        // Reading single bytes leaves whatever follows the newline for the next call.
        if (read(m_readyFd, &c, 1) != 1)
            return {};
        line.append(c);
    }
    return line.trimmed();
}

void ChildProcess::stop()
{
    if (m_readyFd >= 0) {
        close(m_readyFd);
        m_readyFd = -1;
    }
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        // After two seconds SIGTERM gives way to SIGKILL, so the blocking wait can finish.
        if (clock.elapsed() > 2000) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        usleep(10 * 1000);
    }
    m_pid = -1;
}
