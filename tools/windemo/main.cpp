// Shows the window layer on the native screen: two captioned child windows and a pop-up with a menu
// over a full-screen view. Esc quits.
//   windemo [--screenshot FILE] [--check] [--size WxH]
// With --screenshot the demo draws, writes what its window shows as PNG and ends; --check then compares
// known places of the frame with the scene and fails when anything is off.
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/qt/frontend.h"
#include "platform/win/window_system.h"
#include "tools/windemo/scene.h"

// Leak reports of sanitizer builds leave out what the desktop's libraries keep until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:"
           "libQt6XcbQpa.so\n";
}

int main(int argc, char** argv) {
    std::string shot;
    bool check = false;
    qtui::FrontendOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
            shot = argv[++i];
        else if (!std::strcmp(argv[i], "--check"))
            check = true;
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2)
                options.width = options.height = 0;
            options.fullScreen = false;
        }
    }
    auto frontend = qtui::Frontend::Start(argc, argv, options);
    const win::SIZE size = frontend->Screen().Size();
    auto scene = windemo::BuildScene(size.cx, size.cy);
    if (shot.empty()) {
        const int code = win::RunMessageLoop();
        scene.reset();
        return code;
    }
    // Let the native window map and everything paint.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        if (!win::PumpOne()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!frontend->SaveScreenshot(shot)) {
        std::fprintf(stderr, "cannot write %s\n", shot.c_str());
        return 2;
    }
    int failures = 0;
    if (check) {
        QImage img(QString::fromStdString(shot));
        img = img.convertToFormat(QImage::Format_RGB32);
        const auto problems = windemo::CheckFrame(*scene, reinterpret_cast<const uint32_t*>(img.constBits()),
                                                  int(img.bytesPerLine() / 4), img.width(), img.height());
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s\n", p.c_str());
        failures = int(problems.size());
        std::printf("%s: %s\n", shot.c_str(), failures ? "differs from the scene" : "matches the scene");
    }
    scene.reset();
    return failures ? 1 : 0;
}
