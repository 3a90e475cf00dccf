// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <deque>
#include <vector>

#include "ui/modal_services.h"

namespace zendrix {

// Answers the dialog's modal questions from queues and records what was asked.
class ScriptedServices final : public IModalServices {
public:
    struct Warning {
        QString caption;
        QString text;
        QString detail;
    };

    std::deque<std::optional<std::filesystem::path>> paths;
    std::deque<std::optional<std::filesystem::path>> importPaths;
    std::deque<std::optional<ExportTarget>> exportTargets;
    std::deque<std::optional<ColorRef>> colors;
    // Nothing: the question box closed without an answer, as Cancel.
    std::deque<std::optional<SaveAnswer>> closeAnswers;
    // true: Save.
    std::deque<std::optional<bool>> lossAnswers;
    // The text of the menu entry to choose; nothing dismisses the menu.
    std::deque<std::optional<QString>> menuChoices;
    std::deque<std::optional<std::filesystem::path>> imagePaths;
    std::deque<std::optional<int>> numbers;
    std::deque<std::optional<ExportTarget>> exportSelectionTargets;
    std::deque<std::optional<RestoreAnswer>> restoreAnswers;

    std::vector<PathMode> pathRequests;
    std::vector<Warning> warnings;
    int colorRequests = 0;
    // The colour each chooser started at.
    std::vector<ColorRef> colorStarts;
    int closeQuestions = 0;
    // What each question before closing named as lost.
    std::vector<QStringList> losses;
    // The text of each question before a save that loses something.
    QStringList lossQuestions;
    // Each menu shown, one line per entry: "text (first key)", "text" or "-" for a separator.
    std::vector<QStringList> menus;
    int beeps = 0;
    struct ImagePathRequest {
        PathMode mode;
        QString suggested;
    };
    std::vector<ImagePathRequest> imagePathRequests;
    struct NumberRequest {
        QString title;
        QString label;
        int value;
        int minimum;
        int maximum;
    };
    std::vector<NumberRequest> numberRequests;
    // Each submenu of a menu shown: its title, then its entries as `menus` lists them.
    std::vector<QStringList> submenus;
    // The detail of each question before loading a file whose save was interrupted.
    QStringList restoreQuestions;

    std::optional<std::filesystem::path> AskPath(QWidget&, PathMode mode) override {
        pathRequests.push_back(mode);
        return Next(paths, "file dialog");
    }

    void ShowWarning(QWidget&, const QString& caption, const QString& text, const QString& detail) override {
        warnings.push_back({caption, text, detail});
    }

    std::optional<ColorRef> ChooseColor(QWidget&, ColorRef initial) override {
        ++colorRequests;
        colorStarts.push_back(initial);
        return Next(colors, "colour chooser");
    }

    std::optional<std::filesystem::path> AskImportPath(QWidget&) override {
        return Next(importPaths, "import dialog");
    }

    std::optional<ExportTarget> AskExportTarget(QWidget&) override { return Next(exportTargets, "export dialog"); }

    SaveAnswer AskSaveChanges(QWidget&, const QStringList& lost) override {
        ++closeQuestions;
        losses.push_back(lost);
        return Next(closeAnswers, "question about unsaved changes").value_or(SaveAnswer::Cancel);
    }

    bool AskSaveWithLoss(QWidget&, const QString& text) override {
        lossQuestions << text;
        return Next(lossAnswers, "question before a save that loses something").value_or(false);
    }

    // Triggers the chosen entry as the real menu would; "Submenu > Entry" chooses in a submenu,
    // a bare text anywhere in the menu or its submenus.
    QAction* PopUpMenu(QMenu& menu, const QPoint&) override {
        menus.push_back(Lines(menu));
        for (const QAction* action : menu.actions()) {
            if (action->menu() != nullptr) submenus.push_back(QStringList{action->text()} + Lines(*action->menu()));
        }
        const std::optional<QString> choice = Next(menuChoices, "context menu");
        if (!choice) return nullptr;
        if (choice->indexOf(" > ") < 0) {
            if (QAction* action = Find(menu, *choice)) {
                action->trigger();
                return action;
            }
            ADD_FAILURE() << "no enabled menu entry " << choice->toStdString();
            return nullptr;
        }
        QList<QAction*> entries = menu.actions();
        QString text = *choice;
        if (const qsizetype split = choice->indexOf(" > "); split >= 0) {
            entries.clear();
            for (const QAction* action : menu.actions()) {
                if (action->text() == choice->left(split) && action->menu() != nullptr && action->isEnabled()) {
                    entries = action->menu()->actions();
                }
            }
            text = choice->mid(split + 3);
        }
        for (QAction* action : entries) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                return action;
            }
        }
        ADD_FAILURE() << "no enabled menu entry " << choice->toStdString();
        return nullptr;
    }

    void Beep() override { ++beeps; }

    std::optional<std::filesystem::path> AskImagePath(QWidget&, PathMode mode, const QString& suggested) override {
        imagePathRequests.push_back({mode, suggested});
        return Next(imagePaths, "image file dialog");
    }

    std::optional<int> AskNumber(QWidget&, const QString& title, const QString& label, int value, int minimum,
                                 int maximum) override {
        numberRequests.push_back({title, label, value, minimum, maximum});
        return Next(numbers, "number question");
    }

    std::optional<ExportTarget> AskExportSelectionTarget(QWidget&) override {
        return Next(exportSelectionTargets, "export selection dialog");
    }

    RestoreAnswer AskRestoreInterruptedSave(QWidget&, const QString& detail) override {
        restoreQuestions << detail;
        return Next(restoreAnswers, "question about an interrupted save").value_or(RestoreAnswer::Cancel);
    }

    // One line per entry: "text (first key)", "text" or "-" for a separator.
    static QStringList Lines(const QMenu& menu) {
        QStringList lines;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                lines << "-";
            } else {
                const QString keys = action->shortcut().toString();
                lines << (keys.isEmpty() ? action->text() : action->text() + " (" + keys + ")");
            }
        }
        return lines;
    }

private:
    // An enabled entry of `menu` with that text, or one of its submenus' ("Colour depth" then "15-bit").
    static QAction* Find(const QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr && action->isEnabled()) {
                if (QAction* inner = Find(*action->menu(), text)) return inner;
            } else if (action->text() == text && action->isEnabled()) {
                return action;
            }
        }
        return nullptr;
    }

    // The next queued answer; a dialog the test did not expect fails it and is cancelled.
    template <class Answer>
    static std::optional<Answer> Next(std::deque<std::optional<Answer>>& queue, const char* what) {
        if (queue.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace zendrix
