// SPDX-License-Identifier: MIT
#ifndef CONFERENCETABBAR_H
#define CONFERENCETABBAR_H

#include <QTabBar>

// A tab bar whose tab texts are plain text. Conference names come from remote
// people: an "&" in one is a character to show, never a mnemonic that would
// underline a letter, drop the "&" and grab an Alt shortcut.
//
// The tab texts stay exactly the conference names (the plugin reads them);
// only painting and sizing see the escaped form.
class ConferenceTabBar final : public QTabBar
{
    Q_OBJECT

public:
    explicit ConferenceTabBar(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;
};

#endif // CONFERENCETABBAR_H
