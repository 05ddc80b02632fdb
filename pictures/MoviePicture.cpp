/*
 * Plays one movie through the global MoviePlayer state and hands its frames to a picture. The
 * calls build on each other: BufferMovie may copy the file, OpenMovie connects the stream,
 * SetUpMovieFrames makes the surface and sample that frames are decoded into, and MakeMoviePicture
 * creates a picture from the first frame. After RunMovie, AdvanceMovieFrame updates the frame
 * surface and CopyMovieFrame blits it onward. CloseMovie releases everything and deletes the copy.
 * No function here locks the shared state, so calls must not overlap between threads.
 */
#include "pictures/MoviePicture.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

MoviePlayerState MoviePlayer;

namespace {

// Borrowed, not owned: nothing here deletes it, so the object must outlive its registration or be
// replaced with null first.
MovieUserInterface* g_ui = nullptr;
MovieStorage g_storage;
std::function<void()> g_recreateToolPalette;

constexpr size_t CopyBlock = 4096;
constexpr size_t MaxFolderChars = 259;

// Without an interface the answer makes BufferMovie give up with -1 for both of its questions, so
// its free-space loop cannot repeat unattended.
int Ask(const std::string& text, const std::string& caption, win::UINT buttons) {
    if (g_ui) return g_ui->Ask(text, caption, buttons);
    return buttons == MovieUserInterface::YesNoCancel ? MovieUserInterface::IdCancel
                                                      : MovieUserInterface::IdNo;
}

// "\040" and the like in /proc/mounts fields.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            // The three digits are octal: "040" gives 4 * 8 = 32, a space. Skipping 3 here and 1
            // in the loop header passes the whole four-character escape.
            out.push_back(char(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A flag file that is missing or does not start with a number counts as not set, so callers can
// probe paths that may not exist.
bool ReadFlag(const fs::path& p) {
    std::ifstream f(p);
    int v = 0;
    return f && (f >> v) && v == 1;
}

bool EndsWithSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

} // namespace

void SetMovieUserInterface(MovieUserInterface* ui) {
    g_ui = ui;
}

void SetMovieStorage(MovieStorage storage) {
    g_storage = std::move(storage);
}

void SetToolPaletteRecreator(std::function<void()> recreate) {
    g_recreateToolPalette = std::move(recreate);
}

DriveKind DriveKindFromMountTable(const std::string& path, std::istream& mounts,
                                  const std::string& sysBlock) {
    std::error_code ec;
    // Links and ".." are resolved first, since the mount points are compared with this path as
    // plain text. The weak form also accepts a path whose last parts do not exist.
    const std::string full = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (ec) return DriveKind::Unknown;
    std::string line, device, point, type, best, bestDevice, bestType;
    bool found = false;
    while (std::getline(mounts, line)) {
        std::istringstream in(line);
        if (!(in >> device >> point >> type)) continue;
        point = Unescape(point);
        // The character after the prefix must be a slash, so that "/media/cd" holds
        // "/media/cd/a.avi" but not "/media/cdrom/a.avi", where that character is an 'r'.
        const bool under = full == point || point == "/" ||
                           (full.size() > point.size() && full.compare(0, point.size(), point) == 0 &&
                            full[point.size()] == '/');
        // The longest mount point wins, so a disc mounted below "/" beats the root entry. On equal
        // length the later line wins, because a later mount on the same point hides the earlier
        // one.
        if (under && (!found || point.size() >= best.size())) {
            found = true;
            best = point;
            bestDevice = Unescape(device);
            bestType = type;
        }
    }
    if (!found) return DriveKind::Unknown;
    if (bestType == "iso9660" || bestType == "udf") return DriveKind::CdRom;
    if (bestType == "nfs" || bestType == "nfs4" || bestType == "cifs" || bestType == "smb3")
        return DriveKind::Remote;
    // File systems without a device node, such as tmpfs, have no block entry to ask and count as
    // fixed.
    if (bestDevice.rfind("/dev/", 0) != 0) return DriveKind::Fixed;
    const std::string name = fs::path(bestDevice).filename().string();
    if (name.rfind("sr", 0) == 0) return DriveKind::CdRom;
    // A partition's flag is on its disk, one level up.
    const fs::path block = fs::path(sysBlock) / name;
    // The entries in /sys/class/block are symbolic links into the device tree, so ".." is taken
    // from the link's target: for sdb1 it leads to sdb, whose flag is then read.
    if (ReadFlag(block / "removable") || ReadFlag(block / ".." / "removable")) return DriveKind::Removable;
    return DriveKind::Fixed;
}

DriveKind SystemDriveKind(const std::string& path) {
    std::ifstream mounts("/proc/self/mounts");
    return DriveKindFromMountTable(path, mounts, "/sys/class/block");
}

win::BOOL IsDirectShowInstalled() {
    std::shared_ptr<dshow::FilterGraph> graph;
    return dshow::Succeeded(dshow::CreateFilterGraph(&graph)) ? TRUE : FALSE;
}

double GetDiskFreeBytes(const std::string& path) {
    if (g_storage.freeBytes) return g_storage.freeBytes(path);
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) return 0;
    // f_bavail counts the blocks open to ordinary users, without the reserve for root, and
    // f_frsize is the unit it is counted in. A failed query gives 0, which BufferMovie treats as a
    // folder without room.
    return double(st.f_bavail) * double(st.f_frsize);
}

win::BOOL CopyFileWithProgress(const std::string& source, const std::string& destination) {
    if (g_ui) {
        g_ui->OpenProgress("Buffering the movie to your hard drive");
        g_ui->SetProgress(0);
    }
    auto close = [] {
        if (g_ui) g_ui->CloseProgress();
    };
    std::error_code ec;
    const uintmax_t length = fs::file_size(source, ec);
    std::ifstream in(source, std::ios::binary);
    // The source is checked before the destination is opened, because trunc would already have
    // emptied an existing file there.
    if (ec || !in) {
        close();
        return FALSE;
    }
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) {
        close();
        return FALSE;
    }
    std::vector<char> block(CopyBlock);
    uintmax_t copied = 0;
    bool ok = true;
    while (copied < length) {
        // The request never goes past the length measured at the start, so a file that grows
        // meanwhile is cut there. A file of 10000 bytes is read as 4096, 4096 and 1808, and the
        // bar shows 40, 81 and 100.
        in.read(block.data(), std::streamsize(std::min<uintmax_t>(CopyBlock, length - copied)));
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            ok = false; // the file shrank or the medium failed
            break;
        }
        if (!out.write(block.data(), got)) {
            ok = false; // disk full or write error
            break;
        }
        copied += uintmax_t(got);
        if (g_ui)
            g_ui->SetProgress(
                int(std::min<double>(100.0, std::trunc(double(copied) / double(length) * 100))));
    }
    // Closing writes out what the stream still buffers, so a full disk may show only now. The
    // result has to be tested after this, not after the last write.
    out.close();
    if (out.fail()) ok = false;
    // An empty file never enters the loop, so the bar is filled here.
    if (ok && length == 0 && g_ui) g_ui->SetProgress(100);
    close();
    if (!ok) {
        fs::remove(destination, ec);
        return FALSE;
    }
    return TRUE;
}

int BufferMovie(const std::string& path, std::string* out) {
    const DriveKind kind = g_storage.driveKind ? g_storage.driveKind(path) : SystemDriveKind(path);
    // Only media that can be taken out are copied. Remote and unknown drives play where they lie,
    // just like fixed ones.
    if (kind != DriveKind::CdRom && kind != DriveKind::Removable) return 0;

    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return 0;
    const double needed = double(size);

    std::string folder = g_storage.firstFolder ? g_storage.firstFolder() : fs::current_path(ec).string();
    double free = GetDiskFreeBytes(folder);
    while (free < needed) {
        // The folder name is cut to 600 characters in the message, which leaves room for both
        // numbers and the explanation of the buttons.
        char text[1024];
        std::snprintf(
            text, sizeof text,
            "There is not enough free space on %s to make a temporary copy of the movie.  There are "
            "%.0lf bytes available, but %.0lf bytes are required.  Select a new directory?  (Press Yes "
            "to select a new directory, No to play the movie without buffering, or cancel to choose a "
            "new image)",
            folder.substr(0, 600).c_str(), free, needed);
        const int answer = Ask(text, "Not enough free space", MovieUserInterface::YesNoCancel);
        if (answer == MovieUserInterface::IdNo) return 0;
        // Cancel and any unexpected answer give up, as does leaving the folder picker without a
        // choice. Only Yes goes round the loop again, with the free space measured anew for the
        // chosen folder.
        if (answer != MovieUserInterface::IdYes) return -1;
        CDirPick picker;
        picker.SetInitialDir(folder);
        char chosen[261] = {};
        if (picker.PickDirectory(nullptr, "Temporary File Location", chosen, sizeof chosen) !=
            MovieUserInterface::IdOk)
            return -1;
        folder = chosen;
        free = GetDiskFreeBytes(folder);
    }
    // An exact fit is not copied: with 1000 bytes free and 1000 needed the loop above ends, but
    // the movie plays unbuffered.
    if (free <= needed) return 0;

    const std::string copy = folder + (EndsWithSeparator(folder) ? "" : "/") + TempMovieName;
    // Copying a file onto itself would truncate the movie.
    if (fs::equivalent(path, copy, ec)) return 0;
    if (!CopyFileWithProgress(path, copy)) {
        const int answer = Ask("Unable to copy the movie to a temporary file.  Attempt to play unbuffered?",
                               "Unable to create temporary file", MovieUserInterface::YesNo);
        return answer == MovieUserInterface::IdYes ? 0 : -1;
    }
    // A copy from a CD-ROM is read-only.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, ec);
    // Recording the name hands the file to CloseMovie, which deletes it even if OpenMovie never
    // succeeds. An earlier movie must therefore be closed before BufferMovie is called, or closing
    // it would remove the new copy.
    MoviePlayer.bufferedCopy = copy;
    if (out) *out = copy;
    return 1;
}

dshow::HRESULT OpenMovie(const std::string& path, ddraw::DirectDraw* directDraw,
                         std::shared_ptr<dshow::MultiMediaStream>* out) {
    if (out) out->reset();
    // The stream is built in local variables and stored in MoviePlayer only once the file is open,
    // so a failed step returns with MoviePlayer unchanged and *out null.
    std::shared_ptr<dshow::MultiMediaStream> mms;
    dshow::HRESULT hr = dshow::MultiMediaStream::Create(&mms);
    if (dshow::Failed(hr)) return hr;
    hr = mms->Initialize(dshow::STREAMTYPE_READ, dshow::AMMSF_NOGRAPHTHREAD);
    if (dshow::Failed(hr)) return hr;
    std::shared_ptr<dshow::MediaStream> video;
    hr = mms->AddMediaStream(directDraw, dshow::PurposeId::PrimaryVideo, 0, &video);
    if (dshow::Failed(hr)) return hr;
    // The result is ignored on purpose of playback: a movie whose sound cannot be rendered still
    // opens and shows its video.
    mms->AddMediaStream(nullptr, dshow::PurposeId::PrimaryAudio, dshow::AMMSF_ADDDEFAULTRENDERER, nullptr);
    // The whole path: cutting it at 260 characters could open another file.
    hr = mms->OpenFile(path, 0);
    if (dshow::Failed(hr)) return hr;

    MoviePlayer.multimediaStream = mms;
    MoviePlayer.stream = mms;
    MoviePlayer.videoStream = video;
    if (out) *out = mms;
    MoviePlayer.hasAudio = FALSE;
    // The file counts as having sound only if a connected pin carries audio. Adding the audio
    // stream above proves nothing, as it happens before the file is opened.
    if (dshow::Succeeded(mms->GetFilterGraph(&MoviePlayer.filterGraph)) && MoviePlayer.filterGraph) {
        for (const dshow::Filter& f : MoviePlayer.filterGraph->Filters())
            for (const dshow::Pin& p : f.pins)
                if (p.connected && p.connectionMajorType == dshow::MajorType::Audio)
                    MoviePlayer.hasAudio = TRUE;
    }
    MoviePlayer.filterGraph.reset();
    return dshow::S_OK;
}

void PauseMovie(win::BOOL stop) {
    if (!MoviePlayer.stream) return;
    // The state is saved even when the movie is not stopped, since ResumeMovie sets whatever is
    // stored here. Pairs do not nest: a second call after a stop would save the stopped state, and
    // ResumeMovie would then leave the movie stopped.
    MoviePlayer.stream->GetState(&MoviePlayer.movieState);
    if (stop) MoviePlayer.stream->SetState(dshow::STREAMSTATE_STOP);
}

void ResumeMovie(win::BOOL recreateToolPalette) {
    if (MoviePlayer.stream) MoviePlayer.stream->SetState(MoviePlayer.movieState);
    if (recreateToolPalette && g_recreateToolPalette) g_recreateToolPalette();
}

// Works with no movie open and after a partly failed setup, since each step accepts an empty
// member. The stream is stopped before anything it draws into is released, and the raw
// directDrawVideoStream pointer is cleared before the videoStream it came from.
void CloseMovie() {
    if (MoviePlayer.stream) MoviePlayer.stream->SetState(dshow::STREAMSTATE_STOP);
    MoviePlayer.filterGraph.reset();
    MoviePlayer.frameSurface.reset();
    MoviePlayer.framePicture.reset();
    MoviePlayer.sample.reset();
    MoviePlayer.directDrawVideoStream = nullptr;
    MoviePlayer.videoStream.reset();
    MoviePlayer.stream.reset();
    MoviePlayer.multimediaStream.reset();
    MoviePlayer.hasAudio = FALSE;
    MoviePlayer.movieState = dshow::STREAMSTATE_STOP;
    // Only the copy this run made: a path from a saved puzzle or a peer is never deleted.
    if (!MoviePlayer.bufferedCopy.empty()) {
        std::error_code ec;
        // Deletion comes after the stream references are dropped, so MoviePlayer no longer holds
        // the file. An error is ignored and the name is cleared anyway, so a later call does not
        // try again.
        fs::remove(MoviePlayer.bufferedCopy, ec);
        MoviePlayer.bufferedCopy.clear();
    }
}

void CopySurfaceToPicture(ddraw::Surface* frameSurface, DDSurface* picture) {
    if (!frameSurface || !picture) return;
    ddraw::DDSURFACEDESC d;
    if (ddraw::FAILED(frameSurface->GetSurfaceDesc(&d))) return;
    ddraw::DDSURFACEDESC locked;
    if (ddraw::FAILED(frameSurface->Lock(nullptr, &locked, ddraw::DDLOCK_WAIT))) return;
    uint8_t* dst = picture->Lock();
    if (dst) {
        const int rows = std::min(int(d.dwHeight), picture->Height());
        // Bytes are copied without conversion, so both surfaces need the same pixel format.
        // Pitches of 960 and 1024 copy 960 bytes a row, while each side still steps by its own
        // pitch.
        const size_t bytes = size_t(std::min(int(locked.lPitch), picture->Pitch()));
        const uint8_t* src = static_cast<const uint8_t*>(locked.lpSurface);
        for (int y = 0; y < rows; ++y)
            std::copy_n(src + size_t(y) * size_t(locked.lPitch), bytes,
                        dst + size_t(y) * size_t(picture->Pitch()));
        picture->Unlock();
    }
    frameSurface->Unlock(locked.lpSurface);
}

void MovieSolvedHook() {}

win::BOOL SetUpMovieFrames() {
    if (!MoviePlayer.stream || !MoviePlayer.videoStream) return FALSE;
    dshow::DirectDrawMediaStream* dds = MoviePlayer.videoStream->AsDirectDraw();
    if (!dds) return FALSE;
    MoviePlayer.directDrawVideoStream = dds;
    ddraw::DDSURFACEDESC format;
    std::shared_ptr<ddraw::Palette> palette;
    if (dshow::Failed(dds->GetFormat(&format, &palette))) return FALSE;
    // The caps field counts only when its flag is set. Size and pixel format stay as the stream
    // gave them, so the sample can be created on this surface.
    format.dwFlags |= ddraw::DDSD_CAPS;
    format.ddsCaps.dwCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_SYSTEMMEMORY;
    if (!EnsureSharedDirectDraw()) return FALSE;
    std::shared_ptr<ddraw::Surface> surface;
    if (ddraw::FAILED(SharedDirectDraw()->CreateSurface(format, &surface)) || !surface) return FALSE;
    std::shared_ptr<dshow::StreamSample> sample;
    if (dshow::Failed(dds->CreateSample(surface, nullptr, 0, &sample))) return FALSE;
    // From here a failure leaves these members set, and CloseMovie releases them.
    MoviePlayer.frameSurface = surface;
    MoviePlayer.sample = sample;
    MoviePlayer.stream->SetState(dshow::STREAMSTATE_STOP);
    if (dshow::Failed(sample->Update(0))) return FALSE;
    // The frame picture is attached to the surface the sample draws into, so each update shows
    // through it and CopyMovieFrame needs no step in between.
    MoviePlayer.framePicture = std::make_unique<DDSurface>();
    return MoviePlayer.framePicture->Attach(surface);
}

win::BOOL MakeMoviePicture(DDSurface& picture, int depth) {
    if (!MoviePlayer.framePicture) return FALSE;
    if (!picture.Create(MoviePlayer.framePicture->Width(), MoviePlayer.framePicture->Height(), depth))
        return FALSE;
    return CopyMovieFrame(picture);
}

win::BOOL CopyMovieFrame(DDSurface& picture) {
    if (!MoviePlayer.framePicture || !picture.DirectDrawSurface()) return FALSE;
    picture.Blit(*MoviePlayer.framePicture, 0, 0);
    return TRUE;
}

namespace {
// A movie that cannot go back to its start (its file is gone) is over: the picture keeps the last
// frame it was given, and the stream and its sound are released.
void Rewind() {
    // The stream must not be null here; both callers check it first.
    if (dshow::Failed(MoviePlayer.stream->Seek(0))) CloseMovie();
}
} // namespace

dshow::HRESULT AdvanceMovieFrame() {
    if (!MoviePlayer.sample || !MoviePlayer.stream) return dshow::MS_E_NOTINIT;
    const dshow::HRESULT hr = MoviePlayer.sample->Update(0);
    // Rewind can close the movie and empty MoviePlayer, so callers must look at its members again
    // after this call. The end-of-stream result is returned either way.
    if (hr == dshow::MS_S_ENDOFSTREAM) Rewind();
    return hr;
}

void RewindMovie() {
    if (MoviePlayer.stream) Rewind();
}

void RunMovie() {
    if (!MoviePlayer.stream) return;
    dshow::STREAM_STATE state;
    // Only a stopped stream is started, so repeated calls leave a running movie alone.
    if (dshow::Succeeded(MoviePlayer.stream->GetState(&state)) && state == dshow::STREAMSTATE_STOP)
        MoviePlayer.stream->SetState(dshow::STREAMSTATE_RUN);
}

void CDirPick::SetInitialDir(const std::string& folder) {
    initialDir_ = folder.substr(0, MaxFolderChars);
}

int CDirPick::PickDirectory(win::HWND, const char* title, char* out, size_t length) {
    if (!g_ui) return MovieUserInterface::IdCancel;
    std::string folder;
    const int result = g_ui->PickFolder(title ? title : "Select A Directory", initialDir_, &folder);
    if (result == MovieUserInterface::IdOk && out && length > 0) {
        // One place is kept for the terminating 0: a buffer of 261 takes at most 260 characters,
        // and a longer folder name is cut.
        const size_t n = std::min(folder.size(), length - 1);
        folder.copy(out, n);
        out[n] = 0;
    }
    return result;
}
