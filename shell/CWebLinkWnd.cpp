/*
 * Shows a picture in a child window whose bottom strip acts as a link, and starts an outside
 * program when that strip is clicked. RunWebLinkWindow builds the window and hands it the picture;
 * paint, cursor and click messages then meet in CWebLinkWnd::WindowProc, which asks OverLink
 * whether the pointer is on the strip. A click there goes through OpenLink to LaunchWebBrowser,
 * which finds the program, starts it and reports an errno. The OK button posts a command to its
 * parent, which destroys the window. WebLinkWindow is the shared pointer to the open window and is
 * cleared when that window goes.
 */
#include "shell/CWebLinkWnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/native_ui.h"
#include "platform/win/window_system.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"

// Set by RunWebLinkWindow only after the window and its button exist; the close handler,
// WM_DESTROY and the destructor each clear it, but only if it still points at their own object.
CWebLinkWnd* WebLinkWindow = nullptr;

namespace {

// The program's path: as given when it names a folder, else the first executable of that name
// in PATH's absolute folders. Empty when none is found.
std::string ResolveProgram(const std::string& program, int& error) {
    // ENOENT stands for an empty name and for a PATH search without a match. Only a name with a
    // slash reports the errno of its own access check, such as EACCES for a file that may not be
    // executed.
    error = ENOENT;
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) {
        if (::access(program.c_str(), X_OK) == 0) return program;
        error = errno;
        return {};
    }
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to the three usual folders.
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Each pass cuts one entry off the front. With PATH "/usr/bin::tools:/bin" and the name
    // "xdg-open", the loop tries "/usr/bin/xdg-open", skips the empty entry and "tools", then
    // tries "/bin/xdg-open". The last entry has no colon, so substr takes the rest and the loop
    // ends after it.
    while (true) {
        const size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        // Only absolute folders: an empty or relative entry would run whatever lies in the
        // current folder.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

// Called between fork and exec or exit, so it uses nothing but write. An int is far below the size
// up to which a pipe write is atomic, so the reader gets the whole value or none of it.
void WriteError(int fd, int error) {
    ssize_t ignored = ::write(fd, &error, sizeof error);
    (void)ignored;
}

} // namespace

// The result covers the start only: 0 means that the exec went through, not that a page was shown.
// The call blocks until that is known, but not for the program's run.
int LaunchWebBrowser(const std::string& program, const std::string& address) {
    // An address is one argument and never an option of the launcher.
    if (address.empty() || address.front() == '-' || address.find('\0') != std::string::npos) return EINVAL;
    int error = 0;
    std::string path = ResolveProgram(program, error);
    if (path.empty()) return error;
    // execv wants writable char pointers, so the address is copied. The strings and argv are built
    // before the fork because allocating memory in the child is not async-signal-safe.
    std::string argument = address;
    char* argv[] = {path.data(), argument.data(), nullptr};

    // The launcher runs as a grandchild so that nobody has to wait for it; a close-on-exec pipe
    // tells whether its exec succeeded. Only async-signal-safe calls run after fork.
    int fds[2];
    // Close-on-exec is what signals success: a successful exec closes the grandchild's write end
    // without a byte written, and the parent's read then returns 0.
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (child == 0) {
        ::close(fds[0]);
        // The middle process exits at once and is reaped below. The grandchild is thereby orphaned
        // and the system reaps it, so no zombie stays behind in the game.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(argv[0], argv);
            WriteError(fds[1], errno);
            ::_exit(127);
        }
        // When the second fork fails there is no grandchild to report, so the middle process sends
        // the errno itself.
        if (grandchild < 0) WriteError(fds[1], errno);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    // Returns quickly, since the middle process does nothing but fork and exit. A signal may
    // interrupt the wait, hence the retry on EINTR.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int reported = 0;
    ssize_t n;
    // Ends either with an error number or with end of file once no write end is open. The parent
    // must have closed its own write end before this, or end of file would never come.
    while ((n = ::read(fds[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    // A full int means failure. A reported 0 would read as success to the caller, so it is turned
    // into ECHILD.
    if (n == ssize_t(sizeof reported)) return reported ? reported : ECHILD;
    return 0;
}

// ---- the OK button

win::LRESULT CWebLinkButton::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT: {
        win::PaintDC dc(this);
        const win::RECT client = ClientRect();
        win::FillClientRect(this, client, pushed_ ? win::colors::kButtonShadow : win::colors::kButtonFace);
        return 0;
    }
    case win::WM_LBUTTONDOWN:
        pushed_ = true;
        // With the capture held, the release reaches this button even when the pointer has left
        // it, so pushed_ cannot stay set after a drag outside.
        SetCapture();
        Invalidate(FALSE);
        return 0;
    case win::WM_LBUTTONUP: {
        if (!pushed_) return 0;
        pushed_ = false;
        if (win::GetCapture() == this) win::ReleaseCapture();
        Invalidate(FALSE);
        const win::POINT p = win::PointFromLParam(lParam);
        const win::RECT client = ClientRect();
        // Only a release inside the button counts as a click. The command is posted, not sent,
        // because the parent answers it by destroying this button, which must not happen while its
        // own handler is running.
        if (win::PtInRect(client, p) && GetParent())
            GetParent()->PostMessage(win::WM_COMMAND, win::MAKEWPARAM(int(GetDlgCtrlID()), win::BN_CLICKED),
                                     win::LPARAM(this));
        return 0;
    }
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// ---- CWebLinkWnd

CWebLinkWnd::CWebLinkWnd(DDSurface* picture)
    : picture_(picture), linkCursor_(win::LoadCursor(kWebLinkCursorId)) {}

CWebLinkWnd::~CWebLinkWnd() {
    if (WebLinkWindow == this) WebLinkWindow = nullptr;
    if (IsWindow()) Window::DestroyWindow();
    DeletePicture();
}

void CWebLinkWnd::DeletePicture() {
    delete picture_;
    picture_ = nullptr;
}

win::BOOL CWebLinkWnd::CreateLinkWindow(win::Window* parent, const win::RECT& rect, win::UINT id) {
    if (!Create("", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN, rect, parent, id)) return FALSE;
    // The button covers 61 by 21 pixels, and its rows 387 and 388 lie over the top of the link
    // strip; clicks there go to the button because it is the child window.
    if (!button_.Create("OK", win::WS_CHILD | win::WS_VISIBLE, win::RECT{566, 368, 627, 389}, this,
                        win::UINT(kWebLinkOkId))) {
        Window::DestroyWindow();
        return FALSE;
    }
    return TRUE;
}

// Frees the picture before the window goes; DeletePicture also nulls the pointer, so the
// destructor's later call deletes nothing.
win::BOOL CWebLinkWnd::DestroyWindow() {
    DeletePicture();
    return Window::DestroyWindow();
}

bool CWebLinkWnd::OverLink(win::POINT client) const {
    const win::RECT r = ClientRect();
    // Right and bottom edges are exclusive: in a client area 640 by 400, the strip is rows 387 to
    // 399 and columns 0 to 639.
    return client.y >= kWebLinkStripTop && client.y < r.bottom && client.x >= r.left && client.x < r.right;
}

void CWebLinkWnd::OpenLink() {
    if (LaunchWebBrowser(launcher, address) != 0)
        win::MessageBox(this, "The web browser could not be started to show " + address + ".", nullptr,
                        win::MB_OK | win::MB_ICONEXCLAMATION);
}

win::LRESULT CWebLinkWnd::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
    case win::WM_ERASEBKGND:
        return TRUE;
    case win::WM_PAINT: {
        // Made even when nothing can be drawn, because beginning the paint validates the window;
        // otherwise WM_PAINT would keep coming.
        win::PaintDC dc(this);
        const win::RECT clip = dc.GetClipBox();
        DDDisplay* display = shell::GameDisplay.get();
        if (picture_ && display && clip.right > clip.left && clip.bottom > clip.top) {
            // The clipper is pointed at this window before the blit so that the output is limited
            // to its visible area. The clip box only decides whether to draw; the picture is
            // always blitted whole.
            if (display->Clipper()) display->Clipper()->SetHWnd(0, this);
            display->BlitWhole(*picture_);
            shell::PresentDisplay();
        }
        return 0;
    }
    case win::WM_SETCURSOR: {
        // WM_SETCURSOR carries no pointer position, so it is asked for in screen coordinates and
        // converted. Returning TRUE keeps default handling from putting another cursor back.
        win::POINT p;
        win::GetCursorPos(&p);
        ScreenToClient(&p);
        if (OverLink(p)) {
            win::SetCursor(linkCursor_);
            return TRUE;
        }
        return Default();
    }
    case win::WM_MOUSEMOVE:
        if (OverLink(win::PointFromLParam(lParam))) win::SetCursor(linkCursor_);
        return Default();
    case win::WM_LBUTTONDOWN:
        if (OverLink(win::PointFromLParam(lParam))) OpenLink();
        return 0;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == kWebLinkOkId) {
            DestroyWindow();
            return 0;
        }
        return Default();
    case win::WM_CLOSE:
        DeletePicture();
        if (WebLinkWindow == this) {
            WebLinkWindow = nullptr;
            Window::DestroyWindow();
            DeleteAfterDispatch();
        } else {
            Window::DestroyWindow();
        }
        return 0;
    case win::WM_DESTROY:
        // The global never points at a window that has gone.
        if (WebLinkWindow == this) WebLinkWindow = nullptr;
        return Default();
    default:
        return Window::WindowProc(message, wParam, lParam);
    }
}

// Takes over the picture whenever it is not null, so the caller must not use or delete it
// afterwards, whatever is returned.
CWebLinkWnd* RunWebLinkWindow(win::Window* parent, DDSurface* picture) {
    if (!picture) return nullptr;
    if (WebLinkWindow && WebLinkWindow->IsWindow()) {
        delete picture;
        WebLinkWindow->BringWindowToTop();
        return WebLinkWindow;
    }
    auto* window = new CWebLinkWnd(picture);
    // Destroyed by its OK button or its close, the window takes its object with it.
    window->SetAutoDelete(true);
    // The minimum of 640 by 400 leaves room for the button, which ends at 627, 389, and for the
    // strip. A picture of 320 by 200 still gets a 640 by 400 window; one of 800 by 600 gets its
    // own size.
    const int width = std::max(640, picture->Width());
    const int height = std::max(400, picture->Height());
    if (!window->CreateLinkWindow(parent, win::RECT{0, 0, width, height})) {
        delete window;
        return nullptr;
    }
    WebLinkWindow = window;
    return window;
}
