/*
 * Runs one Qt Test slot that skips itself, checking nothing.
 */
#include <QtTest>
class tst_watcher : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("todo"); }
};
QTEST_MAIN(tst_watcher)
#include "tst_watcher.moc"
