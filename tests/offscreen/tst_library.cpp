// SPDX-License-Identifier: MIT
// The library as the host's plugin loader sees it: exports, metadata,
// verification text, the instance's lifetime, the meta-object's answers, the
// embedded icons and what unloading leaves behind.

#include "plugininterface.h"
#include "qtcompat.h"
#include "testhost.h"

#include <QTest>

#include <QIcon>
#include <QImageReader>
#include <QLibrary>
#include <QPointer>
#include <QResource>

namespace {

using InstanceFunction = QObject *(*)();
using VerificationFunction = const char *(*)();

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data first fills the rows for the
// slot it is named after. The class has no data members: every test loads the library for itself,
// so what one test leaves mapped or registered can change what a later one sees.
class tst_library : public QObject
{
    Q_OBJECT

private slots:
    void metadata();
    void exportedEntryPoints_data();
    void exportedEntryPoints();
    void verificationText();
    void instanceLifetime();
    void metaCast_data();
    void metaCast();
    void metaObject();
    void icons_data();
    void icons();
    void registryIsPerLibrary();
    void unloadLeavesNothing();
};

void tst_library::metadata()
{
    // The fixture reads the metadata before it loads the library, as a host.
    PluginFixture fixture(PluginFixture::Loaded);
    QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
    // A key missing from the metadata reads as an empty string, so the comparisons below fail
    // cleanly.
    const QJsonObject metaData = fixture.loader().metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(),
             QStringLiteral("org.ondrix.PluginInterface/0.2"));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QStringLiteral("ravlenPlugin"));
    QVERIFY(fixture.plugin());
    // An instance that never saw init has no plugin system to leave.
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(fixture.unload());
}

void tst_library::exportedEntryPoints_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::newRow("instance") << "qt_plugin_instance";
    // The symbol name comes from a constant, not a literal as in the other two rows, so this row
    // follows whatever qtcompat.h defines.
    QTest::newRow("metadata") << qtcompat::metadataEntryPoint;
    QTest::newRow("verification") << "qt_plugin_query_verification_data";
}

void tst_library::exportedEntryPoints()
{
    QFETCH(QString, symbol);
    QLibrary library(QStringLiteral(RAVLEN_PLUGIN_PATH));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    QVERIFY(library.resolve(symbol.toLatin1().constData()));
    // QLibrary's destructor does not unload, so this call is needed. Without it the library would
    // stay mapped and the unload checks in icons() and unloadLeavesNothing() could not hold.
    library.unload();
}

void tst_library::verificationText()
{
    QLibrary library(QStringLiteral(RAVLEN_PLUGIN_PATH));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    auto verification = reinterpret_cast<VerificationFunction>(
        library.resolve("qt_plugin_query_verification_data"));
    QVERIFY(verification);

    const QString text = QString::fromLatin1(verification());
    // Checked before the split, because a trailing newline would add an empty fifth element and
    // show up only as a wrong line count.
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("pattern=QT_PLUGIN_VERIFICATION_DATA"));
    // QT_VERSION_STR is joined to the literal when this test is compiled, so plugin and test must
    // be built against the same Qt version. The debug line below ties them together in the same
    // way through QT_NO_DEBUG.
    QCOMPARE(lines.at(1), QStringLiteral("version=" QT_VERSION_STR));
#ifdef QT_NO_DEBUG
    QCOMPARE(lines.at(2), QStringLiteral("debug=false"));
#else
    QCOMPARE(lines.at(2), QStringLiteral("debug=true"));
#endif
    // Qt 4's form: architecture, operating system, compiler, configuration.
    const QRegularExpression buildKey(QStringLiteral(
        "^buildkey=(x86_64|i386|aarch64|arm) linux (g\\+\\+|clang)-\\d+ full-config$"));
    // The pattern is anchored at both ends and takes only digits after the compiler's hyphen:
    // "buildkey=x86_64 linux g++-4 full-config" matches, while "g++-4.8" in the same place does
    // not.
    QVERIFY2(buildKey.match(lines.at(3)).hasMatch(), qPrintable(lines.at(3)));
    // The same constant text on every call.
    QCOMPARE(verification(), verification());
    library.unload();
}

void tst_library::instanceLifetime()
{
    QLibrary library(QStringLiteral(RAVLEN_PLUGIN_PATH));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY(instance);

    // QPointer turns null when its object is destroyed, which lets the test observe the deletion
    // without touching a dangling pointer.
    QPointer<QObject> first = instance();
    QVERIFY(first);
    QCOMPARE(instance(), first.data());
    QVERIFY(!first->parent());

    // The expectation must be registered before the delete, because the warning is raised during
    // destruction. Each registration covers one message, so the second deletion needs its own, and
    // an expected message that never arrives fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    delete first.data();
    QVERIFY(!first);
    // After the deletion the entry point has to build a new object, not hand back the old address.
    // The two addresses are not compared, since the allocator may reuse the memory.
    QPointer<QObject> second = instance();
    QVERIFY(second);
    QCOMPARE(instance(), second.data());
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    // The object must go before the unload, because its destructor is code inside the library.
    delete second.data();
    library.unload();
}

void tst_library::metaCast_data()
{
    QTest::addColumn<QByteArray>("className");
    // The pointers exist only once the plugin is loaded, so a row names the expected part and
    // metaCast() looks the name up.
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << QByteArray() << "null";
    QTest::newRow("own class") << QByteArray("ravlenPlugin") << "object";
    QTest::newRow("simple plugin") << QByteArray("SimplePluginInterface") << "plugin";
    QTest::newRow("event handler") << QByteArray("EventHandler") << "handler";
    QTest::newRow("interface id") << QByteArray("org.ondrix.PluginInterface/0.2") << "plugin";
    QTest::newRow("QObject") << QByteArray("QObject") << "object";
    QTest::newRow("case differs") << QByteArray("ravlenplugin") << "null";
    QTest::newRow("qualified name") << QByteArray("ondrix_sdk_0_2::EventHandler") << "null";
    QTest::newRow("other interface id") << QByteArray("org.ondrix.PluginInterface/0.1") << "null";
    QTest::newRow("unrelated") << QByteArray("QWidget") << "null";
}

void tst_library::metaCast()
{
    QFETCH(QByteArray, className);
    QFETCH(QString, expected);

    // Uses the default fixture, not the Loaded mode, because the handler pointer is taken from
    // subscriptions that must already exist.
    PluginFixture fixture;
    QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
    QObject *object = fixture.instance();
    // The host learns the EventHandler part from the subscriptions.
    QVERIFY(!fixture.host.subscriptions().isEmpty());
    void *handler = fixture.host.subscriptions().first().handler;

    void *plugin = fixture.plugin();
    // The two bases must sit at different addresses, or the rows could not tell a cast to one from
    // a cast to the other.
    QVERIFY(plugin != handler);
    const QHash<QString, void *> parts {
        { QStringLiteral("null"), nullptr },
        { QStringLiteral("object"), object },
        { QStringLiteral("plugin"), plugin },
        { QStringLiteral("handler"), handler },
    };
    // The result is a void pointer, so it must be the exact address of the requested base, as no
    // later conversion adjusts it. constData() of a null QByteArray is not a null pointer, hence
    // the explicit nullptr. A misspelt expected name would look up as null too.
    QCOMPARE(object->qt_metacast(className.isNull() ? nullptr : className.constData()),
             parts.value(expected));
}

void tst_library::metaObject()
{
    PluginFixture loaded(PluginFixture::Loaded);
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    const QMetaObject *meta = loaded.instance()->metaObject();
    QCOMPARE(meta->className(), "ravlenPlugin");
    QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is the index of the class's
    // first own one, so the difference counts only what the class adds. The property, enumerator
    // and class info checks work the same way.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
    const QMetaMethod slot = meta->method(meta->methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("removeSettingsWidget()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Private);
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 0);
    QCOMPARE(meta->enumeratorCount() - meta->enumeratorOffset(), 0);
    QCOMPARE(meta->classInfoCount() - meta->classInfoOffset(), 0);
    // Registered last because the plugin object is destroyed with the fixture, when this function
    // returns.
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
}

void tst_library::icons_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("normal") << ":/icons/icon1.png" << QSize(16, 15);
    QTest::newRow("alert") << ":/icons/icon2.png" << QSize(24, 24);
}

void tst_library::icons()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    {
        PluginFixture loaded(PluginFixture::Loaded);
        QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
        const QResource resource(path);
        QVERIFY(resource.isValid());
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        QTest::ignoreMessage(QtWarningMsg,
                             "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
        QVERIFY(loaded.unload());
    }
    // Unloading the library takes its resources with it.
    QVERIFY(!QResource(path).isValid());
}

void tst_library::registryIsPerLibrary()
{
    PluginFixture fixture;
    QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
    // The plugin's init recorded the plugin system in its own library's
    // registry, asking for the host's version once; the host's registry (this
    // executable's) stays untouched.
    QCOMPARE(fixture.host.hostVersionCalls(), 1);
    // If library and executable shared one SystemsCity instance, the pointer recorded by the
    // plugin's init would show up here.
    QVERIFY(!ondrix_sdk_0_2::SystemsCity::instance().pluginSystem());
}

void tst_library::unloadLeavesNothing()
{
    {
        PluginFixture fixture;
        QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
        // Shows that the probe does report a loaded library, so the negative answer after the
        // unload means something.
        QVERIFY(libraryIsMapped());
        // A host that keeps the plugin's icon (in its plugin list, say) keeps
        // it past the unload: nothing of it may run the library's code.
        const QIcon keptIcon = *fixture.plugin()->icon();
        // Kept as an image so that the comparison after the unload is by pixel content.
        const QImage shown = keptIcon.pixmap(QSize(16, 15)).toImage();
        QVERIFY(!shown.isNull());
        QVERIFY(fixture.unload());
        QVERIFY2(!libraryIsMapped(), "the library stays mapped after unload");
        QCOMPARE(keptIcon.pixmap(QSize(16, 15)).toImage(), shown);
        // QIcon does not scale a pixmap up, so asking for 32 by 30 still gives the 16 by 15
        // original.
        QCOMPARE(keptIcon.pixmap(QSize(32, 30)).size(), QSize(16, 15));
    }
    // A fresh load starts from a fresh registry: destroying a plugin object
    // that never saw init warns, instead of reaching a host that is gone.
    PluginFixture reloaded(PluginFixture::Loaded);
    QVERIFY2(reloaded.error().isEmpty(), qPrintable(reloaded.error()));
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(reloaded.unload());
}

QTEST_MAIN(tst_library)
#include "tst_library.moc"
