// SPDX-License-Identifier: MIT
#include "ravlensettings.h"

#include <QEvent>

#include <utility>

// Builds the page from its form, without a parent, and sets the form's texts again on a language
// change before QWidget handles the event.
ravlenSettings::ravlenSettings(QString hostString)
    : QWidget(nullptr)
    , m_hostString(std::move(hostString))
{
    ui.setupUi(this);
}

ravlenSettings::~ravlenSettings() = default;

void ravlenSettings::saveSettings() { }

void ravlenSettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}
