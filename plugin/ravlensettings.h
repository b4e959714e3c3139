// SPDX-License-Identifier: MIT
#ifndef RAVLENSETTINGS_H
#define RAVLENSETTINGS_H

#include "ui_ravlensettings.h"

#include <QString>
#include <QWidget>

class QEvent;

// The settings page handed to the host. It holds no settings; the form's
// layout and label are children of the page and go with it.
class ravlenSettings final : public QWidget
{
    Q_OBJECT

public:
    explicit ravlenSettings(QString hostString);
    ~ravlenSettings() override;

    void saveSettings();

protected:
    // The texts anew in the application's language, when it changes.
    void changeEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY(ravlenSettings)

    Ui_ravlenSettingsClass ui {};
    QString m_hostString;
};

#endif // RAVLENSETTINGS_H
