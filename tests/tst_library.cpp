/*
 * Runs a single test slot that reports itself as skipped.
 */
#include <QtTest>
class tst_library : public QObject { Q_OBJECT private slots: void placeholder() { QSKIP("todo"); } };
QTEST_MAIN(tst_library)
#include "tst_library.moc"
