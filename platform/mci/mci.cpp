/*
 * Gives out device ids and passes each command to the device object behind its id. An open command
 * picks the kind of device, has it built and enters it in a table; other commands look the id up
 * there, and a successful close removes the entry. The settings share one lock with that table,
 * and devices fetch a copy of them. That lock is released before a device is opened, commanded or
 * destroyed, because device code takes it again through CurrentSettings.
 */
#include "platform/mci/mci.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mci/devices.h"
#include "platform/win/window.h"

namespace mci {
namespace detail {
namespace {

std::mutex gLock; // the device table and the settings
// Never destroyed: players held in static objects close their devices at process end.
std::map<MCIDEVICEID, std::unique_ptr<Device>>& gDevices =
    *new std::map<MCIDEVICEID, std::unique_ptr<Device>>;
MCIDEVICEID gNextId = 1;

// Call with gLock held. The object is never destroyed, so devices closed at process end can still
// read it. The environment is read once, at first use; later changes come through the setters.
Settings& TheSettings() {
    static Settings& s = *new Settings([] {
        Settings d;
        const char* sf = std::getenv("QUILFEN_SOUNDFONT");
        d.soundFont = sf ? sf : "/usr/share/sounds/sf2/TimGM6mb.sf2";
        return d;
    }());
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

MCIERROR Open(DWORD flags, MCI_OPEN_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (flags & MCI_OPEN_ALIAS) return MCIERR_UNSUPPORTED_FUNCTION;
    MCIDEVICEID id;
    {
        std::lock_guard lock(gLock);
        // Taken before the device is opened because the device needs its id at construction. A
        // failed open therefore uses up a number. Zero is not given out.
        id = gNextId++;
        if (gNextId == 0xFFFF) gNextId = 1; // 65535 stands for "no device" with the callers
    }
    MCIERROR err = 0;
    std::unique_ptr<Device> device;
    std::string type = (flags & MCI_OPEN_TYPE) ? Lower(p->lpstrDeviceType) : "";
    if (type == "cdaudio") {
        device = OpenCdAudio(id, err);
    } else if (type == "sequencer" || (type.empty() && (flags & MCI_OPEN_ELEMENT))) {
        // Without a type the element's extension picks the device; only MIDI files are known.
        if (!(flags & MCI_OPEN_ELEMENT) || p->lpstrElementName.empty()) return MCIERR_MISSING_PARAMETER;
        device = OpenSequencer(id, p->lpstrElementName, err);
    } else if (type.empty()) {
        return MCIERR_MISSING_PARAMETER;
    } else {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    // A device that fails without giving a reason is reported as a hardware error, so the caller
    // never gets 0 without a device.
    if (!device) return err ? err : MCIERR_HARDWARE;
    {
        std::lock_guard lock(gLock);
        gDevices[id] = std::move(device);
    }
    p->wDeviceID = id;
    // Posted after the table entry exists, so a command sent in answer to the message finds the
    // device.
    if (flags & MCI_NOTIFY) Notify(p->dwCallback, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

} // namespace

// Callers may pass a null window, which means nobody asked. The message carries the result code
// first and the device id second.
void Notify(win::HWND window, DWORD code, MCIDEVICEID id) {
    if (window) win::PostMessage(window, MM_MCINOTIFY, code, win::LPARAM(id));
}

// Returns a copy, so the caller can use it without the lock and later setter calls do not change
// it.
Settings CurrentSettings() {
    std::lock_guard lock(gLock);
    return TheSettings();
}

} // namespace detail

MCIERROR mciSendCommand(MCIDEVICEID device, UINT command, DWORD flags, void* params) {
    using namespace detail;
    // An open has no id to look up yet, so it is handled before the table is searched.
    if (command == MCI_OPEN) return Open(flags, static_cast<MCI_OPEN_PARMS*>(params));
    Device* d;
    {
        std::lock_guard lock(gLock);
        auto it = gDevices.find(device);
        if (it == gDevices.end()) return MCIERR_INVALID_DEVICE_ID;
        d = it->second.get();
    }
    // Commands come from one thread, so the device cannot be closed under this call.
    MCIERROR err = d->Command(command, flags, params);
    if (command == MCI_CLOSE && !err) {
        // Declared before the guard so that it is destroyed after it: the device's destructor then
        // runs with gLock already released. If the device refuses the close, its entry stays.
        std::unique_ptr<Device> closing;
        std::lock_guard lock(gLock);
        auto it = gDevices.find(device);
        if (it != gDevices.end()) {
            closing = std::move(it->second);
            gDevices.erase(it);
        }
    }
    return err;
}

win::BOOL mciGetErrorString(MCIERROR error, char* buffer, UINT length) {
    static const std::map<MCIERROR, const char*> texts = {
        {MCIERR_INVALID_DEVICE_ID, "Invalid device ID. Use the ID given to the device when it was opened."},
        {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
        {MCIERR_HARDWARE, "There is a problem with the media device. Check that it is working correctly."},
        {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized."},
        {MCIERR_OUT_OF_MEMORY, "There is not enough memory available for this task."},
        {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter."},
        {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot carry out the specified command."},
        {MCIERR_FILE_NOT_FOUND,
         "Cannot find the specified file. Make sure the path and filename are correct."},
        {MCIERR_DEVICE_NOT_READY, "The device is not ready. Make sure a disc is in the drive."},
        {MCIERR_EXTENSION_NOT_FOUND, "No device is known for the file's extension."},
        {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
        {MCIERR_FLAGS_NOT_COMPATIBLE, "The specified parameters cannot be used together."},
        {MCIERR_BAD_TIME_FORMAT, "The specified time format is not supported by the device."},
        {MCIERR_INVALID_FILE, "The file is not a valid file for this device."},
        {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed."},
        {MCIERR_DEVICE_NOT_INSTALLED, "The specified device is not installed on the system."},
        {MCIERR_SEQ_PORT_INUSE, "The MIDI output is in use by another song. Wait until it is free."},
        {MCIERR_SEQ_NOMIDIPRESENT, "No MIDI output is available. Check the sound set-up and the SoundFont."},
    };
    // Cleared first, so an unknown code returns FALSE with an empty string in the buffer.
    if (buffer && length) buffer[0] = 0;
    auto it = texts.find(error);
    if (it == texts.end()) return FALSE;
    if (buffer && length) {
        std::strncpy(buffer, it->second, length - 1);
        // strncpy writes no terminator when the text is cut. With a length of 10, nine characters
        // are copied and the tenth byte becomes 0.
        buffer[length - 1] = 0;
    }
    return TRUE;
}

void SetSoundFontPath(std::string_view path) {
    std::lock_guard lock(detail::gLock);
    detail::TheSettings().soundFont = std::string(path);
}

std::string SoundFontPath() {
    return detail::CurrentSettings().soundFont;
}

void SetSequencerOutput(Output output) {
    std::lock_guard lock(detail::gLock);
    detail::TheSettings().sequencerOutput = output;
}

// Takes effect when the drive is next loaded while not playing or paused: at an open or when the
// door is closed.
void SetCdSource(std::string_view source) {
    std::lock_guard lock(detail::gLock);
    detail::TheSettings().cdSource = std::string(source);
}

void SetCdOutput(Output output) {
    std::lock_guard lock(detail::gLock);
    detail::TheSettings().cdOutput = output;
}

void CloseAllDevices() {
    std::map<MCIDEVICEID, std::unique_ptr<detail::Device>> devices;
    {
        std::lock_guard lock(detail::gLock);
        // Empties the table in one step, so the devices can be closed without the lock and their
        // old ids are invalid at once.
        devices.swap(detail::gDevices);
    }
    for (auto& [id, d] : devices)
        d->Command(MCI_CLOSE, MCI_WAIT, nullptr);
    devices.clear();
    // Closing the ids leaves the disc playing, so the drive is stopped separately, after the last
    // device is gone.
    detail::StopCdDrive();
}

} // namespace mci
