// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/palette_app.h"

#include <QIconEngine>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "ui/compare_window.h"
#include "ui/depth_actions.h"
#include "ui/arrange_actions.h"
#include "ui/dialog_palette.h"
#include "ui/modal_services.h"
#include "ui/preview_actions.h"

namespace zendrix {

namespace {

// Qt reads the rounding policy while QApplication is constructed.
int& BeforeQt(int& argc) {
    UseWholeDevicePixelRatios();
    return argc;
}

}  // namespace

void UseWholeDevicePixelRatios() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
}

namespace {

constexpr int kRenderingSizes[] = {16, 32, 48, 128, 256};

// The embedded renderings, each decoded the first time a size needs it: a window system that
// asks for one size pays for that one only.
class CRenderingsIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = RenderingFor(size);
        QPixmap& rendering = m_decoded[side];
        if (rendering.isNull()) rendering.load(QStringLiteral(":/icons/%1.png").arg(side));
        if (rendering.width() <= size.width() && rendering.height() <= size.height()) return rendering;
        return rendering.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = RenderingFor(size);
        return QSize(side, side).scaled(size.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kRenderingSizes) sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new CRenderingsIconEngine(*this); }
    QString key() const override { return QStringLiteral("zendrix-renderings"); }

private:
    // The smallest rendering at least as large as `size`, else the largest.
    static int RenderingFor(const QSize& size) {
        for (const int side : kRenderingSizes) {
            if (side >= std::max(size.width(), size.height())) return side;
        }
        return kRenderingSizes[std::size(kRenderingSizes) - 1];
    }

    std::map<int, QPixmap> m_decoded;
};

// Runs `action` once `window` has painted for the first time and that paint is done.
class CAfterFirstPaint final : public QObject {
public:
    CAfterFirstPaint(QWidget& window, std::function<void()> action) : QObject(&window), m_action(std::move(action)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_action) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_action, {}));
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

}  // namespace

QIcon ApplicationIcon() { return QIcon(new CRenderingsIconEngine); }

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(BeforeQt(argc), argv) {
    KeepNoSettings();
    setApplicationVersion(QStringLiteral(ZENDRIX_VERSION));
    // Task bars match the window to the installed desktop entry by this name.
    setDesktopFileName(QStringLiteral(ZENDRIX_APP_ID));
    setWindowIcon(ApplicationIcon());
}

void KeepNoSettings() {
    // A device, not a folder: Qt's attempts to write below it fail quietly.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

int CPaletteApp::InitInstance(const std::optional<std::filesystem::path>& file) {
    QtModalServices services;
    // Handing the icon to an X server renders it at every size: that waits until the window
    // has painted, so that it costs the start nothing.
    const QIcon icon = windowIcon();
    setWindowIcon(QIcon());
    CPaletteDocument document;
    CDialogPalette dialog(services, document);
    new CAfterFirstPaint(dialog, [icon] { QApplication::setWindowIcon(icon); });
    auto* previews = new CPreviewActions(dialog, services);
    // The context menu takes their entries in this order: the selection's first, then the
    // palette's as a whole.
    new CArrangeActions(dialog, services);
    new CDepthActions(dialog);
    new CCompareActions(dialog, services);
    // Once the dialog's loop runs, so that a failure's message shows over the window.
    if (file) QTimer::singleShot(0, &dialog, [previews, &file] { previews->OpenStartFile(*file); });
    dialog.exec();
    return 0;
}

}  // namespace zendrix
