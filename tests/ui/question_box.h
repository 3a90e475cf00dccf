// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace zendrix {

// How a question box from QtModalServices must look: the application's name as caption, the
// question icon, `text`, exactly `buttons` (by their texts), `defaultButton` for Enter and
// Cancel for Escape, owned by the window that asked.
struct QuestionBoxLooks {
    QString text;
    QStringList buttons;
    QMessageBox::StandardButton defaultButton;
};

// Calls `ask`, checks the question box it opens against `looks` and answers it with `answer`;
// gives what `ask` gives.
template <class Ask>
auto AnswerQuestionBox(QWidget& owner, const QuestionBoxLooks& looks, void (*answer)(QMessageBox&), Ask ask) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no question box";
            if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
            return;
        }
        seen = true;
        EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
        EXPECT_EQ(box->text(), looks.text);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
        buttons.sort();
        EXPECT_EQ(buttons, looks.buttons);
        EXPECT_EQ(box->defaultButton(), box->button(looks.defaultButton));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
        EXPECT_EQ(box->parentWidget(), &owner);
        answer(*box);
    });
    const auto answered = ask();
    EXPECT_TRUE(seen);
    return answered;
}

}  // namespace zendrix
