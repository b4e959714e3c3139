#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// A helper program (a bus daemon, an X server) that a test starts before its
// QApplication exists, so without QProcess, and stops again: it ends exactly
// the process it started. An argument "%fd" is replaced by the number of a
// pipe on which the program reports that it is ready (dbus-daemon's
// --print-address=FD, Xvfb's -displayfd FD).
class ChildProcess final
{
public:
    ChildProcess(const QByteArray &program, const QList<QByteArray> &arguments);
    ~ChildProcess();
    Q_DISABLE_COPY(ChildProcess)

    // The first line the program writes to the pipe, without its line end;
    // empty when it writes none within `timeoutMs` or could not be started.
    QByteArray readLine(int timeoutMs);
    // SIGTERM, then SIGKILL if the program has not ended within two seconds.
    void stop();

private:
    pid_t m_pid = -1;
    int m_readyFd = -1;
};

#endif // CHILDPROCESS_H
