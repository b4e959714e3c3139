// SPDX-License-Identifier: MIT
#include "ravlensettings.h"

#include <utility>

// Builds a parentless page from the generated form and keeps the host string; saving does nothing.
ravlenSettings::ravlenSettings(QString hostString)
    : QWidget(nullptr)
    , m_hostString(std::move(hostString))
{
    ui.setupUi(this);
}

ravlenSettings::~ravlenSettings() = default;

void ravlenSettings::saveSettings() { }
