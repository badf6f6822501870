// The devices library: the master program renderer, the key/fill splitter
// and the output sinks. This file anchors the static library so it exists
// before its first type does.
namespace tv::devices {
int devicesLibraryAnchor() { return 0; }
}  // namespace tv::devices
