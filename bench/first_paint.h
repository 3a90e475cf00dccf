// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace zendrix {

// Ends the process once the first window has painted and its picture is on the screen, so that
// a start-up benchmark times a program from its start to its first paint; at once, so that
// nothing queued behind the paint runs. With `settle`, the work queued behind it runs first
// and is counted too.
class QuitAfterFirstPaint final : public QObject {
public:
    explicit QuitAfterFirstPaint(bool settle) : m_settle(settle) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_seen || event->type() != QEvent::Paint) return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !widget->isWindow()) return false;
        m_seen = true;
        const bool settle = m_settle;
        // Queued, so that the paint finishes and reaches the screen first.
        QTimer::singleShot(0, [settle] {
            if (settle) {
                QTimer::singleShot(0, [] { std::_Exit(0); });
            } else {
                std::_Exit(0);
            }
        });
        return false;
    }

private:
    bool m_settle;
    bool m_seen = false;
};

}  // namespace zendrix
