// SPDX-License-Identifier: MIT
#include "ravlentranslation.h"

#include <QCoreApplication>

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
    // Each of the locale's UI languages in turn, each shortened from the end
    // (de_AT, then de), as ravlen_<language>.qm in the library's resources.
    if (m_translator.load(m_locale, QString::fromLatin1("ravlen"), QString::fromLatin1("_"),
                          QString::fromLatin1(":/ravlen/translations")))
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
