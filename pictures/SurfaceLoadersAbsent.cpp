// Compiled only while the build has no pictures_formats library (which defines the loaders):
// every load fails as a file that cannot be opened, and saving writes nothing.
#include "pictures/DDSurface.h"

win::BOOL DDSurface::LoadBitmapFile(const char*, int) {
    lastLoadError_ = SurfaceLoadCannotOpen;
    return FALSE;
}
win::BOOL DDSurface::LoadBitmapResource(ResourceName, void*) {
    return FALSE;
}
win::BOOL DDSurface::SaveBitmapFile(const char*) {
    return FALSE;
}
win::BOOL DDSurface::LoadJpegResource(ResourceName, int, void*) {
    return FALSE;
}
win::BOOL DDSurface::LoadJpegFile(const char*, int) {
    lastLoadError_ = SurfaceLoadCannotOpen;
    return FALSE;
}
