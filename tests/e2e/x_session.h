// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real X server for end-to-end tests: Xvfb on a display it picks itself, the program under
// test started on it, the window lookup, XTest clicks and keys, and XGetImage screenshots.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "view/palette_view.h"

// Xlib's macros (Status, None, True, ...) clash with Qt and GoogleTest: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zendrix {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds budget = 20s) {
    const auto end = Clock::now() + budget;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// An X server on a display number it picks itself, so parallel runs never collide.
class VirtualScreen {
public:
    // `size` as Xvfb takes it: width x height x depth.
    explicit VirtualScreen(const char* size = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size, "-dpi",
                  "96", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 200) > 0) {
                char buffer[16];
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        if (number.find('\n') != std::string::npos) m_name = ":" + number.substr(0, number.find('\n'));
    }
    ~VirtualScreen() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

class Editor {
public:
    // `temporary`, when given, is the editor's TMPDIR, to see what it leaves there; the runtime
    // folder a desktop session provides is made beside it.
    explicit Editor(const std::string& display, const std::vector<std::string>& args = {},
                    const std::filesystem::path& temporary = {}) {
        std::vector<char*> argv{const_cast<char*>(ZENDRIX_EXE)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::filesystem::path runtime = temporary.string() + "-runtime";
        if (!temporary.empty()) {
            std::filesystem::create_directories(temporary);
            std::filesystem::create_directories(runtime);
            std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        }
        m_pid = fork();
        if (m_pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            if (!temporary.empty()) {
                setenv("TMPDIR", temporary.c_str(), 1);
                setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            }
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // The X server's resources alone decide the scale.
            for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                         "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING"}) {
                unsetenv(variable);
            }
            execv(ZENDRIX_EXE, argv.data());
            _exit(127);
        }
    }
    ~Editor() {
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void Terminate() { kill(m_pid, SIGTERM); }
    std::optional<int> WaitForExit(std::chrono::milliseconds budget) {
        WaitFor(
            [&] {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
                return m_status.has_value();
            },
            budget);
        return m_status;
    }
    // Exited by itself within `budget`, with status 0.
    testing::AssertionResult ExitsWithZero(std::chrono::milliseconds budget) {
        const std::optional<int> status = WaitForExit(budget);
        if (!status) return testing::AssertionFailure() << "the program did not exit";
        if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            return testing::AssertionFailure() << "the program ended with wait status " << *status;
        }
        return testing::AssertionSuccess();
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Replaces the server's resource database, as `xrdb -load` would; programs read it when they
// start. The server forgets it when its last client leaves, so `d` must stay open meanwhile.
inline void SetResources(Display* d, const std::string& resources) {
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(d, False);
}

inline std::string WindowTitle(Display* d, Window w) {
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            std::string title(reinterpret_cast<char*>(data), count);
            XFree(data);
            if (!title.empty()) return title;
        }
    }
    return {};
}

inline std::vector<Window> ViewableTopLevels(Display* d) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 100) {
            result.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return result;
}

struct Origin {
    int x = 0;
    int y = 0;
};

// The first viewable top-level window that `wanted` accepts, waited for; 0 when none came.
inline Window WaitForTopLevel(Display* d, const std::function<bool(Window)>& wanted) {
    Window found = 0;
    WaitFor([&] {
        for (Window w : ViewableTopLevels(d)) {
            if (wanted(w)) found = w;
        }
        return found != 0;
    });
    return found;
}

inline Origin OriginOf(Display* d, Window w) {
    Origin o;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &o.x, &o.y, &child);
    return o;
}

// The server's pixels of a screen rectangle, as colour values with red in the low byte.
class Shot {
public:
    Shot(Display* d, int x, int y, int width, int height)
        : m_image(XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap)) {}
    ~Shot() {
        if (m_image) XDestroyImage(m_image);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    bool Valid() const { return m_image != nullptr; }
    ColorRef At(int x, int y) const {
        const unsigned long p = XGetPixel(m_image, x, y);
        return MakeColorRef(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                            static_cast<std::uint8_t>(p));
    }
    QImage ToQImage() const {
        QImage out(m_image->width, m_image->height, QImage::Format_RGB32);
        for (int y = 0; y < m_image->height; ++y) {
            for (int x = 0; x < m_image->width; ++x) {
                const ColorRef c = At(x, y);
                out.setPixel(x, y, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
            }
        }
        return out;
    }

private:
    XImage* m_image;
};

// The palette picture as the editor draws it at `dpi`.
inline CImage Picture(const CPalette& palette, ColorRef face, int dpi = 96) {
    CImage image;
    const CellGeometry geometry = CellGeometry::ForDpi(dpi);
    CreateImage(image, geometry, face);
    DrawAll(image, palette, geometry, face);
    return image;
}

// Number of picture pixels that differ from `expected` (0 when the window shows it exactly).
inline int Mismatches(Display* d, Origin window, const CImage& expected) {
    const Shot shot(d, window.x + kImageOrigin, window.y + kImageOrigin, expected.Width(), expected.Height());
    if (!shot.Valid()) return -1;
    int count = 0;
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) count += shot.At(x, y) != expected.Pixel(x, y);
    }
    return count;
}

inline void Click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// The palette the screenshots show: four nodes, from a dark violet through red and gold to cream.
inline CPalette SunsetPalette() {
    CPalette palette;
    const std::pair<int, ColorRef> nodes[] = {{0, MakeColorRef(20, 0, 60)},
                                              {96, MakeColorRef(230, 40, 90)},
                                              {176, MakeColorRef(255, 190, 40)},
                                              {255, MakeColorRef(255, 255, 230)}};
    for (const auto& [index, color] : nodes) {
        palette.SelectEntry(static_cast<std::uint8_t>(index));
        palette.AddNode();
        palette.SetSelectedColor(color);
    }
    return palette;
}

// Off the window, where no cell's tooltip can come up over the picture.
inline void MovePointerAway(Display* d) {
    XTestFakeMotionEvent(d, -1, 0, 0, CurrentTime);
    XSync(d, False);
}

inline void Key(Display* d, KeySym sym, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(20ms);
}

// `sym` with a modifier key held: XK_Control_L, XK_Alt_L.
inline void KeyWith(Display* d, KeySym modifier, KeySym sym, bool shift = false) {
    const KeyCode held = XKeysymToKeycode(d, modifier);
    XTestFakeKeyEvent(d, held, True, CurrentTime);
    Key(d, sym, shift);
    XTestFakeKeyEvent(d, held, False, CurrentTime);
    XSync(d, False);
}

inline void ControlKey(Display* d, KeySym sym, bool shift = false) { KeyWith(d, XK_Control_L, sym, shift); }

inline void Type(Display* d, const std::string& text) {
    for (const char ch : text) {
        const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(ch));  // ASCII keysyms are the codes
        const KeyCode code = XKeysymToKeycode(d, sym);
        Key(d, sym, XkbKeycodeToKeysym(d, code, 0, 0) != sym);
    }
}

// A fresh X server of `size` (as Xvfb takes it) and a connection to it, for each test.
class XServerTest : public testing::Test {
protected:
    explicit XServerTest(const char* size = "1280x1024x24") : screen(size) {}

    void SetUp() override {
        ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
        d = XOpenDisplay(screen.Name().c_str());
        ASSERT_NE(d, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));
    }
    void TearDown() override {
        if (d != nullptr) XCloseDisplay(d);
    }

    const VirtualScreen screen;
    Display* d = nullptr;
};

// The clipboard as another program holds it: xclip keeps serving it in the background until
// something else takes it over or the server ends.
inline bool SetClipboard(const std::string& display, const std::string& text) {
    const std::string command = "DISPLAY=" + display + " xclip -selection clipboard -i >/dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "w");
    if (pipe == nullptr) return false;
    fputs(text.c_str(), pipe);
    return pclose(pipe) == 0;
}

inline std::string Clipboard(const std::string& display) {
    const std::string command = "DISPLAY=" + display + " timeout 10 xclip -selection clipboard -o 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    return text;
}

}  // namespace zendrix
