// Draws the start-up screen headless at 1024 x 768 and prints the colour of known places as
// "x y rrggbb" lines: the end-to-end check compares the real program's screenshot with them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pictures/DDDisplay.h"
#include "pictures/DDSurface.h"
#include "platform/win/resources.h"
#include "platform/win/window_system.h"
#include "shell/CMainFrame.h"
#include "shell/CStartupDlg.h"
#include "shell/ScreenBridge.h"
#include "shell/ShellGlobals.h"
#include "shell/state/InstallFolder.h"

// Returns 2 without a folder argument, 1 when the splash resource is missing or the drawing task
// never finished, and 0 once the colours are printed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_reference FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder + "/gfx");
    const auto splash = win::FindResource("GFXFILE", "splash.tqx");
    if (!splash) return 1;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the screen needs it.
    std::ofstream(folder + "/gfx/splash.tqx", std::ios::binary)
        .write(reinterpret_cast<const char*>(splash->data()), std::streamsize(splash->size()));
    shell::SetInstallFolder(folder);

    constexpr int kWidth = 1024, kHeight = 768;
    win::MemoryScreen screen(kWidth, kHeight);
    win::InitWindowSystem(&screen);
    shell::AttachDisplayToScreen(&screen);
    // Stays 1 unless the task posted below runs to its end.
    int code = 1;
    {
        // The inner block destroys the dialog and the frame before the window system is shut down.
        CMainFrame frame;
        frame.CreateFrame();
        frame.ShowWindow(win::SW_SHOW);
        shell::GameDisplay = std::make_unique<DDDisplay>();
        shell::GameDisplay->Create(&frame, kWidth, kHeight, 8, TRUE, TRUE);
        shell::BackBuffer = std::make_unique<DDSurface>();
        shell::BackBuffer->CreateCompatible(*shell::GameDisplay, kWidth, kHeight);
        CStartupDlg dialog(&frame, kWidth, kHeight);
        dialog.SetContinueEnabled(false);
        // Posted before DoModal so that it runs inside the modal loop; pumping first lets the
        // pending painting reach the screen.
        win::PostTask([&] {
            win::PumpMessages();
            for (int i = 0; i < 6; ++i) {
                const win::RECT r = dialog.ButtonRect(i);
                // Two columns by two rows give four points for each button, 24 lines in all before
                // the six splash points.
                const int xs[] = {(r.left + r.right) / 2, r.left + 20};
                const int ys[] = {(r.top + r.bottom) / 2, r.top + 30};
                for (int x : xs)
                    for (int y : ys)
                        std::printf("%d %d %06x\n", x, y, screen.Pixel(x, y));
            }
            const int splashPoints[][2] = {{600, 100}, {500, 400}, {900, 700},
                                           {300, 600}, {700, 300}, {1000, 20}};
            for (const auto& p : splashPoints)
                std::printf("%d %d %06x\n", p[0], p[1], screen.Pixel(p[0], p[1]));
            code = 0;
            // Ends the modal loop, without which DoModal would not return.
            dialog.OnCancel();
        });
        dialog.DoModal();
        // Taken down in the reverse order of creation: the back buffer was made from the display,
        // and the display from the frame.
        shell::BackBuffer.reset();
        shell::GameDisplay->Shutdown();
        shell::GameDisplay.reset();
        frame.DestroyWindow();
    }
    shell::DetachDisplayFromScreen();
    win::ShutdownWindowSystem();
    return code;
}
