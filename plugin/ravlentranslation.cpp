// SPDX-License-Identifier: MIT
#include "ravlentranslation.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// The language of the library's translations (RAVLEN_LANGUAGES, as the
// build lists them: "cs,de,...") that `language` names, ignoring case
// (uiLanguages gives "zh-Hans-CN", "zh-CN", "zh"); empty for none.
QLatin1String shippedLanguage(const QString &language)
{
    QLatin1String rest(RAVLEN_LANGUAGES);
    while (!rest.isEmpty()) {
        const auto comma = rest.indexOf(QLatin1Char(','));
        const QLatin1String name = comma < 0 ? rest : rest.left(comma);
        if (language.compare(name, Qt::CaseInsensitive) == 0)
            return name;
        rest = comma < 0 ? QLatin1String() : rest.mid(comma + 1);
    }
    return {};
}

// The translation for the first of the locale's UI languages that the
// library speaks, each name tried whole and then shortened from the end
// (de_AT, then de), as QTranslator::load(QLocale) tries them; none where
// that language is English, the source texts, or the library has no
// translation for any. Looked up in the library's own list: QTranslator
// asks the resources for two names at every step, some 7,000 instructions
// each, 170,000 for en_US. Without its ".qm", the first name
// QTranslator::load tries.
QString translationFile(const QLocale &locale)
{
    const QStringList languages = locale.uiLanguages();
    for (QString language : languages) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (;;) {
            if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
                return {};
            if (const QLatin1String name = shippedLanguage(language); !name.isEmpty())
                return QLatin1String(":/ravlen/translations/ravlen_") + name;
            const auto cut = language.lastIndexOf(QLatin1Char('_'));
            if (cut <= 0)
                break;
            language.truncate(cut);
        }
    }
    return {};
}

// Whether the messenger speaks only C, the source texts: its locale is C,
// and the environment from which Qt reads a system locale's UI languages
// names no other (LANGUAGE, else the messages' locale: LC_ALL, LC_MESSAGES,
// LANG). Then QLocale::uiLanguages(), some 75,000 instructions (the likely
// forms of each language worked out), would give none of the library's.
bool speaksOnlyC(const QLocale &locale)
{
    if (locale.language() != QLocale::C || !qEnvironmentVariableIsEmpty("LANGUAGE"))
        return false;
    QByteArray messages = qgetenv("LC_ALL");
    if (messages.isEmpty())
        messages = qgetenv("LC_MESSAGES");
    if (messages.isEmpty())
        messages = qgetenv("LANG");
    return messages.isEmpty() || messages == "C" || messages == "POSIX" ||
        messages.startsWith("C.");
}

} // namespace

ravlenTranslation::ravlenTranslation()
{
    install();
}

ravlenTranslation::~ravlenTranslation()
{
    remove();
}

void ravlenTranslation::follow()
{
    if (QLocale() == m_locale)
        return;
    remove();
    install();
}

void ravlenTranslation::install()
{
    m_locale = QLocale();
    if (speaksOnlyC(m_locale))
        return;
    const QString file = translationFile(m_locale);
    if (!file.isEmpty() && m_translator.load(file))
        QCoreApplication::installTranslator(&m_translator);
}

void ravlenTranslation::remove()
{
    // Taken out whether or not it went in: Qt keeps a translator it calls
    // empty in the list all the same. Without the application (a host that
    // deletes its plugins after it), the list is gone with it.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(&m_translator);
}
