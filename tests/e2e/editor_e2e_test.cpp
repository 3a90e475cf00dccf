// Drives the real editor in a real X server: start, click, load through the file dialog with
// the keyboard, close with OK. Pixels are read back from the server, not from the program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/file_commands.h"
#include "view/palette_view.h"

// Xlib's macros (Status, None, True, ...) clash with Qt and GoogleTest: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace zendrix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds budget = 20s) {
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
    VirtualScreen() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-dpi",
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
    // `temporary` is the editor's TMPDIR, to see what it leaves there; the runtime folder a
    // desktop session provides is made beside it.
    Editor(const std::string& display, const std::filesystem::path& temporary) {
        const std::filesystem::path runtime = temporary.string() + "-runtime";
        std::filesystem::create_directories(temporary);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        m_pid = fork();
        if (m_pid == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("TMPDIR", temporary.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("QT_SCALE_FACTOR");
            execl(ZENDRIX_EXE, ZENDRIX_EXE, static_cast<char*>(nullptr));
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

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::string WindowTitle(Display* d, Window w) {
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

std::vector<Window> ViewableTopLevels(Display* d) {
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

// The editor's window once it is shown, 0 when none appeared.
Window EditorWindow(Display* d) {
    Window main = 0;
    WaitFor([&] {
        for (Window w : ViewableTopLevels(d)) {
            if (WindowTitle(d, w) == "Zendrix") main = w;
        }
        return main != 0;
    });
    return main;
}

struct Origin {
    int x = 0;
    int y = 0;
};

Origin OriginOf(Display* d, Window w) {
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

// Number of picture pixels that differ from `expected` (0 when the window shows it exactly).
int Mismatches(Display* d, Origin window, const CImage& expected) {
    const Shot shot(d, window.x + kImageOrigin, window.y + kImageOrigin, expected.Width(), expected.Height());
    if (!shot.Valid()) return -1;
    int count = 0;
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) count += shot.At(x, y) != expected.Pixel(x, y);
    }
    return count;
}

void Click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void Key(Display* d, KeySym sym, bool shift = false) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(d, shiftCode, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(20ms);
}

void Type(Display* d, const std::string& text) {
    for (const char ch : text) {
        const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(ch));  // ASCII keysyms are the codes
        const KeyCode code = XKeysymToKeycode(d, sym);
        Key(d, sym, XkbKeycodeToKeysym(d, code, 0, 0) != sym);
    }
}

CImage Picture(const CPalette& palette, ColorRef face) {
    CImage image;
    const CellGeometry geometry = CellGeometry::ForDpi(96);
    CreateImage(image, geometry, face);
    DrawAll(image, palette, geometry, face);
    return image;
}

TEST(EditorInXServer, StartClickLoadAndCloseWithOk) {
    const VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(screen.Name().c_str());
    ASSERT_NE(d, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));

    const auto folder = std::filesystem::temp_directory_path() / ("zendrix-e2e-" + std::to_string(getpid()));
    const auto temporary = folder / "tmp";
    Editor editor(screen.Name(), temporary);
    const Window main = EditorWindow(d);
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    const Origin origin = OriginOf(d, main);

    // 96 dpi: 25-pixel cells. The button face is whatever the style gives; read it off the
    // background between the grid's last row and the strip.
    CPalette palette;
    ColorRef face = 0;
    ASSERT_TRUE(WaitFor([&] {
        const Shot probe(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1);
        face = probe.At(0, 0);
        return Mismatches(d, origin, Picture(palette, face)) == 0;
    })) << "start picture differs in " << Mismatches(d, origin, Picture(palette, face)) << " pixels";

    // Entry 53: column 5, row 3.
    Click(d, origin.x + kImageOrigin + 5 * 25 + 12, origin.y + kImageOrigin + 3 * 25 + 12);
    palette.SelectEntry(53);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "selection ring did not move to entry 53";

    const auto file = folder / "sunset.pal";
    CPalette source;
    const std::pair<int, ColorRef> nodes[] = {{0, MakeColorRef(20, 0, 60)},
                                              {96, MakeColorRef(230, 40, 90)},
                                              {176, MakeColorRef(255, 190, 40)},
                                              {255, MakeColorRef(255, 255, 230)}};
    for (const auto& [index, color] : nodes) {
        source.SelectEntry(index);
        source.AddNode();
        source.SetSelectedColor(color);
    }
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, source), FileStatus::Ok);
    ASSERT_EQ(LoadPaletteFile(file, palette), FileStatus::Ok);
    ASSERT_EQ(palette.m_selected, 53);

    // From OK, which holds the focus at start: Add, Remove, the entry field, Kill Nodes, Load.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    Window fileDialog = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : ViewableTopLevels(d)) {
            if (w != main) fileDialog = w;
        }
        return fileDialog != 0;
    })) << "the file dialog did not open";
    WaitFor([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == fileDialog;
    }, 5s);
    std::this_thread::sleep_for(300ms);
    Type(d, file.string());
    Key(d, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the loaded palette is not shown; " << Mismatches(d, origin, Picture(palette, face))
        << " pixels differ";

    XWindowAttributes a;
    XGetWindowAttributes(d, main, &a);
    const Shot window(d, origin.x, origin.y, a.width, a.height);
    window.ToQImage().save(QString::fromUtf8(ZENDRIX_SCREENSHOT), "PNG");

    // From Load Palette: the four save buttons, then OK.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    const auto status = editor.WaitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the editor did not exit after OK";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the editor left something in its temporary folder";

    std::filesystem::remove_all(folder);
    XCloseDisplay(d);
}

// Ended by SIGTERM after a file dialog was open, the editor leaves nothing in the temporary folder.
TEST(EditorInXServer, TerminatedLeavesNothingBehind) {
    const VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(screen.Name().c_str());
    ASSERT_NE(d, nullptr);
    const auto folder = std::filesystem::temp_directory_path() / ("zendrix-e2e-" + std::to_string(getpid()));
    const auto temporary = folder / "tmp";
    Editor editor(screen.Name(), temporary);
    const Window main = EditorWindow(d);
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    // From OK: Add, Remove, the entry field, Kill Nodes, Load.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return ViewableTopLevels(d).size() > 1; })) << "the file dialog did not open";

    editor.Terminate();
    ASSERT_TRUE(editor.WaitForExit(20s).has_value()) << "the editor did not end on SIGTERM";
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the editor left something in its temporary folder";
    std::filesystem::remove_all(folder);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace zendrix
