#include <QtTest>
class tst_tray : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("todo"); }
};
QTEST_MAIN(tst_tray)
#include "tst_tray.moc"
