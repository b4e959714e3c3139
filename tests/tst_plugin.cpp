#include <QtTest>
class tst_plugin : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QSKIP("todo"); }
};
QTEST_MAIN(tst_plugin)
#include "tst_plugin.moc"
