// SPDX-License-Identifier: MIT
// The plugin's texts in the messenger's language: the tray's tooltip and the
// settings page, for the locale the messenger runs in (its environment, or
// the default locale it sets), with their fallbacks and plural forms; a
// change of language at run time; a host's translators beside the plugin's;
// and nothing of the translation left in the application once the plugin is
// gone.
//
// A messenger started from the desktop inherits the session's LANG, LC_ALL
// and LANGUAGE, which Qt reads once, when the application starts: those rows
// run this program anew with that environment (--print-texts). A messenger
// with a language setting of its own sets QLocale::setDefault before it
// loads its plugins: those rows run here.

#include "scene.h"
#include "testhost.h"

#include <QTest>

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTextDocument>
#include <QTranslator>

#include <cstdio>

namespace {

// What the user reads: the tooltip with no conference marked, its first line
// with one marked, the settings page's title and its label.
struct Texts
{
    QString none;
    QString header;
    QString title;
    QString label;

    QStringList list() const { return { none, header, title, label }; }
};

const Texts english { QStringLiteral("No new messages"), QStringLiteral("New messages in:"),
                      QStringLiteral("Settings"), QStringLiteral("Empty ^^") };
const Texts german { QStringLiteral("Keine neuen Nachrichten"),
                     QStringLiteral("Neue Nachrichten in:"), QStringLiteral("Einstellungen"),
                     QStringLiteral("Leer ^^") };
const Texts french { QStringLiteral("Aucun nouveau message"),
                     QStringLiteral("Nouveaux messages dans\u00a0:"), QStringLiteral("Paramètres"),
                     QStringLiteral("Vide ^^") };
const Texts polish { QStringLiteral("Brak nowych wiadomości"),
                     QStringLiteral("Nowe wiadomości w konferencjach:"),
                     QStringLiteral("Ustawienia"), QStringLiteral("Pusto ^^") };
const Texts chinese { QStringLiteral("没有新消息"), QStringLiteral("有新消息的群聊："),
                      QStringLiteral("设置"), QStringLiteral("空空如也 ^^") };

QString pageLabel(const QWidget *page)
{
    const auto *label = page ? page->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString lastLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), -1);
}

// The texts the plugin shows in this process, as it is now.
Texts shownTexts()
{
    Scene scene;
    if (!scene.error().isEmpty() || !scene.run(QStringLiteral("window:hidden,page")))
        return {};
    Texts texts;
    texts.none = scene.tray()->toolTip();
    texts.title = scene.page()->windowTitle();
    texts.label = pageLabel(scene.page());
    scene.run(QStringLiteral("alert:a"));
    texts.header = firstLine(scene.tray()->toolTip());
    return texts;
}

// The child's part: the texts, one a line.
int printTexts()
{
    const QByteArray out = shownTexts().list().join(QLatin1Char('\n')).toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

// A host's own translator: its own context only, as a host's are.
class HostTranslator final : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        return qstrcmp(context, "host") == 0 ? QStringLiteral("[host] ") + QLatin1String(sourceText)
                                             : QString();
    }
};

} // namespace

class tst_translation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void texts_data();
    void texts();
    void pluralForms_data();
    void pluralForms();
    void shippedLanguages_data();
    void shippedLanguages();
    void languageChange_data();
    void languageChange();
    void hostTranslators();
    void nothingLeftBehind_data();
    void nothingLeftBehind();
};

void tst_translation::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void tst_translation::texts_data()
{
    // Either the environment the messenger was started with, or the default
    // locale it set (in this process, whose environment is C).
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("defaultLocale");
    QTest::addColumn<QStringList>("expected");

    const auto started = [](const char *tag, const char *environment, const Texts &texts) {
        QTest::newRow(tag) << QString::fromLatin1(environment).split(QLatin1Char(' ')) << QString()
                           << texts.list();
    };
    const auto setDefault = [](const char *tag, const char *locale, const Texts &texts) {
        QTest::newRow(tag) << QStringList() << QString::fromLatin1(locale) << texts.list();
    };
    started("LANG German", "LANG=de_DE.UTF-8", german);
    started("LANG Austrian German, German", "LANG=de_AT.UTF-8", german);
    started("LANG Simplified Chinese", "LANG=zh_CN.UTF-8", chinese);
    started("LC_ALL over LANG", "LANG=de_DE.UTF-8 LC_ALL=fr_FR.UTF-8", french);
    started("LANGUAGE's first", "LANG=de_DE.UTF-8 LANGUAGE=pl:de", polish);
    started("LANGUAGE's first with a translation", "LANG=fr_FR.UTF-8 LANGUAGE=ko:de", german);
    // English is the source texts' language, which the plugin always has.
    started("LANGUAGE's first English", "LANG=de_DE.UTF-8 LANGUAGE=en_GB:de", english);
    // Qt reads LANGUAGE whatever LANG says, and so do the messenger's own
    // translations that it loads for QLocale().
    started("LANGUAGE under LANG C", "LANG=C LANGUAGE=de", german);
    started("LC_MESSAGES under LANG C", "LANG=C LC_MESSAGES=de_DE.UTF-8", german);
    started("LC_ALL C over LANG German", "LANG=de_DE.UTF-8 LC_ALL=C", english);
    started("LANG C", "LANG=C", english);
    started("LANG C.UTF-8", "LANG=C.UTF-8", english);
    started("no locale set", "LANG=", english);
    started("LANG without a translation, English", "LANG=ko_KR.UTF-8", english);
    started("LANG English", "LANG=en_GB.UTF-8", english);

    setDefault("default German", "de_DE", german);
    setDefault("default Austrian German, German", "de_AT", german);
    setDefault("default French", "fr_FR", french);
    setDefault("default Polish", "pl_PL", polish);
    setDefault("default Simplified Chinese", "zh_CN", chinese);
    setDefault("default C", "C", english);
    setDefault("default without a translation, English", "ko_KR", english);
    // Traditional Chinese is no Simplified Chinese, nor Portugal's
    // Portuguese Brazil's.
    setDefault("default Traditional Chinese, English", "zh_TW", english);
    setDefault("default Portugal's Portuguese, English", "pt_PT", english);
}

void tst_translation::texts()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, defaultLocale);
    QFETCH(QStringList, expected);

    if (environment.isEmpty()) {
        QLocale::setDefault(QLocale(defaultLocale));
        QCOMPARE(shownTexts().list(), expected);
        return;
    }
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        childEnvironment.remove(QString::fromLatin1(name));
    for (const QString &assignment : environment)
        childEnvironment.insert(assignment.section(QLatin1Char('='), 0, 0),
                                assignment.section(QLatin1Char('='), 1));
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--print-texts") });
    QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             errors.constData());
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput())
                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             expected);
}

void tst_translation::pluralForms_data()
{
    // The tooltip names ten conferences; the last line counts the others.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("more");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *locale, int more, const QString &expected) {
        QTest::addRow("%s %d", locale, more) << QString::fromLatin1(locale) << more << expected;
    };
    row("C", 1, QStringLiteral("and 1 more"));
    row("C", 2, QStringLiteral("and 2 more"));
    // One, a few (2-4, 22-24, ... but not 12-14) and many.
    row("pl", 1, QStringLiteral("i jeszcze 1 konferencja"));
    row("pl", 2, QStringLiteral("i jeszcze 2 konferencje"));
    row("pl", 5, QStringLiteral("i jeszcze 5 konferencji"));
    row("pl", 12, QStringLiteral("i jeszcze 12 konferencji"));
    row("pl", 22, QStringLiteral("i jeszcze 22 konferencje"));
    row("pl", 25, QStringLiteral("i jeszcze 25 konferencji"));
    // Ending in 1 (not 11), in 2-4 (not 12-14), and the rest.
    row("ru", 1, QStringLiteral("и ещё 1 конференция"));
    row("ru", 3, QStringLiteral("и ещё 3 конференции"));
    row("ru", 11, QStringLiteral("и ещё 11 конференций"));
    row("ru", 21, QStringLiteral("и ещё 21 конференция"));
    row("ru", 22, QStringLiteral("и ещё 22 конференции"));
    row("uk", 2, QStringLiteral("і ще 2 конференції"));
    row("uk", 5, QStringLiteral("і ще 5 конференцій"));
    row("uk", 21, QStringLiteral("і ще 21 конференція"));
    // One, 2-4, and the rest.
    row("cs", 1, QStringLiteral("a ještě 1 konference"));
    row("cs", 4, QStringLiteral("a ještě 4 konference"));
    row("cs", 5, QStringLiteral("a ještě 5 konferencí"));
    row("cs", 22, QStringLiteral("a ještě 22 konferencí"));
    row("fr", 1, QStringLiteral("et 1 autre"));
    row("fr", 2, QStringLiteral("et 2 autres"));
    row("it", 1, QStringLiteral("e 1 altra"));
    row("it", 3, QStringLiteral("e altre 3"));
    row("de", 1, QStringLiteral("und 1 weitere"));
    // One form for every number.
    row("ja", 1, QStringLiteral("ほか 1 件"));
    row("ja", 7, QStringLiteral("ほか 7 件"));
    row("zh_CN", 7, QStringLiteral("还有 7 个"));
}

void tst_translation::pluralForms()
{
    QFETCH(QString, locale);
    QFETCH(int, more);
    QFETCH(QString, expected);

    QLocale::setDefault(QLocale(locale));
    Scene scene;
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    QString script = QStringLiteral("window:hidden");
    for (int i = 0; i < 10 + more; ++i)
        script += QStringLiteral(",alert:c%1").arg(i);
    QVERIFY(scene.run(script));
    QCOMPARE(lastLine(scene.tray()->toolTip()), expected);
}

void tst_translation::shippedLanguages_data()
{
    QTest::addColumn<QString>("language");
    for (const QString &language : QStringLiteral(RAVLEN_LANGUAGES).split(QLatin1Char(',')))
        QTest::newRow(qPrintable(language)) << language;
}

void tst_translation::shippedLanguages()
{
    // Every language the library ships is compiled in and found, each text
    // translated; the tooltip's first line stays plain text where a Qt
    // tooltip would read a tag there as rich text, and every plural form
    // shows the number.
    QFETCH(QString, language);

    QLocale::setDefault(QLocale(language));
    const Texts texts = shownTexts();
    const QStringList shown = texts.list();
    const QStringList source = english.list();
    for (int i = 0; i < shown.size(); ++i) {
        QVERIFY2(!shown.at(i).trimmed().isEmpty(), qPrintable(source.at(i)));
        QVERIFY2(shown.at(i) != source.at(i), qPrintable(source.at(i)));
    }
    QVERIFY(!Qt::mightBeRichText(texts.header));
    // Every plural form, through the translation the plugin installs.
    Scene scene;
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    for (int more : { 1, 2, 3, 5, 11, 21, 22, 25, 101 }) {
        const QString line = QCoreApplication::translate("rvtray", "and %n more", nullptr, more);
        QVERIFY2(line.contains(QString::number(more)), qPrintable(line));
        QVERIFY2(line != QStringLiteral("and %1 more").arg(more), qPrintable(line));
    }
}

void tst_translation::languageChange_data()
{
    // The messenger's locale at init, and the one it changes to at run time.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // The tray's menu opened once before: it has a window of its own then.
    QTest::addColumn<bool>("menuShown");

    const auto row = [](const char *tag, const char *from, const char *to, const Texts &before,
                        const Texts &after, bool menuShown = false) {
        QTest::newRow(tag) << QString::fromLatin1(from) << QString::fromLatin1(to) << before.list()
                           << after.list() << menuShown;
    };
    row("German to French", "de_DE", "fr_FR", german, french);
    row("German to French, the menu shown before", "de_DE", "fr_FR", german, french, true);
    row("German to C", "de_DE", "C", german, english);
    row("German to no translation", "de_DE", "ko_KR", german, english);
    row("C to Polish", "C", "pl_PL", english, polish);
}

void tst_translation::languageChange()
{
    // A messenger that changes its language sets the default locale and
    // installs its own translators, and Qt tells every window: the page
    // handed out and the tooltip follow, as do the pages handed out later.
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, menuShown);

    QLocale::setDefault(QLocale(from));
    Scene scene;
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    QVERIFY(scene.run(QStringLiteral("window:hidden,page")));
    if (menuShown) {
        QMenu *menu = scene.tray()->contextMenu();
        menu->popup(QPoint(10, 10));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->windowHandle());
        menu->close();
    }
    QPointer<QWidget> page = scene.page();
    QCOMPARE(scene.tray()->toolTip(), before.at(0));
    QCOMPARE(page->windowTitle(), before.at(2));

    QLocale::setDefault(QLocale(to));
    HostTranslator hostTranslator;
    QCoreApplication::installTranslator(&hostTranslator);
    QTRY_COMPARE(scene.tray()->toolTip(), after.at(0));
    QTRY_COMPARE(page->windowTitle(), after.at(2));
    QCOMPARE(pageLabel(page), after.at(3));
    QVERIFY(scene.run(QStringLiteral("alert:a")));
    QCOMPARE(firstLine(scene.tray()->toolTip()), after.at(1));
    scene.fixture.simplePlugin()->removeSettingsWidget();
    QVERIFY(scene.run(QStringLiteral("page")));
    QCOMPARE(scene.page()->windowTitle(), after.at(2));
}

void tst_translation::hostTranslators()
{
    // The host's translator, installed before the plugin's, still
    // translates the host's texts, and the plugin's own texts are the
    // plugin's; once the plugin is gone, the host's translator is still
    // there.
    HostTranslator hostTranslator;
    QCoreApplication::installTranslator(&hostTranslator);
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    {
        Scene scene;
        QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
        QCOMPARE(scene.tray()->toolTip(), german.none);
        QCOMPARE(QCoreApplication::translate("host", "Settings"),
                 QStringLiteral("[host] Settings"));
    }
    QCOMPARE(QCoreApplication::translate("host", "Settings"), QStringLiteral("[host] Settings"));
    QCOMPARE(QCoreApplication::translate("ravlenSettingsClass", "Settings"), english.title);
}

void tst_translation::nothingLeftBehind_data()
{
    // What the host does, and whether the library is unloaded after it.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("unloaded");

    QTest::newRow("release") << "release" << false;
    QTest::newRow("release, then unload") << "release,unload" << true;
    QTest::newRow("delete") << "delete" << false;
    QTest::newRow("unload without release") << "unload" << true;
}

void tst_translation::nothingLeftBehind()
{
    // An installed translator reads the library's resources: after the host
    // is done with the plugin, our contexts read the source texts again, and
    // after the unload nothing of the library is mapped.
    QFETCH(QString, script);
    QFETCH(bool, unloaded);

    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Scene scene;
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    QVERIFY(scene.run(QStringLiteral("window:hidden,alert:a")));
    QCOMPARE(QCoreApplication::translate("rvtray", "No new messages"), german.none);
    QVERIFY(scene.run(script));
    QCOMPARE(QCoreApplication::translate("rvtray", "No new messages"), english.none);
    QCOMPARE(QCoreApplication::translate("ravlenSettingsClass", "Settings"), english.title);
    QCOMPARE(QCoreApplication::translate("rvtray", "and %n more", nullptr, 3),
             QStringLiteral("and 3 more"));
    QCOMPARE(libraryIsMapped(), !unloaded);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--print-texts")))
        return printTexts();
    tst_translation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
