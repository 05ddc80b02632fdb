// Movie pictures: a running AVI or MPEG movie as the puzzle's picture. MoviePlayer is the one open
// movie; the functions around it test that streaming is there, copy a movie from removable media to a
// temporary file first, open the stream with its video drawn into a frame surface and its sound to the
// default audio device, pause and resume it around dialogs, and close everything again.
//
// Questions, the folder picker and the progress window go through MovieUserInterface, which the dialog
// layer implements; the drive and free-space queries through MovieStorage, which tests replace.
#pragma once
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "pictures/DDSurface.h"
#include "platform/dshow/dshow.h"
#include "platform/win/types.h"

class MovieUserInterface {
  public:
    static constexpr int IdOk = 1;
    static constexpr int IdCancel = 2;
    static constexpr int IdYes = 6;
    static constexpr int IdNo = 7;
    static constexpr win::UINT YesNoCancel = 3;
    static constexpr win::UINT YesNo = 4;

    virtual ~MovieUserInterface() = default;
    // A message box owned by the view: IdYes, IdNo or IdCancel.
    virtual int Ask(const std::string& text, const std::string& caption, win::UINT buttons) = 0;
    // The folder picker opened in initialFolder: IdOk with *folder set, or IdCancel.
    virtual int PickFolder(const std::string& title, const std::string& initialFolder,
                           std::string* folder) = 0;
    // The progress window without caption: a text and a bar from 0 to 100.
    virtual void OpenProgress(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void CloseProgress() = 0;
};
// Null: questions get their last button (Cancel, or No), the picker is cancelled, no progress shows.
void SetMovieUserInterface(MovieUserInterface* ui);

enum class DriveKind { Unknown, Fixed, Removable, CdRom, Remote };
struct MovieStorage {
    std::function<DriveKind(const std::string& path)> driveKind;
    // Bytes free to this user on the path's file system; 0 when unknown.
    std::function<double(const std::string& path)> freeBytes;
    // The first folder for a temporary copy: the install folder (the current folder of the run).
    std::function<std::string()> firstFolder;
};
// Unset members use the system's answers (mount table, statvfs, current folder).
void SetMovieStorage(MovieStorage storage);
// The system's answer: CD-ROM for iso9660/udf file systems or /dev/sr* devices, removable when the
// block device says so, else fixed.
DriveKind SystemDriveKind(const std::string& path);
// The same from a mount table in /proc/self/mounts form and a folder laid out like /sys/class/block.
DriveKind DriveKindFromMountTable(const std::string& path, std::istream& mounts, const std::string& sysBlock);

// The one open movie; every member is null, 0 or empty while none is open.
struct MoviePlayerState {
    std::shared_ptr<dshow::MultiMediaStream> multimediaStream;
    std::shared_ptr<dshow::MultiMediaStream> stream; // a second reference to the same object
    std::shared_ptr<dshow::MediaStream> videoStream;
    dshow::DirectDrawMediaStream* directDrawVideoStream = nullptr; // the video stream's DirectDraw side
    std::shared_ptr<ddraw::Surface> frameSurface;
    std::shared_ptr<dshow::StreamSample> sample;
    std::shared_ptr<dshow::FilterGraph> filterGraph; // held only while OpenMovie looks for sound
    std::unique_ptr<DDSurface> framePicture;
    win::BOOL hasAudio = FALSE;
    dshow::STREAM_STATE movieState = dshow::STREAMSTATE_STOP; // MovieState: given back by ResumeMovie
    // The temporary copy BufferMovie made in this run: the only file CloseMovie deletes.
    std::string bufferedCopy;
};
extern MoviePlayerState MoviePlayer;

// Name of the temporary copy in its folder.
constexpr const char* TempMovieName = "tempmovie.avi";

win::BOOL IsDirectShowInstalled();
// 1 buffered (*out = the copy), 0 play where it lies, -1 the user gave up (choose another picture).
int BufferMovie(const std::string& path, std::string* out);
double GetDiskFreeBytes(const std::string& path);
// A failed copy leaves no partial file behind.
win::BOOL CopyFileWithProgress(const std::string& source, const std::string& destination);
// Negative on failure. *out is the stream (one more reference to MoviePlayer's).
dshow::HRESULT OpenMovie(const std::string& path, ddraw::DirectDraw* directDraw,
                         std::shared_ptr<dshow::MultiMediaStream>* out);
void PauseMovie(win::BOOL stop);
void ResumeMovie(win::BOOL recreateToolPalette);
// Re-creates the tool palette without window sounds when it exists (set by the shell).
void SetToolPaletteRecreator(std::function<void()> recreate);
void CloseMovie();
// Rows from the top, as many as both have, each the smaller pitch's bytes.
void CopySurfaceToPicture(ddraw::Surface* frameSurface, DDSurface* picture);
void MovieSolvedHook();

// ---- Frame flow, for the picture loader and the idle loop.
// After OpenMovie: the frame surface in the stream's format, its sample, the stream stopped, the first
// frame decoded and the frame picture attached. FALSE when any step fails.
win::BOOL SetUpMovieFrames();
// The puzzle picture at the frame's size in depth (8, 16, 24 or Depth16As555) with the current frame.
win::BOOL MakeMoviePicture(DDSurface& picture, int depth);
// The current frame blitted into the picture.
win::BOOL CopyMovieFrame(DDSurface& picture);
// The next frame into the frame surface; at the end the stream seeks back to 0 so the movie repeats.
// Returns the update's result (MS_S_ENDOFSTREAM at the end). When the seek fails (the file is gone)
// the movie is closed, as by CloseMovie; so is it when RewindMovie's seek fails.
dshow::HRESULT AdvanceMovieFrame();
void RewindMovie();
// Sets a stopped stream running.
void RunMovie();

class CDirPick {
  public:
    // At most 259 characters are taken.
    void SetInitialDir(const std::string& folder);
    // IdOk when a folder was chosen: it is written to out (at most length - 1 characters and a 0).
    int PickDirectory(win::HWND owner, const char* title, char* out, size_t length);

  private:
    std::string initialDir_;
};
