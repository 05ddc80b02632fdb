/*
 * Reads a whole file into memory under a size limit, and hands saves to the platform's atomic
 * replacement. The two functions share no state.
 */
#include "pictures/PictureFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/atomic_file.h"

int ReadWholeFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>& out) {
    out.clear();
    if (!path) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int result = 0;
    // The open descriptor is examined, not the path, so the type and size belong to the very file
    // that is read, even if the path is renamed meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= maxBytes) {
        try {
            out.resize(size_t(st.st_size));
            size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
                // A signal interrupted the read before any byte arrived, so it is tried again.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += size_t(n);
            }
            // A file that shrank while being read is taken as it now is.
            out.resize(done);
            result = 1;
        } catch (const std::bad_alloc&) {
            // Catching the failed allocation here lets control reach the close below; the caller
            // gets 0 and an empty vector.
            out.clear();
        }
    }
    ::close(fd);
    return result;
}

bool WriteFileReplacing(const char* path, std::span<const uint8_t> bytes) {
    if (!path || !*path) return false;
    // A saved picture is an ordinary document, never group-writable when new.
    return win::ReplaceFileAtomically(path, bytes, 0644);
}
