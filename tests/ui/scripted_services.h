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
        QString detail;
    };

    std::deque<std::optional<std::filesystem::path>> paths;
    std::deque<std::optional<ColorRef>> colors;

    std::vector<PathMode> pathRequests;
    std::vector<Warning> warnings;
    int colorRequests = 0;

    std::optional<std::filesystem::path> AskPath(QWidget&, PathMode mode) override {
        pathRequests.push_back(mode);
        return Next(paths, "file dialog");
    }

    void ShowWarning(QWidget&, const QString& caption, const QString& text, const QString& detail) override {
        warnings.push_back({caption, text, detail});
    }

    std::optional<ColorRef> ChooseColor(QWidget&) override {
        ++colorRequests;
        return Next(colors, "colour chooser");
    }

private:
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
