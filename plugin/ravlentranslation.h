// SPDX-License-Identifier: MIT
#ifndef RAVLENTRANSLATION_H
#define RAVLENTRANSLATION_H

#include <QLocale>
#include <QTranslator>

// The plugin's texts in the messenger's language: of the translations
// compiled into the library, the one for QLocale() (for de_AT, German),
// installed into the application while this object lives, so that the
// tray's and the settings page's texts read it. For C, English or a language
// the library has no translation for, none is installed: the texts stay the
// English source texts.
//
// The translation holds only the plugin's own contexts, so a translator of
// the host's, installed before or after it, keeps translating the host's
// texts.
//
// Created and deleted by the plugin object, never left behind: an installed
// translator reads the library's resource data, and the application would
// reach it through every translate() after the library is unloaded.
class ravlenTranslation final
{
public:
    ravlenTranslation();
    ~ravlenTranslation();

    // Loads the translation anew when QLocale() has changed since (a
    // messenger that changes its language at run time).
    void follow();

private:
    void install();
    void remove();

    Q_DISABLE_COPY(ravlenTranslation)

    QTranslator m_translator;
    QLocale m_locale;
};

#endif // RAVLENTRANSLATION_H
