#pragma once

#include <gtest/gtest.h>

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
    };

    std::deque<std::optional<std::filesystem::path>> paths;
    std::deque<std::optional<ColorRef>> colors;

    std::vector<PathMode> pathRequests;
    std::vector<Warning> warnings;
    int colorRequests = 0;

    std::optional<std::filesystem::path> AskPath(QWidget&, PathMode mode) override {
        pathRequests.push_back(mode);
        if (paths.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return std::nullopt;
        }
        auto answer = paths.front();
        paths.pop_front();
        return answer;
    }

    void ShowWarning(QWidget&, const QString& caption, const QString& text) override {
        warnings.push_back({caption, text});
    }

    std::optional<ColorRef> ChooseColor(QWidget&) override {
        ++colorRequests;
        if (colors.empty()) {
            ADD_FAILURE() << "unexpected colour chooser";
            return std::nullopt;
        }
        auto answer = colors.front();
        colors.pop_front();
        return answer;
    }
};

}  // namespace zendrix
